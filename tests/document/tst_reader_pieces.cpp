// A file is read piece by piece, so that a large one is never held whole. Wherever the
// pieces are cut (inside a name, a reference, a declaration, a byte-order mark, a
// character of several bytes), the tree must be the one the whole text gives.

#include <gtest/gtest.h>

#include <string>

#include "document/DocumentError.h"
#include "DocumentTestSupport.h"
#include "document/XmlReader.h"
#include "document/XmlWriter.h"

using doctest_support::Fixture;
using doctest_support::ReadBytes;

namespace {

struct PiecesCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const PiecesCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReadInPieces : public doctest_support::ScratchFolder,
                     public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(ReadInPieces, GivesTheTreeOfTheWholeText)
{
    const std::string& bytes = GetParam().bytes;
    const std::string whole = xml::Serialize(*xml::Parse(bytes));
    const std::string file = PathIn("pieces.xml");
    doctest_support::WriteBytes(file, bytes);

    EXPECT_EQ(xml::Serialize(*xml::ParseFile(file)), whole);
    for (const std::size_t piece : {1, 2, 3, 4, 7, 64}) {
        EXPECT_EQ(xml::Serialize(*xml::Parse(bytes, piece)), whole)
            << "text in pieces of " << piece;
        EXPECT_EQ(xml::Serialize(*xml::ParseFile(file, piece)), whole)
            << "file in pieces of " << piece;
    }
}

std::string FixtureText(const char* name)
{
    return ReadBytes(Fixture(std::string("roundtrip/") + name + ".xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadInPieces,
    ::testing::Values(
        // References of every kind next to text and to each other: each one must still
        // be told apart from plain text when a piece ends inside it.
        PiecesCase{"References",
                   "<p>a&amp;b&#38;&#x26;c&lt;&gt;&quot;&apos;\r\n&#233;&#x1F30A;d</p>"},
        PiecesCase{
            "InternalEntities",
            "<!DOCTYPE p [<!ENTITY me \"Nimra &amp; co\">]><p>by &me;, &me;&me; and  blanks </p>"},
        PiecesCase{"ExternalEntityKept", "<!DOCTYPE p SYSTEM \"p.dtd\"><p>a&nbsp;b&copy;</p>"},
        // The document type's text is taken from the prolog, which may span many pieces.
        PiecesCase{
            "PrologWithDoctypeCommentsAndInstructions",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- first -->\r\n<?style sheet?>\r\n"
            "<!DOCTYPE provider [\r\n  <!ELEMENT provider ANY>\r\n  <!ENTITY e \"v\">\r\n]>\r\n"
            "<!-- after -->\r\n<provider>&e;</provider>\r\n<!-- trailing -->"},
        PiecesCase{"CdataAndMultiByteCharacters",
                   "<p>\u00E9t\u00E9 <![CDATA[<raw> & \u20AC]]> \U0001F30A\u00FC</p>"},
        PiecesCase{"ByteOrderMarkThenDeclaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><p>x</p>"},
        PiecesCase{
            "DeclarationNamingASingleByteEncodingLate",
            "<?xml version=\"1.0\"        encoding=\"Windows-1252\"     standalone=\"yes\"?><p>\xE9\x80</p>"},
        PiecesCase{"ChannelFile", FixtureText("comments")},
        PiecesCase{"Attributes", FixtureText("attributes")},
        PiecesCase{"Doctype", FixtureText("doctype")}, PiecesCase{"Cdata", FixtureText("cdata")},
        PiecesCase{"CharacterReferences", FixtureText("character_references")},
        PiecesCase{"Utf8Bom", FixtureText("utf8_bom")}, PiecesCase{"Koi8r", FixtureText("koi8r")},
        PiecesCase{"Utf16", FixtureText("utf16_description")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFile, AFileThatIsNotThereFailsWithItsName)
{
    const std::string name =
        (std::filesystem::temp_directory_path() / "nimra-no-such-file" / "channel.xml").string();
    try {
        xml::ParseFile(name);
        FAIL() << "loaded";
    } catch (const EDocumentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + name + "\". No such file or directory");
    }
}

} // namespace
