#pragma once

// The program's command line: `channel-administrator [FILE]`.
//
// It is read twice. The first look happens before any application object exists, because
// the toolkit cannot start without a display and --help and --version must answer anyway.
// The second look reads what is left once the toolkit has taken its own options (-platform,
// -style and the like), so that their values are not taken for file names.

#include <QString>
#include <QStringList>

// What the command line asks of this start.
struct TCommandLine {
    // Ends the program before the window comes up (help, version, a wrong option).
    bool exitAtOnce = false;
    int exitCode = 0;
    // For standard output and standard error, whole lines.
    QString output;
    QString errors;
    // Absolute names of the files to load, in the order given, as a drop delivers them.
    QStringList files;
    // The first name as given, when no file or folder of that name exists: the window says so
    // too, for a user who started the editor from a file manager and sees no standard error.
    QString missingFile;
};

// The first look: --help (-h, -?) and --version (-v), and a wrong option (status 2), all before
// the toolkit starts, which cannot without a display. Files are left for the second look.
TCommandLine AnswerBeforeToolkit(const QStringList& arguments);

// The second look, at the arguments the toolkit left (the program's name first). Relative
// names are taken from currentFolder. A first name that is not an existing file is reported
// on standard error; it still goes to the window, which ignores it as it ignores such a drop
// (after a warning box when nothing of that name exists).
TCommandLine ReadCommandLine(const QStringList& arguments, const QString& currentFolder);

// "channel-administrator 1.1.0"
QString VersionLine();
