#pragma once

// The contrast of a caption in words, for the line under the preview's caption.

#include <QString>

// "Contrast 7.23:1", or from under 4.5:1 on, "The caption may be hard to read (contrast
// 2.31:1; 4.5:1 or more reads well)." In the user's language where a translation has it; the
// number is written the same in every language.
QString ContrastLine(double ratio);
