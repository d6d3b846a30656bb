#pragma once

// Colour values (red in the low byte) to and from Qt's colours.

#include <QColor>

#include "util/uGlobals.h"

inline QColor ToQColor(TColourValue colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline TColourValue FromQColor(const QColor& colour)
{
    return MakeColourValue(uint32_t(colour.red()), uint32_t(colour.green()),
                           uint32_t(colour.blue()));
}
