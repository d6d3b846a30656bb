#pragma once

// The "..." test buttons' hand-over of an address to the desktop, with word of how it went:
// the desktop may have no program for such addresses, or its opener may fail. Where the
// desktop's opener is xdg-open (X11 and Wayland), it is run here and watched for a while, so
// that its failure and its reason are known; elsewhere Qt's opener says whether it found a
// program.

#include <QString>
#include <functional>

class QObject;

namespace AddressOpener {

// How long a running opener is watched. One still running then has handed the address to a
// program that shows it (some openers stay until that program ends).
constexpr int kWatchMs = 10000;

// Hands text to the desktop's opener as a URL, exactly as OpenInShell does (a full address as
// typed, a local path as a file: URL, a bare host name with http:), and calls done once, on
// the GUI thread, with an empty reason when the address was handed over and opened, or with
// why it could not be opened. An empty or blank text opens nothing and is no failure. done
// is dropped when context has gone by then.
void Open(const QString& text, QObject* context, std::function<void(const QString& reason)> done);

} // namespace AddressOpener
