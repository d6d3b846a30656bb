#pragma once

// The box in which image addresses are typed or pasted, one per line, before "Add Images"
// checks them (the image list's menu entry "Add Images from Addresses…"). It is used without a
// mouse as any dialog is: Tab leaves the text (an address list holds no tab character), the
// buttons carry access keys, and Ctrl+Return presses the default button from inside the text,
// where Return starts a new line.

#include <QString>
#include <optional>

class QWidget;

namespace AddressEntry {

// The text as typed; nothing when the box was cancelled.
std::optional<QString> Ask(QWidget* parent);

} // namespace AddressEntry
