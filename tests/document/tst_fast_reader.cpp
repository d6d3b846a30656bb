// The fast reader against the expat reader. Where the fast reader builds a tree it must be
// the tree expat builds from the same text, whole or cut into pieces anywhere; what it does
// not read (a document type, another entity, a fault) it refuses, and the store's reader
// then fails with expat's text, word for word.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "document/FastXmlReader.h"
#include "DocumentTestSupport.h"
#include "document/XmlAccess.h"
#include "document/XmlReader.h"

using doctest_support::Fixture;
using doctest_support::ReadBytes;

namespace {

// One row of the parameterised tests below. The name becomes part of the test's name, so within
// one instantiation it must be unique and hold just ASCII letters, digits and underscores.
struct TextCase {
    const char* name;
    // Filled from a string literal, which ends at its first NUL, so a row cannot carry a NUL byte
    // this way.
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

// The largest size_t, used as a piece size that no text reaches, so the text is not cut.
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

// The reference tree. A text that expat rejects leaves here as an EDocumentError, so callers that
// expect faults wrap the call in FailureText or a try block.
std::unique_ptr<xml::Document> Expat(const std::string& bytes)
{
    return xml::ParseWithExpat(bytes, kWhole);
}

// Turns the outcome of a parse into a string, so that success and failure can be compared with one
// EXPECT_EQ. Just EDocumentError is caught; another exception leaves this function and fails the
// test that called it.
std::string FailureText(const std::function<void()>& parse)
{
    try {
        parse();
    } catch (const EDocumentError& e) {
        return e.what();
    }
    // Stands for success. Tests compare against this exact text, so it must differ from every
    // message a reader can give.
    return "(no failure)";
}

// Nested(2) gives "<a><a></a></a>": the elements sit inside each other, none beside another.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// ---- Texts the fast reader reads: the same tree as expat's ----

class ReadsLikeExpat : public ::testing::TestWithParam<TextCase> {};

// Each row is parsed once whole and then in pieces of one to nine bytes. Pieces of one byte put a
// cut inside every token, every CR LF pair and every multi-byte character.
TEST_P(ReadsLikeExpat, WholeAndInEveryPieceSize)
{
    const std::string& bytes = GetParam().bytes;
    const auto expected = Expat(bytes);
    // Both trees are dereferenced below, so a null one has to end the test here and not merely be
    // noted.
    ASSERT_NE(expected, nullptr);
    const auto whole = xml::ParseFast(bytes, kWhole);
    ASSERT_NE(whole, nullptr) << "the fast reader refused a text it reads";
    EXPECT_TRUE(xml::SameContent(*whole, *expected));
    for (std::size_t piece = 1; piece <= 9; ++piece) {
        const auto inPieces = xml::ParseFast(bytes, piece);
        ASSERT_NE(inPieces, nullptr) << "pieces of " << piece;
        EXPECT_TRUE(xml::SameContent(*inPieces, *expected)) << "pieces of " << piece;
    }
}

// A row added here claims that both readers accept the text; one that the fast reader may refuse
// belongs to the suite below. In the literals a \x escape swallows every hex digit after it, so
// the character that follows must not be 0-9 or a-f in either case.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadsLikeExpat,
    ::testing::Values(
        TextCase{"EmptyRoot", "<provider/>"},
        TextCase{"FullDeclaration",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><p/>"},
        TextCase{"DeclarationInSingleQuotesWithBlanks",
                 "<?xml  version = '1.0'\r\n encoding='utf-8'  ?>\r\n<p></p>"},
        TextCase{"DeclarationWithStandaloneOnly", "<?xml version=\"1.0\" standalone='no'?><p/>"},
        TextCase{"DeclarationNamingUtf16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p/>"},
        TextCase{"IndentationIsDropped",
                 "<provider>\r\n  <images>\r\n\t<image/>\n\t<image/>\r\t</images>\r\n</provider>"},
        TextCase{"BlanksAroundTextStay", "<p><t>  A  </t><u>   </u></p>"},
        TextCase{"LineBreaksBecomeLineFeeds", "<p>one\r\ntwo\rthree\nfour\r\n\r\n</p>"},
        TextCase{"ReferencesJoinTheirText",
                 "<p>a&amp;b&#38;&#x26;c&lt;&gt;&quot;&apos; &#233;&#x1F30A;d</p>"},
        TextCase{"BlanksBesideReferencesAreRunsOfTheirOwn",
                 "<p><a> &#65; </a><b>&#32;</b><c>x &amp; y</c><d>\r\n&#10;\r\n</d></p>"},
        TextCase{"CharacterReferencesWithLeadingZeros", "<p>&#0065;&#x00000041;&#13;</p>"},
        TextCase{"Attributes", "<p a=\"1\" b='two' c=\"&amp;&lt;&#9;&#10;&#13;\" d=\"x>y\"/>"},
        TextCase{"AttributeWhitespaceBecomesBlanks",
                 "<p a=\"one\r\ntwo\rthree\nfour\tfive\"  b = 'x'\r\n/>"},
        TextCase{"PrefixedNamesAndNamespaceAttributes",
                 "<x:p xmlns:x=\"urn:x\" x:a=\"1\"><x:title>t</x:title></x:p>"},
        TextCase{"NamesWithDigitsDotsAndDashes", "<_a.b-c:d1 e.f-g=\"\"></_a.b-c:d1 >"},
        TextCase{"Comments",
                 "<!-- before -->\r\n<p><!----><!--a\r\nb-->t<!-- - --></p><!--after-->"},
        TextCase{"ProcessingInstructions",
                 "<?pi?><?go  now \r\n later ?>\n<p><?in data?><?bare ?></p><?after x?>"},
        TextCase{"CDataSections",
                 "<p><![CDATA[]]><![CDATA[  ]]><![CDATA[<&>\r\n]]]]><![CDATA[>]]>t</p>"},
        // How the writer splits a value holding "]]>": sections that follow each other
        // directly are one value; with anything between them they stay apart.
        TextCase{"CDataSectionsThatFollowEachOther",
                 "<p><t><![CDATA[a]]]]><![CDATA[>b]]><![CDATA[\r\nc]]></t>"
                 "<u><![CDATA[a]]> <![CDATA[b]]><!----><![CDATA[c]]></u></p>"},
        TextCase{"TextAroundOtherMarkupIsSeveralNodes",
                 "<p>a<!--c-->b<?pi?>c<![CDATA[d]]>e<x/>f</p>"},
        TextCase{"CharactersBeyondAscii",
                 "<p t=\"\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x8C\x8A \xEF\xBF\xBD \xC2\xA0</p>"},
        TextCase{"ClosingBracketsThatAreNotTheEndOfCData", "<p>]] ]> ]]]&gt; ]</p>"},
        TextCase{"DeepNesting", Nested(2000)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Texts it refuses: expat reads them, or fails with its own text ----

class RefusedByTheFastReader : public ::testing::TestWithParam<TextCase> {};

// Two promises are checked for each row: the fast reader gives no tree however the text is cut,
// and xml::Parse still ends as expat does, with the same message or the same tree.
TEST_P(RefusedByTheFastReader, AndTheStoreReadsThemAsExpatDoes)
{
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(xml::ParseFast(bytes, kWhole), nullptr);
    for (std::size_t piece = 1; piece <= 5; ++piece)
        EXPECT_EQ(xml::ParseFast(bytes, piece), nullptr) << "pieces of " << piece;

    // The expected message is asked of expat at run time, so a row needs no wording of its own.
    const std::string expatFailure = FailureText([&] { Expat(bytes); });
    EXPECT_EQ(FailureText([&] { xml::Parse(bytes); }), expatFailure);
    // Trees exist to compare just when expat accepts the text, as with a DOCTYPE that declares an
    // entity. For a faulty text these calls would throw out of the test.
    if (expatFailure == "(no failure)") {
        EXPECT_TRUE(xml::SameContent(*xml::Parse(bytes), *Expat(bytes)));
        EXPECT_TRUE(xml::SameContent(*xml::Parse(bytes, 3), *Expat(bytes)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutsideTheSubset, RefusedByTheFastReader,
    ::testing::Values(TextCase{"DocumentType", "<!DOCTYPE p [<!ENTITY e \"v\">]><p>&e;</p>"},
                      TextCase{"DocumentTypeWithoutEntities", "<!DOCTYPE p><p/>"},
                      TextCase{"NameBeyondAscii", "<p><t\xC3\xA9>x</t\xC3\xA9></p>"},
                      TextCase{"OtherVersion", "<?xml version=\"1.1\"?><p/>"},
                      TextCase{"ControlCharacterOfC1", "<p>\xC2\x85</p>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Several rows are near misses of a valid text. "<t>x</tt>" would pass if the end tag were
// compared only over the length of the start tag's name, and "&#xD800;" is a proper hex number but
// names a surrogate, which is no XML character.
INSTANTIATE_TEST_SUITE_P(
    NotWellFormed, RefusedByTheFastReader,
    ::testing::Values(
        TextCase{"Empty", ""}, TextCase{"OnlyWhitespace", " \r\n"},
        TextCase{"NoEndTag", "<p><t>x</t>"}, TextCase{"MismatchedEndTag", "<p><t>x</u></p>"},
        TextCase{"EndTagThatOnlyStartsLikeTheName", "<p><t>x</tt></p>"},
        TextCase{"UndefinedEntity", "<p>&nbsp;</p>"},
        TextCase{"ReferenceWithoutSemicolon", "<p>&amp x</p>"},
        TextCase{"ReferenceToNul", "<p>&#0;</p>"},
        TextCase{"ReferenceToSurrogate", "<p>&#xD800;</p>"},
        TextCase{"ReferenceBeyondUnicode", "<p>&#x110000;</p>"},
        TextCase{"ReferenceToFFFE", "<p>&#xFFFE;</p>"}, TextCase{"EmptyReference", "<p>&#;</p>"},
        TextCase{"HexReferenceWithCapitalX", "<p>&#X41;</p>"},
        TextCase{"ControlCharacter", "<p>\x01</p>"}, TextCase{"InvalidUtf8", "<p>\xC3(</p>"},
        TextCase{"EncodedSurrogate", "<p>\xED\xA0\x80</p>"},
        TextCase{"EncodedFFFF", "<p>\xEF\xBF\xBF</p>"},
        TextCase{"DuplicateAttribute", "<p a=\"1\" a=\"2\"/>"},
        TextCase{"LessThanInAttribute", "<p a=\"<\"/>"},
        TextCase{"AttributesWithoutBlankBetween", "<p a=\"1\"b=\"2\"/>"},
        TextCase{"AttributeWithoutValue", "<p a/>"},
        TextCase{"DoubleHyphenInComment", "<p><!-- a -- b --></p>"},
        TextCase{"CommentEndingInHyphen", "<p><!-- a ---></p>"},
        TextCase{"CDataEndInText", "<p>a]]>b</p>"},
        TextCase{"CDataOutsideTheRoot", "<![CDATA[x]]><p/>"}, TextCase{"TextAfterTheRoot", "<p/>x"},
        TextCase{"TextBeforeTheRoot", "x<p/>"}, TextCase{"SecondRoot", "<p/><q/>"},
        TextCase{"DeclarationNotAtTheStart", " <?xml version=\"1.0\"?><p/>"},
        TextCase{"DeclarationWithoutVersion", "<?xml encoding=\"UTF-8\"?><p/>"},
        TextCase{"DeclarationInWrongOrder",
                 "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><p/>"},
        TextCase{"StandaloneOtherThanYesOrNo", "<?xml version=\"1.0\" standalone=\"maybe\"?><p/>"},
        TextCase{"ReservedTarget", "<p><?XmL x?></p>"},
        TextCase{"TargetRunningIntoData", "<p><?pi?x?></p>"},
        TextCase{"BlankAfterLessThan", "< p/>"}, TextCase{"SlashNotClosingTheTag", "<p / >"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Fixtures: texts on which the two readers once disagreed ----

TEST(FastReaderFixtures, EachReadsAsExpatReadsIt)
{
    // Whatever is in the folder is tested, so a new case needs just a new file there.
    const auto folder = Fixture("differential");
    // Counted because a loop over an empty folder would pass without having tested anything.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        const std::string bytes = ReadBytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        const std::string expatFailure = FailureText([&] { Expat(bytes); });
        EXPECT_EQ(FailureText([&] { xml::Parse(bytes); }), expatFailure);
        for (const std::size_t piece : {kWhole, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            // Stays null both when the reader refuses and when it throws EDocumentError; either
            // way there is no tree to judge.
            std::unique_ptr<xml::Document> fast;
            try {
                fast = xml::ParseFast(bytes, piece);
            } catch (const EDocumentError&) {
            }
            if (fast) {
                // This must come before the comparison: for a faulty text the call to Expat in the
                // next line would throw.
                ASSERT_EQ(expatFailure, "(no failure)") << "the fast reader read a faulty text";
                EXPECT_TRUE(xml::SameContent(*fast, *Expat(bytes))) << "pieces of " << piece;
            }
        }
    }
    EXPECT_GT(files, 0u) << "no fixture in " << folder;
}

// ---- What the tree holds, stated apart from expat ----

TEST(FastReader, BuildsTheValuesTheEditorReads)
{
    // The declaration names windows-1252 while the text itself is plain ASCII, so the encoding is
    // checked as a recorded name and has no effect on the expected values.
    const auto document = xml::FastParse(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<provider>\r\n  <title>  A &#38; B "
        "</title>\r\n  <description>one\r\ntwo</description>\r\n  <news a=\"x\r\ny\">   "
        "</news>\r\n</provider>\r\n");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->declaration.version, "1.0");
    EXPECT_EQ(document->declaration.encoding, "windows-1252");
    EXPECT_FALSE(document->declaration.standalone.has_value());
    const xml::Node* provider = document->DocumentElement();
    ASSERT_NE(provider, nullptr);
    // Three elements and nothing else: the line breaks and indentation between them leave no text
    // nodes.
    ASSERT_EQ(provider->ChildCount(), 3u);
    // The blanks at both ends belong to the value, and the reference &#38; joins the text around
    // it into one value.
    EXPECT_EQ(xml::ReadValue(*xml::FindChild(*provider, "title")), "  A & B ");
    EXPECT_EQ(xml::ReadValue(*xml::FindChild(*provider, "description")), "one\ntwo");
    const xml::Node* news = xml::FindChild(*provider, "news");
    // The three blanks inside the element are dropped like indentation, so it has no child at all.
    EXPECT_EQ(news->ChildCount(), 0u);
    ASSERT_EQ(news->Attributes().size(), 1u);
    // CR LF counts as one line break, and a line break in an attribute becomes one blank, so
    // "x\r\ny" gives "x y" and not two blanks.
    EXPECT_EQ(news->Attributes()[0].value, "x y");
}

// A name is scanned sixteen bytes at a time and then byte by byte: every byte that may end
// a name, at every place in both, must end it where expat ends it.
TEST(FastReader, EndsANameWhereExpatDoes)
{
    // An int counter, since an unsigned char could never reach 256 and the loop would not end.
    // With 255 bytes, eight places and three forms this makes 6120 texts.
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // Digits, dots and dashes count as name characters here because at least one 'n' always
        // stands before the byte. Bytes from 0x80 up come out false whether char is signed or not.
        const bool nameCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '.' ||
                                   c == '-';
        // Counted from the start of the name, 15 is the last place in a first block of sixteen and
        // 16 the first in the next; 33 lies in a third block.
        for (const std::size_t before : {1u, 2u, 14u, 15u, 16u, 17u, 30u, 33u}) {
            const std::string name = std::string(before, 'n') + c + "m";
            // Some of these stay well-formed although the byte ends the name. With '>' after one
            // 'n' the last form is "<p><n>m></n>m></p>", an element n holding "m>" followed by the
            // text "m>".
            for (const std::string& bytes :
                 {"<p><" + name + "/></p>", "<p><" + name + " a='1'/></p>",
                  "<p><" + name + "></" + name + "></p>"}) {
                SCOPED_TRACE(testing::Message() << "byte " << byte << " in " << bytes);
                const auto fast = xml::ParseFast(bytes, kWhole);
                std::unique_ptr<xml::Document> expected;
                try {
                    expected = Expat(bytes);
                } catch (const EDocumentError&) {
                }
                // Acceptance is demanded for ASCII name characters alone. For another byte the
                // fast reader may refuse, but a tree it does build must equal expat's.
                if (nameCharacter) {
                    ASSERT_NE(fast, nullptr) << "a name of ASCII name characters was refused";
                }
                if (fast) {
                    ASSERT_NE(expected, nullptr) << "read a text that is not well-formed";
                    EXPECT_TRUE(xml::SameContent(*fast, *expected));
                }
            }
        }
    }
}

// An end tag is compared with its start tag's name in a few wide steps: a difference at
// any place, in names of every length, is a fault.
TEST(FastReader, RefusesAnEndTagThatDiffersAnywhere)
{
    // Summed over the lengths 1 to 40 there are 820 places for a difference, each tried whole and
    // in pieces.
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string name(length, 'a');
        for (std::size_t i = 0; i < length; ++i)
            name[i] = static_cast<char>('a' + i % 26);
        const std::string same = "<p><" + name + "></" + name + "></p>";
        // Shows first that the name is accepted when the tags agree, so the refusals below come
        // from the changed letter.
        ASSERT_NE(xml::ParseFast(same, kWhole), nullptr) << same;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            // A 'z', as at index 25, becomes 'y' and any other letter becomes 'z', so the names
            // always differ in one place while their lengths stay equal.
            other[at] = other[at] == 'z' ? 'y' : 'z';
            const std::string bytes = "<p><" + name + "></" + other + "></p>";
            EXPECT_EQ(xml::ParseFast(bytes, kWhole), nullptr) << bytes;
            EXPECT_EQ(xml::ParseFast(bytes, 5), nullptr) << bytes << " in pieces of 5";
        }
    }
}

// A token cut by the end of what was given is taken again with the text after it.
TEST(FastReader, TakesOnlyWholeTokens)
{
    xml::FastXmlReader reader;
    const std::string text = "<p><title>ab</ti";
    // Read returns how many bytes it took: 12 of the 16, up to the end of "ab". The caller keeps
    // the unfinished "</ti" and must give it again.
    EXPECT_EQ(reader.Read(text, false), std::string("<p><title>ab").size());
    // The next text therefore starts at "</title>", not at "tle>". The true says that no more text
    // follows.
    EXPECT_EQ(reader.Read("</title></p>", true), std::string("</title></p>").size());
    const auto document = reader.Finish();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(xml::ReadValue(*xml::FindChild(*document->DocumentElement(), "title")), "ab");
}

// A refusal is final for the reader object. "<p/>" would be readable by a new reader, but after
// the DOCTYPE this one refuses it too and Finish gives no tree.
TEST(FastReader, StaysRefused)
{
    xml::FastXmlReader reader;
    EXPECT_EQ(reader.Read("<!DOCTYPE p>", false), xml::FastXmlReader::kRefused);
    EXPECT_EQ(reader.Read("<p/>", true), xml::FastXmlReader::kRefused);
    EXPECT_EQ(reader.Finish(), nullptr);
}

// ---- Files: the fast reader in pieces, expat for what it refuses ----

class FastFile : public doctest_support::ScratchFolder {};

// The fault comes after 3000 good elements, so with small pieces the fast reader has taken much of
// the file before it refuses. The message must still count its line from the start of the file.
TEST_F(FastFile, AFaultFarIntoTheFileFailsWithExpatsTextAndExcerpt)
{
    std::string bytes = "<?xml version=\"1.0\"?>\r\n<provider>\r\n";
    for (int i = 0; i < 3000; ++i)
        bytes += "  <title>t" + std::to_string(i) + "</title>\r\n";
    bytes += "  <title>bad</titel>\r\n</provider>\r\n";
    const std::string file = PathIn("late-fault.xml");
    doctest_support::WriteBytes(file, bytes);
    const std::string expected = FailureText([&] { Expat(bytes); });
    ASSERT_NE(expected.find("Line: 3003"), std::string::npos) << expected;
    // The file is about 71,000 bytes, so the first two sizes cut it and the last takes it in one
    // piece.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20})
        EXPECT_EQ(FailureText([&] { xml::ParseFile(file, piece); }), expected)
            << "pieces of " << piece;
}

// The declaration and the comment are within what the fast reader reads; the DOCTYPE after them is
// not. In pieces of three bytes the switch to expat comes after several pieces have been read.
TEST_F(FastFile, ADocumentTypeLateInThePrologIsReadByExpat)
{
    const std::string bytes =
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE provider [\n"
        "<!ENTITY who \"Nimra\">]>\n<provider><title>&who;</title></provider>";
    const std::string file = PathIn("doctype.xml");
    doctest_support::WriteBytes(file, bytes);
    for (const std::size_t piece : {std::size_t{3}, std::size_t{1} << 20}) {
        const auto document = xml::ParseFile(file, piece);
        EXPECT_TRUE(xml::SameContent(*document, *Expat(bytes)));
        // Stated apart from the comparison with expat's tree: the entity declared in the document
        // type must have been replaced by its text.
        EXPECT_EQ(xml::ReadValue(*xml::FindChild(*document->DocumentElement(), "title")), "Nimra");
    }
}

// With pieces of 64 bytes the title's text and the comment each span more than 1,500 pieces. A
// token still open at the end of a piece has to be kept and grow with the next ones, and the title
// must come back as one value.
TEST_F(FastFile, ATokenLongerThanAPieceIsRead)
{
    const std::string value(100000, 'v');
    const std::string bytes =
        "<provider><title>" + value + "</title><!--" + value + "--></provider>";
    const std::string file = PathIn("long.xml");
    doctest_support::WriteBytes(file, bytes);
    const auto document = xml::ParseFile(file, 64);
    EXPECT_EQ(xml::ReadValue(*xml::FindChild(*document->DocumentElement(), "title")), value);
    EXPECT_TRUE(xml::SameContent(*document, *Expat(bytes)));
}

} // namespace
