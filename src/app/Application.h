#pragma once

// The application object and the start-up of the editor's two application-wide objects.

#include <QApplication>
#include <QStringList>
#include <memory>

class TFormMain;
class TdmGlobal;

// "Nimra Channel Administrator": the failure box's caption.
extern const char* const kApplicationTitle;
// The organisation and its domain (from the desktop identity, NIMRA_APP_ID): with the title,
// they name where the settings, the recovery copies and the keyring entries are kept.
extern const char* const kOrganisationName;
QString OrganisationDomain();

class TApplication : public QApplication {
public:
    // What must hold before the application object exists: shared GL contexts for the help
    // browser, and its sandbox switched off when running as root (it refuses to start then),
    // but only while every help page is bundled in the program.
    static void PrepareToolkit();

    // Sets the application title and the organisation's names.
    TApplication(int& argc, char** argv);

    // A failure that no command caught is shown in the failure box; the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The main window and the document store, created in this order: nothing that runs while
// the window is built may use the store. Both live until this object goes.
class TApplicationObjects {
public:
    TApplicationObjects();
    ~TApplicationObjects();
    TApplicationObjects(const TApplicationObjects&) = delete;
    TApplicationObjects& operator=(const TApplicationObjects&) = delete;

    TFormMain& FormMain() const { return *FFormMain; }

private:
    std::unique_ptr<TFormMain> FFormMain;
    std::unique_ptr<TdmGlobal> FStore;
};

// Reads the command line the toolkit left (QCoreApplication::arguments(); the program's name
// first), creates the objects, shows the window, loads the named file once the window is up,
// exactly as a drop of the named files, and runs the loop until the window has closed.
// Returns the exit code: 0, or not 0 for a command line it could not read (the window then
// never comes up). Messages for the user go to standard error.
int RunApplication(TApplication& app, const QStringList& arguments);

// The whole program behind main(): --help and --version answer before the toolkit starts
// (no display needed), then the application object, then RunApplication.
int RunProgram(int argc, char** argv);
