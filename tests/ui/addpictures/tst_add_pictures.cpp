// "Add Pictures" on the real window against real servers on 127.0.0.1 (OpenSSH's sshd,
// vsftpd with explicit TLS, lighttpd with WebDAV, which also serves the public address):
// a drop of ten files of every kind, what the server then holds, the file that results
// compared with the one Add makes from the same values, undo, and Cancel of a slow batch.
#include "GuiTest.h"

#include "ServerProcess.h"
#include "TestPictures.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "model/uControlFile.h"
#include "ui/publish/PublishDialog.h"
#include "publish/PublishAddress.h"
#include "ui/publish/PublishSettings.h"
#include "ui/publish/Publisher.h"
#include "ui/addpictures/AddPicturesDialog.h"
#include "ui/addpictures/ImageListPictures.h"
#include "ui/addpictures/PictureThumbnail.h"
#include "net/SshHostKey.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QFileInfo>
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

// The WebDAV server is started with this account and Fields() puts the same one into the settings,
// so the two sides agree by construction.
const QString kDavUser = QStringLiteral("publisher");
const QString kDavPassword = QStringLiteral("dav secret of the test");

// A file that cannot be opened reads as an empty array, just as an empty file does. A comparison
// therefore shows that a file exists when the other side is known to hold bytes.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so the bytes are on disk before the caller drops
// or uploads it. A failed QVERIFY marks the test as failed but leaves only this helper; the caller
// goes on.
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
    // The halves are rounded down and the right and lower quarters take what remains, so an odd
    // size leaves no unpainted strip: a width of 5 gives 2 pixels on the left and 3 on the right.
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, topLeft);
    painter.fillRect(w, 0, size.width() - w, h, topRight);
    painter.fillRect(0, h, w, size.height() - h, bottomLeft);
    painter.fillRect(w, h, size.width() - w, size.height() - h, bottomRight);
    return picture;
}

// The default quality of 95 keeps the flat colours close to what was painted, so that Near() still
// recognises them after this encoding and the one of the thumbnail.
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
    // Each piece is given with its length because the bytes contain zeros: built from the bare
    // literal, a QByteArray would end at the first one. The orientation is the one byte that
    // varies, so it is put in between two fixed pieces.
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) +
                            QByteArray(1, char(orientation)) + QByteArray("\0\0\0\0\0\0", 6);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length field of a JPEG segment counts its own two bytes but not the marker. Here the
    // payload is 6 + 26 = 32 bytes, so the field holds 34, written high byte first as 0 and 34.
    const int length = int(payload.size()) + 2;
    const QByteArray segment =
        QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    // The first two bytes are the start marker. The new segment goes between them and the rest of
    // the picture, whose data stays as it was.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// JPEG and scaling shift colours a little, so each channel may be off by up to 39. The test
// colours lie much further apart: red (220,30,30) and yellow (230,220,30) differ by 190 in green.
// Alpha is not compared, so transparency needs a check of its own.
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
    // The site folder is made first, since the FTP and web servers are started on it. The
    // known_hosts line comes last because it needs the port and the host key of the running SSH
    // server. With that line in place, tests that use this file are not asked whether to trust the
    // server.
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
        // The public address is the one of lighttpd whatever the protocol, because it serves the
        // same folder that the other two write to. For WebDAV it is the upload address as well,
        // with an account that belongs to that server alone.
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
    // Without a name this is the upload folder itself. A name may contain a subfolder:
    // "thumbs/logo_t.png" gives the thumbnail inside the site.
    QString Pictures(const QString& name = QString()) const
    {
        return site + QStringLiteral("/pictures") + (name.isEmpty() ? QString() : u'/' + name);
    }
    // Hidden entries are listed too, so that a temporary file left by an upload makes the
    // comparison fail. The "thumbs" folder counts as an entry here. The list is sorted by name,
    // and it is empty when the folder does not exist, so a test that must tell those two apart
    // checks for the folder as well.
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

    // The order of these members matters. The site path and the certificates are made from the
    // scratch folder, so it is declared first. Members are destroyed in reverse, so the server
    // objects go before the folder that they work in.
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
    // Everything is stored before an editor opens the file, so that the editor finds complete
    // settings. With plainConfirmed false, a WebDAV channel lacks the note that its user has
    // agreed to a readable password, and the question about it is still to come.
    Channel(const Servers& servers, const QString& protocol, const QString& name,
            bool plainConfirmed = true)
    {
        fileName = local.filePath(name);
        QFile::copy(GuiTest::Fixture(QStringLiteral("images_bAc.xml")), fileName);
        // QFile::copy takes over the permissions of its source. Where the fixtures are read-only,
        // the copy would be too, and the editor could not save it.
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
        const PublishFields fields = servers.Fields(protocol);
        PublishSettings::Store(fileName, fields);
        PublishSettings::WritePassword(fileName, fields.password);
        // The agreement is kept for a server and user together, not for the control file, so the
        // key is built from the upload address and the user name.
        if (protocol == QStringLiteral("webdav") && plainConfirmed)
            PublishSettings::SetPlainConfirmed(QString::fromStdString(publish::PlainServer(
                fields.uploadAddress.toStdString(), fields.user.toStdString())));
    }
    // The folder is deleted with the Channel, so a Channel has to be declared before the Editor
    // that has its file open: the editor is then destroyed first.
    QTemporaryDir local;
    QString fileName;
};

// Call this before the control file is opened, so that the first connection already uses the known
// hosts and the certificate authority of the test servers. A test that needs an unknown server
// sets another known hosts file afterwards.
void Prepare(Editor& editor, const Servers& servers)
{
    editor.window().Publisher()->SetKnownHostsFile(servers.knownHosts);
    editor.window().Publisher()->SetCaFile(QString::fromStdString(servers.tls.caFile));
    // The preview would fetch from the same server; nothing here is about it.
    editor.control<QWidget>("ImagePreview")->hide();
}

// Runs action in the "Add Pictures" dialog once it is the active modal widget (other dialogs
// may come first), and says whether it did. A dialog that never comes fails the test through
// the watchdog.
std::shared_ptr<bool> WhenAddPictures(std::function<void(TAddPicturesDialog*)> action)
{
    // The flag is shared between the caller and the timer because either may be the last to use
    // it. It turns true before the action runs, not after, so callers also wait until no modal
    // widget is active before they read what the action collected.
    auto opened = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QElapsedTimer started;
    started.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, started, opened, action] {
        auto* dialog = qobject_cast<TAddPicturesDialog*>(QApplication::activeModalWidget());
        if (!dialog && started.elapsed() < 90000)
            return;
        // The timer is stopped before the action runs. The action waits and clicks, which lets
        // events through, and a timer still running would find the same dialog and start the
        // action a second time.
        poll->stop();
        poll->deleteLater();
        if (!dialog) {
            qWarning("the Add Pictures dialog did not open");
            return;
        }
        *opened = true;
        action(dialog);
        // An action that only looked, or that left early at a failed QVERIFY, leaves the dialog
        // open. Closing it here lets the modal loop end and the test go on to its checks. A dialog
        // that has closed itself is left alone.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
    return opened;
}

// Waits up to 30 s, with events running, until no thumbnail is being made and the reading of the
// server's folders has ended. It may have ended in failure: with the FTP server stopped this still
// returns true, so a true result does not mean that pictures can be added.
bool Settled(TAddPicturesDialog* dialog)
{
    return QTest::qWaitFor(
        [dialog] { return dialog->Rows().Making() == 0 && dialog->ServerListed(); }, 30000);
}

// Joins what the user sees in the row, from the first column to the last. A cell without text
// leaves two bars side by side, as the missing thumbnail address of a refused picture does.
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
    // The five values come in the order title, image address, thumbnail address, background and
    // font colour. The ten-file test joins its values in the same order, so a change in one place
    // needs the same change in the other. The caller brings the images page to the front first.
    editor.control<QLineEdit>("edTitle")->setText(values[0]);
    editor.control<QLineEdit>("edImageURL")->setText(values[1]);
    editor.control<QLineEdit>("edThumbURL")->setText(values[2]);
    editor.control<QLineEdit>("edBGColour")->setText(values[3]);
    editor.control<QLineEdit>("edFGColour")->setText(values[4]);
    QTest::mouseClick(editor.control<QPushButton>("bnAdd"), Qt::LeftButton);
}

// A photograph-like JPEG of noise: large on disk for its size, so that a slowed upload of it
// takes a while.
QByteArray NoiseJpeg(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The unsigned arithmetic wraps at 32 bits, and the same seed gives the same picture
            // on each run. The low bits of such a generator repeat quickly, so the upper 24 become
            // the colour. Seed 1 gives 1664525 + 1013904223 = 1015568748, shifted right by 8 that
            // is 0x3C8859, and the first pixel is 0xFF3C8859.
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    return Encode(picture, "JPEG", 92);
}

// Presses Cancel in the upload's progress box once it has sent more than a part of the batch.
QTimer* CancelUploadAfter(int thousandths, bool* pressed)
{
    // Has to be called before the click on Add, because that click returns only when the upload is
    // over. If the box never gets as far as the given value, the flag stays false and the test
    // fails on it.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, thousandths, pressed] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(widget);
            if (!box || box->objectName() != QStringLiteral("AddPicturesProgress") ||
                !box->isVisible() || box->value() < thousandths)
                continue;
            if (auto* cancel = box->findChild<QPushButton*>()) {
                *pressed = true;
                // Stopped before the click, since the click can let events run and a further tick
                // would press Cancel again.
                poll->stop();
                poll->deleteLater();
                cancel->click();
                return;
            }
        }
    });
    poll->start();
    return poll;
}

} // namespace

// The tests share one pattern. Each starts its own servers, sets up what will act in the dialog,
// and only then opens it, since opening it may block until it is closed. The callbacks mostly copy
// what they see into local variables, which are checked after the dialog has gone: a QVERIFY that
// fails inside a callback leaves just that callback, not the test.
class TestAddPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the settings of the whole run to a temporary folder, so that those of the user who
        // runs the tests are neither read nor changed. It has to come before a QSettings object is
        // made, because existing ones keep their path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsDir.path());
        // A keyring on the desktop's session bus would make the password tests depend on the
        // machine they run on.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A skip in initTestCase skips all the tests of the class, not just this function.
        if (!PublishUser::Available())
            QSKIP("needs root and the user nimra-publish (scripts/setup.sh)");
        PublishUser::Password();
    }

    // The list's menu entry opens a file dialog of pictures, many at once; the rows come in
    // the order given. Cancel before Add leaves the server untouched.
    void theListsMenuEntryPicksManyFiles()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("sftp"), QStringLiteral("channel.xml"));
        QTemporaryDir files;
        Write(files.filePath(QStringLiteral("b.jpg")),
              TestPictures::Encoded({300, 200}, Qt::red, "JPEG"));
        Write(files.filePath(QStringLiteral("a.png")),
              TestPictures::Encoded({300, 200}, Qt::blue, "PNG"));
        // The pictures' folder of an earlier run, where the dialog opens.
        QTemporaryDir earlier;
        // Written before the editor exists, so that the file dialog has a remembered folder to
        // open in. It differs from the folder of the pictures, which lets the end of the test tell
        // the old place from the new one.
        QSettings().setValue(QStringLiteral("Folders/pictures"), earlier.path());
        QString openedIn;
        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        auto* list = editor.control<QListView>("lbImages");
        QStringList entries;
        QStringList filters;
        QStringList rows;
        QStringList fromPictures; // the rows' colours under "From each picture"
        QStringList typedKept;    // ... after a colour was typed into the second row
        // Empty until the file dialog has come up, because the watcher is created in that dialog's
        // callback. The wait below therefore tests the pointer before the flag.
        std::shared_ptr<bool> opened;
        // The steps are set up from the outside in: this timer before the menu opens, the handler
        // of the file dialog before Return picks the entry, and the watcher for the pictures
        // before the file names are typed. Each of these steps may block until its window closes,
        // so anything set up after it could come too late.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions())
                entries.append(GuiTest::ShownText(action->text()));
            GuiTest::WhenModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                filters = dialog->nameFilters();
                openedIn = dialog->directory().absolutePath();
                opened = WhenAddPictures([&](TAddPicturesDialog* pictures) {
                    QVERIFY(Settled(pictures));
                    TAddPicturesModel& model = pictures->Rows();
                    for (int row = 0; row < model.rowCount(); ++row)
                        rows.append(model.index(row, 0).data().toString() + u'|' +
                                    model.State(row));
                    const auto colours = [&model] {
                        QStringList all;
                        for (int row = 0; row < model.rowCount(); ++row)
                            all.append(
                                model.index(row, TAddPicturesModel::BGColumn).data().toString() +
                                u'/' +
                                model.index(row, TAddPicturesModel::FGColumn).data().toString());
                        return all;
                    };
                    auto* rule = pictures->findChild<QComboBox*>(QStringLiteral("cbColourRule"));
                    rule->setCurrentIndex(rule->findText(QStringLiteral("From each picture")));
                    fromPictures = colours();
                    // Only the second row gets a typed colour, so the first row shows that the
                    // rule still works where nothing was typed.
                    model.setData(model.index(1, TAddPicturesModel::BGColumn),
                                  QStringLiteral("#123456"));
                    // Choosing the entry that is already current would change nothing and send no
                    // signal. Going to another rule and back makes "From each picture" apply
                    // again, which is the moment when a typed colour could get lost.
                    rule->setCurrentIndex(rule->findText(QStringLiteral("Each row its own")));
                    rule->setCurrentIndex(rule->findText(QStringLiteral("From each picture")));
                    typedKept = colours();
                    QTest::mouseClick(pictures->findChild<QPushButton*>(QStringLiteral("bnCancel")),
                                      Qt::LeftButton);
                });
                dialog->setDirectory(files.path());
                // The names are typed in reverse alphabetical order, so the expected rows b.jpg,
                // a.png show that the order given is kept and not a sorted one.
                GuiTest::TypeFileName(dialog, QStringLiteral("\"b.jpg\" \"a.png\""));
            });
            menu->setActiveAction(menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit list->customContextMenuRequested(QPoint(10, 10));
        // The action sets its flag at its start, so the wait also needs the last modal window to
        // be gone. By then the callbacks have filled the lists that are compared below.
        QVERIFY(QTest::qWaitFor(
            [&] { return opened && *opened && !QApplication::activeModalWidget(); }, 60000));
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(entries.last(), TImageListPictures::kMenuEntry);
        QCOMPARE(TImageListPictures::kMenuEntry,
                 QStringLiteral("Add Pictures from This Computer…"));
        QVERIFY2(filters.first().startsWith(QStringLiteral("Pictures (*.jpg")),
                 qPrintable(filters.first()));
        QCOMPARE(rows, QStringList({"b.jpg|ready", "a.png|ready"}));
        // Each picture's own colour behind, and the font that reads on it: black on red, white
        // on blue. The red comes through JPEG, so only nearly.
        QCOMPARE(fromPictures.size(), 2);
        QVERIFY2(fromPictures[0].endsWith(QStringLiteral("/#000000")), qPrintable(fromPictures[0]));
        // Each entry reads background, slash, font, as in "#0000FF/#FFFFFF", so the first seven
        // characters are the background.
        const QColor red(fromPictures[0].left(7));
        QVERIFY2(red.red() > 0xF0 && red.green() < 0x10 && red.blue() < 0x10,
                 qPrintable(fromPictures[0]));
        QCOMPARE(fromPictures[1], QStringLiteral("#0000FF/#FFFFFF"));
        QCOMPARE(typedKept, QStringList({fromPictures[0], QStringLiteral("#123456/#FFFFFF")}));
        QVERIFY(!QFileInfo::exists(servers.Pictures()));
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 3);
        // The file dialog opened where the pictures were last picked, and remembers the new
        // place; the box of the thumbnails went into the editor's one settings file.
        QCOMPARE(openedIn, QDir(earlier.path()).absolutePath());
        QCOMPARE(QSettings().value(QStringLiteral("Folders/pictures")).toString(),
                 QDir(files.path()).absolutePath());
        // The test never touches the thumbnail box, so 200 is the default width, stored even
        // though the dialog was cancelled.
        QCOMPARE(QSettings().value(QStringLiteral("AddPictures/thumbnailWidth")).toInt(), 200);
        QVERIFY(!QFileInfo::exists(
            FSettingsDir.filePath(QStringLiteral("Nimra/Channel Administrator.conf"))));
    }

    // Without a password (a run before this one kept it, no keyring holds it) the Publish
    // dialog asks for it, filled in; a password the server refuses is asked for again, the
    // refused one not offered, before the server's folders are read.
    void aMissingOrRefusedPasswordIsAskedFor()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("sftp"), QStringLiteral("channel.xml"));
        // Blanks just the password that Channel stored. The addresses and the user stay, so the
        // Publish dialog comes up filled in with one field empty.
        PublishSettings::WritePassword(channel.fileName, QString());
        const PublishFields stored = servers.Fields(QStringLiteral("sftp"));
        QTemporaryDir files;
        Write(files.filePath(QStringLiteral("a.png")),
              TestPictures::Encoded({300, 200}, Qt::blue, "PNG"));
        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});

        QStringList asked; // upload address and password each Publish dialog showed
        const auto answer = [&asked](QWidget* modal, const QString& password) {
            auto* dialog = qobject_cast<PublishDialog*>(modal);
            QVERIFY2(dialog, "the Publish dialog did not open");
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
            // Notes what the dialog offers before anything is typed over it. This is how the test
            // sees that the refused password is not filled in the second time.
            asked.append(dialog->findChild<QLineEdit*>(QStringLiteral("edUploadAddress"))->text() +
                         u'|' + field->text());
            field->setText(password);
            QTest::keyClick(field, Qt::Key_Return);
        };
        QString serverState;
        // The Publish dialogs as they come, the Add Pictures dialog between them.
        int answered = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<PublishDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The first dialog gets a wrong password and later ones the right one. The counter
            // goes up before the answer is given, so an event that runs during the answer already
            // finds the new count. A third dialog would add a third entry and fail the comparison
            // below.
            answer(dialog, answered++ == 0 ? QStringLiteral("not the password") : stored.password);
        });
        poll.start(20);
        const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
            // Settled() would not be enough here: the second Publish dialog opens on top of this
            // one after the server has refused the password. The wait ends once this dialog is the
            // active one again and the folders have been read.
            QVERIFY(QTest::qWaitFor(
                [dialog] {
                    return QApplication::activeModalWidget() == dialog && dialog->ServerListed();
                },
                60000));
            serverState = dialog->findChild<QLabel*>(QStringLiteral("lServerState"))->text();
        });
        QVERIFY(editor.window().findChild<TImageListPictures*>()->TakeDrop(
            {files.filePath(QStringLiteral("a.png"))}));
        QVERIFY(
            QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); }, 90000));
        poll.stop();
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(asked, QStringList({stored.uploadAddress + u'|', stored.uploadAddress + u'|'}));
        QCOMPARE(serverState,
                 QStringLiteral("The upload folder and its thumbs/ folder will be made."));
        // The password that worked has been stored for the file, so a later run would not have to
        // ask.
        QCOMPARE(PublishSettings::ReadPassword(channel.fileName), stored.password);
    }

    // A title cut off in its column shows whole in its tip; titles that clash with the list's
    // or with a row above are made unique by the button that "Add Images" has too.
    void titlesShowWholeInTheirTipAndAreMadeUnique()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("sftp"), QStringLiteral("channel.xml"));
        QTemporaryDir files;
        QStringList dropped;
        for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
            dropped.append(files.filePath(QString::fromLatin1(name)));
            Write(dropped.last(), TestPictures::Encoded({120, 90}, Qt::darkGreen, "JPEG"));
        }
        const QString longTitle = QStringLiteral(
            "Harbour lights at dusk, seen from the old pier on the last evening of the fair");
        QString tip;
        QStringList clashing;
        QStringList unique;
        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
            QVERIFY(Settled(dialog));
            TAddPicturesModel& rows = dialog->Rows();
            const auto titlesAndStates = [&rows] {
                QStringList all;
                for (int row = 0; row < rows.rowCount(); ++row)
                    all.append(rows.index(row, TAddPicturesModel::TitleColumn).data().toString() +
                               u'|' + rows.State(row));
                return all;
            };
            QVERIFY(rows.setData(rows.index(0, TAddPicturesModel::TitleColumn), longTitle));
            tip = rows.index(0, TAddPicturesModel::TitleColumn).data(Qt::ToolTipRole).toString();
            // The list has "b"; titles compare without regard to case.
            QVERIFY(
                rows.setData(rows.index(1, TAddPicturesModel::TitleColumn), QStringLiteral("B")));
            // Row 1 clashes with the "b" of the list, and row 2 with both the list and row 1. The
            // comparison ignores case, so "B" and "b" are the same title.
            QVERIFY(
                rows.setData(rows.index(2, TAddPicturesModel::TitleColumn), QStringLiteral("b")));
            clashing = titlesAndStates();
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("bnMakeTitlesUnique"));
            QVERIFY(button);
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            unique = titlesAndStates();
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), dropped, QPoint(300, 200)));
        QVERIFY(
            QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); }, 60000));
        QVERIFY(!GuiTest::Watchdog());
        QVERIFY2(tip.contains(longTitle), qPrintable(tip));
        const QString taken = QStringLiteral("You're Image title must be unique");
        QCOMPARE(clashing, QStringList({longTitle + "|ready", "B|" + taken, "b|" + taken}));
        // Titles are handled from the top and keep their own spelling. "B" becomes "B (2)". For
        // "b", the number 2 is then taken too, since "b (2)" equals "B (2)" without regard to
        // case, so it gets 3. The long title clashes with nothing and stays as it is.
        QCOMPARE(unique, QStringList({longTitle + "|ready", "B (2)|ready", "b (3)|ready"}));
        // Nothing was added or uploaded.
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 3);
        QVERIFY(!QFileInfo::exists(servers.Pictures()));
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
        // The blue square covers pixels 100 to 199 of 300 in both directions. At half size it
        // covers 50 to 99 of 150, so the pixel (75, 75) of the thumbnail lies inside it and (2, 2)
        // lies in the transparent border.
        QImage logo(300, 300, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the logo is encoded.
        QPainter(&logo).fillRect(100, 100, 100, 100, blue);
        const QByteArray whole = Encode(Quarters({640, 480}, red, green, blue, yellow), "JPEG");
        // The order counts: the rows of the dialog follow it, and the list of indexes further down
        // picks the six good files from it by position. Entries 5 to 8 are the refused ones. The
        // two "clash one" names differ only in case, which takes a file system that tells them
        // apart.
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
            // The editor lives in a block of its own, so it is gone before the server's files are
            // checked and before a second editor opens the other control file.
            Editor editor;
            Prepare(editor, servers);
            editor.window().JvDragDrop1Drop({channel.fileName});
            // Saved once before anything is added, so that the bytes kept for comparison are the
            // ones this editor writes. Otherwise a difference in layout between the fixture and a
            // saved file would look like a failed undo.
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
                // The click above comes back when the upload has ended, so the stages are final
                // here. Refused rows are passed over, and what remains are the values that went
                // into the control file, one image per string.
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
            // Names on the server are in lower case with hyphens for spaces, and the second "clash
            // one" gets -2 in its title as well as in its addresses. A PNG keeps a PNG thumbnail,
            // while the thumbnail of the GIF is a JPEG. The four refused rows have no thumbnail
            // address and show their reason as state.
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
            // Kept before the undo below, as the result that adding by hand has to match at the
            // end.
            added = Bytes(channel.fileName);
            // One step back gives the bytes from before; the files stay on the server.
            editor.window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
            auto* list = editor.control<QListView>("lbImages");
            // With the focus in a text field, Ctrl+Z would undo typing there. From the list it
            // takes back the whole batch, and a single press has to remove all six images.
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
        // Positions in the list of made files, in the order of the server names above: the fifth
        // name, logo.png, is entry 4, and tiny.gif is entry 9, after the four refused files.
        const QList<int> from = {0, 1, 2, 3, 4, 9};
        for (int i = 0; i < onServer.size(); ++i)
            QVERIFY2(Bytes(servers.Pictures(onServer[i])) == made[from[i]].second,
                     qPrintable(onServer[i]));
        struct Thumb {
            const char* name;
            QSize size;
            QColor topLeft, topRight;
        };
        // Thumbnails fit a box of 200 × 150 and are not enlarged. 640 × 480 fits exactly, 480 ×
        // 640 gives 150 × 480 / 640 = 112.5, cut to 112, and the single pixel stays 1 × 1. If the
        // orientation of sea-view were ignored, its upper corners would be green and yellow
        // instead of red and green.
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
            // The sample lies 2 pixels in from the corner, away from the edge. The remainder keeps
            // it inside the tiny picture: a width of 200 gives x = 2 on the left and 197 on the
            // right, a width of 1 gives 0 for both.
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
        // The logo is checked apart from the others because Near() does not look at alpha: the
        // border has to stay fully transparent and the square fully opaque.
        QCOMPARE(logoThumb.pixelColor(2, 2).alpha(), 0);
        QVERIFY(Near(logoThumb.pixelColor(75, 75), blue));
        QCOMPARE(logoThumb.pixelColor(75, 75).alpha(), 255);

        // The same values through Add, one by one, give the same file.
        Channel byHand(servers, protocol, QStringLiteral("by-hand.xml"));
        {
            Editor editor;
            Prepare(editor, servers);
            editor.window().JvDragDrop1Drop({byHand.fileName});
            // The fields and the Add button are on this page, and a click is meant for a button
            // that is in view.
            editor.control<QTabWidget>("PageControl1")
                ->setCurrentWidget(editor.control<QWidget>("tsChannelImages"));
            Dialogs::resetSeam();
            for (const QString& values : addedValues)
                AddByHand(editor, values.split(u'\n'));
            // Add raised no objection to any of the values, such as a title already taken. A
            // refused image would be missing from the file and make the last comparison harder to
            // read.
            QCOMPARE(Dialogs::shownMessages().size(), 0);
            editor.window().SaveNow();
        }
        QCOMPARE(addedValues.size(), 6);
        QCOMPARE(Bytes(byHand.fileName), added);
    }

    // Cancel while a slow batch is on its way: nothing is added, and no file of the batch
    // stays on the server, neither the ones in place nor the one under way; a folder that was
    // there before keeps what others put in it.
    void cancelDuringTheUploadLeavesTheServerAsItWas_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("folderThere");
        QTest::newRow("sftp") << QStringLiteral("sftp") << false;
        QTest::newRow("ftps") << QStringLiteral("ftps") << false;
        QTest::newRow("webdav") << QStringLiteral("webdav") << false;
        QTest::newRow("sftp, folder there before") << QStringLiteral("sftp") << true;
        QTest::newRow("ftps, folder there before") << QStringLiteral("ftps") << true;
        QTest::newRow("webdav, folder there before") << QStringLiteral("webdav") << true;
    }

    void cancelDuringTheUploadLeavesTheServerAsItWas()
    {
        QFETCH(QString, protocol);
        QFETCH(bool, folderThere);
        Servers servers;
        Channel channel(servers, protocol, QStringLiteral("channel.xml"));
        // The foreign picture and an empty thumbs folder are put there before the batch. Own()
        // comes after both, so that it is applied to the finished folder.
        if (folderThere) {
            QDir().mkpath(servers.Pictures(QStringLiteral("thumbs")));
            Write(servers.Pictures(QStringLiteral("old.jpg")), "somebody's picture");
            PublishUser::Own(servers.Pictures().toStdString());
        }
        QTemporaryDir files;
        QStringList dropped;
        for (int i = 0; i < 3; ++i) {
            dropped.append(files.filePath(QStringLiteral("photo %1.jpg").arg(i)));
            // The seeds 1 to 3 give three different pictures. Noise hardly compresses, so each
            // file is large enough to be still on its way when Cancel is pressed.
            Write(dropped.back(), NoiseJpeg({900, 700}, quint32(i + 1)));
        }
        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        editor.window().SaveNow();
        const QByteArray before = Bytes(channel.fileName);
        auto* pictures = editor.window().findChild<TImageListPictures*>();
        // Slows the upload down to 512 KiB per second. At full speed on the local machine the
        // batch could be over before the timer that presses Cancel has looked at the progress box.
        pictures->SetMaxBytesPerSecond(512 * 1024);

        Dialogs::resetSeam();
        bool pressed = false;
        QStringList states;
        const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
            QVERIFY(Settled(dialog));
            CancelUploadAfter(400, &pressed);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures")),
                              Qt::LeftButton);
            // The click on Add has returned after the cancelled upload and the dialog is still
            // open, so the rows can be read before its own Cancel button closes it.
            for (int row = 0; row < dialog->Rows().rowCount(); ++row)
                states.append(dialog->Rows().State(row));
            dialog->findChild<QPushButton*>(QStringLiteral("bnCancel"))->click();
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), dropped, QPoint(300, 200)));
        QVERIFY(
            QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); }, 120000));
        QVERIFY(pressed);
        QVERIFY(!GuiTest::Watchdog());
        // The rows are as they were before Add, ready for another try.
        QCOMPARE(states, QStringList({"ready", "ready", "ready"}));
        QCOMPARE(Dialogs::shownMessages().size(), 0);
        QVERIFY(!editor.window().HasUnsavedWork());
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 3);
        // Saving again and comparing the bytes also finds a change that the unsaved-work flag
        // would not report.
        editor.window().SaveNow();
        QCOMPARE(Bytes(channel.fileName), before);
        if (folderThere) {
            QCOMPARE(servers.PictureNames(), QStringList({"old.jpg", "thumbs"}));
            QCOMPARE(servers.ThumbNames(), QStringList());
        } else {
            QVERIFY2(!QFileInfo::exists(servers.Pictures()),
                     qPrintable(servers.PictureNames().join(u' ')));
        }
        // The site must hold nothing besides the pictures folder, which has been checked above for
        // both cases. This finds a temporary file or folder left one level higher.
        QStringList top =
            QDir(servers.site).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        top.removeAll(QStringLiteral("pictures"));
        QCOMPARE(top, QStringList());
        // A server may write what it had of an aborted upload once its connection has gone
        // (lighttpd's WebDAV does): 20 s later the folders still hold what they held before.
        const auto changed = [&] {
            // True as soon as the server's folders differ from the expected state. The wait below
            // is meant to run out, so each data row takes the full 20 s when the test passes,
            // about two minutes for the six of them.
            if (!folderThere)
                return QFileInfo::exists(servers.Pictures());
            return servers.PictureNames() != QStringList({"old.jpg", "thumbs"}) ||
                   !servers.ThumbNames().isEmpty();
        };
        QVERIFY2(
            !QTest::qWaitFor(changed, 20000),
            qPrintable(servers.PictureNames().join(u' ') + u'|' + servers.ThumbNames().join(u' ')));
    }

    // Names come only from a listing that succeeded: while the server's folders cannot be
    // read (here vsftpd is not running), Add stays disabled although the row is ready, and the
    // dialog says why and offers to read them again.
    void addWaitsForAListingThatSucceeded()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("ftps"), QStringLiteral("channel.xml"));
        // Stopped before the editor opens the file, so that the very first attempt to read the
        // folders fails.
        servers.ftp->process().Stop();
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("sea.jpg"));
        Write(picture, TestPictures::Encoded({400, 300}, QColor(20, 40, 90), "JPEG"));
        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        Dialogs::resetSeam();
        // Each of these starts with a value that fails its check below, so a callback that never
        // ran cannot pass for a good result.
        int ready = -1;
        bool addEnabled = true;
        bool againShown = false;
        bool stillWaiting = false;
        QString state;
        const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
            QVERIFY(Settled(dialog));
            auto* add = dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures"));
            auto* again = dialog->findChild<QPushButton*>(QStringLiteral("bnListAgain"));
            ready = dialog->Rows().Ready();
            addEnabled = add->isEnabled();
            againShown = again->isVisible();
            state = dialog->findChild<QLabel*>(QStringLiteral("lServerState"))->text();
            QTest::mouseClick(again, Qt::LeftButton);
            // The click forgets the earlier attempt at once, so the next Settled() waits for the
            // new one and does not return on the old result. The server is still down, so the
            // second attempt has to leave Add disabled as well.
            QVERIFY(!dialog->ServerListed());
            QVERIFY(Settled(dialog));
            stillWaiting = again->isVisible() && !add->isEnabled();
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), {picture}, QPoint(300, 200)));
        QVERIFY(
            QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); }, 120000));
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(ready, 1);
        QVERIFY(!addEnabled);
        QVERIFY(againShown);
        QVERIFY2(state.endsWith(
                     QStringLiteral("Pictures can be added once the folders have been read.")),
                 qPrintable(state));
        QVERIFY(stillWaiting);
        QCOMPARE(Dialogs::shownMessages().size(), 0);
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 3);
    }

    // A file without Publish settings asks for them first (the Publish dialog), then puts an
    // unknown server's key to the user; an https public folder is named before anything is
    // sent, and its rows are not ready.
    void theSettingsAndTheServersKeyComeFirst()
    {
        Servers servers;
        QTemporaryDir local;
        const QString fileName = local.filePath(QStringLiteral("new-settings.xml"));
        QFile::copy(GuiTest::Fixture(QStringLiteral("images_bAc.xml")), fileName);
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
        const QString knownHosts = local.filePath(QStringLiteral("known_hosts"));
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("Harbour At Night.JPG"));
        Write(picture, TestPictures::Encoded({400, 300}, QColor(20, 40, 90), "JPEG"));

        Editor editor;
        Prepare(editor, servers);
        // Replaces the file set by Prepare with one that does not exist yet. The SSH server is
        // therefore unknown, and the question about its key has to come.
        editor.window().Publisher()->SetKnownHostsFile(knownHosts);
        editor.window().JvDragDrop1Drop({fileName});
        Dialogs::resetSeam();
        // The answers are used up in the order given, so the one about the key has to stand before
        // the one for the closing box.
        Dialogs::setNextAnswer(QMessageBox::Yes); // trust the server's key
        Dialogs::setNextAnswer(QMessageBox::Ok);  // the box at the end
        const PublishFields fields = servers.Fields(QStringLiteral("sftp"));
        QString problem;
        QString refused;
        int readyWithHttps = -1;
        bool added = false;
        std::shared_ptr<bool> opened;
        GuiTest::WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<PublishDialog*>(modal);
            QVERIFY2(dialog, "the Publish dialog did not open");
            dialog->findChild<QLineEdit*>(QStringLiteral("edUploadAddress"))
                ->setText(fields.uploadAddress);
            dialog->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(fields.user);
            dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(fields.password);
            dialog->findChild<QLineEdit*>(QStringLiteral("edPublicAddress"))
                ->setText(fields.publicAddress);
            // Set up before Return is pressed in the Publish dialog, because that key closes it
            // and starts the way to the next dialog.
            opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
                QVERIFY(Settled(dialog));
                auto* publicFolder =
                    dialog->findChild<QLineEdit*>(QStringLiteral("edPublicFolder"));
                const QString http = publicFolder->text();
                publicFolder->setText(
                    QString(http).replace(QStringLiteral("http://"), QStringLiteral("https://")));
                // Setting the text from code does not send editingFinished, which a line edit
                // sends on Return or when it loses the focus. It is sent by hand here, and again
                // after the http address has been put back.
                emit publicFolder->editingFinished();
                problem = dialog->findChild<QLabel*>(QStringLiteral("lFolderProblem"))->text();
                refused = dialog->Rows().State(0);
                readyWithHttps = dialog->Rows().Ready();
                publicFolder->setText(http);
                emit publicFolder->editingFinished();
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures")),
                                  Qt::LeftButton);
                added = !dialog->isVisible();
            });
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("edPublicAddress")),
                            Qt::Key_Return);
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), {picture}, QPoint(300, 200)));
        QVERIFY(QTest::qWaitFor(
            [&] { return opened && *opened && !QApplication::activeModalWidget(); }, 120000));
        QVERIFY(!GuiTest::Watchdog());
        QVERIFY(problem.contains(
            QStringLiteral("Make sure you enter the WHOLE path for the image URL")));
        QCOMPARE(refused, QStringLiteral("Make sure you enter the WHOLE path for the image URL"));
        QCOMPARE(readyWithHttps, 0);
        QVERIFY(added);
        const QList<QStringList> seen = GuiTest::AllSeen();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0][0], QStringLiteral("question"));
        // The question has to show the fingerprint of the key that this server really has, so that
        // a user can compare it.
        QVERIFY2(seen[0][3].contains(servers.ssh->hostFingerprint().c_str()),
                 qPrintable(seen[0][3]));
        QVERIFY2(seen[0][3].endsWith(QStringLiteral(" Trust this server and upload?")),
                 qPrintable(seen[0][3]));
        // As in Publish, Return alone does not trust a server.
        QVERIFY(Dialogs::shownMessages()[0].noByDefault);
        QCOMPARE(seen[1][3], QStringLiteral("1 picture was added."));
        // The accepted key has been written to the known hosts file, so the next connection to
        // this server finds it there.
        QVERIFY(QString::fromStdString(ReadFile(knownHosts.toStdString()))
                    .contains(QString::fromStdString(servers.ssh->hostKeyLine())));
        PublishFields stored;
        QVERIFY(PublishSettings::Load(fileName, stored));
        QCOMPARE(stored.uploadAddress, fields.uploadAddress);
        // The name is changed to lower case, extension included, but the content arrives byte for
        // byte.
        QCOMPARE(Bytes(servers.Pictures(QStringLiteral("harbour-at-night.jpg"))), Bytes(picture));
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 4);
    }

    // Sending the password readable is asked with No as its default, as Publish asks it: a
    // stray Return sends nothing.
    void aReadablePasswordIsNotSentByReturn()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("webdav"), QStringLiteral("readable.xml"), false);
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("Harbour.jpg"));
        Write(picture, TestPictures::Encoded({400, 300}, QColor(20, 40, 90), "JPEG"));

        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        Dialogs::resetSeam();
        // Two answers are ready because the question can come up more than once: when the folders
        // are read and again if Add is pressed.
        Dialogs::setNextAnswer(QMessageBox::No);
        Dialogs::setNextAnswer(QMessageBox::No);
        const auto opened = WhenAddPictures([](TAddPicturesDialog* dialog) {
            // This waits for the thumbnails only. After a No the folders may stay unread, and
            // waiting for them as Settled() does could run into its time limit.
            QVERIFY(QTest::qWaitFor([dialog] { return dialog->Rows().Making() == 0; }, 30000));
            auto* add = dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures"));
            // Add may or may not be enabled after the refusal. Pressing it when it is gives the
            // upload its chance to send something, which the checks below would find.
            if (add->isEnabled())
                QTest::mouseClick(add, Qt::LeftButton);
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), {picture}, QPoint(300, 200)));
        QVERIFY(QTest::qWaitFor(
            [&] { return opened && *opened && !QApplication::activeModalWidget(); }, 120000));
        QVERIFY(!GuiTest::Watchdog());
        int asked = 0;
        for (const Dialogs::Shown& shown : Dialogs::shownMessages()) {
            if (!shown.text.contains(QStringLiteral("readable")))
                continue;
            ++asked;
            QVERIFY2(shown.noByDefault, qPrintable(shown.text));
        }
        // Without this check the loop would pass even if the question had never been asked.
        QVERIFY(asked >= 1);
        QVERIFY(servers.PictureNames().isEmpty());
    }

    // Once the dialog has added every picture it closes itself; the keyboard is the window's
    // again at once: the window has the focus, and Ctrl+Q sent to it as the desktop sends keys
    // asks about the unsaved images.
    void theWindowHasTheKeysAgainAfterTheDialogClosesItself()
    {
        Servers servers;
        Channel channel(servers, QStringLiteral("sftp"), QStringLiteral("channel.xml"));
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("Pier.jpg"));
        Write(picture, TestPictures::Encoded({400, 300}, QColor(90, 40, 20), "JPEG"));

        Editor editor;
        Prepare(editor, servers);
        editor.window().JvDragDrop1Drop({channel.fileName});
        // The window has to be active before the dialog opens, so that there is a focus to come
        // back to when it closes.
        editor.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
        Dialogs::resetSeam();
        bool closedItself = false;
        // The box at the end is a real one, answered with its default button as a user does.
        QString endBox;
        // Created here but started just before the click on Add, so it meets the box at the end
        // and no earlier one. No answer is queued for that box, which is why it appears as a real
        // window and takes the focus as it would for a user.
        auto* answer = new QTimer(qApp);
        answer->setInterval(20);
        connect(answer, &QTimer::timeout, answer, [answer, &endBox] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer->stop();
            answer->deleteLater();
            endBox = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        const auto opened = WhenAddPictures([&](TAddPicturesDialog* dialog) {
            QVERIFY(Settled(dialog));
            answer->start();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bnAddPictures")),
                              Qt::LeftButton);
            closedItself = !dialog->isVisible();
        });
        QVERIFY(GuiTest::DropFiles(&editor.window(), {picture}, QPoint(300, 200)));
        QVERIFY(
            QTest::qWaitFor([&] { return *opened && !QApplication::activeModalWidget(); }, 120000));
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(endBox, QStringLiteral("1 picture was added."));
        QVERIFY(closedItself);
        QCOMPARE(editor.window().ControlFile()->Images().Count(), 4);

        // The focus comes back through the event loop, a little after the dialog has closed, so
        // this comparison is repeated until it holds or its time is up.
        QTRY_COMPARE(QGuiApplication::focusWindow(), editor.window().windowHandle());
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->window(), &editor.window());
        Dialogs::setNextAnswer(QMessageBox::No); // stay
        // The key goes to the window that has the focus, not to a chosen widget. If the focus had
        // been lost with the dialog, the shortcut would not reach the editor and no question would
        // follow.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Q, Qt::ControlModifier);
        const QList<QStringList> seen = GuiTest::AllSeen();
        QCOMPARE(seen.size(), 2); // the box at the end, then the question
        QCOMPARE(seen.last(), GuiTest::QuestionBox(GuiTest::kCloseQuestion));
        QVERIFY(editor.window().isVisible());
    }

private:
    // Lives as long as the test object, so the settings file is shared by all the tests of one
    // run, while servers and control files are new in each. A test that depends on a setting has
    // to write it first.
    QTemporaryDir FSettingsDir;
};

NIMRA_GUI_TEST_MAIN(TestAddPictures)
#include "tst_add_pictures.moc"
