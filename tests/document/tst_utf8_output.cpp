// The UTF-8 output where its work is cut: a long text encoded in parts, and a piece handed
// on between two texts. What the cut falls inside of (a CR LF pair, a character's bytes,
// a reference) must come out as if nothing were cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "document/PieceBuffer.h"
#include "document/Utf8Output.h"

using xml::PieceBuffer;
using xml::Utf8Output;

namespace {

// The pieces handed on while write runs on a fresh output, checked to be bounded, and
// joined.
std::string Written(const std::function<void(Utf8Output&)>& write, std::size_t* pieces = nullptr)
{
    std::string bytes;
    std::size_t count = 0;
    const std::function<void(std::string_view)> collect = [&](std::string_view piece) {
        EXPECT_LE(piece.size(), PieceBuffer::kPiece);
        EXPECT_FALSE(piece.empty());
        bytes += piece;
        ++count;
    };
    Utf8Output out(collect);
    write(out);
    out.Finish();
    if (pieces)
        *pieces = count;
    return bytes;
}

struct CutCase {
    const char* name;
    std::string first;    // before the cut
    std::string second;   // after it
    std::string asText;   // what the file holds, written as text
    std::string asMarkup; // and written as markup
};

void PrintTo(const CutCase& row, std::ostream* out)
{
    *out << row.name;
}

class CutInUtf8 : public ::testing::TestWithParam<CutCase> {};

// One text just longer than the part size, so that the part boundary falls at every byte
// of first + second in turn.
TEST_P(CutInUtf8, WithinOneLongText)
{
    const auto& row = GetParam();
    for (const bool escape : {true, false}) {
        const std::size_t part = Utf8Output::PartSize(escape);
        const std::size_t cut = row.first.size() + row.second.size();
        for (std::size_t pad = part - cut; pad <= part; ++pad) {
            const std::string text = std::string(pad, 'x') + row.first + row.second + "y";
            std::size_t pieces = 0;
            const std::string bytes = Written(
                [&](Utf8Output& out) { escape ? out.Text(text) : out.Markup(text); }, &pieces);
            SCOPED_TRACE(std::string(escape ? "text" : "markup") + ", pad " + std::to_string(pad));
            EXPECT_GE(pieces, 2u);
            EXPECT_EQ(bytes, std::string(pad, 'x') + (escape ? row.asText : row.asMarkup) + "y");
        }
    }
}

// Short texts that fill a piece to a little before its end, then first and second as texts
// of their own: as the fill grows byte by byte, the piece is handed on after them, between
// them and before them.
TEST_P(CutInUtf8, BetweenTwoTextsAtTheEndOfAPiece)
{
    const auto& row = GetParam();
    const std::string filler(60, 'x');
    const std::size_t fillers = (PieceBuffer::kPiece - 300) / filler.size();
    for (const bool escape : {true, false}) {
        bool handedOnEarlier = false;
        bool handedOnLater = false;
        for (std::size_t rest = 0; rest <= 320; ++rest) {
            std::size_t pieces = 0;
            const std::string bytes = Written(
                [&](Utf8Output& out) {
                    const auto put = [&](const std::string& text) {
                        escape ? out.Text(text) : out.Markup(text);
                    };
                    for (std::size_t i = 0; i < fillers; ++i)
                        put(filler);
                    put(std::string(rest, 'x'));
                    put(row.first);
                    put(row.second);
                    out.Literal("<");
                },
                &pieces);
            SCOPED_TRACE(std::string(escape ? "text" : "markup") + ", rest " +
                         std::to_string(rest));
            (pieces == 1 ? handedOnLater : handedOnEarlier) = true;
            EXPECT_EQ(bytes, std::string(fillers * filler.size() + rest, 'x') +
                                 (escape ? row.asText : row.asMarkup) + "<");
        }
        EXPECT_TRUE(handedOnEarlier && handedOnLater) << "the fill must move the cut across";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutInUtf8,
    ::testing::Values(
        CutCase{"CarriageReturnThenLineFeed", "a\r", "\nb", "a\r\nb", "a\r\nb"},
        CutCase{"LineFeedAfterPlain", "a", "\nb", "a\r\nb", "a\r\nb"},
        CutCase{"CarriageReturnThenPlain", "a\r", "b", "a\rb", "a\rb"},
        // A character left out between CR and LF parts them, as in one text.
        CutCase{"CarriageReturnLeftOutLineFeed", "a\r\x01", "\nb", "a\r\r\nb", "a\r\r\nb"},
        CutCase{"TwoBytesOneAndOne", "a\xC3", "\xA9z", "a\xC3\xA9z", "a\xC3\xA9z"},
        CutCase{"ThreeBytesTwoAndOne", "a\xE2\x82", "\xACz", "a\xE2\x82\xACz", "a\xE2\x82\xACz"},
        CutCase{"FourBytesOneAndThree", "a\xF0", "\x9F\x8C\x8Az", "a\xF0\x9F\x8C\x8Az",
                "a\xF0\x9F\x8C\x8Az"},
        CutCase{"FourBytesThreeAndOne", "a\xF0\x9F\x8C", "\x8Az", "a\xF0\x9F\x8C\x8Az",
                "a\xF0\x9F\x8C\x8Az"},
        CutCase{"NonCharacterSplitIsLeftOut", "a\xEF\xBF", "\xBEz", "az", "az"},
        CutCase{"ReferencesEitherSide", "a&", "<b", "a&#38;&#60;b", "a&<b"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text exactly a piece long, and one byte longer, fills whole pieces and no more.
TEST(Utf8Output, TextOfExactlyAPieceGoesOutWhole)
{
    for (const std::size_t size : {PieceBuffer::kPiece, PieceBuffer::kPiece + 1}) {
        const std::string text(size, 'x');
        EXPECT_EQ(Written([&](Utf8Output& out) { out.Text(text); }), text) << size;
        EXPECT_EQ(Written([&](Utf8Output& out) { out.Markup(text); }), text) << size;
    }
}

// An empty text between two others is nothing between them: a CR before it still pairs
// with an LF after it, and a character's bytes still meet across it.
TEST(Utf8Output, AnEmptyTextChangesNothingAroundIt)
{
    struct Row {
        std::string first, second, expected;
    };
    for (const Row& row : {Row{"a\r", "\nb", "a\r\nb"}, Row{"a\xC3", "\xA9", "a\xC3\xA9"}}) {
        for (const bool escape : {true, false}) {
            const std::string bytes = Written([&](Utf8Output& out) {
                const auto put = [&](const std::string& text) {
                    escape ? out.Text(text) : out.Markup(text);
                };
                put(row.first);
                put("");
                put(row.second);
            });
            EXPECT_EQ(bytes, row.expected) << (escape ? "text" : "markup");
        }
    }
}

// The bytes of a character held back at the end of one text are refused when what comes
// next does not complete it, wherever that next thing comes from.
TEST(Utf8Output, AHeldBackLeadThatIsNotCompletedIsRefused)
{
    const std::vector<std::function<void(Utf8Output&)>> endings = {
        [](Utf8Output&) {},
        [](Utf8Output& out) { out.Literal(">"); },
        [](Utf8Output& out) { out.Enclosed("<", "p", ">"); },
        [](Utf8Output& out) { out.Text("b"); },
        [](Utf8Output& out) { out.Markup("\xC3"); },
    };
    for (std::size_t i = 0; i < endings.size(); ++i) {
        EXPECT_THROW(Written([&](Utf8Output& out) {
                         out.Text("a\xC3");
                         endings[i](out);
                     }),
                     EDocumentError)
            << "ending " << i;
    }
}

} // namespace
