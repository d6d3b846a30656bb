// The publish password in a real keyring: stored, read back, and found in no file under
// the home (run by run_in_keyring.sh with a home and a keyring of its own).
#include "ui/publish/PublishSettings.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

// Two tests drive PublishSettings against a live keyring, and each first checks that HOME is a
// scratch folder. The first stores a password through PublishSettings, reads it back, then
// searches the bytes of the files under the home for it. The second plants an entry with QKeychain
// directly, lets PublishSettings read it, and inspects both service names with raw jobs. Those
// jobs go through Run, which turns an asynchronous job into a blocking call.
class TestPublishKeyring : public QObject {
    Q_OBJECT

private slots:
    void thePasswordLivesInTheKeyringAndInNoFileOfTheHome()
    {
        const QString home = qEnvironmentVariable("HOME");
        // A failed check returns from the test here, before anything is written to a real user's
        // home or keyring.
        QVERIFY2(home.startsWith(QStringLiteral("/tmp/nimra-keyring-")),
                 "run through run_in_keyring.sh");
        // A fresh UUID means a match in the scan can only come from this run.
        const QString password =
            QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString controlFile = home + QStringLiteral("/channel.xml");

        PublishFields fields;
        fields.uploadAddress = QStringLiteral("sftp://example.com/var/www/channel.xml");
        fields.user = QStringLiteral("owner");
        // Store receives the password too, so the scan also covers what it writes to the settings.
        fields.password = password;
        PublishSettings::Store(controlFile, fields);
        QVERIFY2(PublishSettings::WritePassword(controlFile, password), "the keyring refused");
        QCOMPARE(PublishSettings::ReadPassword(controlFile), password);
        // Passwords are kept per control file: another path reads back as empty.
        QCOMPARE(PublishSettings::ReadPassword(home + QStringLiteral("/other.xml")), QString());
        // Flushes pending settings to disk so that the scan sees them.
        QSettings().sync();

        // The keyring and the settings both wrote under the home; none holds the password.
        int keyrings = 0;
        QStringList holding;
        // Without QDir::Hidden the iterator would not enter dot folders.
        QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/keyrings/")))
                ++keyrings;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(password.toUtf8()))
                holding.append(path);
        }
        // Guards against an empty pass: a keyring stored elsewhere would also leave no match.
        QVERIFY2(keyrings > 0, "the keyring wrote nothing under the home");
        QVERIFY(QFile::exists(QSettings().fileName()));
        QCOMPARE(holding, QStringList());
    }

    // A password an earlier version kept under its own service name is found, and moves under
    // the program's name on that first read.
    void anEarlierVersionsPasswordMovesUnderTheProgramsName()
    {
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY2(home.startsWith(QStringLiteral("/tmp/nimra-keyring-")),
                 "run through run_in_keyring.sh");
        const QString controlFile = home + QStringLiteral("/earlier.xml");
        const QString password =
            QStringLiteral("earlier-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QKeychain::WritePasswordJob earlier(QStringLiteral("Channel Administrator publishing"));
        earlier.setKey(controlFile);
        earlier.setTextData(password);
        QCOMPARE(Run(earlier), QKeychain::NoError);

        // This read does the move, so it must come before the raw jobs below.
        QCOMPARE(PublishSettings::ReadPassword(controlFile), password);
        QKeychain::ReadPasswordJob underTheProgram(QStringLiteral("Nimra Channel Administrator"));
        underTheProgram.setKey(controlFile);
        QCOMPARE(Run(underTheProgram), QKeychain::NoError);
        QCOMPARE(underTheProgram.textData(), password);
        QKeychain::ReadPasswordJob left(QStringLiteral("Channel Administrator publishing"));
        left.setKey(controlFile);
        // EntryNotFound shows the entry was moved, not copied.
        QCOMPARE(Run(left), QKeychain::EntryNotFound);
        QCOMPARE(PublishSettings::ReadPassword(controlFile), password);
    }

private:
    static QKeychain::Error Run(QKeychain::Job& job)
    {
        // The jobs live on the caller's stack and are read after finishing, so they must not
        // delete themselves.
        job.setAutoDelete(false);
        QEventLoop loop;
        // Connected before start, so the finish cannot be missed and leave the loop waiting.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return job.error();
    }
};

QTEST_GUILESS_MAIN(TestPublishKeyring)
#include "PublishKeyringTest.moc"
