// Writing trees to bytes: declaration, encoding choice, escaping, line breaks, the
// characters left out of UTF-8, and the form of every kind of node.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "DocumentTestSupport.h"
#include "document/XmlReader.h"
#include "document/XmlTree.h"
#include "document/XmlWriter.h"

using doctest_support::Utf16;
using xml::Document;
using xml::Node;
using xml::NodeType;

namespace {

// UTF-8 expectations compare whole files, so they start with this line. It ends in CR LF because
// the UTF-8 form writes each lone LF as a pair.
const std::string kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// A document whose element p holds the given text.
std::unique_ptr<Document> WithText(const std::string& text)
{
    // The nodes live in the document's own storage, so the document is returned as the owner. In a
    // call such as Serialize(*WithText(...)) the temporary lasts until the full expression ends,
    // which is long enough for the writer.
    auto document = std::make_unique<Document>();
    document->AppendChild(document->NewElement("p"))->AppendChild(document->NewText(text));
    return document;
}

TEST(Writer, ANeverLoadedDocumentIsUtf8WithoutByteOrderMark)
{
    Document document;
    document.AppendChild(document.NewElement("provider"));
    // An element without children gets a start and an end tag, not the short form, and a line
    // break follows each node at the top level.
    EXPECT_EQ(xml::Serialize(document), kUtf8Declaration + "<provider></provider>\r\n");
}

TEST(Writer, ADocumentWithoutNodesIsOnlyTheDeclaration)
{
    // The line break after the declaration belongs to the declaration, so it is there even when no
    // node follows.
    EXPECT_EQ(xml::Serialize(Document()), kUtf8Declaration);
}

struct DeclarationCase {
    // Also the last part of the test's name, so it must be unique in its suite and hold only
    // letters and digits.
    const char* name;
    // Filled in the order version, encoding, standalone; {} stands for a document that was never
    // loaded.
    xml::Declaration loaded;
    std::string firstLine; // without its line break
    // Picks the expected encoding and, with it, the line breaks: LF as it is in UTF-16, CR LF in
    // UTF-8.
    bool utf16;
};

// GoogleTest finds this overload by argument lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const DeclarationCase& row, std::ostream* out)
{
    *out << row.name;
}

class WrittenDeclaration : public ::testing::TestWithParam<DeclarationCase> {};

// The loaded encoding only decides between two outputs: an empty name or "utf-8" in any letter
// case gives UTF-8, and the other names tried here give UTF-16. Version and standalone are carried
// over as loaded.
TEST_P(WrittenDeclaration, FollowsTheLoadedOne)
{
    const auto& row = GetParam();
    Document document;
    document.declaration = row.loaded;
    document.AppendChild(document.NewElement("p"));
    // Built once with plain LF breaks; each branch below turns it into the bytes of its encoding.
    const std::string expected = row.firstLine + "\n<p></p>\n";
    if (row.utf16) {
        // FF FE is the byte order mark of little-endian UTF-16. It is joined on as raw bytes
        // because it stands before the converted text.
        EXPECT_EQ(xml::Serialize(document),
                  "\xFF\xFE" + Utf16(doctest_support::Widen(expected), true));
    } else {
        std::string crlf;
        // The text has two breaks, after the declaration and after the element, and both become CR
        // LF.
        for (char c : expected)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(xml::Serialize(document), crlf);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, WrittenDeclaration,
    ::testing::Values(
        DeclarationCase{"NoneLoaded", {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
        DeclarationCase{"LowerCaseUtf8",
                        {"1.0", "utf-8", {}},
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                        false},
        DeclarationCase{"MixedCaseUtf8",
                        {"1.0", "Utf-8", {}},
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                        false},
        DeclarationCase{"StandaloneKept",
                        {"1.0", "", "no"},
                        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>",
                        false},
        DeclarationCase{"VersionKept",
                        {"1.1", "UTF-8", {}},
                        "<?xml version=\"1.1\" encoding=\"UTF-8\"?>",
                        false},
        DeclarationCase{"Latin1BecomesUtf16",
                        {"1.0", "ISO-8859-1", {}},
                        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                        true},
        DeclarationCase{"Utf8WithoutHyphenIsAnotherName",
                        {"1.0", "UTF8", "yes"},
                        "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>",
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CharacterCase {
    const char* name;
    std::string text;     // in the tree, UTF-8
    std::string expected; // between <p> and </p> in the UTF-8 file
};

void PrintTo(const CharacterCase& row, std::ostream* out)
{
    *out << row.name;
}

class Utf8Characters : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Utf8Characters, AreWrittenSo)
{
    const auto& row = GetParam();
    // The whole file is compared, not just the text, so a character that upset the markup around
    // it would show as well.
    EXPECT_EQ(xml::Serialize(*WithText(row.text)),
              kUtf8Declaration + "<p>" + row.expected + "</p>\r\n");
}

// In CrThenCrLf only the second CR pairs with the LF, so nothing is added to "a\r\r\nb". The
// controls case gives the length 6 for "a" and five controls, and adds the zero byte as a string
// of its own, since a plain literal would end there. Its "b" stands apart because a hex escape
// would take it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Rules, Utf8Characters,
    ::testing::Values(
        CharacterCase{"FiveCharactersAsNumericReferences", "\"&'<>", "&#34;&#38;&#39;&#60;&#62;"},
        CharacterCase{"AmpersandBetweenWords", "Sun & Sea", "Sun &#38; Sea"},
        CharacterCase{"LfBecomesCrLf", "one\ntwo\n", "one\r\ntwo\r\n"},
        CharacterCase{"CrLfStaysOnePair", "one\r\ntwo", "one\r\ntwo"},
        CharacterCase{"LoneCrStays", "one\rtwo", "one\rtwo"},
        CharacterCase{"CrThenCrLf", "a\r\r\nb", "a\r\r\nb"},
        CharacterCase{"TabStays", "a\tb", "a\tb"},
        CharacterCase{"OtherControlsAreLeftOut",
                      std::string("a\x01\x08\x0B\x0C\x1F", 6) + std::string(1, '\0') + "b", "ab"},
        CharacterCase{"NonCharactersFFFEAndFFFFAreLeftOut", "a\uFFFEb\uFFFFc\uFFFDd", "abc\uFFFDd"},
        CharacterCase{"SupplementaryCharacterIsOneSequence", "\U0001F30A", "\U0001F30A"},
        CharacterCase{"DeleteAndC1ControlsAreKept", "\x7F\u0085", "\x7F\u0085"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, Utf16KeepsEveryCharacterAndLineBreakUnchanged)
{
    auto document = WithText("one\ntwo\r\nthree\x01 \"&\" \U0001F30A");
    // Any name other than UTF-8 would do; it only sends the document down the UTF-16 path.
    document->declaration.encoding = "windows-1252";
    // Escaping is the same as in UTF-8, but the lone LF gets no CR and the control U+0001 is kept.
    // U+1F30A must come out as the pair D83C DF0A.
    const std::u32string expected =
        U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<p>one\ntwo\r\nthree\x01 &#34;&#38;&#34; "
        U"\U0001F30A</p>\n";
    EXPECT_EQ(xml::Serialize(*document), "\xFF\xFE" + Utf16(expected, true));
}

TEST(Writer, WritesEveryKindOfNodeInItsForm)
{
    Document document;
    document.AppendChild(document.NewNode(NodeType::Comment, "", " top "));
    // A document type keeps its complete markup as its value. It is written without escaping, so
    // its quotes and angle brackets survive, though its line breaks still become CR LF.
    document.AppendChild(
        document.NewNode(NodeType::DocumentType, "", "<!DOCTYPE p [\n<!ENTITY e \"v\">\n]>"));
    Node* p = document.AppendChild(document.NewElement("x:p"));
    // Attribute values take the same five numeric references as text, and attributes are written
    // in the order they were added.
    p->AddAttribute("a", "1 \"&'<>");
    p->AddAttribute("xmlns:x", "urn:x");
    p->AppendChild(document.NewNode(NodeType::ProcessingInstruction, "go", "now"));
    // With no data the space after the target is still written, giving "<?bare ?>".
    p->AppendChild(document.NewNode(NodeType::ProcessingInstruction, "bare", ""));
    p->AppendChild(document.NewNode(NodeType::CData, "", "<&>"));
    // The name alone makes the reference, "&e;"; this kind needs no value.
    p->AppendChild(document.NewNode(NodeType::EntityReference, "e"));
    p->AppendChild(document.NewElement("empty"));
    // An empty text adds nothing, so this element looks the same as one without children.
    p->AppendChild(document.NewElement("x:also"))->AppendChild(document.NewText(""));
    document.AppendChild(document.NewNode(NodeType::ProcessingInstruction, "after", "end"));
    EXPECT_EQ(
        xml::Serialize(document),
        kUtf8Declaration +
            "<!-- top -->\r\n<!DOCTYPE p [\r\n<!ENTITY e \"v\">\r\n]>\r\n"
            "<x:p a=\"1 &#34;&#38;&#39;&#60;&#62;\" xmlns:x=\"urn:x\"><?go now?><?bare ?><![CDATA[<&>]]>&e;"
            "<empty></empty><x:also></x:also></x:p>\r\n<?after end?>\r\n");
}

TEST(Writer, SplitsTheEndMarkerOfACdataSectionBetweenTwoSections)
{
    Document document;
    // The value is cut between "]]" and ">" wherever the end marker occurs: "a]]>b]]]>" becomes
    // the sections "a]]", ">b]]]" and ">". Read back and joined, they give the value again.
    document.AppendChild(document.NewElement("p"))
        ->AppendChild(document.NewNode(NodeType::CData, "", "a]]>b]]]>"));
    EXPECT_EQ(xml::Serialize(document),
              kUtf8Declaration + "<p><![CDATA[a]]]]><![CDATA[>b]]]]]><![CDATA[>]]></p>\r\n");
}

TEST(Writer, RefusesTextThatIsNotUtf8)
{
    // C3 opens a character of two bytes, and the space after it cannot be the second.
    EXPECT_THROW(xml::Serialize(*WithText("bad \xC3 byte")), EDocumentError);
    // ED A0 80 has the shape of a three-byte character but would encode the surrogate D800, which
    // UTF-8 does not allow. This one goes through the UTF-16 path, so both encodings are seen to
    // refuse bad input.
    auto utf16 = WithText("bad \xED\xA0\x80 surrogate");
    utf16->declaration.encoding = "UTF-16";
    EXPECT_THROW(xml::Serialize(*utf16), EDocumentError);
}

// ---- Written in pieces: the same bytes, in pieces of a bounded size ----

// Two text nodes side by side in p, the first long enough that the writer hands a piece on
// between them: what the second starts with must still meet what the first ended with.
std::unique_ptr<Document> WithTwoTexts(const std::string& first, const std::string& second)
{
    auto document = std::make_unique<Document>();
    Node* p = document->AppendChild(document->NewElement("p"));
    // The filler comes first, so that the bytes under test are the very last of this text and the
    // next text follows them directly.
    p->AppendChild(document->NewText(std::string(200000, 'x') + first));
    p->AppendChild(document->NewText(second));
    return document;
}

struct SeamCase {
    const char* name;
    std::string first;    // the end of the first text
    std::string second;   // the start of the second
    std::string expected; // what the file holds there, UTF-8
};

void PrintTo(const SeamCase& row, std::ostream* out)
{
    *out << row.name;
}

class WrittenAcrossPieces : public ::testing::TestWithParam<SeamCase> {};

TEST_P(WrittenAcrossPieces, MeetsAsInOneText)
{
    const auto& row = GetParam();
    std::vector<std::string> pieces;
    // Each piece is copied into a string of its own, so nothing here depends on the view after the
    // callback returns.
    xml::Write(*WithTwoTexts(row.first, row.second),
               [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    // With a single piece the comparison below could pass without any seam having been crossed.
    ASSERT_GT(pieces.size(), 1u) << "the case needs the writer to hand on more than one piece";
    std::string bytes;
    for (const auto& piece : pieces)
        bytes += piece;
    EXPECT_EQ(bytes,
              kUtf8Declaration + "<p>" + std::string(200000, 'x') + row.expected + "</p>\r\n");
}

// In LineFeedAlone the byte before the LF is "a", so a CR is added; in the first case the CR is
// already there and a second one would be wrong.
INSTANTIATE_TEST_SUITE_P(
    Seams, WrittenAcrossPieces,
    ::testing::Values(
        // A CR at the end of one piece and an LF at the start of the next are one break.
        SeamCase{"CarriageReturnThenLineFeed", "\r", "\n", "\r\n"},
        SeamCase{"LineFeedAlone", "a", "\nb", "a\r\nb"},
        SeamCase{"CarriageReturnAlone", "\r", "b", "\rb"},
        // A character whose bytes the two texts share is written whole, as in one text.
        SeamCase{"CharacterOfTwoBytesSplit", "\xC3", "\xA9", "\xC3\xA9"},
        SeamCase{"CharacterOfFourBytesSplit", "\xF0\x9F", "\x8C\x8A", "\xF0\x9F\x8C\x8A"}),
    [](const auto& info) { return std::string(info.param.name); });

// In UTF-16 too a character whose bytes two texts share becomes its code units whole, and
// a CR LF pair split between them stays as it is.
struct Utf16SeamCase {
    const char* name;
    std::string first;
    std::string second;
    // Held as code points, so that a row names the character itself and Utf16 makes the code
    // units.
    std::u32string expected;
};

void PrintTo(const Utf16SeamCase& row, std::ostream* out)
{
    *out << row.name;
}

class WrittenAcrossPiecesInUtf16 : public ::testing::TestWithParam<Utf16SeamCase> {};

TEST_P(WrittenAcrossPiecesInUtf16, MeetsAsInOneText)
{
    const auto& row = GetParam();
    auto document = WithTwoTexts(row.first, row.second);
    document->declaration.encoding = "UTF-16";
    std::size_t pieces = 0;
    std::string bytes;
    xml::Write(*document, [&](std::string_view piece) {
        bytes += piece;
        ++pieces;
    });
    EXPECT_GT(pieces, 1u);
    // The break after the declaration is a plain LF here, unlike in kUtf8Declaration.
    const std::u32string expected = U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<p>" +
                                    std::u32string(200000, U'x') + row.expected + U"</p>\n";
    EXPECT_EQ(bytes, "\xFF\xFE" + Utf16(expected, true));
}

// In CharacterOfTwoBytesSplit the byte that completes U+00E9 is followed at once by "&", so
// escaping must resume right after the joined character. F0 9F 8C 8A is U+1F30A, cut once after
// two bytes and once after three.
INSTANTIATE_TEST_SUITE_P(
    Seams, WrittenAcrossPiecesInUtf16,
    ::testing::Values(
        Utf16SeamCase{"CarriageReturnThenLineFeed", "\r", "\n", U"\r\n"},
        Utf16SeamCase{"CharacterOfTwoBytesSplit", "\xC3", "\xA9&", U"\u00E9&#38;"},
        Utf16SeamCase{"SurrogatePairFromFourBytesSplit", "\xF0\x9F", "\x8C\x8A", U"\U0001F30A"},
        Utf16SeamCase{"FourBytesSplitThreeAndOne", "\xF0\x9F\x8C", "\x8A", U"\U0001F30A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WrittenInPieces, ABadByteAtTheEndOfAPieceIsStillRefused)
{
    // The lead byte ends the first text and "b" cannot complete it, so the error can only be found
    // when the second text arrives.
    EXPECT_THROW(xml::Serialize(*WithTwoTexts("\xC3", "b")), EDocumentError);
    // FF cannot occur in UTF-8 at all, so it is refused even though nothing follows it.
    EXPECT_THROW(xml::Serialize(*WithTwoTexts("\xFF", "")), EDocumentError);
}

// A large document goes out in pieces of bounded size that make it whole again, in both
// encodings.
TEST(WrittenInPieces, ALargeDocumentNeedsNoCopyOfTheWholeFile)
{
    // The empty name gives UTF-8 and the other one UTF-16, as in the declaration cases above.
    for (const char* encoding : {"", "ISO-8859-1"}) {
        auto document = std::make_unique<Document>();
        document->declaration.encoding = encoding;
        Node* images = document->AppendChild(document->NewElement("provider"))
                           ->AppendChild(document->NewElement("images"));
        for (int i = 0; i < 20000; ++i) {
            Node* image = images->AppendChild(document->NewElement("image"));
            image->AppendChild(document->NewElement("title"))
                ->AppendChild(document->NewText("Image \xC3\xA9 " + std::to_string(i)));
            image->AppendChild(document->NewElement("loc"))
                ->AppendChild(
                    document->NewText("http://example.com/" + std::to_string(i) + ".jpg"));
        }
        std::string bytes;
        std::size_t largest = 0;
        std::size_t count = 0;
        xml::Write(*document, [&](std::string_view piece) {
            bytes += piece;
            largest = std::max(largest, piece.size());
            ++count;
        });
        SCOPED_TRACE(encoding);
        // More than ten pieces, together with the limit on the largest, show that the file was not
        // gathered whole before being handed on.
        EXPECT_GT(count, 10u);
        EXPECT_LE(largest, std::size_t{256} * 1024) << "of a file of " << bytes.size() << " bytes";
        const auto reread = xml::Parse(bytes);
        // The reread document carries the declaration the writer chose, so the original is given
        // the same one before the two are compared. This has to wait until after Write, which
        // picks its output by the encoding set at the top of the loop.
        document->declaration.version = "1.0";
        document->declaration.encoding = *encoding ? "UTF-16" : "UTF-8";
        EXPECT_TRUE(xml::SameContent(*reread, *document));
    }
}

} // namespace
