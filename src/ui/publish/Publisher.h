#pragma once

// "Publish Channel Control File": the saved file uploaded to the owner's server and the
// public address checked, behind a progress box with Cancel. The protocol work runs on the
// network engine; here are the dialog, the questions and the boxes that end a publish.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace http {
class RemoteFolder;
}

// What the check before a publish found.
struct TImagesChecked {
    int notAnswered = -1; // addresses that did not answer; -1 when the check was cancelled
    QString allAnswered;  // "All 19 addresses answered." when every one did
};

class TPublisher : public QObject {
    Q_OBJECT

public:
    // Lives as a child of window, the parent of its boxes.
    explicit TPublisher(QWidget* window);

    // saveFirst saves the window's file as Ctrl+S would and returns its name, empty when
    // nothing was saved (the user cancelled Save's dialog or the save failed). checkImages
    // runs Check All Images and says what it found.
    void Run(const std::function<QString()>& saveFirst,
             const std::function<TImagesChecked()>& checkImages);

    // Where SSH host keys are checked and remembered (default ~/.ssh/known_hosts), and
    // certificates trusted besides the system's; tests point them at their own.
    void SetKnownHostsFile(const QString& file) { FKnownHosts = file; }
    void SetCaFile(const QString& file) { FCaFile = file; }
    const QString& KnownHostsFile() const { return FKnownHosts; }
    const QString& CaFile() const { return FCaFile; }
    // The next publishes go to this folder instead of the upload address's server: tests
    // make it fail, or take a Cancel, between two steps on cue.
    void SetFolder(std::shared_ptr<http::RemoteFolder> folder) { FFolder = std::move(folder); }

private:
    QWidget* FWindow;
    QString FKnownHosts;
    QString FCaFile;
    std::shared_ptr<http::RemoteFolder> FFolder;
};
