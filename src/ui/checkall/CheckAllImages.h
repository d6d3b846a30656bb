#pragma once

// "Check All Images": every image address and every non-empty thumbnail address of the
// open file, checked on the network engine with the rules of the single address check,
// behind a progress box with Cancel, then reported. The file and the model only are read.

#include <QObject>
#include <QString>
#include <cstdint>

#include "util/uGlobals.h"

class QWidget;
class TImagesList;

class TCheckAllImages : public QObject {
    Q_OBJECT

public:
    // Lives as a child of window, the parent of its boxes.
    explicit TCheckAllImages(QWidget* window);

    // Runs the check to its end or its cancel. Returns the position of the image the user
    // picked in the report, -1 for none. Before a publish a check where every address
    // answered shows no box of its own: the publish's result says so (LastAllAnswered).
    enum class Shown { Always, ReportOnly };
    int32_t Run(const TImagesList& images, Shown shown = Shown::Always);

    // After Run: how many addresses did not answer, -1 when the check was cancelled.
    int LastNotAnswered() const { return FLastNotAnswered; }
    // After Run: "All 19 addresses answered." when they did, else empty.
    const QString& LastAllAnswered() const { return FLastAllAnswered; }

    // The bounds on each request; tests shorten them.
    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }

private:
    QWidget* FWindow;
    TProbeTimeouts FTimeouts;
    int FLastNotAnswered = 0;
    QString FLastAllAnswered;
};
