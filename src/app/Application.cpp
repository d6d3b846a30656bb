// Start-up of the editor and its default failure box.
#include "app/Application.h"

#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <QLoggingCategory>

#include "app/CommandLine.h"
#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"
#include "ui/help/HelpSite.h"
#include "ui/recovery/RecoveryOffer.h"
#include "app/EarlierPlaces.h"
#include "app/PublishesAtQuit.h"
#include "ui/common/Dialogs.h"
#include "ui/help/HelpSite.h"
#include "ui/recovery/RecoveryCopy.h"
#include "ui/recovery/RecoveryOffer.h"
#include "document/dGlobal.h"
#include "net/HttpEngine.h"

#include <QDir>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>

const char* const kApplicationTitle = "Nimra Channel Administrator";
const char* const kOrganisationName = "Nimra";

QString OrganisationDomain()
{
    // The desktop identity is the domain reversed, then the program: the domain is what
    // comes before the program, read backwards.
    QStringList parts = QStringLiteral(NIMRA_APP_ID).split(u'.');
    parts.removeLast();
    std::reverse(parts.begin(), parts.end());
    return parts.join(u'.');
}

void TApplication::PrepareToolkit()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine of the help panel prints its whole set-up on every start.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    PrepareBrowserSandbox(THelpSite::Current());
    PrepareBrowserAccessibility();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The application name, not the display name: Qt appends a display name to every window
    // caption, and the window's caption must stay as it is.
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    // Settings, recovery copies and keyring entries go under the program's own names.
    setOrganizationName(QString::fromUtf8(kOrganisationName));
    setOrganizationDomain(OrganisationDomain());

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/channel-administrator-%1.png").arg(size),
                     QSize(size, size));
    setWindowIcon(icon);
    // Must match the installed desktop entry's name (menu icon on Wayland, grouping in docks).
    setDesktopFileName(QStringLiteral(NIMRA_APP_ID));

    // The user's language, where the program carries a catalogue for it.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(), QStringLiteral("channel-administrator"), QStringLiteral("_"),
                         QStringLiteral(":/i18n")))
        installTranslator(translator);
    else
        delete translator;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        Dialogs::Failure(nullptr, QString::fromUtf8(failure.what()));
    }
    return false;
}

TApplicationObjects::TApplicationObjects()
{
    FFormMain = std::make_unique<TFormMain>();
    FStore = std::make_unique<TdmGlobal>();
    dmGlobal = FStore.get();
}

TApplicationObjects::~TApplicationObjects()
{
    FFormMain.reset();
    dmGlobal = nullptr;
    FStore.reset();
}

namespace {

// Translated where it is shown: the translator is installed after static initialisation.
const char* const kMissingFile = QT_TRANSLATE_NOOP("Application", "The file %1 does not exist.");

void Print(std::FILE* stream, const QString& text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int RunApplication(TApplication& app, const QStringList& arguments)
{
    const TCommandLine request = ReadCommandLine(arguments, QDir::currentPath());
    Print(stderr, request.errors);
    if (request.exitAtOnce)
        return request.exitCode;
    {
        // Before anything reads them: the recovery offer looks for copies, Publish for settings.
        QSettings settings;
        MoveEarlierPlaces(TEarlierPlaces::OfThisUser(), settings, TRecoveryCopy::Root());
    }

    TApplicationObjects objects;
    TFormMain& window = objects.FormMain();
    window.show();
    // Queued: the window is up and the store exists before anything asks or fails. Work left
    // by a crash is offered first; a named file then loads as a drop, asking as any load.
    QTimer::singleShot(0, &window, [&window, request] {
        OfferRecovery(window);
        SayInterruptedPublishes(&window);
        if (!request.missingFile.isEmpty()) {
            // The box reads "&" as a prefix; a name shows as it is.
            QString name = request.missingFile;
            Dialogs::Warning(&window, QCoreApplication::translate("Application", kMissingFile)
                                          .arg(name.replace(u'&', QStringLiteral("&&"))));
        }
        if (!request.files.isEmpty())
            window.LoadDroppedFiles(request.files);
    });
    app.exec();
    // A publish putting its file in place finishes that first: cut off, it could leave the
    // server without the file.
    FinishPublishesAtQuit();
    // Checks still running must not keep the process alive, whatever their servers do.
    http::Engine::ShutdownShared();
    return 0;
}

int RunProgram(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine early = AnswerBeforeToolkit(arguments);
    if (early.exitAtOnce) {
        Print(stdout, early.output);
        Print(stderr, early.errors);
        return early.exitCode;
    }

    TApplication::PrepareToolkit();
    TApplication app(argc, argv);
    return RunApplication(app, QCoreApplication::arguments());
}
