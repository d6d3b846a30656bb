#pragma once

// Every modal interaction of the window goes through here, so that tests can answer it
// without a real dialog (set the next answer first), and a test can still choose to let
// the real dialog appear and answer it.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

namespace Dialogs {

// Question: caption "Confirm", question icon, "&Yes" (default) and "&No" (Esc). True only on Yes.
bool Confirm(QWidget* parent, const QString& text);
// Warning: caption "Warning", exclamation icon, one OK button.
void Warning(QWidget* parent, const QString& text);
// Error: caption "Error", error icon, one OK button.
void Error(QWidget* parent, const QString& text);
// The application's failure box: caption is the application title, error icon, OK.
void Failure(QWidget* parent, const QString& text);

// Open dialog "Open Control File"; empty on cancel.
QString OpenFile(QWidget* parent);
// Save dialog "Save Control File" proposing a name; empty on cancel.
QString SaveFile(QWidget* parent, const QString& proposed);
// Colour dialog, full open, any colour; nullopt on cancel.
std::optional<QColor> PickColour(QWidget* parent, const QColor& initial);

} // namespace Dialogs
