#pragma once

// The copy of unsaved work that survives a crash. While the open file has unsaved work, the
// window's copy is kept in a folder of this process under the application's data folder:
//
//   recovery/<pid>-<start>/lock          the lock file, holding the process id while it runs
//   recovery/<pid>-<start>/channel.xml   the document as Save would write it (for a person)
//   recovery/<pid>-<start>/document.tree the document exactly, layout whitespace included
//   recovery/<pid>-<start>/recovery.txt  version, time, file names, the channel field texts
//                                        and the number of the copy they belong to
//
// It is written a few seconds after a change, at most once a second, each file with the
// safe save, off the GUI thread. On the GUI thread the document is only copied (its exact
// snapshot), a piece at a time between the window's other work, so that no piece stops the
// window long however large the file; a change in between starts the copy again. The bytes
// as Save writes them are made from that snapshot on the writing thread. A copy is replaced
// as one: recovery.txt, written last, names the copy whose files go with its texts. The folders
// and files are the user's alone (0700 and 0600): unsaved work is nobody else's. Work that
// is saved or dropped removes the copy at once, and a normal end removes the folder. A crash
// leaves it. At start-up, a folder whose lock is no longer held by a running editor is
// offered back.

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/common/ChannelFields.h"

class QLockFile;
class TControlFile;
class TSnapshotInProgress;

// A copy left by an editor that ended without removing it.
struct TRecoveredWork {
    QString folder;
    std::shared_ptr<QLockFile> lock; // held while the copy is looked at
    std::string snapshot;
    TChannelTexts fields;
    QString fileName;  // what Save proposed
    QString savedName; // where Ctrl+S wrote
    QDateTime time;
    bool shown = true; // the window had shown the file (not the state at start)
};

class TRecoveryCopy : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 2000;       // after the last change
    static constexpr int kLongestWaitMs = 8000; // while changes keep coming
    static constexpr int kMinGapMs = 1000;      // between two writes
    // The GUI thread's time for one piece of the snapshot.
    static constexpr std::chrono::microseconds kPieceTime{8000};

    struct Work {
        const TControlFile* file;
        TChannelTexts fields;
        QString fileName, savedName;
        bool shown;
    };
    struct Window {
        std::function<bool()> unsaved;
        std::function<Work()> work;
    };
    TRecoveryCopy(QObject* parent, Window window);
    // Waits for a write under way, then removes this process's folder.
    ~TRecoveryCopy() override;

    // recovery/ under the application's data folder.
    static QString Root();
    // The newest copy that no running editor holds, with its lock taken; nullopt for none.
    // A copy that cannot be read is moved aside to damaged-<name> and named in report.
    static std::optional<TRecoveredWork> FindAbandoned(QStringList& report);
    // Removes a copy found above (its answer was No, or it lives on in this process).
    static void Remove(const TRecoveredWork& work);
    // Moves a copy that turned out damaged aside to damaged-<name>; returns the line that
    // reports it.
    static QString MoveAside(const TRecoveredWork& work);

    // Writes the copy now, when there is unsaved work: takes its first piece at once and the
    // others as the window's event loop comes round again.
    void WriteNow();
    // Writes the copy of work just recovered, and removes the copy it was found in once this
    // one is in place: until then a crash still finds the found one. Work saved or dropped
    // before that removes it too; when no copy can be written it stays for the next start.
    void TakeOver(const TRecoveredWork& found);
    // For tests: the time of each piece (a zero time takes one small piece each time).
    void SetPieceTime(std::chrono::microseconds time) { FPieceTime = time; }
    // For tests and benchmarks: how many times the copy in progress started from the
    // beginning; 0 when none is in progress.
    int CopyStarts() const;
    // This process's folder (empty until the first write).
    QString Folder() const { return FFolder; }

public slots:
    void Changed();

private:
    bool PrepareFolder();
    void RemoveCopy();
    void ContinueCopy();
    void CancelCopy();

    Window FWindow;
    QTimer FTimer;
    QElapsedTimer FPendingSince;
    QElapsedTimer FLastWrite;
    QThreadPool FWriter; // one thread: writes and removals in the order they were asked for
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    // A found copy that this one replaces once written; shared with the writing thread, which
    // alone touches it after TakeOver.
    std::shared_ptr<const TRecoveredWork> FFound;
    bool FHasCopy = false;
    qint64 FCopies = 0; // the copies begun, each named by its number while it is written
    // The snapshot being taken, and what brings its next piece.
    std::unique_ptr<TSnapshotInProgress> FSnapshot;
    QTimer FPieces;
    std::chrono::microseconds FPieceTime = kPieceTime;
};
