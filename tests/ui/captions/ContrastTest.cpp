// The contrast of a caption's colours (WCAG 2.1), as the preview's line, the report of Check
// All Images and the suggested colours judge it: one table of colour texts in every form that
// HexToColour reads, with the ratio, the line shown and whether it warns.
#include "ui/captions/Contrast.h"
#include "ui/captions/ContrastLine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace {

struct RatioCase {
    const char* name;
    const char* background;
    const char* font;
    double ratio; // to 0.005
    const char* line;
};

void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kWarned = "The caption may be hard to read (contrast ";

class ContrastOfTexts : public testing::TestWithParam<RatioCase> {};

TEST_P(ContrastOfTexts, GivesTheRatioAndTheLine)
{
    const RatioCase& c = GetParam();
    const std::optional<double> ratio = Contrast::RatioOfTexts(c.background, c.font);
    ASSERT_TRUE(ratio.has_value());
    EXPECT_NEAR(*ratio, c.ratio, 0.005);
    EXPECT_EQ(ContrastLine(*ratio).toStdString(), c.line);
    EXPECT_EQ(Contrast::ReadsWell(*ratio), std::string(c.line).rfind(kWarned, 0) != 0);
    // Which colour is the background does not count.
    EXPECT_DOUBLE_EQ(*Contrast::RatioOfTexts(c.font, c.background), *ratio);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContrastOfTexts,
    testing::Values(
        RatioCase{"black on white", "#FFFFFF", "#000000", 21.0, "Contrast 21.00:1"},
        RatioCase{"#777777 on white is warned", "#FFFFFF", "#777777", 4.48,
                  "The caption may be hard to read (contrast 4.48:1; 4.5:1 or more reads well)."},
        RatioCase{"#767676 on white is not", "#FFFFFF", "#767676", 4.54, "Contrast 4.54:1"},
        RatioCase{"equal colours", "#FF8000", "#FF8000", 1.0,
                  "The caption may be hard to read (contrast 1.00:1; 4.5:1 or more reads well)."},
        // 4.49995: it rounds to 4.50 yet is under 4.5, and the warning must not say 4.50.
        RatioCase{"just under 4.5 shows 4.49", "#FFFFFF", "#008580", 4.49995,
                  "The caption may be hard to read (contrast 4.49:1; 4.5:1 or more reads well)."},
        RatioCase{"white on pale sky", "#87CEEB", "#FFFFFF", 1.74,
                  "The caption may be hard to read (contrast 1.74:1; 4.5:1 or more reads well)."},
        RatioCase{"yellow on black", "#000000", "#FFFF80", 19.87, "Contrast 19.87:1"},
        // The forms HexToColour reads: no "#", lower case, text before the "#", leading
        // zeros, seven and eight digits (the last six count), and three digits, which are
        // 0x000FFF (blue with a little green), not white as on the web.
        RatioCase{"no # and lower case", "ffffff", "000000", 21.0, "Contrast 21.00:1"},
        RatioCase{"text before the #", "label#FFFFFF", "#000000", 21.0, "Contrast 21.00:1"},
        RatioCase{"leading zeros", "#0000000000FFFFFF", "#000000", 21.0, "Contrast 21.00:1"},
        RatioCase{"eight digits", "#AB000000", "#FFFFFF", 21.0, "Contrast 21.00:1"},
        RatioCase{"three digits are 0x000FFF, on white", "#FFF", "#FFFFFF", 8.36,
                  "Contrast 8.36:1"},
        RatioCase{"three digits are 0x000FFF, on black", "#FFF", "#000000", 2.51,
                  "The caption may be hard to read (contrast 2.51:1; 4.5:1 or more reads well)."},
        RatioCase{"one digit", "#F", "#FFFFFF", 20.86, "Contrast 20.86:1"}));

TEST(ContrastOfTexts, NoRatioWhenEitherTextDoesNotRead)
{
    for (const char* bad : {"", "#", "red", "#FFFFFF ", "#12#34", "#123456789", "0xFFFFFF"}) {
        EXPECT_FALSE(Contrast::RatioOfTexts(bad, "#000000").has_value()) << bad;
        EXPECT_FALSE(Contrast::RatioOfTexts("#000000", bad).has_value()) << bad;
    }
}

TEST(ContrastLuminance, RunsFromBlackToWhiteWithGreenWeighingMost)
{
    EXPECT_DOUBLE_EQ(Contrast::Luminance(0x000000), 0.0);
    EXPECT_NEAR(Contrast::Luminance(0xFFFFFF), 1.0, 1e-12);
    // Red in the low byte: the colour value's own order, not #RRGGBB.
    EXPECT_NEAR(Contrast::Luminance(0x0000FF), 0.2126, 1e-12);
    EXPECT_NEAR(Contrast::Luminance(0x00FF00), 0.7152, 1e-12);
    EXPECT_NEAR(Contrast::Luminance(0xFF0000), 0.0722, 1e-12);
    // Under the threshold the curve is linear: 10 / 255 / 12.92.
    EXPECT_NEAR(Contrast::Luminance(0x0A0A0A), 10.0 / 255.0 / 12.92, 1e-12);
    // Byte 3 is no part of the colour.
    EXPECT_DOUBLE_EQ(Contrast::Luminance(0xFF808080), Contrast::Luminance(0x00808080));
}

TEST(ContrastRatioText, TwoDecimalsWhateverTheLocale)
{
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed: a decimal comma for printf
    EXPECT_EQ(Contrast::RatioText(7.2349), "7.23");
    EXPECT_EQ(Contrast::RatioText(7.235001), "7.24");
    EXPECT_EQ(Contrast::RatioText(1.0), "1.00");
    EXPECT_EQ(Contrast::RatioText(21.0), "21.00");
    EXPECT_EQ(Contrast::RatioText(4.5), "4.50");
    EXPECT_EQ(Contrast::RatioText(4.496), "4.49");
    EXPECT_EQ(Contrast::RatioText(4.494), "4.49");
    std::setlocale(LC_ALL, "C");
}

struct FontCase {
    const char* name;
    TColourValue background;
    TColourValue font;
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadableFont : public testing::TestWithParam<FontCase> {};

TEST_P(ReadableFont, IsBlackOrWhiteWhicheverReadsBetter)
{
    const FontCase& c = GetParam();
    EXPECT_EQ(Contrast::ReadableFont(c.background), c.font);
    const TColourValue other = c.font == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
    EXPECT_GE(Contrast::Ratio(c.background, c.font), Contrast::Ratio(c.background, other));
}

// Colour values: red in the low byte.
INSTANTIATE_TEST_SUITE_P(Table, ReadableFont,
                         testing::Values(FontCase{"black", 0x000000, 0xFFFFFF},
                                         FontCase{"white", 0xFFFFFF, 0x000000},
                                         FontCase{"pure red", 0x0000FF, 0x000000},
                                         FontCase{"pure blue", 0xFF0000, 0xFFFFFF},
                                         FontCase{"navy", 0x800000, 0xFFFFFF},
                                         FontCase{"pale sky", 0xEBCE87, 0x000000},
                                         // Either side of the grey where both read alike.
                                         FontCase{"#757575", 0x757575, 0xFFFFFF},
                                         FontCase{"#767676", 0x767676, 0x000000}));

} // namespace
