/*
 * Checks the channel side of TControlFile: its text properties, line breaks in the description,
 * the subscription flag, loading and opening, and the flags that report unsaved work. Tables of
 * rows feed the parameterized tests. A test usually builds a TControlFile, acts through it, and
 * then looks at the result from the other side, through Store() or the bytes of SavedDocument().
 * The objects in a test share one document through the global dmGlobal, so the order of building
 * them matters: a later successful load replaces the document an earlier object reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "ModelFixture.h"

namespace {

// ---------------------------------------------------------------------------------------
// Text properties of the channel

struct ChannelText {
    // Ends up in the generated test name, so it has to be alphanumeric and unique in the table.
    // The loop over the other rows also tells rows apart by it.
    const char* name;
    // Key for the store's GetChannelValue, which lets a check read the value without the getter
    // under test.
    const char* element;
    // Pointers to members let one test body drive seven properties. A call needs an object and the
    // extra parentheses, as in (ctl.*row.get)().
    std::string (TControlFile::*get)() const;
    void (TControlFile::*set)(const std::string&);
    const char* inChannelFixture; // the value channel.xml holds
};

// GoogleTest finds this overload by argument type, so it has to stay in the namespace of
// ChannelText. Without it a failing row would be printed as raw bytes.
void PrintTo(const ChannelText& row, std::ostream* os)
{
    *os << row.name;
}

// A new row gains the four TEST_P bodies below with no further code. Its last field must equal
// what channel.xml yields, because one test writes that text back and expects no flag. For
// Description that means a bare LF: "one\r\ntwo" would count as a change.
const ChannelText kChannelTexts[] = {
    {"Title", "title", &TControlFile::Title, &TControlFile::SetTitle, "Harbour Views"},
    {"Copyright", "copyright", &TControlFile::Copyright, &TControlFile::SetCopyright,
     "(c) Harbour Photo Club"},
    {"NewsURL", "news", &TControlFile::NewsURL, &TControlFile::SetNewsURL,
     "http://example.com/news.html"},
    {"Description", "description", &TControlFile::Description, &TControlFile::SetDescription,
     "one\ntwo"},
    {"PreviewURL", "preview", &TControlFile::PreviewURL, &TControlFile::SetPreviewURL,
     "http://example.com/preview.html"},
    {"SubscriptionURL", "signup", &TControlFile::SubscriptionURL, &TControlFile::SetSubscriptionURL,
     "http://example.com/signup.html"},
    {"TermsURL", "legal", &TControlFile::TermsURL, &TControlFile::SetTermsURL,
     "http://example.com/terms.html"},
};

// Takes the parameter through WithParamInterface because ModelTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ChannelTextTest : public ModelTest, public ::testing::WithParamInterface<ChannelText> {};

// The seven fixture values differ from one another, so a getter wired to a neighbour's element
// would return the wrong text.
TEST_P(ChannelTextTest, ReadsItsOwnElement)
{
    const ChannelText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    EXPECT_EQ((ctl.*row.get)(), row.inChannelFixture);
}

// Looks at both flags: Modified() belongs to the object itself, while IsModified() also takes in
// the image list and its records.
TEST_P(ChannelTextTest, WritingTheCurrentValueSetsNoFlag)
{
    const ChannelText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    (ctl.*row.set)(row.inChannelFixture);
    EXPECT_FALSE(ctl.Modified());
    EXPECT_FALSE(ctl.IsModified());
}

TEST_P(ChannelTextTest, WritingANewValueStoresItThenMarks)
{
    const ChannelText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    (ctl.*row.set)("changed value");
    // Read by element name and not through the getter, since a getter and setter that shared the
    // same wrong element would agree with each other.
    EXPECT_EQ(Store().GetChannelValue(row.element), "changed value");
    EXPECT_TRUE(ctl.Modified());
    EXPECT_TRUE(ctl.IsModified());
    // The other channel values stay as they were.
    for (const ChannelText& other : kChannelTexts) {
        // Compares as std::string, because == on two const char* would compare addresses.
        if (std::string(other.name) != row.name) {
            EXPECT_EQ((ctl.*other.get)(), other.inChannelFixture) << other.name;
        }
    }
}

// Every element of mixed_content.xml holds text around a child element: it reads as empty
// and every write to it fails. So a setter that wrote an unchanged value would throw here,
// and a failed write shows whether the flag was set before or after it.
TEST_P(ChannelTextTest, UnchangedValueIsNotWrittenAndAFailedWriteLeavesModifiedClear)
{
    const ChannelText& row = GetParam();
    TControlFile ctl(Fixture("mixed_content.xml"));
    // Precondition for the writes that follow: if this read gave text, writing "" would be a real
    // change and the no-throw check would prove nothing.
    ASSERT_EQ((ctl.*row.get)(), "");

    EXPECT_NO_THROW((ctl.*row.set)(""));
    EXPECT_FALSE(ctl.Modified());

    // "x" differs from the empty text just read, so the setter does go to the store and the
    // refusal reaches the caller. The flag is still clear afterwards: a text setter stores first
    // and marks second.
    EXPECT_EQ(ThrownMessage<EDocumentError>([&] { (ctl.*row.set)("x"); }),
              "Element does not contain a single text node");
    EXPECT_FALSE(ctl.Modified());
}

// The lambda gives the suffix, so a test is listed as
// Properties/ChannelTextTest.ReadsItsOwnElement/Title.
INSTANTIATE_TEST_SUITE_P(Properties, ChannelTextTest, ::testing::ValuesIn(kChannelTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Description line breaks

struct DescriptionCase {
    const char* label;
    // Argument for SetDescription, called while the document holds "one\ntwo".
    const char* written;
    // Expected afterwards both in the store and from the getter.
    const char* stored;
    // Follows from comparing the written text, not the stored one, with the old value.
    bool modified;
};

void PrintTo(const DescriptionCase& row, std::ostream* os)
{
    *os << row.label;
}

class DescriptionTest : public ModelTest, public ::testing::WithParamInterface<DescriptionCase> {};

// description.xml holds the lines one and two joined by LF.
TEST_P(DescriptionTest, CrLfBecomesLfAfterTheComparison)
{
    const DescriptionCase& row = GetParam();
    TControlFile ctl(Fixture("description.xml"));
    // Pins the starting text on which the modified column depends, so a changed fixture fails here
    // and not in puzzling single rows.
    ASSERT_EQ(ctl.Description(), "one\ntwo");

    ctl.SetDescription(row.written);
    // Store and getter are checked separately: a getter that converted line breaks itself would
    // hide a CR left in the document.
    EXPECT_EQ(Store().GetChannelValue("description"), row.stored);
    EXPECT_EQ(ctl.Description(), row.stored);
    EXPECT_EQ(ctl.Modified(), row.modified);
}

// The replacement is a single pass over CR LF pairs. In "a\r\r\nb" the first CR is followed by
// another CR and stays, while the second forms a pair, which gives "a\r\nb". Repeating the
// replacement until no pair was left would give "a\nb" and fail that row.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionTest,
    ::testing::Values(
        DescriptionCase{"SameTextWithLf", "one\ntwo", "one\ntwo", false},
        // Compared before the replacement, so the same lines with CR LF count as a change.
        DescriptionCase{"SameLinesWithCrLf", "one\r\ntwo", "one\ntwo", true},
        DescriptionCase{"TrailingCrLf", "three\r\n", "three\n", true},
        DescriptionCase{"EveryPairReplaced", "\r\n\r\na\r\n", "\n\na\n", true},
        DescriptionCase{"LoneCrStays", "a\rb", "a\rb", true},
        DescriptionCase{"CrBeforeAPairStays", "a\r\r\nb", "a\r\nb", true},
        DescriptionCase{"LfBeforeCrStays", "a\n\rb", "a\n\rb", true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// Subscription flag

struct SubscriptionRead {
    const char* label;
    const char* stored;
    bool flag;
};

void PrintTo(const SubscriptionRead& row, std::ostream* os)
{
    *os << row.label;
}

class SubscriptionReadTest : public ModelTest,
                             public ::testing::WithParamInterface<SubscriptionRead> {};

// The text goes straight into the store, because the setter writes just "0" or "1" and could not
// produce values such as "true" or " 1".
TEST_P(SubscriptionReadTest, OnlyTheExactTextOneIsTrue)
{
    Store().SetChannelValue("subscription", GetParam().stored);
    // No file is loaded: this constructor leaves the document alone, so the object reads the value
    // stored one line earlier.
    TControlFile ctl;
    EXPECT_EQ(ctl.SubscriptionOnly(), GetParam().flag);
}

// The rows close to "1" rule out trimming and number parsing: "01", " 1" and "1 " would all count
// as one in a numeric reading, yet have to read as false.
INSTANTIATE_TEST_SUITE_P(Table, SubscriptionReadTest,
                         ::testing::Values(SubscriptionRead{"One", "1", true},
                                           SubscriptionRead{"Zero", "0", false},
                                           SubscriptionRead{"Empty", "", false},
                                           SubscriptionRead{"WordTrue", "true", false},
                                           SubscriptionRead{"LeadingZero", "01", false},
                                           SubscriptionRead{"BlankBefore", " 1", false},
                                           SubscriptionRead{"BlankAfter", "1 ", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The expected mark is (stored == "1") != written. Stored "true" reads as false, so writing false
// marks nothing, although the text still becomes "0".
struct SubscriptionWrite {
    const char* label;
    const char* stored;
    bool written;
    bool modified;
    const char* storedAfter;
};

void PrintTo(const SubscriptionWrite& row, std::ostream* os)
{
    *os << row.label;
}

class SubscriptionWriteTest : public ModelTest,
                              public ::testing::WithParamInterface<SubscriptionWrite> {};

// Unlike the text setters, this one does not skip the write when the flag is unchanged. Text such
// as "01" is therefore normalized to "0" without counting as unsaved work.
TEST_P(SubscriptionWriteTest, MarksOnlyAChangedFlagButAlwaysWritesOneOrZero)
{
    const SubscriptionWrite& row = GetParam();
    Store().SetChannelValue("subscription", row.stored);
    TControlFile ctl;
    ctl.SetSubscriptionOnly(row.written);
    EXPECT_EQ(ctl.Modified(), row.modified);
    EXPECT_EQ(Store().GetChannelValue("subscription"), row.storedAfter);
}

// TrueOverBlankOne is the row that is easy to misjudge: " 1" reads as false, so writing true is a
// real change and marks the object.
INSTANTIATE_TEST_SUITE_P(
    Table, SubscriptionWriteTest,
    ::testing::Values(SubscriptionWrite{"FalseOverWordTrue", "true", false, false, "0"},
                      SubscriptionWrite{"FalseOverLeadingZero", "01", false, false, "0"},
                      SubscriptionWrite{"FalseOverEmpty", "", false, false, "0"},
                      SubscriptionWrite{"TrueOverOne", "1", true, false, "1"},
                      SubscriptionWrite{"TrueOverZero", "0", true, true, "1"},
                      SubscriptionWrite{"TrueOverBlankOne", " 1", true, true, "1"},
                      SubscriptionWrite{"FalseOverOne", "1", false, true, "0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModelTest, MissingSubscriptionIsCreatedAsZeroWithoutModifiedThenTrueMarks)
{
    TControlFile ctl(Fixture("no_subscription.xml"));
    EXPECT_FALSE(ctl.SubscriptionOnly());

    ctl.SetSubscriptionOnly(false);
    EXPECT_FALSE(ctl.Modified());
    EXPECT_EQ(Store().GetChannelValue("subscription"), "0");
    // Searching the saved bytes shows that the newly created element would reach a file, with the
    // digit directly between its tags.
    EXPECT_NE(SavedDocument().find("<subscription>0</subscription>"), std::string::npos);

    ctl.SetSubscriptionOnly(true);
    EXPECT_TRUE(ctl.Modified());
    EXPECT_EQ(Store().GetChannelValue("subscription"), "1");
}

// Refused writes expose the order of steps in the setter. Writing false matches the flag as read
// and still throws, so the write was attempted. Writing true also throws but leaves Modified()
// set, so the mark came first. A text property behaves the other way round.
TEST_F(ModelTest, SubscriptionMarksBeforeItsWriteAndWritesEvenWhenUnchanged)
{
    TControlFile ctl(Fixture("mixed_content.xml"));
    ASSERT_FALSE(ctl.SubscriptionOnly());

    EXPECT_THROW(ctl.SetSubscriptionOnly(false), EDocumentError);
    EXPECT_FALSE(ctl.Modified());

    EXPECT_THROW(ctl.SetSubscriptionOnly(true), EDocumentError);
    EXPECT_TRUE(ctl.Modified());
}

// ---------------------------------------------------------------------------------------
// Construction and loading

TEST_F(ModelTest, EmptyConstructorNeedsNoStore)
{
    // With the global null, a constructor that reached for the document would go through a null
    // pointer. The fixture still owns the store, and TearDown releases it.
    dmGlobal = nullptr;
    TControlFile ctl;
    EXPECT_EQ(ctl.Images().Count(), 0);
    EXPECT_FALSE(ctl.IsModified());
}

TEST_F(ModelTest, EmptyConstructorIgnoresTheImagesTheDocumentHolds)
{
    TControlFile loaded(Fixture("channel.xml"));
    ASSERT_EQ(loaded.Images().Count(), 3);

    // Built while the three-image document is open; this constructor binds no records to it.
    TControlFile ctl;
    EXPECT_EQ(ctl.Images().Count(), 0);
    EXPECT_FALSE(ctl.IsModified());
    // Its channel properties are those of whatever document the store holds.
    EXPECT_EQ(ctl.Title(), "Harbour Views");
    // The images are still in the document, they just have no records in the new object's list.
    EXPECT_EQ(Store().GetImageCount(), 3);
}

TEST_F(ModelTest, LoadBindsOneRecordPerImageInOrder)
{
    // Leaves a value behind that the load has to discard; a load that merged into the open
    // document could let it show through.
    Store().SetChannelValue("title", "Unsaved work of an earlier file");
    TControlFile ctl(Fixture("channel.xml"));

    EXPECT_EQ(Store().ControlFile.FileName(), Fixture("channel.xml"));
    EXPECT_EQ(ctl.Title(), "Harbour Views");
    const char* titles[] = {"Alpha", "Beta", "Gamma"};
    ASSERT_EQ(ctl.Images().Count(), 3);
    for (int32_t p = 0; p < 3; ++p) {
        // Index() is the record's place in the document and p its place in the list. Access by
        // position relies on the two being equal.
        EXPECT_EQ(ctl.Images().Objects(p)->Index(), p);
        EXPECT_EQ(ctl.Images().Strings(p), titles[p]);
        EXPECT_FALSE(ctl.Images().Objects(p)->Modified());
    }
    EXPECT_FALSE(ctl.Images().Modified());
    EXPECT_FALSE(ctl.IsModified());
}

TEST_F(ModelTest, LoadDerivesAMissingTitleFromTheImageAddress)
{
    TControlFile ctl(Fixture("untitled.xml"));
    const TImagesList& images = ctl.Images();
    ASSERT_EQ(images.Count(), 3);

    // The title is looked up in four places: the accessor, the list's entry text, the store and
    // the saved bytes. A title derived just for display would fail the last two.
    EXPECT_EQ(images.Title(0), "sunset.jpg");
    EXPECT_EQ(images.Strings(0), "sunset.jpg");
    EXPECT_EQ(Store().GetImageValue(0, "title"), "sunset.jpg");
    EXPECT_NE(SavedDocument().find("<title>sunset.jpg</title>"), std::string::npos);

    // An address ending in "/" and an empty one give no name: the title stays empty.
    for (int32_t p : {1, 2}) {
        EXPECT_EQ(images.Title(p), "") << p;
        EXPECT_EQ(images.Strings(p), "") << p;
    }

    // The derived title is no unsaved work.
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_FALSE(images.Objects(p)->Modified()) << p;
    EXPECT_FALSE(ctl.IsModified());
}

class LoadOfNoFileTest : public ModelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoadOfNoFileTest, GivesAnEmptyObjectAndLeavesTheDocumentInPlace)
{
    TControlFile previous(Fixture("channel.xml"));
    // An unsaved edit makes a hidden reopening visible, since reading the file again would bring
    // the old title back.
    previous.SetTitle("Edited, not saved");
    const std::string before = SavedDocument();

    // The table carries a marker for the folder, which the name generator below can recognise; the
    // real path is put together here.
    const std::string name = std::string(GetParam()) == "<fixtures folder>"
                                 ? std::string(NIMRA_FIXTURES_DIR) + "/model"
                                 : std::string(GetParam());
    // A missing path, a folder and an empty name are treated as nothing to load, without an
    // exception. A file that exists but is malformed does throw.
    TControlFile ctl(name);

    EXPECT_EQ(ctl.Images().Count(), 0);
    EXPECT_FALSE(ctl.IsModified());
    EXPECT_TRUE(Store().ControlFile.Active());
    EXPECT_EQ(Store().ControlFile.FileName(), Fixture("channel.xml"));
    EXPECT_EQ(Store().GetChannelValue("title"), "Edited, not saved");
    // Comparing the bytes covers parts of the document that the single checks above do not name.
    EXPECT_EQ(SavedDocument(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, LoadOfNoFileTest,
                         ::testing::Values("/nonexistent/folder/channel.xml", "<fixtures folder>",
                                           ""),
                         [](const auto& info) {
                             // A test name may not hold slashes or angle brackets, so the
                             // parameter is mapped to a word.
                             const std::string name = info.param;
                             return name.empty()                  ? std::string("EmptyName")
                                    : name == "<fixtures folder>" ? std::string("AFolder")
                                                                  : std::string("MissingFolder");
                         });

// The expected message is taken from the store at run time, so the test does not depend on the
// parser's wording.
TEST_F(ModelTest, LoadOfAMalformedFileThrowsTheStoresFailure)
{
    const std::string name = Fixture("malformed.xml");
    const std::string fromModel = ThrownMessage<EDocumentError>([&] { TControlFile ctl(name); });
    // A failed load leaves the store without an active document. Code that has to keep the open
    // one calls ReadFile first and Open after it.
    EXPECT_FALSE(Store().ControlFile.Active());

    // The same opening done on the store directly: the model passes its failure on unchanged.
    Store().ControlFile.SetActive(false);
    // The name is set while the store is inactive; SetActive(true) then does the opening that
    // throws.
    Store().ControlFile.SetFileName(name);
    const std::string fromStore =
        ThrownMessage<EDocumentError>([&] { Store().ControlFile.SetActive(true); });
    // Guards the comparison below: two calls that both failed to throw would return the same
    // placeholder text and compare equal.
    EXPECT_NE(fromStore, "<nothing thrown>");
    EXPECT_EQ(fromModel, fromStore);
}

// Reading first, opening after: a file that cannot be read leaves the open document, its
// name and its unsaved change as they were, and fails as the load constructor fails.
TEST_F(ModelTest, AFileThatCannotBeReadLeavesTheOpenDocumentAsItWas)
{
    TControlFile previous(Fixture("channel.xml"));
    previous.SetTitle("Edited, not saved");
    const std::string before = SavedDocument();
    // Compared after the failed read, since a document that was closed and opened again could
    // still show the same name and bytes.
    const std::uint64_t openings = Store().ControlFile.Openings();

    const std::string name = Fixture("malformed.xml");
    // ReadFile is static and parses apart from the store, so its exception arrives before the open
    // document has been touched.
    const std::string fromRead =
        ThrownMessage<EDocumentError>([&] { TControlFile::ReadFile(name); });
    EXPECT_TRUE(Store().ControlFile.Active());
    EXPECT_EQ(Store().ControlFile.FileName(), Fixture("channel.xml"));
    EXPECT_EQ(Store().ControlFile.Openings(), openings);
    EXPECT_EQ(SavedDocument(), before);
    EXPECT_EQ(previous.Title(), "Edited, not saved");
    EXPECT_EQ(previous.Images().Count(), 3);

    // Comes last because this constructor does disturb the open document, so the checks on the old
    // one have to be finished.
    const std::string fromLoad = ThrownMessage<EDocumentError>([&] { TControlFile ctl(name); });
    EXPECT_NE(fromRead, "<nothing thrown>");
    EXPECT_EQ(fromRead, fromLoad);
}

TEST_F(ModelTest, AFileReadThenOpenedIsWhatTheLoadConstructorMakes)
{
    // Loading this file derives a title, so the two-step way has to repeat that work and not
    // merely parse the file.
    const std::string name = Fixture("untitled.xml");
    std::string loaded;
    std::vector<std::string> titles;
    {
        TControlFile ctl(name);
        loaded = ctl.SaveToBytes();
        for (int32_t p = 0; p < ctl.Images().Count(); ++p)
            titles.push_back(ctl.Images().Title(p));
    }
    // Empties the store, as the first load's document would otherwise still be there and an Open
    // that did nothing could pass.
    TControlFile::ClearDocument();
    TReadDocument read = TControlFile::ReadFile(name);
    // Read, not yet opened: the store still holds the empty document.
    EXPECT_EQ(Store().GetImageCount(), 0);
    // Open takes the read document by move and leaves read empty, so one read serves one opening.
    std::unique_ptr<TControlFile> opened = TControlFile::Open(std::move(read));
    EXPECT_TRUE(read.Empty());
    EXPECT_EQ(Store().ControlFile.FileName(), name);
    EXPECT_EQ(opened->SaveToBytes(), loaded);
    // Fatal on a mismatch, because the loop below indexes titles by the image count.
    ASSERT_EQ(opened->Images().Count(), static_cast<int32_t>(titles.size()));
    for (int32_t p = 0; p < opened->Images().Count(); ++p)
        EXPECT_EQ(opened->Images().Title(p), titles[std::size_t(p)]) << p;
    EXPECT_FALSE(opened->IsModified());
}

// The document belongs to the store, so an unsaved title has to survive the model's destructor.
// The bytes are taken after the edit, which means a destructor that rolled changes back would be
// noticed.
TEST_F(ModelTest, ReleasingTheModelLeavesTheDocumentAlone)
{
    std::string before;
    {
        TControlFile ctl(Fixture("channel.xml"));
        ctl.Images().SetTitle(0, "Changed");
        before = SavedDocument();
    }
    EXPECT_EQ(SavedDocument(), before);
}

// ---------------------------------------------------------------------------------------
// Unsaved work and saving

TEST_F(ModelTest, SaveWritesTheChangesAndClearsEveryFlag)
{
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();
    // Three kinds of flag are set before the save: the record's by this call, the list's by
    // DeleteImage and the object's by SetCopyright.
    images.SetImageURL(1, "http://example.com/pics/changed.jpg");
    EXPECT_TRUE(images.Objects(1)->Modified());
    EXPECT_TRUE(ctl.IsModified());
    // Removes the last image, so the edited record keeps position 1.
    images.DeleteImage(2);
    ctl.SetCopyright("(c) Somebody else");
    ASSERT_TRUE(ctl.Modified());
    ASSERT_TRUE(images.Modified());

    const std::string name = ScratchFile("saved.xml");
    ctl.SaveToFile(name);

    EXPECT_FALSE(ctl.IsModified());
    EXPECT_FALSE(ctl.Modified());
    EXPECT_FALSE(images.Modified());
    for (int32_t p = 0; p < images.Count(); ++p)
        EXPECT_FALSE(images.Objects(p)->Modified()) << p;

    const std::string bytes = ReadBytes(name);
    EXPECT_NE(bytes.find("<loc>http://example.com/pics/changed.jpg</loc>"), std::string::npos);
    EXPECT_NE(bytes.find("<copyright>(c) Somebody else</copyright>"), std::string::npos);
    EXPECT_EQ(bytes.find("gamma"), std::string::npos);
}

TEST_F(ModelTest, FailedSaveThrowsAndLeavesEveryFlagSet)
{
    TControlFile ctl(Fixture("channel.xml"));
    ctl.SetTitle("Changed");
    // Marks the list and its records; with SetTitle above, flags on three levels are set before
    // the save fails.
    ctl.Images().SetAllModified(true);

    const std::string name = ScratchFile("no/such/folder/saved.xml");
    const std::string message = ThrownMessage<EDocumentError>([&] { ctl.SaveToFile(name); });
    // rfind with position 0 tests for a prefix and leaves the rest of the message open.
    EXPECT_EQ(message.rfind("Cannot create file", 0), 0u) << message;

    // Flags may be cleared after a successful write and not before it, or a failed save would make
    // unsaved work look saved.
    EXPECT_TRUE(ctl.Modified());
    EXPECT_TRUE(ctl.Images().Modified());
    for (int32_t p = 0; p < ctl.Images().Count(); ++p)
        EXPECT_TRUE(ctl.Images().Objects(p)->Modified()) << p;
}

// One record is marked at a time and cleared before the next, so a check that looked just at the
// first or last record would fail at some p.
TEST_F(ModelTest, AnyModifiedRecordCountsAsUnsavedWork)
{
    TControlFile ctl(Fixture("channel.xml"));
    for (int32_t p = 0; p < ctl.Images().Count(); ++p) {
        ctl.Images().Objects(p)->SetModified(true);
        EXPECT_TRUE(ctl.IsModified()) << p;
        ctl.Images().Objects(p)->SetModified(false);
        EXPECT_FALSE(ctl.IsModified()) << p;
    }
}

} // namespace
