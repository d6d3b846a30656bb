// "Add Pictures" on the real window against real servers on 127.0.0.1 (OpenSSH's sshd,
// vsftpd with explicit TLS, lighttpd with WebDAV, which also serves the public address):
// a drop of ten files of every kind, what the server then holds, the file that results
// compared with the one Add makes from the same values, undo, and Cancel of a slow batch.
#include "GuiTest.h"

#include "ServerProcess.h"
#include "TestPictures.h"
#include "ui/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/PublishDialog.h"
#include "ui/PublishSettings.h"
#include "ui/Publisher.h"
#include "ui/addpictures/AddPicturesDialog.h"
#include "ui/addpictures/ImageListPictures.h"
#include "ui/addpictures/PictureThumbnail.h"
#include "util/SshHostKey.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

using GuiTest::Editor;
using namespace testsupport;

namespace {

const QString kDavUser = QStringLiteral("publisher");
const QString kDavPassword = QStringLiteral("dav secret of the test");

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A picture of four coloured quarters: which corner is where shows how it was turned.
QImage Quarters(QSize size, QColor topLeft, QColor topRight, QColor bottomLeft, QColor bottomRight)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, topLeft);
    painter.fillRect(w, 0, size.width() - w, h, topRight);
    painter.fillRect(0, h, w, size.height() - h, bottomLeft);
    painter.fillRect(w, h, size.width() - w, size.height() - h, bottomRight);
    return picture;
}

QByteArray Encode(const QImage& picture, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

// The JPEG with an EXIF block that names its orientation, put right after the start marker.
QByteArray WithOrientation(const QByteArray& jpeg, quint8 orientation)
{
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) +
                            QByteArray(1, char(orientation)) + QByteArray("\0\0\0\0\0\0", 6);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    const QByteArray segment =
        QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool Near(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) < 40 &&
           std::abs(seen.green() - wanted.green()) < 40 &&
           std::abs(seen.blue() - wanted.blue()) < 40;
}

QString Describe(QColor colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The three servers over one site folder; lighttpd serves it at the public address.
struct Servers {
    Servers()
    {
        QDir().mkpath(site);
        PublishUser::Own(site.toStdString());
        ssh = std::make_unique<SshServer>(dir);
        ftp = std::make_unique<FtpServer>(dir, site.toStdString(), tls);
        web = std::make_unique<WebServer>(dir, site.toStdString(), kDavUser.toStdString(),
                                          kDavPassword.toStdString());
        knownHosts = QString::fromStdString(dir.path("known_hosts"));
        WriteFile(knownHosts.toStdString(),
                  http::KnownHostsName("127.0.0.1", ssh->port()) + " " + ssh->hostKeyLine() + "\n");
    }
    // The Publish settings of a control file that goes to the site over protocol.
    PublishFields Fields(const QString& protocol) const
    {
        PublishFields fields;
        fields.publicAddress = QString::fromStdString(web->url("/channel.xml"));
        if (protocol == QStringLiteral("webdav")) {
            fields.uploadAddress = fields.publicAddress;
            fields.user = kDavUser;
            fields.password = kDavPassword;
            return fields;
        }
        fields.user = QString::fromLatin1(PublishUser::kName);
        fields.password = QString::fromStdString(PublishUser::Password());
        fields.uploadAddress =
            protocol == QStringLiteral("sftp")
                ? QStringLiteral("sftp://127.0.0.1:%1%2/channel.xml").arg(ssh->port()).arg(site)
                : QStringLiteral("ftps://127.0.0.1:%1/channel.xml").arg(ftp->port());
        return fields;
    }
    QString Pictures(const QString& name = QString()) const
    {
        return site + QStringLiteral("/pictures") + (name.isEmpty() ? QString() : u'/' + name);
    }
    QStringList PictureNames() const
    {
        return QDir(Pictures())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList ThumbNames() const
    {
        return QDir(Pictures(QStringLiteral("thumbs")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    ScratchDir dir;
    QString site = QString::fromStdString(dir.path("site"));
    TestCertificates tls{dir};
    std::unique_ptr<SshServer> ssh;
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<WebServer> web;
    QString knownHosts;
};

// A control file saved by the editor, with Publish settings that go to the servers.
struct Channel {
    Channel(const Servers& servers, const QString& protocol, const QString& name)
    {
        fileName = local.filePath(name);
        QFile::copy(GuiTest::Fixture(QStringLiteral("images_bAc.xml")), fileName);
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
        const PublishFields fields = servers.Fields(protocol);
        PublishSettings::Store(fileName, fields);
        PublishSettings::WritePassword(fileName, fields.password);
        PublishSettings::SetPlainConfirmed(fileName, protocol == QStringLiteral("webdav"));
    }
    QTemporaryDir local;
    QString fileName;
};

void Prepare(Editor& editor, const Servers& servers)
{
    editor.window().Publisher()->SetKnownHostsFile(servers.knownHosts);
    editor.window().Publisher()->SetCaFile(QString::fromStdString(servers.tls.caFile));
    // The preview would fetch from the same server; nothing here is about it.
    editor.control<QWidget>("ImagePreview")->hide();
}

// Runs action in the "Add Pictures" dialog once it opens, and says whether it did.
std::shared_ptr<bool> WhenAddPictures(std::function<void(TAddPicturesDialog*)> action)
{
    auto opened = std::make_shared<bool>(false);
    GuiTest::WhenModal(
        [opened, action](QWidget* modal) {
            if (auto* dialog = qobject_cast<TAddPicturesDialog*>(modal)) {
                *opened = true;
                action(dialog);
            }
        },
        90000);
    return opened;
}

bool Settled(TAddPicturesDialog* dialog)
{
    return QTest::qWaitFor(
        [dialog] { return dialog->Rows().Making() == 0 && dialog->ServerListed(); }, 30000);
}

QString RowText(const TAddPicturesModel& rows, int row)
{
    QStringList cells;
    for (int column = 0; column < TAddPicturesModel::Columns; ++column)
        cells.append(rows.index(row, column).data().toString());
    return cells.join(u'|');
}

// One image added through the window's fields and its Add button.
void AddByHand(Editor& editor, const QStringList& values)
{
    editor.control<QLineEdit>("edTitle")->setText(values[0]);
    editor.control<QLineEdit>("edImageURL")->setText(values[1]);
    editor.control<QLineEdit>("edThumbURL")->setText(values[2]);
    editor.control<QLineEdit>("edBGColour")->setText(values[3]);
    editor.control<QLineEdit>("edFGColour")->setText(values[4]);
    QTest::mouseClick(editor.control<QPushButton>("bnAdd"), Qt::LeftButton);
}

} // namespace

class TestAddPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsDir.path());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!PublishUser::Available())
            QSKIP("needs root and the user nimra-publish (scripts/setup.sh)");
        PublishUser::Password();
    }

    void theListsMenuOffersPicturesFromThisComputer()
    {
        Editor editor;
        auto* pictures = editor.window().findChild<TImageListPictures*>();
        QVERIFY(pictures);
        QCOMPARE(TImageListPictures::kMenuEntry,
                 QStringLiteral("Add Pictures from This Computer…"));
        QCOMPARE(TAddPicturesDialog::kCaption, QStringLiteral("Add Pictures"));
    }

    void aDropOfTenFilesAddsThePicturesAndTheServerHoldsThem_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("sftp") << QStringLiteral("sftp");
        QTest::newRow("ftps") << QStringLiteral("ftps");
        QTest::newRow("webdav") << QStringLiteral("webdav");
    }

    void aDropOfTenFilesAddsThePicturesAndTheServerHoldsThem()
    {
        QFETCH(QString, protocol);
        Servers servers;
        Channel channel(servers, protocol, QStringLiteral("channel.xml"));
        QTemporaryDir files;
        const auto path = [&files](const char* name) {
            return files.filePath(QString::fromUtf8(name));
        };
        const QColor red(220, 30, 30), green(30, 200, 30), blue(30, 30, 220), yellow(230, 220, 30);
        // Upright 480 × 640; stored turned a quarter to the left, with orientation 6 (turn it
        // a quarter to the right to show it).
        const QImage upright = Quarters({480, 640}, red, green, blue, yellow);
        QImage logo(300, 300, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter(&logo).fillRect(100, 100, 100, 100, blue);
        const QByteArray whole = Encode(Quarters({640, 480}, red, green, blue, yellow), "JPEG");
        const QList<std::pair<const char*, QByteArray>> made = {
            {"Alpine.jpg", whole},
            {"Sea View.jpg",
             WithOrientation(Encode(upright.transformed(QTransform().rotate(-90)), "JPEG"), 6)},
            {"clash one.jpg", TestPictures::Encoded({320, 240}, green, "JPEG")},
            {"Clash One.jpg", TestPictures::Encoded({320, 240}, blue, "JPEG")},
            {"logo.png", Encode(logo, "PNG")},
            {"notes.jpg", QByteArray("These are my notes, not a picture.\n")},
            {"bomb.png", TestPictures::DeclaredPng(100000, 100000)},
            {"cut.jpg", whole.left(whole.size() / 2)},
            {"empty.jpg", QByteArray()},
            {"tiny.gif", TestPictures::OnePixelGif(red)},
        };
        QStringList dropped;
        for (const auto& [name, bytes] : made) {
            Write(path(name), bytes);
            dropped.append(path(name));
        }

        QByteArray before;
        QByteArray added;
        QStringList rows;
        QStringList addedValues;
        {
            Editor editor;
            Prepare(editor, servers);
            editor.window().JvDragDrop1Drop({channel.fileName});
            editor.window().SaveNow();
            before = Bytes(channel.fileName);

            Dialogs::resetSeam();
            Dialogs::setNextAnswer(QMessageBox::Ok); // the box at the end
            bool addedAll = false;
            const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
                QVERIFY(Settled(dialog));
                for (int row = 0; row < dialog->Rows().rowCount(); ++row)
                    rows.append(RowText(dialog->Rows(), row));
                QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures"))->text(),
                         QStringLiteral("Add 6 Pictures"));
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures")),
                                  Qt::LeftButton);
                for (int row = 0; row < dialog->Rows().rowCount(); ++row) {
                    if (dialog->Rows().StageOf(row) != TAddPicturesModel::Stage::Added)
                        continue;
                    const TNewImage& image = dialog->Rows().Image(row);
                    addedValues.append(QStringList({QString::fromStdString(image.title),
                                                    QString::fromStdString(image.imageURL),
                                                    QString::fromStdString(image.thumbURL),
                                                    QString::fromStdString(image.bgColour),
                                                    QString::fromStdString(image.fgColour)})
                                           .join(u'\n'));
                }
                addedAll = !dialog->isVisible();
            });
            // Dropped anywhere on the window: here on the channel page, far from the list.
            QVERIFY(GuiTest::DropFiles(&editor.window(), dropped, QPoint(300, 200)));
            QVERIFY(QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); },
                                    120000));
            QVERIFY(addedAll);
            QVERIFY(!GuiTest::Watchdog());

            const QString folder = QString::fromStdString(servers.web->url("/pictures/"));
            const QString thumbs = folder + QStringLiteral("thumbs/");
            const QString colours = QStringLiteral("|#000000|#FFFFFF|");
            QCOMPARE(rows,
                     QStringList({
                         "Alpine.jpg|alpine.jpg|alpine.jpg|" + folder + "alpine.jpg|" + thumbs +
                             "alpine_t.jpg" + colours + "ready",
                         "Sea View.jpg|sea-view.jpg|sea-view.jpg|" + folder + "sea-view.jpg|" +
                             thumbs + "sea-view_t.jpg" + colours + "ready",
                         "clash one.jpg|clash-one.jpg|clash-one.jpg|" + folder + "clash-one.jpg|" +
                             thumbs + "clash-one_t.jpg" + colours + "ready",
                         "Clash One.jpg|clash-one-2.jpg|clash-one-2.jpg|" + folder +
                             "clash-one-2.jpg|" + thumbs + "clash-one-2_t.jpg" + colours + "ready",
                         "logo.png|logo.png|logo.png|" + folder + "logo.png|" + thumbs +
                             "logo_t.png" + colours + "ready",
                         "notes.jpg|notes.jpg|notes.jpg|" + folder + "notes.jpg||#000000|#FFFFFF|" +
                             PictureThumbnail::kNotAPicture,
                         "bomb.png|bomb.png|bomb.png|" + folder + "bomb.png||#000000|#FFFFFF|" +
                             PictureThumbnail::TooLarge({100000, 100000}),
                         "cut.jpg|cut.jpg|cut.jpg|" + folder + "cut.jpg||#000000|#FFFFFF|" +
                             PictureThumbnail::kDamaged,
                         "empty.jpg|empty.jpg|empty.jpg|" + folder + "empty.jpg||#000000|#FFFFFF|" +
                             PictureThumbnail::kEmpty,
                         "tiny.gif|tiny.gif|tiny.gif|" + folder + "tiny.gif|" + thumbs +
                             "tiny_t.jpg" + colours + "ready",
                     }));
            const QList<Dialogs::Shown> shown = Dialogs::shownMessages();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].caption, QStringLiteral("Add Pictures"));
            QCOMPARE(shown[0].text,
                     QStringLiteral("6 pictures were added. 4 were not:\nnotes.jpg: %1\nbomb.png: "
                                    "%2\ncut.jpg: %3\nempty.jpg: %4")
                         .arg(PictureThumbnail::kNotAPicture,
                              PictureThumbnail::TooLarge({100000, 100000}),
                              PictureThumbnail::kDamaged, PictureThumbnail::kEmpty));

            editor.window().SaveNow();
            added = Bytes(channel.fileName);
            // One step back gives the bytes from before; the files stay on the server.
            editor.window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
            auto* list = editor.control<QListView>("lbImages");
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
            editor.window().SaveNow();
            QCOMPARE(Bytes(channel.fileName), before);
        }

        // The pictures as they are on disk, nothing temporary, the thumbnails upright.
        QCOMPARE(servers.PictureNames(),
                 QStringList({"alpine.jpg", "clash-one-2.jpg", "clash-one.jpg", "logo.png",
                              "sea-view.jpg", "thumbs", "tiny.gif"}));
        QCOMPARE(servers.ThumbNames(),
                 QStringList({"alpine_t.jpg", "clash-one-2_t.jpg", "clash-one_t.jpg", "logo_t.png",
                              "sea-view_t.jpg", "tiny_t.jpg"}));
        const QStringList onServer = {"alpine.jpg",      "sea-view.jpg", "clash-one.jpg",
                                      "clash-one-2.jpg", "logo.png",     "tiny.gif"};
        const QList<int> from = {0, 1, 2, 3, 4, 9};
        for (int i = 0; i < onServer.size(); ++i)
            QVERIFY2(Bytes(servers.Pictures(onServer[i])) == made[from[i]].second,
                     qPrintable(onServer[i]));
        struct Thumb {
            const char* name;
            QSize size;
            QColor topLeft, topRight;
        };
        const QList<Thumb> expected = {
            {"alpine_t.jpg", {200, 150}, red, green},
            {"sea-view_t.jpg", {112, 150}, red, green},
            {"clash-one_t.jpg", {200, 150}, green, green},
            {"clash-one-2_t.jpg", {200, 150}, blue, blue},
            {"tiny_t.jpg", {1, 1}, red, red},
        };
        for (const Thumb& thumb : expected) {
            QImage image;
            QVERIFY(image.load(servers.Pictures(QStringLiteral("thumbs/") + thumb.name)));
            QCOMPARE(image.size(), thumb.size);
            const QColor topLeft = image.pixelColor(2 % image.width(), 2 % image.height());
            const QColor topRight =
                image.pixelColor(image.width() - 1 - 2 % image.width(), 2 % image.height());
            QVERIFY2(Near(topLeft, thumb.topLeft), qPrintable(thumb.name + Describe(topLeft)));
            QVERIFY2(Near(topRight, thumb.topRight), qPrintable(thumb.name + Describe(topRight)));
            // No metadata: a JPEG thumbnail holds no EXIF and no comment.
            const QByteArray bytes =
                Bytes(servers.Pictures(QStringLiteral("thumbs/") + thumb.name));
            QVERIFY(!bytes.contains("Exif"));
            QVERIFY(!bytes.contains(QByteArray("\xFF\xFE", 2)));
        }
        QImage logoThumb;
        QVERIFY(logoThumb.load(servers.Pictures(QStringLiteral("thumbs/logo_t.png")), "PNG"));
        QCOMPARE(logoThumb.size(), QSize(150, 150));
        QCOMPARE(logoThumb.pixelColor(2, 2).alpha(), 0);
        QVERIFY(Near(logoThumb.pixelColor(75, 75), blue));
        QCOMPARE(logoThumb.pixelColor(75, 75).alpha(), 255);

        // The same values through Add, one by one, give the same file.
        Channel byHand(servers, protocol, QStringLiteral("by-hand.xml"));
        {
            Editor editor;
            Prepare(editor, servers);
            editor.window().JvDragDrop1Drop({byHand.fileName});
            editor.control<QTabWidget>("PageControl1")
                ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
            Dialogs::resetSeam();
            for (const QString& values : addedValues)
                AddByHand(editor, values.split(u'\n'));
            QCOMPARE(Dialogs::shownMessages().size(), 0);
            editor.window().SaveNow();
        }
        QCOMPARE(addedValues.size(), 6);
        QCOMPARE(Bytes(byHand.fileName), added);
    }

private:
    QTemporaryDir FSettingsDir;
};

NIMRA_GUI_TEST_MAIN(TestAddPictures)
#include "tst_add_pictures.moc"
