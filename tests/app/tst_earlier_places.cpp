// What an earlier version kept elsewhere, moved under the program's own names: its settings
// under "Unknown Organization", the rule of Add Images under "Nimra/Channel Administrator",
// its recovery copies in the data folder without the organisation.
#include "app/EarlierPlaces.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

class TestEarlierPlaces : public QObject {
    Q_OBJECT

private slots:
    void settingsAndCopiesMoveUnderTheProgramsName()
    {
        QTemporaryDir home;
        const TEarlierPlaces from{home.filePath(QStringLiteral("config")),
                                  home.filePath(QStringLiteral("data"))};
        const QString unknown = from.configRoot + QStringLiteral("/Unknown Organization");
        {
            // Written as the earlier version wrote them: through QSettings, by key.
            QDir().mkpath(unknown);
            QSettings publish(unknown + QStringLiteral("/Nimra Channel Administrator.conf"),
                              QSettings::IniFormat);
            publish.setValue(QStringLiteral("publish/%2Fsite%2Fchannel.xml/user"),
                             QStringLiteral("owner"));
            publish.setValue(QStringLiteral("publish/%2Fsite%2Fchannel.xml/uploadAddress"),
                             QStringLiteral("sftp://example.com/channel.xml"));
            QSettings addImages(from.configRoot +
                                    QStringLiteral("/Nimra/Channel Administrator.conf"),
                                QSettings::IniFormat);
            addImages.setValue(QStringLiteral("AddImages/thumbnailRule"), 2);
            addImages.setValue(QStringLiteral("AddImages/thumbnailPattern"),
                               QStringLiteral("{folder}/t/{name}"));
        }
        const QString earlierCopies =
            from.dataRoot + QStringLiteral("/Nimra Channel Administrator/recovery");
        WriteFile(earlierCopies + QStringLiteral("/100-1/recovery.txt"), "left by a crash");
        WriteFile(earlierCopies + QStringLiteral("/damaged-90-1/recovery.txt"), "set aside");
        // An editor of the earlier version still running: its copy stays where it writes it.
        QDir().mkpath(earlierCopies + QStringLiteral("/200-2"));
        QLockFile running(earlierCopies + QStringLiteral("/200-2/lock"));
        QVERIFY(running.tryLock(0));

        const QString settingsFile =
            from.configRoot + QStringLiteral("/Nimra/Nimra Channel Administrator.conf");
        const QString recoveryRoot =
            from.dataRoot + QStringLiteral("/Nimra/Nimra Channel Administrator/recovery");
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            // A value the program keeps now wins over an earlier one.
            settings.setValue(QStringLiteral("AddImages/thumbnailRule"), 1);
            MoveEarlierPlaces(from, settings, recoveryRoot);
        }

        QSettings moved(settingsFile, QSettings::IniFormat);
        QCOMPARE(moved.value(QStringLiteral("publish/%2Fsite%2Fchannel.xml/user")).toString(),
                 QStringLiteral("owner"));
        QCOMPARE(
            moved.value(QStringLiteral("publish/%2Fsite%2Fchannel.xml/uploadAddress")).toString(),
            QStringLiteral("sftp://example.com/channel.xml"));
        QCOMPARE(moved.value(QStringLiteral("AddImages/thumbnailPattern")).toString(),
                 QStringLiteral("{folder}/t/{name}"));
        QCOMPARE(moved.value(QStringLiteral("AddImages/thumbnailRule")).toInt(), 1);
        // Nothing is left under the earlier names.
        QVERIFY(!QFileInfo::exists(unknown));
        QCOMPARE(Entries(from.configRoot), QStringList{QStringLiteral("Nimra")});
        QCOMPARE(Entries(from.configRoot + QStringLiteral("/Nimra")),
                 QStringList{QStringLiteral("Nimra Channel Administrator.conf")});

        QCOMPARE(Entries(recoveryRoot), QStringList({"100-1", "damaged-90-1"}));
        QCOMPARE(Entries(recoveryRoot + QStringLiteral("/100-1")),
                 QStringList{QStringLiteral("recovery.txt")});
        QCOMPARE(Entries(earlierCopies), QStringList{QStringLiteral("200-2")});

        // Once the earlier editor has ended, the next start moves its copy too, and the
        // earlier folders go.
        running.unlock();
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            MoveEarlierPlaces(from, settings, recoveryRoot);
        }
        QCOMPARE(Entries(recoveryRoot), QStringList({"100-1", "200-2", "damaged-90-1"}));
        QCOMPARE(Entries(from.dataRoot), QStringList{QStringLiteral("Nimra")});
    }

    // Nothing earlier: nothing is made, and a second start after a move finds nothing to do.
    void nothingEarlierChangesNothing()
    {
        QTemporaryDir home;
        const TEarlierPlaces from{home.filePath(QStringLiteral("config")),
                                  home.filePath(QStringLiteral("data"))};
        QSettings settings(home.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
        MoveEarlierPlaces(from, settings, home.filePath(QStringLiteral("recovery")));
        QVERIFY(settings.allKeys().isEmpty());
        QCOMPARE(Entries(home.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestEarlierPlaces)
#include "tst_earlier_places.moc"
