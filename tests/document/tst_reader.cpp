// Reading files into the tree: encodings, line breaks, whitespace runs, references,
// kept markup, the declaration, and hostile input.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "DocumentTestSupport.h"
#include "document/XmlAccess.h"
#include "document/XmlReader.h"
#include "document/XmlWriter.h"

using doctest_support::Utf16;
using doctest_support::Widen;
using xml::Node;
using xml::NodeType;

namespace {

// The value of provider/title, the element almost every case below reads.
std::string TitleOf(const std::string& bytes)
{
    const auto document = xml::Parse(bytes);
    const Node* provider = document->DocumentElement();
    // ASSERT_NE would need a void function, so both pointers are checked with EXPECT_NE and then
    // guarded by hand. A missing element gives an empty string and a recorded failure instead of a
    // crash.
    EXPECT_NE(provider, nullptr);
    const Node* title = provider ? xml::FindChild(*provider, "title") : nullptr;
    EXPECT_NE(title, nullptr);
    return title ? xml::ReadValue(*title) : std::string();
}

// The title goes in unescaped, so a case can pass references, comments, CDATA sections or raw
// bytes of another encoding as the content.
std::string WithTitle(const std::string& title)
{
    return "<provider><title>" + title + "</title></provider>";
}

// ---- Single-byte encodings named by the declaration ----

struct SingleByteCase {
    // Stands in the declaration exactly as spelled here, and also supplies the name of the test.
    const char* declared;
    // The title's content as raw bytes in the declared encoding, not UTF-8.
    std::string bytes;
    const char* expected; // UTF-8
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing row is printed as a dump of the object's bytes.
void PrintTo(const SingleByteCase& row, std::ostream* out)
{
    *out << row.declared;
}

class SingleByteEncoding : public ::testing::TestWithParam<SingleByteCase> {};

TEST_P(SingleByteEncoding, DecodesTheBytesOfTheNamedEncoding)
{
    const auto& row = GetParam();
    // Everything around the title is ASCII, which these encodings share, so only the bytes of the
    // row depend on the table chosen. For example, 0xA4 is U+00A4 under ISO-8859-1 but the euro
    // sign, U+20AC, under LATIN-9.
    const std::string file = std::string("<?xml version=\"1.0\" encoding=\"") + row.declared +
                             "\"?>" + WithTitle(row.bytes);
    EXPECT_EQ(TitleOf(file), row.expected);
}

// Each byte is one whose character tells its table apart from the others.
INSTANTIATE_TEST_SUITE_P(
    EveryNameAndAlias, SingleByteEncoding,
    ::testing::Values(
        SingleByteCase{"ISO-8859-1", "\xA4\xD0", "\u00A4\u00D0"},
        SingleByteCase{"Latin-1", "\xA4\xD0", "\u00A4\u00D0"},
        SingleByteCase{"ISO-8859-2", "\xA5", "\u013D"}, SingleByteCase{"Latin-2", "\xA5", "\u013D"},
        SingleByteCase{"ISO-8859-3", "\xA1", "\u0126"}, SingleByteCase{"Latin-3", "\xA1", "\u0126"},
        SingleByteCase{"ISO-8859-4", "\xA2", "\u0138"}, SingleByteCase{"Latin-4", "\xA2", "\u0138"},
        SingleByteCase{"ISO-8859-5", "\xA1", "\u0401"},
        SingleByteCase{"Cyrillic", "\xA1", "\u0401"},
        SingleByteCase{"ISO-8859-6", "\xAC", "\u060C"}, SingleByteCase{"Arabic", "\xAC", "\u060C"},
        SingleByteCase{"ISO-8859-7", "\xA1", "\u2018"}, SingleByteCase{"Greek", "\xA1", "\u2018"},
        SingleByteCase{"ISO-8859-8", "\xAA", "\u00D7"}, SingleByteCase{"Hebrew", "\xAA", "\u00D7"},
        SingleByteCase{"ISO-8859-9", "\xD0", "\u011E"}, SingleByteCase{"Latin-5", "\xD0", "\u011E"},
        SingleByteCase{"ISO-8859-10", "\xA2", "\u0112"},
        SingleByteCase{"Latin-6", "\xA2", "\u0112"},
        SingleByteCase{"ISO-8859-13", "\xA1", "\u201D"},
        SingleByteCase{"Latin-7", "\xA1", "\u201D"},
        SingleByteCase{"ISO-8859-14", "\xA1", "\u1E02"},
        SingleByteCase{"Latin-8", "\xA1", "\u1E02"},
        SingleByteCase{"ISO-8859-15", "\xA6", "\u0160"},
        SingleByteCase{"Latin-9", "\xA6", "\u0160"},
        SingleByteCase{"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4",
                       "\u041F\u0440\u0438\u0432\u0435\u0442"},
        SingleByteCase{"cp10000_MacRoman", "\x80", "\u00C4"},
        SingleByteCase{"Windows-1250", "\x8C", "\u015A"},
        SingleByteCase{"cp1250", "\x8C", "\u015A"},
        SingleByteCase{"Windows-1251", "\x80", "\u0402"},
        SingleByteCase{"cp1251", "\x80", "\u0402"},
        SingleByteCase{"Windows-1252", "\x83\x80", "\u0192\u20AC"},
        SingleByteCase{"cp1252", "\x83\x80", "\u0192\u20AC"},
        // Letter case of the name does not matter.
        SingleByteCase{"iso-8859-1", "\xE9", "\u00E9"}, SingleByteCase{"LATIN-9", "\xA4", "\u20AC"},
        SingleByteCase{"WINDOWS-1252", "\x80", "\u20AC"},
        SingleByteCase{"koi8-r", "\xC1", "\u0430"}),
    [](const auto& info) {
        // The encoding's name, its dashes as underscores: "ISO-8859-1" runs as ISO_8859_1.
        std::string name = info.param.declared;
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. Letter case is kept, which is what separates ISO_8859_1 from iso_8859_1. The
        // cast is needed because isalnum is undefined for the negative values a plain char can
        // have.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---- Byte-order marks and UTF-8 ----

struct BomCase {
    const char* name;
    // The whole file, including its byte-order mark when it has one.
    std::string bytes;
};

void PrintTo(const BomCase& row, std::ostream* out)
{
    *out << row.name;
}

class UnicodeForm : public ::testing::TestWithParam<BomCase> {};

// The rows differ only in how the file is stored, so a single expected value serves them all.
TEST_P(UnicodeForm, ReadsTheSameText)
{
    // The last character lies above U+FFFF: it takes four bytes in UTF-8 and the surrogate pair
    // D83C DF0A in UTF-16, so a reader that handles single units only would fail here.
    EXPECT_EQ(TitleOf(GetParam().bytes), "Gr\u00FC\u00DFe \U0001F30A");
}

// One element per character, from which Utf16 makes the bytes of either byte order; the marks are
// put in front by the rows.
const std::u32string kWideFile = U"<provider><title>Gr\u00FC\u00DFe \U0001F30A</title></provider>";

INSTANTIATE_TEST_SUITE_P(
    Marks, UnicodeForm,
    ::testing::Values(
        BomCase{"Utf8", "<provider><title>Gr\u00FC\u00DFe \U0001F30A</title></provider>"},
        BomCase{"Utf8Bom",
                "\xEF\xBB\xBF<provider><title>Gr\u00FC\u00DFe \U0001F30A</title></provider>"},
        BomCase{"Utf16LittleEndian", "\xFF\xFE" + Utf16(kWideFile, true)},
        BomCase{"Utf16BigEndian", "\xFE\xFF" + Utf16(kWideFile, false)},
        // The declared name cannot override the mark, nor make bytes UTF-16 without one.
        BomCase{"Utf16DeclaredInUtf16",
                "\xFF\xFE" +
                    Utf16(U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + kWideFile, true)},
        BomCase{"Utf16DeclaredWithoutMark",
                "<?xml version=\"1.0\" encoding=\"UTF-16\"?><provider><title>Gr\u00FC\u00DFe "
                "\U0001F30A</title></provider>"},
        BomCase{"OtherEncodingNameReadAsUtf8",
                "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><provider><title>Gr\u00FC\u00DFe "
                "\U0001F30A</title></provider>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ASpellingOutsideTheListIsReadAsUtf8AndFailsOnLatin1Bytes)
{
    // The name lacks the dash after ISO, so it selects no table. Read as UTF-8, 0xE9 opens a
    // sequence of three bytes, but the next byte is the < of the closing tag, so the text is
    // malformed.
    EXPECT_THROW(
        xml::Parse(
            "<?xml version=\"1.0\" encoding=\"ISO8859-1\"?><provider><title>\xE9</title></provider>"),
        EDocumentError);
}

// ---- Character data ----

struct TextCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    std::string content;         // inside <title>
    std::vector<NodeType> kinds; // the children of title after loading
    std::string firstValue;      // the first child's value, when there is one
};

void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

class CharacterData : public ::testing::TestWithParam<TextCase> {};

TEST_P(CharacterData, BecomesTheseChildren)
{
    const auto& row = GetParam();
    const auto document = xml::Parse(WithTitle(row.content));
    // WithTitle puts no whitespace between the tags, so title is the first child. The reference
    // points into the tree and is good only as long as document lives.
    const Node& title = *document->DocumentElement()->ChildAt(0);
    // Stops the test on a wrong count, so the loop below cannot ask for a child that is not there.
    ASSERT_EQ(title.ChildCount(), row.kinds.size());
    for (std::size_t i = 0; i < row.kinds.size(); ++i)
        EXPECT_EQ(title.ChildAt(i)->Type(), row.kinds[i]) << "child " << i;
    if (!row.kinds.empty()) {
        EXPECT_EQ(title.ChildAt(0)->Value(), row.firstValue);
    }
}

// Whitespace is judged for each literal run between tags and references, before runs are joined.
// In "a &#38; b" the runs "a " and " b" hold other characters and stay, giving "a & b"; in "
// &#38;  " both runs are blank and go, leaving "&". A blank that comes from a reference is kept.
// CDATA sections merge only when they touch: "a]]", ">b" and an empty one become "a]]>b", while a
// dropped blank between two sections still keeps them apart.
INSTANTIATE_TEST_SUITE_P(
    Runs, CharacterData,
    ::testing::Values(
        TextCase{"OnlyBlanksAreDropped", "   ", {}, ""},
        TextCase{"OnlyControlWhitespaceIsDropped", "\r\n\t \n", {}, ""},
        TextCase{"TextKeepsItsBlanks", "  A  ", {NodeType::Text}, "  A  "},
        TextCase{"CrLfAndLoneCrBecomeLf",
                 "one\r\ntwo\rthree\nfour",
                 {NodeType::Text},
                 "one\ntwo\nthree\nfour"},
        TextCase{"ReferenceJoinsTheTextAround", "a &#38; b", {NodeType::Text}, "a & b"},
        TextCase{"HexReferenceAndEntitiesJoinToo",
                 "x&#x3C;y&amp;z&lt;&gt;&quot;&apos;",
                 {NodeType::Text},
                 "x<y&z<>\"'"},
        TextCase{"BlanksBetweenReferenceAndTagAreLost", "  &#38;  ", {NodeType::Text}, "&"},
        TextCase{"ABlankMadeByAReferenceStays", "&#32;", {NodeType::Text}, " "},
        TextCase{"ABlankBetweenTwoReferencesIsLost", "&#62; &#34;", {NodeType::Text}, ">\""},
        TextCase{"SupplementaryCharacterReference", "&#x1F30A;", {NodeType::Text}, "\U0001F30A"},
        TextCase{"WhitespaceAroundACommentIsDropped", "\n  <!--c-->\n  ", {NodeType::Comment}, "c"},
        TextCase{"TextAroundACommentStaysInTwoPieces",
                 "a <!--c--> b",
                 {NodeType::Text, NodeType::Comment, NodeType::Text},
                 "a "},
        TextCase{"CdataKeepsItsWhitespace", " <![CDATA[ x\r\n ]]> ", {NodeType::CData}, " x\n "},
        TextCase{"WhitespaceOnlyCdataStays", "<![CDATA[   ]]>", {NodeType::CData}, "   "},
        TextCase{"SectionsThatFollowDirectlyAreOne",
                 "<![CDATA[a]]]]><![CDATA[>b]]><![CDATA[]]>",
                 {NodeType::CData},
                 "a]]>b"},
        TextCase{"SectionsApartStayApart",
                 "<![CDATA[a]]> <![CDATA[b]]>x<![CDATA[c]]>",
                 {NodeType::CData, NodeType::CData, NodeType::Text, NodeType::CData},
                 "a"},
        TextCase{"ProcessingInstruction",
                 "<?target some data?>",
                 {NodeType::ProcessingInstruction},
                 "some data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, WhitespaceBetweenTabIndentedImagesDisappears)
{
    // The three images are one holding only a line break and tabs, one self-closing and one with
    // an empty pair of tags; all must load alike.
    const auto document =
        xml::Parse("<provider>\n\t<images>\n\t\t<image>\n\t\t</image>\n\t\t<image/>\n\t\t<image>"
                   "</image>\n\t</images>\n</provider>\n");
    const Node& images = *xml::FindChild(*document->DocumentElement(), "images");
    // Exactly three children means that the four whitespace runs before, between and after the
    // images left no text nodes.
    ASSERT_EQ(images.ChildCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(images.ChildAt(i)->IsElement());
        EXPECT_EQ(images.ChildAt(i)->ChildCount(), 0u);
    }
}

// ---- Markup kept for writing ----

TEST(Reader, KeepsAttributesInOrderWithoutDefaultedOnes)
{
    // The internal subset gives title a default attribute, which expat reports along with the
    // written ones unless they are told apart. Kept in the tree, it would be written out as if the
    // file had contained it.
    const auto document = xml::Parse(
        "<!DOCTYPE provider [<!ATTLIST title added CDATA 'by dtd'>]>"
        "<provider><title b='2' a=\"1 &amp; &#60;\" c='line\r\nbreak'>T</title></provider>");
    const auto& attributes = xml::FindChild(*document->DocumentElement(), "title")->Attributes();
    // Three for b, a and c; a fourth would be the defaulted one. Their order is that of the file,
    // not of the alphabet.
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].name, "b");
    EXPECT_EQ(attributes[1].name, "a");
    EXPECT_EQ(attributes[1].value, "1 & <");
    // The CR LF pair counts as one line break and so becomes one blank, not two.
    EXPECT_EQ(attributes[2].value,
              "line break"); // attribute values normalise line breaks to blanks
}

TEST(Reader, KeepsTheDocumentTypeAsWrittenAndExpandsItsEntities)
{
    // The quoted system identifier contains <!DOCTYPE itself, so a search for the last such text
    // before the subset would start in the wrong place. The comment and the instruction inside the
    // brackets belong to the document type's text.
    const auto document = xml::Parse(
        "<?xml version=\"1.0\"?>\r\n<!-- before -->\r\n<!DOCTYPE provider SYSTEM \"a<!DOCTYPE.dtd\" [\r\n"
        "  <!ENTITY who \"Acme\">\r\n  <!-- inside -->\r\n  <?pi inside?>\r\n]>\r\n"
        "<provider><copyright>(c) &who; Ltd</copyright></provider>");
    // The outer comment, the document type and provider. The comment and instruction of the subset
    // must not turn up as further children, nor the line breaks between the parts.
    ASSERT_EQ(document->ChildCount(), 3u);
    EXPECT_EQ(document->ChildAt(0)->Type(), NodeType::Comment);
    EXPECT_EQ(document->ChildAt(1)->Type(), NodeType::DocumentType);
    // The text runs from <!DOCTYPE to the closing ]> and is kept character for character, except
    // that each CR LF is held as a single LF.
    EXPECT_EQ(
        document->ChildAt(1)->Value(),
        "<!DOCTYPE provider SYSTEM \"a<!DOCTYPE.dtd\" [\n  <!ENTITY who \"Acme\">\n  <!-- inside -->\n"
        "  <?pi inside?>\n]>");
    const Node& copyright = *document->DocumentElement()->ChildAt(0);
    // The entity's text joins its surroundings: "(c) ", "Acme" and " Ltd" form one text node.
    ASSERT_EQ(copyright.ChildCount(), 1u);
    EXPECT_EQ(copyright.ChildAt(0)->Value(), "(c) Acme Ltd");
}

TEST(Reader, KeepsAReferenceToAnEntityOfAnUnreadExternalDocumentType)
{
    // With an external subset that is not read, an unknown entity may be declared there, so XML
    // does not make it an error. Without any document type the same reference is one, as the
    // UndefinedEntity row shows.
    const auto document = xml::Parse(
        "<!DOCTYPE provider SYSTEM \"channel.dtd\"><provider><title>a&nbsp;b</title></provider>");
    const Node& title = *xml::FindChild(*document->DocumentElement(), "title");
    // Text "a", the reference, text "b": the reference splits the text, because no characters are
    // known to take its place.
    ASSERT_EQ(title.ChildCount(), 3u);
    EXPECT_EQ(title.ChildAt(1)->Type(), NodeType::EntityReference);
    EXPECT_EQ(title.ChildAt(1)->Name(), "nbsp");
    // A value with an unresolved reference in it is refused rather than returned with a gap where
    // the entity stood.
    EXPECT_THROW(xml::ReadValue(title), EDocumentError);
}

struct DeclarationCase {
    const char* file;
    // Empty when the file has no declaration.
    const char* version;
    // Spelled as in the file, so "latin-1" stays as it is. Empty both without a declaration and
    // when the declaration names no encoding.
    const char* encoding;
    const char* standalone; // nullptr: none
};

void PrintTo(const DeclarationCase& row, std::ostream* out)
{
    *out << row.file;
}

class Declaration : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(Declaration, IsRemembered)
{
    const auto& row = GetParam();
    const auto document = xml::Parse(row.file);
    EXPECT_EQ(document->declaration.version, row.version);
    EXPECT_EQ(document->declaration.encoding, row.encoding);
    // Presence is compared first, so a document without the attribute is told apart from one that
    // says "no".
    EXPECT_EQ(document->declaration.standalone.has_value(), row.standalone != nullptr);
    // Guards against both a null expected string and an empty optional; reading either would be
    // undefined behaviour.
    if (row.standalone) {
        EXPECT_EQ(*document->declaration.standalone, row.standalone);
    }
}

// The last two rows both fill every field, so their names also carry the standalone value to stay
// unique.
INSTANTIATE_TEST_SUITE_P(
    Forms, Declaration,
    ::testing::Values(
        DeclarationCase{"<provider/>", "", "", nullptr},
        DeclarationCase{"<?xml version='1.0'?><provider/>", "1.0", "", nullptr},
        DeclarationCase{"<?xml version=\"1.1\" encoding=\"latin-1\" standalone=\"no\"?><provider/>",
                        "1.1", "latin-1", "no"},
        DeclarationCase{"<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes'?><provider/>",
                        "1.0", "utf-8", "yes"}),
    [](const auto& info) {
        // What the declaration holds: none, a version alone, every field.
        return !info.param.version[0] ? std::string("NoDeclaration")
               : !info.param.standalone
                   ? std::string("VersionOnly")
                   : "EveryField_Standalone_" + std::string(info.param.standalone);
    });

// ---- Files that must not load ----

struct FailureCase {
    const char* name;
    std::string bytes;
    std::string reasonPart; // a part of the first line of the message
    // Counted from 1, with CR LF as one line break.
    unsigned line;
    // The third line, exactly; not checked where only expat knows where it stops.
    std::optional<std::string> excerpt;
};

void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

// TestWithParam brings its own testing::Test base, and ScratchFolder already is a fixture;
// WithParamInterface adds the parameter without a second one.
class Unreadable : public doctest_support::ScratchFolder,
                   public ::testing::WithParamInterface<FailureCase> {};

// The message has three parts separated by CR LF: the reason, "Line: " with the number, and the
// source from the point of failure. MismatchedTag, for example, ends in "Line: 2" and then
// "titel>" with the rest of the file, as the excerpt may itself contain line breaks.
TEST_P(Unreadable, FailsWithReasonLineAndSource)
{
    const auto& row = GetParam();
    try {
        xml::Parse(row.bytes);
        FAIL() << "loaded";
    } catch (const EDocumentError& e) {
        // Taken from reading the whole text at once; the other ways of reading are held against
        // it.
        const std::string text = e.what();

        // Read from a file, or in pieces cut anywhere, the file fails with the same text.
        const std::string file = PathIn("unreadable.xml");
        doctest_support::WriteBytes(file, row.bytes);
        // Turns a read into its error text. A read that succeeds gives "loaded", which differs
        // from the message expected, so it shows up as a mismatch.
        const auto failureOf = [](const std::function<void()>& read) {
            try {
                read();
            } catch (const EDocumentError& other) {
                return std::string(other.what());
            }
            return std::string("loaded");
        };
        EXPECT_EQ(failureOf([&] { xml::ParseFile(file); }), text);
        // Pieces of one byte cut every byte-order mark, multi-byte character, UTF-16 unit and
        // surrogate pair; pieces of two and five put the cuts elsewhere. The line number and
        // excerpt must not depend on where a piece ends.
        for (const std::size_t piece : {1, 2, 5}) {
            EXPECT_EQ(failureOf([&] { xml::ParseFile(file, piece); }), text)
                << "file in pieces of " << piece;
            EXPECT_EQ(failureOf([&] { xml::Parse(row.bytes, piece); }), text)
                << "text in pieces of " << piece;
        }

        const auto first = text.find("\r\n");
        // Without a line break, first would be npos and the offsets computed from it below would
        // be meaningless.
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.substr(0, first).find(row.reasonPart), std::string::npos) << text;
        const std::string position = "\r\nLine: " + std::to_string(row.line) + "\r\n";
        EXPECT_EQ(text.substr(first, position.size()), position);
        // substr throws when its start lies beyond the end, so the start is capped; a message that
        // is too short then fails in the checks and not with an exception.
        const std::string excerpt = text.substr(std::min(text.size(), first + position.size()));
        // The excerpt holds up to 40 characters of at most four bytes each in UTF-8, hence 160
        // bytes.
        EXPECT_LE(excerpt.size(), 40u * 4);
        // An empty string here still demands an empty excerpt; only nullopt skips the comparison.
        if (row.excerpt) {
            EXPECT_EQ(excerpt, *row.excerpt);
        }
    }
}

std::string Repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Ten entities, each after the first made of ten references to the one before. lol9 stands for
// 10^9 copies of "lol", three billion characters, from a file of less than a kilobyte, so loading
// has to stop long before the expansion ends.
std::string BillionLaughs()
{
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]><lolz>&lol9;</lolz>";
}

// Each entity names the one before: expat expands such chains recursively.
std::string EntityChain(int length)
{
    // A length of 3 declares e0 as "x", e1 as a reference to e0 and e2 as a reference to e1, and
    // the content names e2. The result is one character, so a limit on expanded size does not
    // catch it; the danger is the depth. The length must be at least 1.
    std::string dtd = "<!DOCTYPE p [<!ENTITY e0 \"x\">";
    for (int i = 1; i < length; ++i)
        dtd += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
    return dtd + "]><p>&e" + std::to_string(length - 1) + ";</p>";
}

// Several rows depend on exact byte counts. In Utf16CutInsideASurrogatePair, eight bytes are the
// three units of <p> and the first half of the pair. The lone surrogate is built with its length
// given, since its zero byte would otherwise end the string. Forty characters of excerpt are "x>"
// and 38 of the 50 z. Bytes that are not UTF-8 appear in the excerpt as \xFF and the like, while
// text in a single-byte encoding appears decoded, as in the Windows-1252 row.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Unreadable,
    ::testing::Values(
        FailureCase{"Empty", "", "no element found", 1, ""},
        FailureCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "no element found", 1, ""},
        FailureCase{"MismatchedTag", "<provider>\r\n  <title>x</titel>\r\n</provider>",
                    "mismatched tag", 2, "titel>\r\n</provider>"},
        FailureCase{"ExcerptStopsAtFortyCharacters",
                    "<provider>\n<title>" + Repeated("\u00E9", 10) + "</x>" + Repeated("z", 50) +
                        "</provider>",
                    "mismatched tag", 2, "x>" + Repeated("z", 38)},
        FailureCase{"JunkAfterTheDocumentElement", "<provider/>\n<second/>",
                    "junk after document element", 2, "<second/>"},
        FailureCase{"InvalidUtf8", "<provider>\n<title>\xFF\xFEok</title></provider>",
                    "not well-formed", 2, "\\xFF\\xFEok</title></provider>"},
        FailureCase{"OverlongUtf8", "<provider>\xC0\xAF</provider>", "not well-formed", 1,
                    "\\xC0\\xAF</provider>"},
        FailureCase{"Utf16CutInTheMiddleOfAUnit", "\xFF\xFE" + Utf16(U"<p>\n</p>", true) + "<",
                    "UTF-16", 2, ""},
        FailureCase{"Utf16CutInsideASurrogatePair",
                    "\xFF\xFE" + Utf16(U"<p>\U0001F30A", true).substr(0, 8), "UTF-16", 1, ""},
        // Without a byte-order mark a file is UTF-8, where a zero byte is no character;
        // expat alone would take such a start for UTF-16.
        FailureCase{"Utf16LittleEndianWithoutMark", Utf16(U"<p>x</p>", true), "invalid token", 1,
                    std::nullopt},
        FailureCase{"Utf16BigEndianWithoutMark", Utf16(U"<p>x</p>", false), "invalid token", 1,
                    std::nullopt},
        FailureCase{"Utf8MarkThenUtf16", "\xEF\xBB\xBF" + Utf16(U"\n<p/>", true), "invalid token",
                    2, std::nullopt},
        FailureCase{"Utf16MarkAfterTheUtf8Mark", "\xEF\xBB\xBF\xFF\xFE" + Utf16(U"<p/>", true),
                    "invalid token", 1, std::nullopt},
        FailureCase{"Utf16LoneSurrogate",
                    "\xFE\xFF" + Utf16(U"<p>", false) + std::string("\xDC\x00", 2), "0xDC00", 1,
                    ""},
        FailureCase{"ByteWithoutCharacterInTheEncoding",
                    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<p>\x81\xE9t\xE9</p>",
                    "0x81", 2, "\u00E9t\u00E9</p>"},
        FailureCase{"UndefinedEntity", "<p>&nbsp;</p>", "undefined entity", 1, "&nbsp;</p>"},
        FailureCase{"ForbiddenCharacterReference", "<p>&#1;</p>",
                    "reference to invalid character number", 1, "&#1;</p>"},
        FailureCase{"EntityExpansionBomb", BillionLaughs(), "amplification", 1, std::nullopt},
        FailureCase{"EntityChainDeepEnoughToOverflowTheStack", EntityChain(20000),
                    "too many entity declarations", 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, HundredsOfThousandsOfNestedElementsLoadWriteAndFree)
{
    // With a stack of 8 MB this depth leaves about 28 bytes for each level, less than a function
    // call takes, so reading or writing with one call per element would overflow it.
    constexpr int kDepth = 300000;
    const std::string file = Repeated("<a>", kDepth) + "x" + Repeated("</a>", kDepth);
    auto document = xml::Parse(file);
    const std::string written = xml::Serialize(*document);
    // The nesting comes back on one line, without indentation; only the declaration and the final
    // line break are added.
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + file + "\r\n");
    // Freed here explicitly, so that releasing the deep tree is a step of its own after the text
    // has been checked.
    document.reset(); // must not recurse either
}

} // namespace
