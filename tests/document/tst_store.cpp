// The document store: its seven operations, opening and saving, the whitespace it lays
// around added elements, and every failure text the user can see.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/FileAccess.h"
#include "document/XmlAccess.h"
#include "document/dGlobal.h"

using doctest_support::Fixture;
using doctest_support::ReadBytes;
using doctest_support::WriteBytes;

namespace {

// Drives a TdmGlobal through its public calls and checks the returned values, the failure texts
// and the exact bytes that a save puts on disk. A test usually loads a literal document through
// the Store fixture, calls the store, saves, and compares the result with expected text built on
// the declaration below. Reads take part in the layout too: looking up a missing element appends
// it, so the order of look-ups decides the order of elements in the saved file. Two parameterized
// groups run one body over a table of rows, one for CDATA values and one for the situations in
// which reads give empty text and writes throw.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const char* const kChannelElements[] = {"title",       "copyright", "news",    "signup",
                                        "description", "legal",     "preview", "subscription"};

// GoogleTest builds a new fixture object for each test, so no document state passes from one test
// to the next. The base class supplies the folder and PathIn, and all the files written here go
// through those two.
class Store : public doctest_support::ScratchFolder {
protected:
    // Loads as the model does: close, name the file, open.
    void Load(const std::string& bytes, const std::string& name = "channel.xml")
    {
        // The input goes to channel.xml while Saved writes saved.xml, so saving leaves the loaded
        // file as it was. Tests that close and open again rely on finding the original bytes
        // there.
        WriteBytes(folder / name, bytes);
        Open(PathIn(name));
    }
    void Open(const std::string& fileName)
    {
        store.ControlFile.SetActive(false);
        store.ControlFile.SetFileName(fileName);
        store.ControlFile.SetActive(true);
    }
    // An empty file name does not fail: it gives an active, empty document, which saves as the
    // bare declaration.
    void Empty() { Open(""); }
    std::string Saved()
    {
        const std::string path = PathIn("saved.xml");
        // Each call overwrites the same saved.xml, so a test that needs two states must keep the
        // returned string of the first one.
        store.ControlFile.SaveToFile(path);
        return ReadBytes(path);
    }
    // A document that is closed because its opening failed.
    void CloseByFailedOpening()
    {
        // A start tag without its end tag is not well-formed XML, so the opening throws and leaves
        // the store inactive. The ASSERT below returns only from this helper, not from the test
        // that called it.
        EXPECT_THROW(Load("<provider>"), EDocumentError);
        ASSERT_FALSE(store.ControlFile.Active());
    }

    TdmGlobal store;
};

// ---- A new document ----

TEST_F(Store, NewChannelWithTwoImagesIsWrittenAsTheGoldenFile)
{
    // Each name is missing at this point, so each read gives the empty text and appends the
    // element. The order of the array therefore becomes the order in the file that is compared
    // with the golden one.
    for (const char* name : kChannelElements)
        EXPECT_EQ(store.GetChannelValue(name), "") << name;
    store.SetChannelValue("subscription", "0");
    EXPECT_EQ(store.AddImageNode(), 0);
    EXPECT_EQ(store.AddImageNode(), 1);
    EXPECT_EQ(Saved(), ReadBytes(Fixture("new_channel_two_images.xml")));
}

TEST_F(Store, AReadOnAnEmptyDocumentCreatesProviderAndTheElement)
{
    EXPECT_TRUE(store.ControlFile.Active());
    // Saving by itself creates nothing: the empty document gives only the declaration. The read
    // that follows makes both provider and news, and since provider was empty, a line break is
    // laid before its first child as well as after it.
    ASSERT_EQ(Saved(), kDeclaration);
    EXPECT_EQ(store.GetChannelValue("news"), "");
    EXPECT_EQ(Saved(), kDeclaration + "<provider>\r\n  <news></news>\r\n</provider>\r\n");
}

TEST_F(Store, EmptyingDropsEverythingAndTheDeclaration)
{
    // The loaded declaration differs from the default in version and encoding, so the final
    // comparison would fail if either of them outlived the emptying.
    Load("<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?><provider><title>T</title></provider>");
    Empty();
    EXPECT_TRUE(store.ControlFile.Active());
    EXPECT_EQ(Saved(), kDeclaration);
}

// ---- Values ----

TEST_F(Store, TextWithMarkupCharactersIsEscapedAndReadsBackUnchanged)
{
    store.SetChannelValue("title", "Sun & Sea <2024> \"it's\" ok");
    // Each of the five markup characters is written as a decimal reference, for example & as &#38;
    // and the apostrophe as &#39;, even in element text where quotes could stand as they are.
    EXPECT_NE(Saved().find("<title>Sun &#38; Sea &#60;2024&#62; &#34;it&#39;s&#34; ok</title>"),
              std::string::npos);
    Load(Saved());
    // The blank between the two references is a run of its own and, being only
    // whitespace, is dropped on loading like any other.
    EXPECT_EQ(store.GetChannelValue("title"), "Sun & Sea <2024>\"it's\" ok");
}

TEST_F(Store, DescriptionLinesAreCrLfInUtf8AndLfInTheDocumentAndInUtf16)
{
    // A line feed in the document becomes CR LF in a UTF-8 file, and XML's line-end rule turns it
    // back into one line feed on loading. Without that pairing each save and load would change the
    // value.
    store.SetChannelValue("description", "one\ntwo");
    const std::string utf8 = Saved();
    EXPECT_NE(utf8.find("<description>one\r\ntwo</description>"), std::string::npos);
    Load(utf8);
    EXPECT_EQ(store.GetChannelValue("description"), "one\ntwo");

    // The file is written as single-byte text although it declares UTF-16; it still loads, and the
    // declared encoding decides how the save is written. There the line feed stays a lone line
    // feed.
    Load(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><provider><description>one\ntwo</description></provider>");
    const std::string utf16 = Saved();
    EXPECT_NE(utf16.find(doctest_support::Utf16(U"one\ntwo", true)), std::string::npos);
}

TEST_F(Store, WhitespaceOnlyValueReadsEmptyAndPaddedTextKeepsItsBlanks)
{
    // Only a text run made up entirely of whitespace is dropped on loading. The second value holds
    // a letter, so the two blanks on either side of it survive.
    Load("<provider><title>   </title><copyright>  A  </copyright></provider>");
    EXPECT_EQ(store.GetChannelValue("title"), "");
    EXPECT_EQ(store.GetChannelValue("copyright"), "  A  ");
}

TEST_F(Store, CdataStaysCdataWhenWritten)
{
    Load("<provider><title><![CDATA[old]]></title></provider>");
    EXPECT_EQ(store.GetChannelValue("title"), "old");
    // Setting the value changes the content of the section already there and does not put a text
    // node in its place, so & and < are written without references.
    store.SetChannelValue("title", "a & <b>");
    EXPECT_EQ(Saved(),
              kDeclaration + "<provider><title><![CDATA[a & <b>]]></title></provider>\r\n");
}

// A value holding the section's end marker, saved into a file whose element held a CDATA
// section, must load again and read back as it was written.
struct CdataCase {
    const char* name;
    std::string value;
};

// GoogleTest finds this function by its argument type and prints the short name in its messages
// instead of a dump of the object.
void PrintTo(const CdataCase& row, std::ostream* out)
{
    *out << row.name;
}

class CdataValue : public Store,
                   public ::testing::WithParamInterface<std::tuple<CdataCase, const char*>> {};

// In XML a CDATA section ends at the first ]]>, so a value such as a]]>b cannot stand unaltered
// inside one section. Whatever the save does about that, a read after loading has to yield the one
// original value.
TEST_P(CdataValue, SurvivesSaveAndLoadByteForByte)
{
    const auto& [row, encoding] = GetParam();
    Load("<?xml version=\"1.0\" encoding=\"" + std::string(encoding) +
         "\"?><provider><title><![CDATA[old]]></title><copyright>C</copyright></provider>");
    store.SetChannelValue("title", row.value);
    const std::string saved = Saved();

    Load(saved, "again.xml");
    EXPECT_EQ(store.GetChannelValue("title"), row.value);
    // If the marker closed the section too early, the rest of the value would run into the markup.
    // The neighbouring element shows that the parser was still in step behind the title.
    EXPECT_EQ(store.GetChannelValue("copyright"), "C");
    // Still a CDATA section, and saving the loaded file writes the same bytes again.
    EXPECT_EQ(Saved(), saved);
    // A UTF-16 file holds two bytes for each of these characters, so the opening tag has to be
    // converted before it can be found among the saved bytes.
    const std::string opening = std::string(encoding) == "UTF-8"
                                    ? std::string("<title><![CDATA[")
                                    : doctest_support::Utf16(U"<title><![CDATA[", true);
    EXPECT_NE(saved.find(opening), std::string::npos);
}

// Seven values times two encodings make fourteen tests. In ExtraBrackets the marker starts at the
// third character, with two brackets before it and one > behind it, so a search must not settle on
// the first pair of brackets. The wave character lies outside the basic plane and takes a
// surrogate pair in UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Values, CdataValue,
    ::testing::Combine(
        ::testing::Values(CdataCase{"Alone", "]]>"}, CdataCase{"Inside", "a]]>b"},
                          CdataCase{"Twice", "x]]>y]]>z"}, CdataCase{"BackToBack", "]]>]]>"},
                          CdataCase{"ExtraBrackets", "]]]]>>"},
                          CdataCase{"WithMarkupAndNonAscii", "<b> & \u20AC]]>\U0001F30A"},
                          CdataCase{"BracketsWithoutTheMarker", "]] >]"}),
        ::testing::Values("UTF-8", "UTF-16")),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a generated name, and it must
        // be unique. The hyphen in UTF-8 rules out the encoding text itself, hence suffixes as in
        // Inside_Utf8.
        const std::string encoding = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (encoding == "UTF-8" ? "_Utf8" : "_Utf16");
    });

TEST_F(Store, WritingTheEmptyTextGivesStartAndEndTag)
{
    // One element starts with text and the other as an empty-element tag; after writing the empty
    // text both have the same long form.
    Load("<provider><title>T</title><news/></provider>");
    store.SetChannelValue("title", "");
    store.SetChannelValue("news", "");
    EXPECT_EQ(Saved(), kDeclaration + "<provider><title></title><news></news></provider>\r\n");
}

TEST_F(Store, ClosingAndOpeningAgainDropsUnsavedChanges)
{
    Load("<provider><title>Saved</title></provider>");
    store.SetChannelValue("title", "Unsaved");
    // Closing does not write to the file, so the next opening reads the title that Load put on
    // disk.
    store.ControlFile.SetActive(false);
    store.ControlFile.SetActive(true);
    EXPECT_EQ(store.GetChannelValue("title"), "Saved");
}

TEST_F(Store, PrefixedElementsAnswerToTheirLocalNameAndNewOnesCarryTheParentsPrefix)
{
    Load(ReadBytes(Fixture("roundtrip/namespace_prefixes.xml")));
    EXPECT_EQ(store.GetChannelValue("title"), "T");
    EXPECT_EQ(store.GetImageCount(), 1);
    EXPECT_EQ(store.GetImageValue(0, "title"), "I");
    EXPECT_EQ(store.GetChannelValue("copyright"), "");
    EXPECT_EQ(store.AddImageNode(), 1);
    EXPECT_EQ(store.GetImageValue(1, "loc"), "http://");
    const std::string saved = Saved();
    EXPECT_NE(
        saved.find(
            "<n:title>T</n:title><n:images><n:image><n:title>I</n:title></n:image><n:image>\r\n"
            "      <n:title>Image Title</n:title>\r\n"),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("</n:images>  <n:copyright></n:copyright>\r\n</n:provider>"),
              std::string::npos)
        << saved;
}

// ---- Images ----

TEST_F(Store, TabIndentedImagesCountThree)
{
    Load(ReadBytes(Fixture("roundtrip/tab_indented_images.xml")));
    EXPECT_EQ(store.GetImageCount(), 3);
    EXPECT_EQ(store.GetImageValue(2, "title"), "Three");
}

TEST_F(Store, AddingKeepsTheExistingImagesAndGivesTheNextPosition)
{
    // The first image already carries the title that a new image gets by default. It must neither
    // be taken for the new one nor be overwritten, which the checks on positions 0 and 2 tell
    // apart.
    Load(
        "<provider><images><image><title>Image Title</title><loc>a</loc></image><image><title>B</title></image>"
        "</images></provider>");
    EXPECT_EQ(store.AddImageNode(), 2);
    EXPECT_EQ(store.GetImageCount(), 3);
    EXPECT_EQ(store.GetImageValue(0, "title"), "Image Title");
    EXPECT_EQ(store.GetImageValue(0, "loc"), "a");
    EXPECT_EQ(store.GetImageValue(1, "title"), "B");
    EXPECT_EQ(store.GetImageValue(2, "font"), "#FFFFFF");
}

TEST_F(Store, AnImageAddedToACompactFileStandsRightAfterTheLastOne)
{
    // Layout is laid only inside what is added: the new image follows its neighbour without a
    // break, while its values stand on lines of their own with six blanks and its end tag with
    // four.
    Load("<provider><images><image><title>A</title></image></images></provider>");
    ASSERT_EQ(store.AddImageNode(), 1);
    EXPECT_EQ(Saved(),
              kDeclaration +
                  "<provider><images><image><title>A</title></image><image>\r\n"
                  "      <title>Image Title</title>\r\n      <loc>http://</loc>\r\n"
                  "      <thumb>http://</thumb>\r\n      <background>#000000</background>\r\n"
                  "      <font>#FFFFFF</font>\r\n    </image></images></provider>\r\n");
}

TEST_F(Store, MissingImagesAndLegalAreAppendedAfterSubscription)
{
    Load(
        "<provider><title>T</title><copyright>C</copyright><news>N</news><signup>S</signup>"
        "<description>D</description><preview>P</preview><subscription>1</subscription></provider>");
    // Counting creates the missing images container, and it happens before the loop asks for
    // legal. That is why images comes first in the expected text; the other seven elements exist
    // already and the loop leaves them unchanged.
    EXPECT_EQ(store.GetImageCount(), 0);
    for (const char* name : kChannelElements)
        store.GetChannelValue(name);
    EXPECT_EQ(
        Saved(),
        kDeclaration +
            "<provider><title>T</title><copyright>C</copyright><news>N</news><signup>S</signup>"
            "<description>D</description><preview>P</preview><subscription>1</subscription>"
            "  <images></images>\r\n  <legal></legal>\r\n</provider>\r\n");
}

TEST_F(Store, AddingWithoutImagesCreatesTheContainerAtTheEnd)
{
    Load("<provider><title>T</title></provider>");
    EXPECT_EQ(store.AddImageNode(), 0);
    const std::string saved = Saved();
    EXPECT_NE(saved.find("<title>T</title>  <images><image>\r\n      <title>Image Title</title>"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("</image></images>\r\n</provider>"), std::string::npos) << saved;
}

TEST_F(Store, AddingRemovesEverythingButImagesFromTheContainer)
{
    Load(
        "<provider><images><!-- note --><image><title>A</title></image>text<?pi x?><image><title>B</title>"
        "</image><other/><![CDATA[c]]></images></provider>");
    // The count takes in each child of the container, whatever its kind: comment, image, text,
    // processing instruction, image, other and CDATA make seven. The addition first removes the
    // five that are not images, so the new one lands at position 2.
    EXPECT_EQ(store.GetImageCount(), 7);
    EXPECT_EQ(store.AddImageNode(), 2);
    EXPECT_EQ(store.GetImageCount(), 3);
    EXPECT_EQ(store.GetImageValue(0, "title"), "A");
    EXPECT_EQ(store.GetImageValue(1, "title"), "B");
}

TEST_F(Store, ImagesContainersInAnyLetterCaseArePrunedButOnlyExactImagesIsUsed)
{
    // The container with the capital letter loses its comment and the picture element but keeps
    // IMAGE and Image. Nothing is added to it, because look-ups accept the exact lower-case name
    // only.
    Load("<provider><Images><!--c--><IMAGE/><Image/><picture/></Images></provider>");
    EXPECT_EQ(store.GetImageCount(), 0); // creates a new, lower-case images
    EXPECT_EQ(store.AddImageNode(), 0);
    const std::string saved = Saved();
    EXPECT_NE(
        saved.find("<provider><Images><IMAGE></IMAGE><Image></Image></Images>  <images><image>"),
        std::string::npos)
        << saved;
}

// An addition checks only the children it has not seen clean before; each way the
// container can change behind it must send it over the whole container again.
TEST_F(Store, AddingAfterTheContainerChangedCleansItWhole)
{
    const std::string file =
        "<provider><images><image><title>A</title></image><!--x--><image><title>B</title>"
        "</image></images></provider>";
    struct Change {
        const char* what;
        std::function<void()> apply;
        // This is also the position the second addition must return, since the new image goes
        // behind the ones that stay.
        int images; // image elements before the second addition
    };
    // The container is looked up anew on each call because some of the changes replace it or the
    // whole document, after which a pointer kept from before would no longer be the current
    // container.
    const auto images = [this] {
        return xml::FindChild(*store.ControlFile.Tree()->DocumentElement(), "images");
    };
    const Change changes[] = {
        {"a comment put among the images through the tree",
         [&] {
             // The third image is taken out, a comment appended and the image put back, giving
             // image, image, comment, image. The last child is the same node as before, so looking
             // at the end of the list alone would miss the comment.
             xml::Node* last = images()->RemoveChildAt(2);
             images()->AppendChild(
                 store.ControlFile.Tree()->NewNode(xml::NodeType::Comment, {}, "late"));
             images()->AppendChild(last);
         },
         3},
        {"the same file opened again", [&] { Load(file); }, 2},
        {"an image deleted", [&] { store.DeleteImageNode(0); }, 2},
        {"text written into the emptied container",
         [&] {
             // Deleting moves later images down, so the loop runs from the last position to the
             // first; the count is read once, at the start.
             for (int i = store.GetImageCount() - 1; i >= 0; --i)
                 store.DeleteImageNode(i);
             // The container is addressed here as if it were a plain channel value, which leaves
             // it holding a text node. The next addition has to remove that text and return 0.
             store.SetChannelValue("images", "text");
         },
         0},
        {"the container replaced by a new one",
         [&] {
             // The images element is the only child of provider in this file. Once it is removed,
             // setting the value creates a fresh element of the same name that already holds text,
             // so anything remembered about the old container does not apply.
             xml::Node* root = store.ControlFile.Tree()->DocumentElement();
             root->RemoveChildAt(0);
             store.SetChannelValue("images", "text");
         },
         0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Load(file);
        // The file has two images and a comment, so the new image lands at position 2. From here
        // on the container has been checked once, which is the state each change must invalidate.
        ASSERT_EQ(store.AddImageNode(), 2); // the comment goes; three images stay
        change.apply();
        EXPECT_EQ(store.AddImageNode(), change.images);
        ASSERT_EQ(images()->ChildCount(), static_cast<std::size_t>(change.images + 1));
        for (std::size_t i = 0; i < images()->ChildCount(); ++i)
            EXPECT_EQ(images()->ChildAt(i)->Name(), "image") << "child " << i;
    }
}

// Pruning on its own must leave exactly the document that an addition taken back again
// leaves, which is how loading used to get the cleaning done.
TEST_F(Store, PruningLeavesWhatAnAdditionTakenBackAgainLeaves)
{
    struct Case {
        const char* what;
        std::string file; // empty: a new, empty document
        int images;       // image count after pruning
    };
    const Case cases[] = {
        {"other nodes among the images",
         "<provider><images>\r\n  <image/>\r\n  <!--c-->text<?pi x?><other/><image/>"
         "<![CDATA[d]]></images></provider>",
         2},
        {"containers in other letter cases",
         "<provider><Images><!--c--><IMAGE/><picture/></Images><images> <image/> </images>"
         "</provider>",
         1},
        {"no images container", "<provider><title>T</title></provider>", 0},
        {"an empty images container", "<provider><images/></provider>", 0},
        {"another document element", "<channel><images><!--c--><image/></images></channel>", 0},
        {"a new document", "", 0},
        {"prefixed names", ReadBytes(Fixture("roundtrip/namespace_prefixes.xml")), 1},
        {"tab indentation", ReadBytes(Fixture("roundtrip/tab_indented_images.xml")), 3},
    };
    const auto open = [this](const std::string& file) { file.empty() ? Empty() : Load(file); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.file);
        // Another document element gives -1 and there is nothing to take back. In the other cases
        // the image just added is deleted, which leaves a container behind even where the file had
        // none.
        const int added = store.AddImageNode();
        if (added >= 0)
            store.DeleteImageNode(added);
        const std::string expected = Saved();

        open(c.file);
        store.PruneImagesNode();
        // The bytes are compared before the images are counted, because GetImageCount creates a
        // missing container and would hide a pruning that had failed to do so.
        EXPECT_EQ(Saved(), expected);
        EXPECT_EQ(store.GetImageCount(), c.images);
        for (int i = 0; i < store.GetImageCount(); ++i)
            EXPECT_EQ(
                xml::ChildAt(
                    *xml::FindChild(*store.ControlFile.Tree()->DocumentElement(), "images"), i)
                    .LocalName(),
                "image")
                << "position " << i;
    }
}

TEST_F(Store, PruningKeepsTheImagesAndDropsEverythingElseBetweenThem)
{
    Load("<provider><images>\r\n  <image><title>A</title></image>\r\n  <!--c-->"
         "<image><title>B</title></image>\r\n</images><title>T</title></provider>");
    store.PruneImagesNode();
    EXPECT_EQ(Saved(), kDeclaration +
                           "<provider><images><image><title>A</title></image><image><title>B"
                           "</title></image></images><title>T</title></provider>\r\n");
    // A pruning that finds nothing left to remove changes nothing.
    store.PruneImagesNode();
    EXPECT_EQ(store.GetImageValue(1, "title"), "B");
}

TEST_F(Store, PruningAClosedDocumentNeitherThrowsNorOpensIt)
{
    CloseByFailedOpening();
    // Deleting an image or setting a value throws on a closed document; pruning returns quietly
    // and leaves the document closed.
    EXPECT_NO_THROW(store.PruneImagesNode());
    EXPECT_FALSE(store.ControlFile.Active());
}

TEST_F(Store, DeletingRemovesOnlyThatChildAndMovesTheLaterOnesDown)
{
    Load("<provider><images><image><title>A</title></image><image><title>B</title></image>"
         "<image><title>C</title></image></images></provider>");
    store.DeleteImageNode(1);
    EXPECT_EQ(store.GetImageCount(), 2);
    EXPECT_EQ(store.GetImageValue(1, "title"), "C");
}

TEST_F(Store, DeletingWithoutProviderOrImagesChangesNothing)
{
    // Both literals are already in the form a save gives, with start and end tags for the empty
    // image, so the output can be compared with the input directly. Unlike counting or reading,
    // deleting does not create a missing container.
    for (const std::string file : {"<channel><images><image></image></images></channel>",
                                   "<provider><title>T</title></provider>"}) {
        SCOPED_TRACE(file);
        Load(file);
        store.DeleteImageNode(0);
        EXPECT_EQ(Saved(), kDeclaration + file + "\r\n");
    }
}

TEST_F(Store, AMissingValueElementOfAnImageIsAppendedToIt)
{
    Load("<provider><images><image><title>A</title></image></images></provider>");
    EXPECT_EQ(store.GetImageValue(0, "loc"), "");
    // The image already had a child, so loc gets just two blanks in front of it; the line break
    // and four blanks behind it bring the image's end tag onto a line of its own.
    EXPECT_EQ(Saved(), kDeclaration +
                           "<provider><images><image><title>A</title>  <loc></loc>\r\n    </image>"
                           "</images></provider>\r\n");
}

// Reading every title in one walk must answer as reading each one does, and leave the same
// document behind (a missing title is added by either).
TEST_F(Store, ReadingAllTitlesAnswersAsReadingEachOne)
{
    // The nine images cover the ways a title can differ: second in its image, prefixed, split by a
    // comment, CDATA, empty, missing, and preceded by a longer name that begins the same. The
    // split title reads as empty because it is not a single text node.
    const std::string bytes = "<provider><images>"
                              "<image><title>First</title><loc>a</loc></image>"
                              "<image><loc>b</loc><title>After the address</title></image>"
                              "<image><x:title xmlns:x='urn:x'>Prefixed</x:title></image>"
                              "<image><title>one<!--c-->two</title></image>"
                              "<image><title><![CDATA[<cdata>]]></title></image>"
                              "<image><title/></image>"
                              "<image><loc>c</loc></image>"
                              "<image></image>"
                              "<image><titles>not it</titles><title>Second look</title></image>"
                              "</images></provider>";
    const std::vector<std::string> expected = {
        "First", "After the address", "Prefixed", "", "<cdata>", "", "", "", "Second look"};

    Load(bytes);
    std::vector<std::string> each;
    for (int32_t p = 0; p < store.GetImageCount(); ++p)
        each.push_back(store.GetImageValue(p, "title"));
    const std::string afterEach = Saved();
    EXPECT_EQ(each, expected);

    // The reads above added the missing titles to the document, so the walk needs a fresh copy to
    // show that it adds them itself.
    Load(bytes);
    std::vector<std::string> walked;
    std::vector<int32_t> positions;
    store.ReadImageTitles([&](int32_t position, std::string_view title) {
        positions.push_back(position);
        // The title arrives as a view and is copied into a string at once, so the comparison does
        // not depend on how long the view stays valid.
        walked.emplace_back(title);
    });
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Saved(), afterEach);
}

TEST_F(Store, ReadingAllTitlesOfAClosedDocumentGivesNone)
{
    CloseByFailedOpening();
    bool called = false;
    store.ReadImageTitles([&](int32_t, std::string_view) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(store.ControlFile.Active());
}

TEST_F(Store, ReadsAtABadPositionStillCreateTheContainer)
{
    Load("<provider></provider>");
    // The container is created although position -1 can never exist in it, and the bad position
    // shows only as an empty text.
    EXPECT_EQ(store.GetImageValue(-1, "title"), "");
    EXPECT_EQ(Saved(), kDeclaration + "<provider>\r\n  <images></images>\r\n</provider>\r\n");
}

// ---- Failures: what reads give, what writes throw ----

struct Situation {
    const char* name;
    std::string file; // loaded first; empty: the document is closed by a failed opening
    int32_t position; // for the image operations
    const char* element;
    std::string writeFailure; // what() of SetChannelValue / SetImageValue
};

void PrintTo(const Situation& row, std::ostream* out)
{
    *out << row.name;
}

class FailureSituation : public Store, public ::testing::WithParamInterface<Situation> {
protected:
    void SetUp() override
    {
        // The base set-up comes first because both branches below write a file into the scratch
        // folder.
        Store::SetUp();
        if (GetParam().file.empty())
            CloseByFailedOpening();
        else
            Load(GetParam().file);
    }
};

TEST_P(FailureSituation, ReadsGiveTheEmptyText)
{
    EXPECT_EQ(store.GetImageValue(GetParam().position, GetParam().element), "");
}

TEST_P(FailureSituation, WritesFailWithTheText)
{
    const auto& row = GetParam();
    try {
        // The rows fail for different reasons, so the handler takes std::exception and compares
        // only the text. Without a throw, FAIL ends the test as failed.
        store.SetImageValue(row.position, row.element, "x");
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), row.writeFailure);
    }
}

// Positions count the comment too: image A is 0, the comment 1, image B 2, and 3 is the first
// position past the end. The title of B holds a text and an element, so it is no single text node.
const std::string kImages =
    "<provider><images><image><title>A</title></image><!--not an image--><image><title>B<b/></title></image>"
    "</images></provider>";

INSTANTIATE_TEST_SUITE_P(
    Texts, FailureSituation,
    ::testing::Values(
        Situation{"Closed", "", 0, "title", "No active document"},
        Situation{"OtherDocumentElement", "<channel><images><image/></images></channel>", 0,
                  "title", "Node \"provider\" not found"},
        Situation{"PositionMinusOne", kImages, -1, "title", "List index out of bounds (-1)"},
        Situation{"PositionPastTheEnd", kImages, 3, "title", "List index out of bounds (3)"},
        Situation{"ValueHoldsAnElement", kImages, 2, "title",
                  "Element does not contain a single text node"},
        Situation{"ChildIsNotAnElement", kImages, 1, "title",
                  "Cannot add element \"title\" to a comment node"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Store, AClosedDocumentReadsEmptyAndRefusesEveryChange)
{
    CloseByFailedOpening();
    EXPECT_EQ(store.GetChannelValue("title"), "");
    EXPECT_EQ(store.GetImageCount(), 0);
    // Adding reports a closed document by returning -1, whereas the three changes below throw.
    EXPECT_EQ(store.AddImageNode(), -1);
    const std::vector<std::function<void()>> changes = {
        [&] { store.SetChannelValue("title", "x"); },
        [&] { store.DeleteImageNode(0); },
        [&] { store.ControlFile.SaveToFile(PathIn("out.xml")); },
    };
    for (const auto& change : changes) {
        try {
            change();
            // ADD_FAILURE does not leave the function, so the remaining changes are still tried
            // after one that failed to throw.
            ADD_FAILURE() << "no failure";
        } catch (const EDocumentError& e) {
            EXPECT_STREQ(e.what(), "No active document");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.xml"));
    // A failed opening does not spoil the store: opening the empty name makes it active again, and
    // counting then creates provider and images as in a new document.
    Empty();
    EXPECT_EQ(store.GetImageCount(), 0);
    EXPECT_EQ(Saved(), kDeclaration + "<provider>\r\n  <images></images>\r\n</provider>\r\n");
}

TEST_F(Store, AnotherDocumentElementIsLeftAlone)
{
    const std::string file = "<channel><title>T</title></channel>";
    Load(file);
    EXPECT_EQ(store.GetChannelValue("title"), "");
    EXPECT_EQ(store.GetImageCount(), 0);
    EXPECT_EQ(store.AddImageNode(), -1);
    EXPECT_THROW(store.SetChannelValue("title", "x"), EDocumentError);
    EXPECT_EQ(Saved(), kDeclaration + file + "\r\n");
}

TEST_F(Store, AChannelValueWithChildNodesCannotBeReadOrWritten)
{
    // The description has three children, a text, a comment and a text. The write is refused
    // rather than replacing them, and the read gives empty text instead of one half of the value.
    Load("<provider><description>one<!--c-->two</description></provider>");
    EXPECT_EQ(store.GetChannelValue("description"), "");
    try {
        store.SetChannelValue("description", "x");
        FAIL() << "no failure";
    } catch (const EDocumentError& e) {
        EXPECT_STREQ(e.what(), "Element does not contain a single text node");
    }
}

TEST_F(Store, DeletingOutsideTheContainerFailsWithTheIndexText)
{
    Load(kImages);
    for (int32_t position : {-1, 3}) {
        try {
            store.DeleteImageNode(position);
            ADD_FAILURE() << "no failure at " << position;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index out of bounds (" + std::to_string(position) + ")");
        }
    }
    EXPECT_EQ(store.GetImageCount(), 3);
}

// ---- Opening ----

TEST_F(Store, AFileThatCannotBeOpenedNamesItsFullPathAndTheReason)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // The names below are relative, while the messages must give the full path with the dot parts
    // resolved: ./sub/../missing.xml is reported as missing.xml in the scratch folder.
    std::filesystem::current_path(folder);
    std::filesystem::create_directory(folder / "sub");
    const struct {
        std::string name;
        std::string text;
    } rows[] = {
        {"missing.xml",
         "Cannot open file \"" + PathIn("missing.xml") + "\". No such file or directory"},
        {"./sub/../missing.xml",
         "Cannot open file \"" + PathIn("missing.xml") + "\". No such file or directory"},
        {"sub", "Cannot open file \"" + PathIn("sub") + "\". Is a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Open(row.name);
            ADD_FAILURE() << "opened";
        } catch (const EDocumentError& e) {
            EXPECT_EQ(std::string(e.what()), row.text);
        }
        EXPECT_FALSE(store.ControlFile.Active());
        // Only the message uses the full path; the store keeps the file name exactly as it was
        // given.
        EXPECT_EQ(store.ControlFile.FileName(), row.name);
    }
    // The working directory belongs to the whole process, so other tests would inherit the change.
    // The checks in the loop are non-fatal and do not return before this line.
    std::filesystem::current_path(previous);
}

TEST_F(Store, AMalformedFileFailsWithTheParsersReasonLineAndSource)
{
    try {
        Load("<?xml version=\"1.0\"?>\r\n<provider>\r\n  <title>T</titel>\r\n</provider>\r\n");
        FAIL() << "loaded";
    } catch (const EDocumentError& e) {
        // The text is the parser's reason, the line counted from 1, and the source from the point
        // of failure onwards. That point is the name in the end tag, behind its </, so the excerpt
        // starts with titel.
        EXPECT_EQ(std::string(e.what()), "mismatched tag\r\nLine: 3\r\ntitel>\r\n</provider>\r\n");
    }
    EXPECT_FALSE(store.ControlFile.Active());
}

TEST_F(Store, ALatin1FileIsSavedAsUtf16)
{
    Load(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<provider>\r\n  <title>Caf\xE9</title>\r\n</provider>\r\n");
    EXPECT_EQ(store.GetChannelValue("title"), "Caf\u00E9");
    store.SetChannelValue("description", "a\nb");
    // The declaration now names UTF-16 and the bytes start with the little-endian mark FF FE. The
    // line breaks after the declaration and after the root are lone line feeds here, but the CR LF
    // behind the added description is whitespace in the document itself and is written as it
    // stands.
    EXPECT_EQ(Saved(), "\xFF\xFE" + doctest_support::Utf16(
                                        U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<provider>"
                                        U"<title>Caf\u00E9</title>  <description>a\nb</description>"
                                        U"\r\n</provider>\n",
                                        true));
}

} // namespace
