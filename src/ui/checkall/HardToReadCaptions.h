#pragma once

// The captions of the open file that may be hard to read, for the report of Check All
// Images: each image whose two colours read (as HexToColour reads them) and give a contrast
// under 4.5:1. Colours that do not read at all are no part of it.

#include <QList>

#include "ui/checkall/CheckAllReport.h"

class TImagesList;

QList<TCheckAllReport::CaptionRow> HardToReadCaptions(const TImagesList& images);
