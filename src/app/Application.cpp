// Start-up of the editor and its default failure box.
#include "Application.h"

#include "Dialogs.h"
#include "FrmMain.h"
#include "dGlobal.h"

#include <QByteArray>
#include <exception>
#include <unistd.h>

const char* const kApplicationTitle = "Nimra Channel Administrator";

void TApplication::PrepareToolkit()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArray("1"));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The application name, not the display name: Qt appends a display name to every window
    // caption, and the window's caption must stay as it is.
    setApplicationName(QString::fromUtf8(kApplicationTitle));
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
    return 0;
}
