// Start-up of the editor and its default failure box.
#include "app/Application.h"

#include <QIcon>
#include <QLoggingCategory>

#include "ui/Dialogs.h"
#include "ui/FrmMain.h"
#include "document/dGlobal.h"
#include "util/HttpEngine.h"

#include <QByteArray>
#include <exception>
#include <unistd.h>

const char* const kApplicationTitle = "Nimra Channel Administrator";

void TApplication::PrepareToolkit()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine of the help panel prints its whole set-up on every start.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArray("1"));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The application name, not the display name: Qt appends a display name to every window
    // caption, and the window's caption must stay as it is.
    setApplicationName(QString::fromUtf8(kApplicationTitle));

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/channel-administrator-%1.png").arg(size),
                     QSize(size, size));
    setWindowIcon(icon);
    // Must match the installed desktop entry's name (menu icon on Wayland, grouping in docks).
    setDesktopFileName(QStringLiteral(NIMRA_APP_ID));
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

int RunApplication(TApplication& app)
{
    TApplicationObjects objects;
    objects.FormMain().show();
    app.exec();
    // Checks still running must not keep the process alive, whatever their servers do.
    http::Engine::ShutdownShared();
    return 0;
}
