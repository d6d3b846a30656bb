#pragma once

// The HTTP probe of an address, run so that the window stays painted while the server
// takes its time, yet behaves like the blocking call the editor always made: the caller
// waits, and no other command can start until the answer (or a cancel) is in.

#include <QString>

class QWidget;

// Probes url with URLExists. For the first
// moments the caller's window only repaints; after that an application-modal progress box
// with label and a Cancel button is shown. Cancel, or the box being closed, counts as
// "not found" and aborts the request at once.
bool ProbeAddressModal(QWidget* parent, const QString& url, const QString& label);
