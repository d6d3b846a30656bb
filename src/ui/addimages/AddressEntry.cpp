/*
 * Shows a modal multi-line text box and returns what was typed, leaving the splitting into
 * addresses to the caller. Inside the text Return inserts a line, so shortcuts on the dialog find
 * its default button and click it.
 */
#include "ui/addimages/AddressEntry.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include "ui/addimages/AddImagesDialog.h"

namespace AddressEntry {

namespace {

void PressDefaultButton(QDialog& dialog)
{
    // A hidden or disabled default button is passed over; if none can be clicked, the dialog is
    // accepted directly.
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    dialog.accept();
}

} // namespace

std::optional<QString> Ask(QWidget* parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(TAddImagesDialog::tr(TAddImagesDialog::kCaption.toUtf8().constData()));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setLabelText(
        QCoreApplication::translate("TImageListAddresses", "Image addresses, one per line:"));
    dialog.setOkButtonText(QCoreApplication::translate("AddressEntry", "&OK"));
    dialog.setCancelButtonText(QCoreApplication::translate("AddressEntry", "&Cancel"));
    if (auto* text = dialog.findChild<QPlainTextEdit*>())
        text->setTabChangesFocus(true);
    // Qt gives the main Return key and the keypad's Enter different codes, so each needs its own
    // shortcut.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), &dialog);
        QObject::connect(shortcut, &QShortcut::activated, &dialog,
                         [&dialog] { PressDefaultButton(dialog); });
    }
    // Accepting an empty box gives an empty string, which differs from the nullopt of a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace AddressEntry
