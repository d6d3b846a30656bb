// "Publish Channel Control File" on the real window: the button's place, the Publish dialog,
// save-first, and the boxes that end a publish, against a WebDAV server (lighttpd) started on
// the loopback interface.
#include "GuiTest.h"

#include "ScriptedServer.h"
#include "ServerProcess.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/publish/PublishDialog.h"
#include "ui/publish/Publisher.h"
#include "ui/publish/PublishDialog.h"
#include "ui/recovery/RecoveryCopy.h"
#include "model/uControlFile.h"

#include "ui/checkall/CheckAllImages.h"
#include "ui/checkall/CheckAllReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using GuiTest::Editor;
using namespace testsupport;

namespace {

const QString kDavUser = QStringLiteral("publisher");
const QString kDavPassword = QStringLiteral("a secret for the test");

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the Publish dialog when it opens and presses Return (its default button).
void FillNextPublishDialog(const QString& upload, const QString& password, const QString& pub,
                           QStringList* seenOrder = nullptr, bool* checkImages = nullptr,
                           const bool* tick = nullptr, QString* passwordShown = nullptr)
{
    GuiTest::WhenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<PublishDialog*>(modal);
        QVERIFY2(dialog, "the Publish dialog did not open");
        if (passwordShown)
            *passwordShown = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->text();
        if (seenOrder) {
            // The fields as the user meets them: label, accessible name, in the form's order.
            auto* form = dialog->findChild<QFormLayout*>();
            for (int row = 0; row < form->rowCount(); ++row) {
                auto* label =
                    qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
                auto* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
                seenOrder->append(label->text() + u'|' + field->accessibleName() + u'|' +
                                  (label->buddy() == field ? u'=' : u'!'));
            }
            seenOrder->append(dialog->windowTitle());
        }
        if (checkImages) {
            // Shown as remembered, then ticked (or as tick says).
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("cbCheckImages"));
            *checkImages = box->isChecked();
            box->setChecked(tick ? *tick : true);
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("edUploadAddress"))->setText(upload);
        dialog->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(kDavUser);
        dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(password);
        dialog->findChild<QLineEdit*>(QStringLiteral("edPublicAddress"))->setText(pub);
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("edPublicAddress")),
                        Qt::Key_Return);
    });
}

// Reads the fields of the next Publish dialog and its default button, then presses Return
// where the focus is.
void ReturnInNextPublishDialog(QStringList* shown)
{
    GuiTest::WhenModal([shown](QWidget* modal) {
        auto* dialog = qobject_cast<PublishDialog*>(modal);
        QVERIFY2(dialog, "the Publish dialog did not open");
        for (const char* name : {"edUploadAddress", "edUser", "edPassword", "edPublicAddress"})
            shown->append(dialog->findChild<QLineEdit*>(QLatin1String(name))->text());
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault())
                shown->append(button->text());
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                        Qt::Key_Return);
    });
}

// Reads the next real message box (not a progress box) and presses Return in it.
void ReturnInNextMessageBox(GuiTest::SeenBox* seen)
{
    auto* poll = new QTimer(qApp);
    auto* waited = new QElapsedTimer;
    waited->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && waited->elapsed() < 20000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!box)
            return;
        seen->text = box->text();
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
}

// A WebDAV site on the loopback, and a copy of a fixture to publish to it.
struct DavSite {
    explicit DavSite(const QString& localName)
    {
        QDir().mkpath(site);
        dav = std::make_unique<WebServer>(dir, site.toStdString(), kDavUser.toStdString(),
                                          kDavPassword.toStdString());
        upload = QString::fromStdString(dav->url("/channel.xml"));
        fileName = local.filePath(localName);
        QFile::copy(GuiTest::Fixture(QStringLiteral("images_bAc.xml")), fileName);
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
    }
    QByteArray Remote() const { return Bytes(site + QStringLiteral("/channel.xml")); }

    ScratchDir dir;
    QString site = QString::fromStdString(dir.path("site"));
    std::unique_ptr<WebServer> dav;
    QString upload;
    QTemporaryDir local;
    QString fileName;
};

} // namespace

class TestPublish : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Remembered settings go to the test's own folder; no desktop keyring is reached.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsDir.path());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void theButtonSitsRightOfCreateNewAndFollowsItInTheTabOrder()
    {
        Editor editor;
        auto* publish = editor.control<QPushButton>("bnPublish");
        auto* createNew = editor.control<QPushButton>("bnNewChannel");
        QCOMPARE(publish->text(), QStringLiteral("&Publish Channel Control File"));
        QCOMPARE(publish->parentWidget(), createNew->parentWidget());
        QCOMPARE(publish->geometry(), QRect(360, 8, 185, 56));
        QCOMPARE(createNew->nextInFocusChain(), publish);
        QVERIFY(!publish->isEnabled());
        editor.window().bnNewChannelClick();
        QVERIFY(publish->isEnabled());
    }

    // A file begun in the window as it starts can be published once it is saved, with Save
    // or Ctrl+S, and so can one recovered after a crash; a save that was cancelled saved
    // nothing.
    void aFileBegunInTheWindowCanBePublishedOnceSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Save") << "Save";
        QTest::newRow("Ctrl+S") << "Ctrl+S";
        QTest::newRow("recovered, then Save") << "recovered";
    }
    void aFileBegunInTheWindowCanBePublishedOnceSaved()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        Editor editor;
        auto* publish = editor.control<QPushButton>("bnPublish");
        auto* title = editor.control<QLineEdit>("edChannelTitle");
        if (how == QLatin1String("recovered")) {
            TRecoveredWork work;
            work.snapshot = editor.window().ControlFile()->Snapshot();
            work.shown = false;
            work.fields.title = QStringLiteral("Begun before the crash");
            editor.window().RecoverWork(work);
        } else {
            title->setText(QStringLiteral("Begun here"));
        }
        QVERIFY(!publish->isEnabled());
        Dialogs::setNextFileName(QString()); // cancelled: nothing saved
        QTest::mouseClick(editor.control<QPushButton>("bnSave"), Qt::LeftButton);
        QVERIFY(!publish->isEnabled());

        const QString saved = dir.filePath(QStringLiteral("begun.xml"));
        Dialogs::setNextFileName(saved);
        if (how == QLatin1String("Ctrl+S")) {
            title->setFocus();
            QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
        } else {
            QTest::mouseClick(editor.control<QPushButton>("bnSave"), Qt::LeftButton);
        }
        QVERIFY(QFile::exists(saved));
        QVERIFY(publish->isEnabled());
    }

    // The first publish asks for the settings and the plain-http Yes, saves what the window
    // holds, uploads, and finds the public address serving the saved bytes; the second one
    // goes straight through.
    void publishesTheSavedFileAndRemembersHowTo()
    {
        DavSite dav(QStringLiteral("channel.xml"));
        const QString& upload = dav.upload;
        const QString& fileName = dav.fileName;
        QVERIFY(QFile::exists(fileName));

        Editor editor;
        editor.window().JvDragDrop1Drop({fileName});
        editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Published title"));
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes); // the password crosses the network readable
        Dialogs::setNextAnswer(QMessageBox::Ok);  // the box that ends the publish
        QStringList order;
        FillNextPublishDialog(upload, kDavPassword, upload, &order);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);

        QCOMPARE(order, QStringList({QStringLiteral("&Upload address|Upload address|="),
                                     QStringLiteral("User &name|User name|="),
                                     QStringLiteral("Pass&word|Password|="),
                                     QStringLiteral("&Key file|Key file|="),
                                     QStringLiteral("Pu&blic address|Public address|="),
                                     QStringLiteral("Publish")}));
        const QList<Dialogs::Shown> shown = Dialogs::shownMessages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, QStringLiteral("Confirm"));
        QVERIFY2(shown[0].text.contains(QStringLiteral("readable")), qPrintable(shown[0].text));
        QCOMPARE(GuiTest::Seen(shown[1]),
                 GuiTest::InformationBox(QStringLiteral("Publish"),
                                         QStringLiteral("Published. The file at %1 is the one "
                                                        "you saved.")
                                             .arg(upload)));
        // Saved first, and the server holds exactly the saved bytes.
        QCOMPARE(GuiTest::ElementText(fileName, QStringLiteral("title")),
                 QStringLiteral("Published title"));
        QCOMPARE(dav.Remote(), Bytes(fileName));
        // Nothing remembered holds the password.
        QSettings settings;
        settings.sync();
        QVERIFY(!Bytes(settings.fileName()).contains(kDavPassword.toUtf8()));
        QVERIFY(Bytes(settings.fileName()).contains(upload.toUtf8()));

        // Again: the dialog, filled in as it was left, where one Return publishes; no
        // question (the same server); the new text is saved and published.
        editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Second title"));
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        QStringList shownAgain;
        ReturnInNextPublishDialog(&shownAgain);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QCOMPARE(shownAgain,
                 QStringList({upload, kDavUser, kDavPassword, upload, QStringLiteral("Publish")}));
        QCOMPARE(Dialogs::shownMessages().size(), 1);
        QCOMPARE(Dialogs::shownMessages()[0].caption, QStringLiteral("Publish"));
        QCOMPARE(GuiTest::ElementText(dav.site + QStringLiteral("/channel.xml"),
                                      QStringLiteral("title")),
                 QStringLiteral("Second title"));
        QCOMPARE(Dialogs::pendingAnswers(), 0);
        QVERIFY(!GuiTest::Watchdog());
    }

    // A wrong password ends in an error box captioned Publish, leaves the server's file
    // alone, and brings the dialog back at the next publish.
    void aWrongPasswordIsAnErrorAndAsksAgain()
    {
        DavSite dav(QStringLiteral("wrong.xml"));
        const QString& upload = dav.upload;
        const QString& fileName = dav.fileName;
        QVERIFY(QFile::exists(fileName));
        WriteFile((dav.site + QStringLiteral("/channel.xml")).toStdString(), "the old file");

        Editor editor;
        editor.window().JvDragDrop1Drop({fileName});
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Dialogs::setNextAnswer(QMessageBox::Ok);
        FillNextPublishDialog(upload, QStringLiteral("not it"), upload);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QCOMPARE(Dialogs::shownMessages().size(), 2);
        const Dialogs::Shown error = Dialogs::shownMessages()[1];
        QCOMPARE(error.caption, QStringLiteral("Publish"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY2(error.text.startsWith(QStringLiteral("Wrong user name or password")),
                 qPrintable(error.text));
        QVERIFY(!error.text.contains(QStringLiteral("not it")));
        QCOMPARE(dav.Remote(), QByteArray("the old file"));

        // The dialog comes back, with the remembered address, for the right password; the
        // refused one is not offered again.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        QString passwordShown = QStringLiteral("not read");
        FillNextPublishDialog(upload, kDavPassword, upload, nullptr, nullptr, nullptr,
                              &passwordShown);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QCOMPARE(passwordShown, QString());
        QCOMPARE(Dialogs::shownMessages().size(), 1);
        QCOMPARE(Dialogs::shownMessages()[0].icon, QMessageBox::Information);
        QCOMPARE(dav.Remote(), Bytes(fileName));
        QCOMPARE(Dialogs::pendingAnswers(), 0);
        QVERIFY(!GuiTest::Watchdog());
    }

    // With the option on, Check All Images runs first; a file with a dead address is
    // published only after a Yes.
    void checkingImagesFirstAsksAboutDeadAddresses()
    {
        DavSite dav(QStringLiteral("dead.xml"));
        // Port 1 has no server: a port found free now may be taken by another test's server
        // before Check All asks it, and then the address may answer or hang.
        const int closed = 1;
        QFile file(dav.fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                                  "<title>Dead</title><images>\n<image><title>Gone</title>"
                                  "<loc>http://127.0.0.1:%1/gone.jpg</loc><thumb></thumb>"
                                  "<background>#000000</background><font>#FFFFFF</font></image>\n"
                                  "</images></provider>\n")
                       .arg(closed)
                       .toUtf8());
        file.close();
        Editor editor;
        editor.window().JvDragDrop1Drop({dav.fileName});
        editor.window().findChild<TCheckAllImages*>()->SetTimeouts(
            {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)});
        // The report of Check All is closed when it shows.
        QTimer closeReports;
        int reports = 0;
        // Found as the window's child, not as the active modal widget: the hidden progress
        // box may still stand for that while the report shows.
        connect(&closeReports, &QTimer::timeout, this, [&reports, &editor] {
            for (auto* report : editor.window().findChildren<TCheckAllReport*>()) {
                if (report->isVisible()) {
                    ++reports;
                    report->reject();
                }
            }
        });
        closeReports.start(20);

        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::No); // publish with a dead address? No
        bool wasChecked = true;
        FillNextPublishDialog(dav.upload, kDavPassword, dav.upload, nullptr, &wasChecked);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QVERIFY(!wasChecked); // off at first
        QCOMPARE(reports, 1);
        QCOMPARE(GuiTest::AllSeen(),
                 QList<QStringList>({GuiTest::QuestionBox(QStringLiteral(
                     "1 of the file's addresses did not answer. Publish anyway?"))}));
        // A stray Return must not publish dead addresses.
        QVERIFY(Dialogs::shownMessages()[0].noByDefault);
        QVERIFY(dav.Remote().isEmpty());

        // The option is remembered; off again, the file is published without a check.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes); // plain http
        Dialogs::setNextAnswer(QMessageBox::Ok);
        bool untick = false;
        FillNextPublishDialog(dav.upload, kDavPassword, dav.upload, nullptr, &wasChecked, &untick);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QVERIFY(wasChecked); // remembered
        QCOMPARE(reports, 1);
        QCOMPARE(Dialogs::pendingAnswers(), 0);
        QCOMPARE(dav.Remote(), Bytes(dav.fileName));
        QVERIFY(!GuiTest::Watchdog());
    }

    // With the option on and every address answering, the publish's result says so; no box
    // of the check's own comes before it.
    void aCheckWhereEveryAddressAnsweredSaysSoInTheResult()
    {
        DavSite dav(QStringLiteral("alive.xml"));
        // The public address itself answers HEAD: the file's one image is there.
        WriteFile((dav.site + QStringLiteral("/alive.jpg")).toStdString(), "picture");
        const QString image = QString::fromStdString(dav.dav->url("/alive.jpg"));
        QFile file(dav.fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider>"
                                  "<title>Alive</title><images>\n<image><title>Here</title>"
                                  "<loc>%1</loc><thumb></thumb><background>#000000</background>"
                                  "<font>#FFFFFF</font></image>\n</images></provider>\n")
                       .arg(image)
                       .toUtf8());
        file.close();
        Editor editor;
        editor.window().JvDragDrop1Drop({dav.fileName});
        editor.control<QWidget>("ImagePreview")->hide();

        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes); // plain http
        Dialogs::setNextAnswer(QMessageBox::Ok);  // the result
        bool wasChecked = false;
        FillNextPublishDialog(dav.upload, kDavPassword, dav.upload, nullptr, &wasChecked);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QVERIFY(!GuiTest::Watchdog());
        QCOMPARE(dav.Remote(), Bytes(dav.fileName));
        // The readable password's question, then the result alone.
        QList<QStringList> seen = GuiTest::AllSeen();
        QVERIFY(!seen.isEmpty());
        seen.removeLast();
        QCOMPARE(seen, QList<QStringList>({GuiTest::QuestionBox(QStringLiteral(
                           "Over http the password crosses the network readable. Publish "
                           "anyway?"))}));
        const Dialogs::Shown result = Dialogs::shownMessages().last();
        QCOMPARE(result.caption, QStringLiteral("Publish"));
        QCOMPARE(result.icon, QMessageBox::Information);
        QVERIFY2(result.text.endsWith(QStringLiteral("\n\nAll 1 addresses answered.")),
                 qPrintable(result.text));
    }

    // The Yes to a readable password is for the server it was given for: another server, or
    // another user on it, is asked again.
    void aReadablePasswordIsAskedForAgainForAnotherServer()
    {
        DavSite first(QStringLiteral("first.xml"));
        DavSite second(QStringLiteral("second.xml"));
        Editor editor;
        editor.window().JvDragDrop1Drop({first.fileName});
        const auto publish = [&editor](const QString& upload, const QString& user,
                                       const QString& pub) {
            GuiTest::WhenModal([=](QWidget* modal) {
                auto* dialog = qobject_cast<PublishDialog*>(modal);
                QVERIFY2(dialog, "the Publish dialog did not open");
                dialog->findChild<QLineEdit*>(QStringLiteral("edUploadAddress"))->setText(upload);
                dialog->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(user);
                dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(kDavPassword);
                dialog->findChild<QLineEdit*>(QStringLiteral("edPublicAddress"))->setText(pub);
                dialog->accept();
            });
            QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        };
        const QString readable = QStringLiteral("Confirm");
        // Each question has No as its default: a stray Return sends nothing readable.
        bool returnSaysNo = true;
        const auto questions = [&readable, &returnSaysNo] {
            int asked = 0;
            for (const Dialogs::Shown& shown : Dialogs::shownMessages()) {
                if (shown.caption != readable || !shown.text.contains(QStringLiteral("readable")))
                    continue;
                ++asked;
                returnSaysNo = returnSaysNo && shown.noByDefault;
            }
            return asked;
        };

        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Dialogs::setNextAnswer(QMessageBox::Ok);
        publish(first.upload, kDavUser, first.upload);
        QCOMPARE(questions(), 1);
        QCOMPARE(first.Remote(), Bytes(first.fileName));

        // The same server again: not asked.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        publish(first.upload, kDavUser, first.upload);
        QCOMPARE(questions(), 0);

        // Another port, another server: asked again; No sends nothing.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::No);
        publish(second.upload, kDavUser, second.upload);
        QCOMPARE(questions(), 1);
        QVERIFY(second.Remote().isEmpty());

        // Another user name on the first server: asked again.
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::No);
        publish(first.upload, QStringLiteral("someone else"), first.upload);
        QCOMPARE(questions(), 1);
        QVERIFY(returnSaysNo);
        QCOMPARE(Dialogs::pendingAnswers(), 0);
        QVERIFY(!GuiTest::Watchdog());
    }

    // A server never seen before is not trusted by a stray Return: the question's default
    // button is No, and Return writes no known hosts entry.
    void anUnknownServerIsNotTrustedByReturn()
    {
        if (!PublishUser::Available())
            QSKIP("needs root to start sshd");
        ScratchDir dir;
        SshServer ssh(dir);
        DavSite local(QStringLiteral("ssh.xml"));
        const QString knownHosts = QString::fromStdString(dir.path("known_hosts"));
        Editor editor;
        editor.window().Publisher()->SetKnownHostsFile(knownHosts);
        editor.window().JvDragDrop1Drop({local.fileName});
        Dialogs::resetSeam();
        const QString upload =
            QStringLiteral("sftp://127.0.0.1:%1/srv/channel.xml").arg(ssh.port());
        FillNextPublishDialog(upload, QStringLiteral("x"), QString());
        GuiTest::SeenBox seen;
        ReturnInNextMessageBox(&seen);
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);
        QVERIFY2(seen.text.contains(QString::fromStdString(ssh.hostFingerprint())),
                 qPrintable(seen.text));
        QVERIFY2(seen.text.endsWith(QStringLiteral("Trust this server and publish?")),
                 qPrintable(seen.text));
        QCOMPARE(seen.defaultButton, QStringLiteral("&No"));
        QVERIFY(!QFile::exists(knownHosts));
        QCOMPARE(Dialogs::shownMessages().size(), 1); // the question, and nothing after it
        QVERIFY(!GuiTest::Watchdog());
    }

    // Cancel at any moment of a publish ends in the job's own words: before the file is put
    // in place the server keeps the old one; once it is being put in place the step finishes,
    // and the box says that the file went live. (A server that stops between two commands on
    // cue is the scripted one; the real ones above cannot be cancelled there on cue.)
    void aCancelEndsInWhatThePublishDid_data()
    {
        QTest::addColumn<bool>("renameReplaces");
        QTest::addColumn<int>("cancelAfter"); // the operation after which Cancel is pressed
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("live");
        const QString kept =
            QStringLiteral("Publishing was cancelled. The file on the server was left as it was.");
        const QString published =
            QStringLiteral("The file was published before the publish was cancelled; the "
                           "public address was not checked.");
        // sftp: put, look, old file aside, new file in, old file removed.
        QTest::newRow("sftp, while uploading") << false << 1 << kept << false;
        QTest::newRow("sftp, while the old file steps aside") << false << 3 << published << true;
        QTest::newRow("sftp, while the new file goes in") << false << 4 << published << true;
        // WebDAV and ftp: put, new file in.
        QTest::newRow("WebDAV, while uploading") << true << 1 << kept << false;
        QTest::newRow("WebDAV, while the new file goes in") << true << 2 << published << true;
    }
    void aCancelEndsInWhatThePublishDid()
    {
        QFETCH(bool, renameReplaces);
        QFETCH(int, cancelAfter);
        QFETCH(QString, message);
        QFETCH(bool, live);
        const QByteArray old("<provider>the old file</provider>");
        ScratchDir dir;
        ScriptedServer server;
        server.files["channel.xml"] = old.toStdString();
        auto folder = std::make_shared<ScriptedFolder>(server, renameReplaces);
        QString stopping;
        folder->FailAt(cancelAfter, FaultKind::CancelAfter, [&stopping] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QProgressDialog*>(widget);
                if (!box || box->objectName() != QStringLiteral("PublishProgress") ||
                    !box->isVisible())
                    continue;
                for (QPushButton* button : box->findChildren<QPushButton*>())
                    button->click();
                // The box stays while the job ends, and says why.
                if (box->isVisible())
                    stopping = box->labelText();
            }
        });
        // The server answers one command at a time while the window waits.
        QTimer serve;
        connect(&serve, &QTimer::timeout, this, [folder] { folder->RunAll(); });
        serve.start(10);

        QTemporaryDir local;
        const QString fileName = local.filePath(QStringLiteral("cancel.xml"));
        QFile::copy(GuiTest::Fixture(QStringLiteral("images_bAc.xml")), fileName);
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
        Editor editor;
        editor.window().Publisher()->SetKnownHostsFile(
            QString::fromStdString(dir.path("known_hosts")));
        editor.window().Publisher()->SetFolder(folder);
        editor.window().JvDragDrop1Drop({fileName});
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::Ok);
        FillNextPublishDialog(QStringLiteral("sftp://127.0.0.1:1/srv/channel.xml"),
                              QStringLiteral("x"), QString());
        QTest::mouseClick(editor.control<QPushButton>("bnPublish"), Qt::LeftButton);

        QCOMPARE(GuiTest::AllSeen(),
                 QList<QStringList>{GuiTest::InformationBox(QStringLiteral("Publish"), message)});
        QCOMPARE(stopping, QStringLiteral("Cancelled. Waiting for the server to end the step "
                                          "under way…"));
        QCOMPARE(QByteArray::fromStdString(server.files["channel.xml"]),
                 live ? Bytes(fileName) : old);
        // Nothing of the job's own is left beside the file.
        QCOMPARE(server.files.size(), std::size_t{1});
        QCOMPARE(Dialogs::pendingAnswers(), 0);
        QVERIFY(!GuiTest::Watchdog());
    }

private:
    QTemporaryDir FSettingsDir;
};

NIMRA_GUI_TEST_MAIN(TestPublish)
#include "tst_publish.moc"
