/*
 * Checks how three channel values are packed into one number and how that number is written as
 * "#RRGGBB" text and read back. Red sits in the lowest byte and blue in the third, while the text
 * puts red first, so each conversion reverses the byte order. Tables of named rows drive both
 * directions, and expected values are mostly built with the packing function, which is why it is
 * first checked alone against literal numbers. A last test joins the two directions.
 */
#include "util/uGlobals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Failure messages name the table row instead of dumping its bytes.
template <typename Case>
requires requires(const Case& c)
{
    // Limits the template to types with a name member; other types keep gtest's own printing.
    c.name;
}
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the case
// structs.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

TEST(MakeColourValue, PlacesBytesInArgumentOrderAndKeepsOnlyLowBits)
{
    EXPECT_EQ(MakeColourValue(0x12, 0x34, 0x56), 0x00563412u);
    // Without the mask, the 0xAB of 0xAB12 would leak into the green byte.
    EXPECT_EQ(MakeColourValue(0xAB12, 0xFF34, 0xFFFFFF56), 0x00563412u);
    EXPECT_EQ(MakeColourValue(0xFF, 0xFF, 0xFF), 0x00FFFFFFu);
    // Values wrap and do not saturate: the low byte of 0x100 is 0, not 255.
    EXPECT_EQ(MakeColourValue(0x100, 0x200, 0x300), 0u);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in its table.
struct ToHexCase {
    const char* name;
    TColourValue colour;
    const char* text;
};

class ColourToHexTest : public testing::TestWithParam<ToHexCase> {};

TEST_P(ColourToHexTest, WritesRedFirstInUpperCase)
{
    EXPECT_EQ(ColourToHex(GetParam().colour), GetParam().text);
}

// In 0xAB0080FF the bytes from the lowest up are FF, 80, 00 and AB: red, green, blue and an
// ignored one, hence "#FF8000".
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourToHexTest,
    testing::Values(ToHexCase{"orange", MakeColourValue(255, 128, 0), "#FF8000"},
                    ToHexCase{"black", 0x000000u, "#000000"},
                    ToHexCase{"white", 0xFFFFFFu, "#FFFFFF"},
                    ToHexCase{"blue_only_keeps_leading_zeros", MakeColourValue(0, 0, 0x0A),
                              "#00000A"},
                    ToHexCase{"red_only", MakeColourValue(0x0A, 0, 0), "#0A0000"},
                    ToHexCase{"byte3_ignored", 0xAB0080FFu, "#FF8000"},
                    ToHexCase{"byte3_alone_is_black", 0xFF000000u, "#000000"},
                    ToHexCase{"mixed_digits", MakeColourValue(0x12, 0xAB, 0xCD), "#12ABCD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FromHexCase {
    const char* name;
    // A std::string, because one row holds a zero byte that would end a C string early.
    std::string text;
    bool error;
    // Zero in the rows that expect an error, since rejected text has to give black.
    uint32_t red, green, blue;
};

class HexToColourTest : public testing::TestWithParam<FromHexCase> {};

TEST_P(HexToColourTest, ReadsTextOrFlagsItAndGivesBlack)
{
    const FromHexCase& c = GetParam();
    // Start from the opposite of the expected flag so that a function that leaves it
    // untouched cannot pass.
    bool error = !c.error;
    const TColourValue value = HexToColour(c.text, error);
    EXPECT_EQ(error, c.error);
    // Compares all 32 bits, so a stray byte 3 fails too. The message prints that byte separately
    // because ColourToHex leaves it out.
    EXPECT_EQ(value, MakeColourValue(c.red, c.green, c.blue))
        << "got " << ColourToHex(value) << " with byte 3 = " << (value >> 24);
}

// The digits are read as one number, whose low 24 bits are the colour. "#FFF" is 0x000FFF, so red
// 0, green 15, blue 255, and not the white of the CSS short form. "#1234567" is 0x01234567, and
// its top byte 01 is dropped.
const FromHexCase kOk[] = {
    {"lower_case", "#ff8000", false, 255, 128, 0},
    {"upper_case", "#FF8000", false, 255, 128, 0},
    {"mixed_case", "#aBcDeF", false, 0xAB, 0xCD, 0xEF},
    {"no_hash", "FF8000", false, 255, 128, 0},
    {"short_padded_left", "#FFF", false, 0, 15, 255},
    {"one_digit", "#7", false, 0, 0, 7},
    {"single_zero", "#0", false, 0, 0, 0},
    {"seven_digits_top_dropped", "#1234567", false, 0x23, 0x45, 0x67},
    {"eight_digits_top_dropped", "#01234567", false, 0x23, 0x45, 0x67},
    {"eight_significant_digits", "#FF123456", false, 0x12, 0x34, 0x56},
    {"max_32_bits", "#FFFFFFFF", false, 0xFF, 0xFF, 0xFF},
    {"many_leading_zeros", "#0000000000FFFFFF", false, 0xFF, 0xFF, 0xFF},
    {"leading_zeros_then_eight_digits", "#00000000000012345678", false, 0x34, 0x56, 0x78},
    {"text_before_hash_ignored", "label#00FF00", false, 0, 0xFF, 0},
    {"blank_before_hash_ignored", " #123456", false, 0x12, 0x34, 0x56},
};

// More than eight digits after the leading zeros do not fit 32 bits and are refused. Signs, blanks
// and "0x" have rows because the C library's number parsers accept them. The literal with the zero
// byte is split, as "\0456" would be read as the octal escape \045 followed by a 6.
const FromHexCase kErrors[] = {
    {"empty", "", true, 0, 0, 0},
    {"hash_alone", "#", true, 0, 0, 0},
    {"hash_blank", "# ", true, 0, 0, 0},
    {"trailing_blank", "#FFFFFF ", true, 0, 0, 0},
    {"leading_blank_after_hash", "# FFFFFF", true, 0, 0, 0},
    {"second_hash", "#12#34", true, 0, 0, 0},
    {"two_hashes", "##123456", true, 0, 0, 0},
    {"nine_significant_digits", "#123456789", true, 0, 0, 0},
    {"nine_digits_all_f", "#FFFFFFFFF", true, 0, 0, 0},
    {"leading_zeros_then_nine_digits", "#000123456789", true, 0, 0, 0},
    {"hex_prefix", "#0x123456", true, 0, 0, 0},
    {"hex_prefix_no_hash", "0xFF8000", true, 0, 0, 0},
    {"plus_sign", "#+123456", true, 0, 0, 0},
    {"minus_sign", "#-123456", true, 0, 0, 0},
    {"not_hex_letter", "#12345G", true, 0, 0, 0},
    {"no_hash_not_hex", "orange", true, 0, 0, 0},
    {"newline", "#123456\n", true, 0, 0, 0},
    {"tab", "#12\t3456", true, 0, 0, 0},
    {"embedded_zero_byte",
     std::string("#12\0"
                 "456",
                 7),
     true, 0, 0, 0},
    {"text_after_hash_before_digits", "label#x00FF00", true, 0, 0, 0},
    {"non_ascii", "#12345\xC3\xA9", true, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Accepted, HexToColourTest, testing::ValuesIn(kOk),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Rejected, HexToColourTest, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour pickers write ColourToHex and read the field back with HexToColour.
TEST(ColourText, EveryByteSurvivesTheRoundTrip)
{
    // The mixed colour gives the channels different values, such as 0, 255 and 0x5A for v = 0. A
    // channel swap made in both functions would cancel out here; the tables above catch that.
    for (uint32_t v = 0; v < 256; ++v) {
        for (const TColourValue colour :
             {MakeColourValue(v, 0, 0), MakeColourValue(0, v, 0), MakeColourValue(0, 0, v),
              MakeColourValue(v, 255 - v, v ^ 0x5A)}) {
            // Set to true first, so that a function that never clears the flag fails.
            bool error = true;
            ASSERT_EQ(HexToColour(ColourToHex(colour), error), colour) << ColourToHex(colour);
            ASSERT_FALSE(error);
        }
    }
}

} // namespace
