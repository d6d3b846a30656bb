// The program's command line, read with QCommandLineParser.
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kProgram = QStringLiteral(NIMRA_EXECUTABLE);

struct TParser {
    QCommandLineParser parser;
    QCommandLineOption help{
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
        QCoreApplication::translate("CommandLine", "Shows this help and ends.")};
    QCommandLineOption version{
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("CommandLine", "Shows the program's version and ends.")};

    TParser()
    {
        // "-platform" and its like are the toolkit's, whole words: read letter by letter,
        // "-reverse" would hold a "v".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QCoreApplication::translate(
            "CommandLine", "Nimra Channel Administrator: edits channel control files."));
        parser.addOption(help);
        parser.addOption(version);
        AddToolkitOptions();
        parser.addPositionalArgument(
            QStringLiteral("FILE"),
            QCoreApplication::translate(
                "CommandLine", "The channel control file to open, as if dropped on the window."),
            QStringLiteral("[FILE]"));
    }

    // The options the toolkit takes for itself (QGuiApplication, QApplication and the X11
    // platform; Qt reads each with one dash or two). Known here, unshown in the help, so that
    // a wrong option is told apart from them before the toolkit starts, and a value such as
    // the "offscreen" of "-platform offscreen" is not taken for a file name.
    void AddToolkitOptions()
    {
        static const char* const withValue[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "geometry",
                                                "qwindowtitle",
                                                "title",
                                                "qwindowicon",
                                                "icon",
                                                "session",
                                                "display",
                                                "name",
                                                "visual",
                                                "ncols",
                                                "style",
                                                "stylesheet",
                                                "qmljsdebugger"};
        static const char* const flags[] = {"reverse", "testability", "widgetcount",
                                            "cmap",    "nograb",      "dograb"};
        const auto hidden = [this](QCommandLineOption option) {
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        };
        for (const char* name : withValue)
            hidden(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
        for (const char* name : flags)
            hidden(QCommandLineOption(QString::fromLatin1(name)));
    }

    QString HelpText() const
    {
        // The parser names the program from the application object, which does not exist yet
        // when help is asked for: the usage line is written here, the rest is the parser's.
        const QString text = parser.helpText();
        return QCoreApplication::translate("CommandLine", "Usage: %1 [options] [FILE]")
                   .arg(kProgram) +
               text.mid(text.indexOf(u'\n'));
    }
};

// A command line that cannot be read ends the program with status 2.
TCommandLine Refusal(const TParser& p)
{
    TCommandLine refusal;
    refusal.exitAtOnce = true;
    refusal.exitCode = 2;
    refusal.errors = QCoreApplication::translate("CommandLine",
                                                 "%1: %2\nTry '%1 --help' for more information.\n")
                         .arg(kProgram, p.parser.errorText());
    return refusal;
}

} // namespace

QString VersionLine()
{
    return kProgram + u' ' + QStringLiteral(NIMRA_VERSION);
}

TCommandLine AnswerBeforeToolkit(const QStringList& arguments)
{
    TParser p;
    const bool understood = p.parser.parse(arguments);
    TCommandLine answer;
    if (p.parser.isSet(p.help)) {
        answer.exitAtOnce = true;
        answer.output = p.HelpText();
    } else if (p.parser.isSet(p.version)) {
        answer.exitAtOnce = true;
        answer.output = VersionLine() + u'\n';
    } else if (!understood) {
        // Without a display the toolkit would abort before the second look could say this.
        answer = Refusal(p);
    }
    return answer;
}

TCommandLine ReadCommandLine(const QStringList& arguments, const QString& currentFolder)
{
    TParser p;
    TCommandLine request;
    if (!p.parser.parse(arguments))
        return Refusal(p);

    const QDir folder(currentFolder);
    for (const QString& name : p.parser.positionalArguments())
        request.files.append(QDir::cleanPath(folder.absoluteFilePath(name)));

    if (!request.files.isEmpty()) {
        const QString& given = p.parser.positionalArguments().constFirst();
        const QFileInfo first(request.files.constFirst());
        if (!first.exists()) {
            request.errors = QCoreApplication::translate("CommandLine", "%1: %2: no such file\n")
                                 .arg(kProgram, given);
            request.missingFile = given;
        } else if (!first.isFile())
            request.errors = QCoreApplication::translate("CommandLine", "%1: %2: not a file\n")
                                 .arg(kProgram, given);
    }
    return request;
}
