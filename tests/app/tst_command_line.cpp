// The command line, read as the program reads it: the first look before the toolkit starts
// (help and version only), the second at what the toolkit left (files and wrong options).
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The trailing newline belongs to the expected text because the first look's output is compared
// whole, while VersionLine() gives the line without one. The version macro must expand to a string
// literal, since it is joined to its neighbours at compile time.
const QString kVersionLine = QStringLiteral("channel-administrator " NIMRA_PROJECT_VERSION "\n");

} // namespace

// Qt Test runs initTestCase once before the other slots, then pairs each test with the slot of the
// same name ending in _data and runs it once per row. The column names and types declared there
// must match the QFETCH calls in the test, or the fetch fails at run time.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void versionFollowsTheProject();
    void firstLook_data();
    void firstLook();
    void helpNamesTheProgramAndItsOptions();
    void secondLook_data();
    void secondLook();

private:
    // Filled once by initTestCase and shared by every row of secondLook, so a row must not change
    // it. The folder is deleted together with this object.
    QTemporaryDir FFolder;
};

void TestCommandLine::initTestCase()
{
    // A failed check here makes Qt Test skip the remaining tests, so none of them runs against a
    // half-built folder.
    QVERIFY(FFolder.isValid());
    QFile file(FFolder.filePath(QStringLiteral("a.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<provider/>");
    file.close();
    // Serves two rows of secondLook: a path that goes through the folder and back out, and an
    // argument that names a folder instead of a file.
    QVERIFY(QDir(FFolder.path()).mkdir(QStringLiteral("sub")));
}

void TestCommandLine::versionFollowsTheProject()
{
    // The program's version is the project's, not a second number kept by hand.
    QCOMPARE(VersionLine() + u'\n', kVersionLine);
    // Two dots mean three parts, as in 1.2.3. The comparison above could still hold with an empty
    // version on both sides; this check could not.
    QVERIFY(QStringLiteral(NIMRA_PROJECT_VERSION).count(u'.') == 2);
}

void TestCommandLine::firstLook_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "help", "version", "refused" (status 2) or "" (left for the second look).
    QTest::addColumn<QString>("answer");
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("a file") << QStringList{"a.xml"} << "";
    QTest::newRow("--version") << QStringList{"--version"} << "version";
    QTest::newRow("-v") << QStringList{"-v"} << "version";
    QTest::newRow("--help") << QStringList{"--help"} << "help";
    QTest::newRow("-h") << QStringList{"-h"} << "help";
    QTest::newRow("-?") << QStringList{"-?"} << "help";
    // Help stands second here, so the row fails if the first option given simply wins.
    QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << "help";
    QTest::newRow("after a file") << QStringList{"a.xml", "--version"} << "version";
    QTest::newRow("beside toolkit options")
        << QStringList{"-platform", "offscreen", "--version"} << "version";
    // Read letter by letter, the toolkit's own options would hold a v or an h.
    QTest::newRow("-reverse is no -v") << QStringList{"-reverse"} << "";
    QTest::newRow("-platformtheme is no -h") << QStringList{"-platformtheme", "x"} << "";
    // The word offscreen is the value of -platform and a.xml is the file; neither may be taken for
    // an error.
    QTest::newRow("toolkit option with its value before a file")
        << QStringList{"-platform", "offscreen", "a.xml"} << "";
    QTest::newRow("toolkit options, two dashes and =")
        << QStringList{"--style=Fusion", "--reverse", "-session", "x"} << "";
    // After a bare "--" every argument is a file name, even one spelled like a known option.
    QTest::newRow("a file named --version") << QStringList{"--", "--version"} << "";
    // Refused before the toolkit starts: without a display it would never get to say so.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "refused";
    QTest::newRow("unknown option after a file") << QStringList{"a.xml", "-bogus"} << "refused";
    QTest::newRow("unknown option beside a toolkit option")
        << QStringList{"-platform", "offscreen", "--bogus"} << "refused";
    // The option comes last, so no argument is left to be its value; a.xml stands before it and
    // does not count.
    QTest::newRow("toolkit option without its value")
        << QStringList{"a.xml", "-style"} << "refused";
}

void TestCommandLine::firstLook()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    // Element 0 is the program's name, as in argv; the rows list only what follows it.
    arguments.prepend(QStringLiteral("channel-administrator"));
    const TCommandLine got = AnswerBeforeToolkit(arguments);
    QCOMPARE(got.exitAtOnce, !answer.isEmpty());
    // Holds for rows that do name a file too: the first look leaves file names to the second.
    QVERIFY(got.files.isEmpty());
    const bool refused = answer == QStringLiteral("refused");
    QCOMPARE(got.exitCode, refused ? 2 : 0);
    if (refused) {
        // Exactly two lines are accepted: one message ending in a full stop, then the hint. The
        // message's wording is left open here.
        const QString pattern = QStringLiteral("^channel-administrator: [^\\n]+\\.\\n"
                                               "Try 'channel-administrator --help' for more "
                                               "information\\.\\n$");
        QVERIFY2(QRegularExpression(pattern).match(got.errors).hasMatch(), qPrintable(got.errors));
    } else {
        QVERIFY2(got.errors.isEmpty(), qPrintable(got.errors));
    }
    if (answer == QStringLiteral("version"))
        QCOMPARE(got.output, kVersionLine);
    else if (answer == QStringLiteral("help"))
        QVERIFY2(got.output.startsWith(QStringLiteral("Usage: ")), qPrintable(got.output));
    else
        QVERIFY(got.output.isEmpty());
}

void TestCommandLine::helpNamesTheProgramAndItsOptions()
{
    const QString help = AnswerBeforeToolkit({"channel-administrator", "--help"}).output;
    QVERIFY2(help.startsWith(QStringLiteral("Usage: channel-administrator [options] [FILE]\n")),
             qPrintable(help));
    for (const char* expected : {"-h, --help", "-v, --version", "FILE"})
        QVERIFY2(help.contains(QLatin1String(expected)), expected);
    QVERIFY(!help.contains(u'<'));
}

void TestCommandLine::secondLook_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Relative to the scratch folder; "/" stands for the folder itself.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<int>("exitCode"); // -1: the window comes up

    QTest::newRow("nothing") << QStringList{} << QStringList{} << "" << -1;
    QTest::newRow("relative name") << QStringList{"a.xml"} << QStringList{"a.xml"} << "" << -1;
    QTest::newRow("roundabout name")
        << QStringList{"./sub/../a.xml"} << QStringList{"a.xml"} << "" << -1;
    // secondLook puts the scratch folder before a leading slash, so "/a.xml" becomes that folder's
    // path followed by "/a.xml".
    QTest::newRow("absolute name") << QStringList{"/a.xml"} << QStringList{"a.xml"} << "" << -1;
    QTest::newRow("missing file") << QStringList{"missing.xml"} << QStringList{"missing.xml"}
                                  << "channel-administrator: missing.xml: no such file\n"
                                  << -1;
    QTest::newRow("a folder") << QStringList{"sub"} << QStringList{"sub"}
                              << "channel-administrator: sub: not a file\n"
                              << -1;
    // Only the first name is loaded; the others reach the drop warning unlooked at.
    QTest::newRow("two files, second missing")
        << QStringList{"a.xml", "missing.xml"} << QStringList{"a.xml", "missing.xml"} << "" << -1;
    QTest::newRow("two files, first missing")
        << QStringList{"missing.xml", "a.xml"} << QStringList{"missing.xml", "a.xml"}
        << "channel-administrator: missing.xml: no such file\n"
        << -1;
    QTest::newRow("a name that looks like an option")
        << QStringList{"--", "-a.xml"} << QStringList{"-a.xml"}
        << "channel-administrator: -a.xml: no such file\n"
        << -1;
    // The a.xml beside the wrong option is not reported: a refused command line gives no files.
    QTest::newRow("unknown option") << QStringList{"--bogus", "a.xml"} << QStringList{}
                                    << "channel-administrator: Unknown option 'bogus'.\n"
                                       "Try 'channel-administrator --help' for more information.\n"
                                    << 2;
}

void TestCommandLine::secondLook()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(QString, errors);
    QFETCH(int, exitCode);
    // Symbolic links in the temporary path are resolved first, because this one string builds the
    // absolute arguments, the base folder and the expected names, which are compared as text.
    const QString folder = QDir(FFolder.path()).canonicalPath();
    for (QString& argument : arguments) {
        if (argument.startsWith(u'/'))
            argument.prepend(folder);
    }
    arguments.prepend(QStringLiteral("channel-administrator"));
    // Plain joining gives the expected form, so "./sub/../a.xml" has to come back as the folder
    // followed by "/a.xml", with the detour removed.
    for (QString& file : files)
        file = folder + u'/' + file;

    const TCommandLine got = ReadCommandLine(arguments, folder);
    QCOMPARE(got.files, files);
    QCOMPARE(got.errors, errors);
    // The window's warning names the file standard error names, as it was given; a folder
    // exists and gets none.
    const QString missing = errors.endsWith(QStringLiteral(": no such file\n"))
                                ? errors.section(QStringLiteral(": "), 1, 1)
                                : QString();
    // The expected name is field 1 of the message split at ": ", so "channel-administrator:
    // missing.xml: no such file" yields "missing.xml". A row whose file name itself contains ": "
    // would be cut short here.
    QCOMPARE(got.missingFile, missing);
    QCOMPARE(got.exitAtOnce, exitCode >= 0);
    // With -1 the window comes up and no exit code is expected, so the field is left unchecked.
    if (exitCode >= 0)
        QCOMPARE(got.exitCode, exitCode);
    QVERIFY(got.output.isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
