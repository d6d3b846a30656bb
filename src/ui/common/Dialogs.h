#pragma once

// Every modal interaction of the window goes through here, so that tests can answer it
// without a real dialog (set the next answer first), and a test can still choose to let
// the real dialog appear and answer it.

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QProgressDialog>
#include <QString>
#include <optional>

class QWidget;

namespace Dialogs {

// Question: caption "Confirm", question icon, "&Yes" (default) and "&No" (Esc). True only on Yes.
bool Confirm(QWidget* parent, const QString& text);
// The same question with "&No" as its default button: where a stray Return must not say Yes
// (trusting a server never seen before, sending a password readable).
bool ConfirmDefaultNo(QWidget* parent, const QString& text);
// Warning: caption "Warning", exclamation icon, one OK button.
void Warning(QWidget* parent, const QString& text);
// Error: caption "Error", error icon, one OK button.
void Error(QWidget* parent, const QString& text);
// Information: the given caption, information icon, one OK button; the text as it stands.
void Information(QWidget* parent, const QString& caption, const QString& text);
// Information, warning or error box with the given caption; the text as it stands.
enum class Kind;
void Captioned(QWidget* parent, Kind kind, const QString& caption, const QString& text);
// The application's failure box: caption is the application title, error icon, OK.
// The text follows the failure rule (FailureText).
void Failure(QWidget* parent, const QString& text);

// Makes a box at least as wide as its title bar needs to show its caption whole, beside the
// window manager's icon and buttons. For the boxes of this file and the progress boxes.
void FitCaption(QWidget* box);
// Readies a progress box for long work behind a local event loop: application-modal, shown at
// once, never closing or resetting by itself, at 0, wide enough for its caption.
void PrepareProgress(QProgressDialog& box, const QString& caption);

// A failure message as the failure box shows it: a full stop is appended when the message is
// not empty and its last character sorts after '.'.
QString FailureText(const QString& message);
// The application title: the failure box's caption.
QString ApplicationTitle();

// Open dialog "Open Control File" offering a name; empty on cancel. Without a name it opens
// in folder (where the platform opens it when that is empty too).
QString OpenFile(QWidget* parent, const QString& proposed, const QString& folder = QString());
// Save dialog "Save Control File" proposing a name, or opening in folder as OpenFile; empty
// on cancel. A name without suffix gets ".xml"; replacing an existing file is confirmed
// inside the dialog.
QString SaveFile(QWidget* parent, const QString& proposed, const QString& folder = QString());
// Colour dialog, full open, any colour; nullopt on cancel.
std::optional<QColor> PickColour(QWidget* parent, const QColor& initial);

// ---- Test seam -------------------------------------------------------------------------
// Queued answers are consumed first in, first out by the next call of their kind instead of
// showing a dialog. Without a queued answer the real (non-native) dialog is shown.

// For Confirm, Warning, Error and Failure: each box consumes one answer. Confirm is true
// only for QMessageBox::Yes; the other boxes accept any answer.
void setNextAnswer(QMessageBox::StandardButton answer);
// For OpenFile and SaveFile: an empty name answers Cancel.
void setNextFileName(const QString& name);
// For PickColour: nullopt answers Cancel.
void setNextColour(std::optional<QColor> colour);
// Answers still waiting; a test that expected a dialog sees its answer unconsumed here.
int pendingAnswers();
// Forgets every queued answer and every record below.
void resetSeam();

enum class Kind { Question, Warning, Error, Failure, Information };

// A message box as the user saw it (answered by the seam or shown for real).
struct Shown {
    Kind kind;
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    bool noByDefault = false; // a question whose Return answers No
};
const QList<Shown>& shownMessages();

// A file dialog request: which dialog, the name it proposed and the folder it opens in
// without one.
struct FileRequest {
    QString title;
    QString proposed;
    QString folder;
};
const QList<FileRequest>& fileRequests();
// The colours the colour dialog was opened with, in order.
const QList<QColor>& colourRequests();

} // namespace Dialogs
