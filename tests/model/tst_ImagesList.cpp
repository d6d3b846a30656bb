/*
 * Checks the image list and its records: values read and written by position or through a record,
 * images added, deleted, taken out and restored, and the flags these changes set. A record refers
 * to its image in the shared document by index, so removing an image has to lower the indexes of
 * the records behind it. The list owns its records through pointers, which keeps a record's
 * address the same while the list changes. The entry text is a separate copy of the title, made
 * when the record is appended. Results are compared with the store or the saved bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentError.h"
#include "ModelFixture.h"

namespace {

// ---------------------------------------------------------------------------------------
// Image properties, through the list's position accessors and through the record

struct ImageText {
    const char* name;
    // Key for the store's GetImageValue, which reads the value past both the list and the record.
    const char* element;
    // A property can be reached by two routes, by position through the list or directly on the
    // record. The row holds both pairs so that a test can pick either one.
    std::string (TImagesList::*listGet)(int32_t) const;
    void (TImagesList::*listSet)(int32_t, const std::string&);
    std::string (TImageRec::*get)() const;
    void (TImageRec::*set)(const std::string&);
    // What a freshly created record reads before anything has been written to it.
    const char* placeholder;
    const char* ofBeta; // the value of the second image of channel.xml
};

// Has to stay beside ImageText, because GoogleTest looks this function up by the type of its
// argument.
void PrintTo(const ImageText& row, std::ostream* os)
{
    *os << row.name;
}

const ImageText kImageTexts[] = {
    {"Title", "title", &TImagesList::Title, &TImagesList::SetTitle, &TImageRec::Title,
     &TImageRec::SetTitle, "Image Title", "Beta"},
    {"ImageURL", "loc", &TImagesList::ImageURL, &TImagesList::SetImageURL, &TImageRec::ImageURL,
     &TImageRec::SetImageURL, "http://", "http://example.com/pics/beta.jpg"},
    {"ThumbURL", "thumb", &TImagesList::ThumbURL, &TImagesList::SetThumbURL, &TImageRec::ThumbURL,
     &TImageRec::SetThumbURL, "http://", "http://example.com/thumbs/beta.jpg"},
    {"BGColour", "background", &TImagesList::BGColour, &TImagesList::SetBGColour,
     &TImageRec::BGColour, &TImageRec::SetBGColour, "#000000", "#202020"},
    {"FGColour", "font", &TImagesList::FGColour, &TImagesList::SetFGColour, &TImageRec::FGColour,
     &TImageRec::SetFGColour, "#FFFFFF", "#B0B0B0"},
};

class ImageTextTest : public ModelTest, public ::testing::WithParamInterface<ImageText> {};

TEST_P(ImageTextTest, ReadsItsOwnElementOfItsOwnImage)
{
    const ImageText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    // Position 1 is the middle one of three images, so an accessor stuck on the first or the last
    // would fail here.
    EXPECT_EQ((ctl.Images().*row.listGet)(1), row.ofBeta);
    EXPECT_EQ((ctl.Images().Objects(1)->*row.get)(), row.ofBeta);
}

// A changed image value marks the record, so its flag is checked first; IsModified() then covers
// the list and the channel too.
TEST_P(ImageTextTest, WritingTheCurrentValueSetsNoFlag)
{
    const ImageText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    (ctl.Images().*row.listSet)(1, row.ofBeta);
    EXPECT_FALSE(ctl.Images().Objects(1)->Modified());
    EXPECT_FALSE(ctl.IsModified());
}

TEST_P(ImageTextTest, AccessorWriteChangesOnlyThatImage)
{
    const ImageText& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    // Values of the two neighbours, read from the store before the write, to show that it did not
    // reach the wrong image.
    const std::string first = Store().GetImageValue(0, row.element);
    const std::string third = Store().GetImageValue(2, row.element);

    (ctl.Images().*row.listSet)(1, "changed");

    EXPECT_EQ(Store().GetImageValue(1, row.element), "changed");
    EXPECT_EQ(Store().GetImageValue(0, row.element), first);
    EXPECT_EQ(Store().GetImageValue(2, row.element), third);
    EXPECT_TRUE(ctl.Images().Objects(1)->Modified());
    EXPECT_FALSE(ctl.Images().Objects(0)->Modified());
    // An edited value marks the record and not the list, whose own flag a deletion sets.
    // IsModified() still reports the edit because it looks at the records as well.
    EXPECT_FALSE(ctl.Images().Modified());
    EXPECT_TRUE(ctl.IsModified());
}

// The value elements of mixed_content.xml read as empty and refuse every write: an unchanged
// value must not be written, and a failed write finds the record already marked.
TEST_P(ImageTextTest, UnchangedValueIsNotWrittenAndAFailedWriteLeavesModifiedSet)
{
    const ImageText& row = GetParam();
    TControlFile ctl(Fixture("mixed_content.xml"));
    TImageRec* rec = ctl.Images().Objects(0);
    // If this read gave text, the write of "" below would be a real change and the test would
    // prove nothing.
    ASSERT_EQ((rec->*row.get)(), "");

    EXPECT_NO_THROW((rec->*row.set)(""));
    EXPECT_FALSE(rec->Modified());

    // The record is marked first and the store refuses the write afterwards, so the flag stays set
    // although the document holds no new value. The channel's text setters work in the opposite
    // order.
    EXPECT_EQ(ThrownMessage<EDocumentError>([&] { (rec->*row.set)("x"); }),
              "Element does not contain a single text node");
    EXPECT_TRUE(rec->Modified());
}

TEST_P(ImageTextTest, NewRecordReadsThePlaceholder)
{
    const ImageText& row = GetParam();
    // Needed for its document: the new record below gets its element in the file opened here.
    TControlFile ctl(Fixture("channel.xml"));
    TImageRec rec;
    EXPECT_EQ((rec.*row.get)(), row.placeholder);
}

INSTANTIATE_TEST_SUITE_P(Properties, ImageTextTest, ::testing::ValuesIn(kImageTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Records without an element

TEST_F(ModelTest, RecordWithoutElementReadsEmptyWithoutAskingTheStore)
{
    // Index -1 means that the record has no image in the document; its getters answer with an
    // empty string.
    TImageRec rec(-1);
    for (const ImageText& row : kImageTexts)
        EXPECT_EQ((rec.*row.get)(), "") << row.name;
    EXPECT_FALSE(rec.Modified());
    // Asking the store would have created provider and images in the empty document.
    EXPECT_EQ(SavedDocument().find("provider"), std::string::npos);
}

TEST_F(ModelTest, RecordWithoutElementMarksThenFailsOnWrite)
{
    TImageRec rec(-1);
    // The empty text equals what such a record reads, so the setter stops before it needs an
    // element.
    EXPECT_NO_THROW(rec.SetTitle(""));
    EXPECT_FALSE(rec.Modified());

    // "x" is a change, so the record is marked before index -1 is rejected. The mark remains after
    // the exception.
    EXPECT_EQ(ThrownMessage<EListError>([&] { rec.SetTitle("x"); }),
              "List index out of bounds (-1)");
    EXPECT_TRUE(rec.Modified());
}

TEST_F(ModelTest, CreatingARecordWhenTheStoreCannotAddLeavesItWithoutElement)
{
    TControlFile ctl(Fixture("not_provider.xml"));
    // Construction does not throw when the document cannot take another image. The sign of that is
    // Index(), which a caller has to check if it needs a real element.
    TImageRec rec;
    EXPECT_EQ(rec.Index(), -1);
    EXPECT_EQ(rec.Title(), "");
    EXPECT_FALSE(rec.Modified());
}

// ---------------------------------------------------------------------------------------
// Adding

TEST_F(ModelTest, CreatedRecordGetsANewElementButNoEntry)
{
    TControlFile ctl(Fixture("channel.xml"));
    // Creating the record already changes the document: the store counts 4 images while the list
    // still has 3 entries, and no flag tells of it. The two agree again once AddImage has taken
    // the record.
    auto rec = std::make_unique<TImageRec>();
    EXPECT_EQ(rec->Index(), 3);
    EXPECT_FALSE(rec->Modified());
    EXPECT_EQ(Store().GetImageCount(), 4);
    EXPECT_EQ(ctl.Images().Count(), 3);
    EXPECT_FALSE(ctl.IsModified());

    // Marks the record, but ctl.IsModified() can see that mark just after the list has taken the
    // record over.
    rec->SetTitle("Delta");
    EXPECT_EQ(ctl.Images().AddImage(std::move(rec)), 3);
    // The list keeps the record itself, still bound to the new element.
    EXPECT_EQ(ctl.Images().Objects(3)->Index(), 3);
    EXPECT_EQ(ctl.Images().Objects(3)->Title(), "Delta");
    EXPECT_EQ(ctl.Images().Strings(3), "Delta");
    EXPECT_TRUE(ctl.IsModified());

    // The entry text is the title at the time of appending; the accessor asks the document.
    ctl.Images().SetTitle(3, "Epsilon");
    EXPECT_EQ(ctl.Images().Strings(3), "Delta");
    EXPECT_EQ(ctl.Images().Title(3), "Epsilon");
    // Earlier records keep their elements.
    EXPECT_EQ(ctl.Images().Title(2), "Gamma");
}

TEST_F(ModelTest, AddImageReturnsTheNumberOfEarlierEntriesAndChangesNoFlag)
{
    // A list that stands alone, with no TControlFile: the records get their images in the
    // fixture's empty document.
    TImagesList list;
    EXPECT_EQ(list.AddImage(std::make_unique<TImageRec>()), 0);
    EXPECT_EQ(list.AddImage(std::make_unique<TImageRec>()), 1);
    EXPECT_EQ(list.AddImage(std::make_unique<TImageRec>()), 2);
    EXPECT_EQ(list.Count(), 3);
    // No title was set before appending, so the entry text is the placeholder of a new image.
    EXPECT_EQ(list.Strings(2), "Image Title");
    // Appending leaves the list's flag clear, while deleting sets it.
    EXPECT_FALSE(list.Modified());
}

// ---------------------------------------------------------------------------------------
// Deleting

struct DeleteCase {
    int32_t position;
    // Titles left after the deletion, in order. A row needs two of them, because the test body
    // reads remaining[0] and remaining[1] without a size check.
    std::vector<std::string> remaining;
};

void PrintTo(const DeleteCase& row, std::ostream* os)
{
    *os << "position " << row.position;
}

class DeleteImageTest : public ModelTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteImageTest, RemovesTheElementAndRenumbersLaterRecords)
{
    const DeleteCase& row = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();

    // For position 0, Beta's record goes from index 1 to 0 and Gamma's from 2 to 1. Without that
    // step Title(0) would ask for document image 1, which is Gamma by then.
    images.DeleteImage(row.position);

    EXPECT_TRUE(images.Modified());
    EXPECT_TRUE(ctl.IsModified());
    // Fatal on a mismatch, since the loop below reads two positions.
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(Store().GetImageCount(), 2);
    for (int32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(images.Objects(p)->Index(), p);
        EXPECT_EQ(images.Strings(p), row.remaining[p]);
        EXPECT_EQ(images.Title(p), row.remaining[p]);
        EXPECT_EQ(Store().GetImageValue(p, "title"), row.remaining[p]);
        // Renumbering is no edit: the remaining records stay unmarked, and the list's own flag
        // reports the deletion.
        EXPECT_FALSE(images.Objects(p)->Modified());
    }
}

// First, middle and last position. After deleting position 2 there is no later record to renumber.
INSTANTIATE_TEST_SUITE_P(Table, DeleteImageTest,
                         ::testing::Values(DeleteCase{0, {"Beta", "Gamma"}},
                                           DeleteCase{1, {"Alpha", "Gamma"}},
                                           DeleteCase{2, {"Alpha", "Beta"}}),
                         [](const auto& info) {
                             return "Position" + std::to_string(info.param.position);
                         });

// ---------------------------------------------------------------------------------------
// Positions outside the list

class OutOfBoundsTest : public ModelTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(OutOfBoundsTest, EveryPositionOperationFailsBeforeAnyChange)
{
    const int32_t p = GetParam();
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();
    const std::string before = SavedDocument();

    // The lambdas capture images and p by reference and run in the loop below, while both are
    // still in scope. Results of the getters are dropped, since the exception is what counts. The
    // table is kept by hand, so a new operation that takes a position needs a line here.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"DeleteImage", [&] { images.DeleteImage(p); }},
        {"Strings", [&] { images.Strings(p); }},
        {"Objects", [&] { images.Objects(p); }},
        {"Title", [&] { images.Title(p); }},
        {"SetTitle", [&] { images.SetTitle(p, "x"); }},
        {"ImageURL", [&] { images.ImageURL(p); }},
        {"SetImageURL", [&] { images.SetImageURL(p, "x"); }},
        {"ThumbURL", [&] { images.ThumbURL(p); }},
        {"SetThumbURL", [&] { images.SetThumbURL(p, "x"); }},
        {"BGColour", [&] { images.BGColour(p); }},
        {"SetBGColour", [&] { images.SetBGColour(p, "x"); }},
        {"FGColour", [&] { images.FGColour(p); }},
        {"SetFGColour", [&] { images.SetFGColour(p, "x"); }},
    };
    // The message names the position that was asked for, as in "List index out of bounds (3)" for
    // a list of three.
    const std::string expected = "List index out of bounds (" + std::to_string(p) + ")";
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(ThrownMessage<EListError>(operation), expected) << name;
        // Checked inside the loop so that a failure names the operation behind it. DeleteImage,
        // for one, must not mark the list before it has checked the position.
        EXPECT_EQ(images.Count(), 3) << name;
        EXPECT_FALSE(ctl.IsModified()) << name;
    }
    EXPECT_EQ(SavedDocument(), before);
}

// Position 3 equals the count and is the first one past the end, where a bounds check written with
// > instead of >= would let it through.
INSTANTIATE_TEST_SUITE_P(Positions, OutOfBoundsTest, ::testing::Values(-1, 3, 100),
                         [](const auto& info) {
                             // Words stand in for the numbers because a minus sign is not allowed
                             // in a test name.
                             return info.param < 0    ? std::string("BeforeTheFirst")
                                    : info.param == 3 ? std::string("RightAfterTheLast")
                                                      : std::string("FarAfterTheLast");
                         });

// ---------------------------------------------------------------------------------------
// Flags

TEST_F(ModelTest, SetAllModifiedReachesEveryRecordAndTheList)
{
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();

    // The pass with true has to come first: after a load the flags are already clear, and a pass
    // with false alone would prove nothing.
    images.SetAllModified(true);
    EXPECT_TRUE(images.Modified());
    for (int32_t p = 0; p < images.Count(); ++p)
        EXPECT_TRUE(images.Objects(p)->Modified()) << p;

    images.SetAllModified(false);
    EXPECT_FALSE(images.Modified());
    for (int32_t p = 0; p < images.Count(); ++p)
        EXPECT_FALSE(images.Objects(p)->Modified()) << p;
    EXPECT_FALSE(ctl.IsModified());
}

// ---------------------------------------------------------------------------------------
// Records that stay themselves: the list owns the very object it was given, and a record
// held by a caller stays bound to its image while the list grows and shrinks around it.

TEST_F(ModelTest, TheRecordHandedToAddImageIsTheOneInTheList)
{
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();
    // The order callers follow: create, set, hand over, then go on using the record.
    auto owned = std::make_unique<TImageRec>();
    // Taken before the move, because owned is null afterwards. The pointer stays good for as long
    // as the list keeps the record.
    TImageRec* rec = owned.get();
    rec->SetTitle("Delta");
    const int32_t k = images.AddImage(std::move(owned));
    EXPECT_EQ(images.Objects(k), rec);
    // Written through the held pointer after the hand-over; the list's accessor sees it because
    // both reach the same image in the document.
    rec->SetImageURL("http://example.com/pics/delta.jpg");
    EXPECT_EQ(images.ImageURL(k), "http://example.com/pics/delta.jpg");
    EXPECT_EQ(rec->Title(), "Delta");
}

TEST_F(ModelTest, AHeldRecordStaysBoundToItsImageWhileTheListChanges)
{
    TControlFile ctl(Fixture("channel.xml"));
    TImagesList& images = ctl.Images();
    // Borrowed pointers: the list remains the owner, so they hold just as long as these two
    // records stay in it.
    TImageRec* beta = images.Objects(1);
    TImageRec* gamma = images.Objects(2);
    // Enough additions that a list kept by value would have moved every record.
    for (int i = 0; i < 100; ++i)
        images.AddImage(std::make_unique<TImageRec>());
    EXPECT_EQ(images.Objects(1), beta);
    EXPECT_EQ(beta->Title(), "Beta");

    // Removes Alpha, whose record is not held here. Beta moves from 1 to 0 and Gamma from 2 to 1,
    // both in the list and in the records' own indexes.
    images.DeleteImage(0);
    EXPECT_EQ(images.Objects(0), beta);
    EXPECT_EQ(beta->Index(), 0);
    EXPECT_EQ(beta->Title(), "Beta");
    EXPECT_EQ(gamma->Index(), 1);
    EXPECT_EQ(gamma->Title(), "Gamma");

    // Taken out and put back, the image comes back with the same record.
    TRemovedImage removed = images.TakeImage(0);
    // With Beta taken out, Gamma drops to 0; restoring Beta at position 0 pushes it back up to 1.
    EXPECT_EQ(gamma->Index(), 0);
    // The removed image is handed back by move along with its record, so the beta pointer taken at
    // the start is still the one in the list.
    images.RestoreImage(0, std::move(removed));
    EXPECT_EQ(images.Objects(0), beta);
    EXPECT_EQ(beta->Index(), 0);
    EXPECT_EQ(beta->Title(), "Beta");
    EXPECT_EQ(gamma->Index(), 1);
}

// ---------------------------------------------------------------------------------------
// An images container that holds other nodes besides its images

TEST_F(ModelTest, RecordsBindToTheirOwnImagesDespiteOtherNodes)
{
    TControlFile ctl(Fixture("images_with_comment.xml"));
    TImagesList& images = ctl.Images();

    // The container also holds a comment and stray text. If those were counted as images, the
    // positions after them would shift and a record would read its neighbour.
    ASSERT_EQ(images.Count(), 3);
    EXPECT_EQ(Store().GetImageCount(), 3);
    // beta.jpg is derived from the image's address, as this image has no title in the file.
    const char* titles[] = {"Alpha", "beta.jpg", "Gamma"};
    const char* locs[] = {"http://example.com/pics/alpha.jpg", "http://example.com/pics/beta.jpg",
                          "http://example.com/pics/gamma.jpg"};
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(images.Objects(p)->Index(), p);
        EXPECT_EQ(images.Title(p), titles[p]);
        EXPECT_EQ(images.ImageURL(p), locs[p]);
        // The derived title went into the untitled image's own element.
        EXPECT_EQ(Store().GetImageValue(p, "title"), titles[p]);
    }
    EXPECT_FALSE(ctl.IsModified());
}

TEST_F(ModelTest, EditingAndDeletingAmongOtherNodesTouchTheRightImage)
{
    TControlFile ctl(Fixture("images_with_comment.xml"));
    TImagesList& images = ctl.Images();

    // Edits the last image, where a miscount of the other nodes would hit a different one. The
    // address read next identifies the image that received the colour.
    images.SetBGColour(2, "#ABCDEF");
    EXPECT_EQ(Store().GetImageValue(2, "loc"), "http://example.com/pics/gamma.jpg");
    EXPECT_EQ(Store().GetImageValue(2, "background"), "#ABCDEF");

    images.DeleteImage(0);
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Title(0), "beta.jpg");
    EXPECT_EQ(images.Title(1), "Gamma");
    // The colour moved down with its image, from position 2 to 1.
    EXPECT_EQ(images.BGColour(1), "#ABCDEF");

    // A later addition finds nothing left to clean, so no record moves under another.
    TImageRec* added = images.Objects(images.AddImage(std::make_unique<TImageRec>()));
    // Two images were left at 0 and 1, so the new one is the third and gets index 2.
    EXPECT_EQ(added->Index(), 2);
    EXPECT_EQ(images.Title(0), "beta.jpg");
    EXPECT_EQ(images.Title(1), "Gamma");

    const std::string saved = SavedDocument();
    EXPECT_EQ(saved.find("alpha.jpg"), std::string::npos);
    EXPECT_EQ(saved.find("#303030"), std::string::npos);
    // Compares offsets in the file: the new colour has to come later than Gamma's address.
    EXPECT_LT(saved.find("gamma.jpg"), saved.find("#ABCDEF"));
    // The nodes between the images are gone, as they would be after any addition.
    EXPECT_EQ(saved.find("comment"), std::string::npos);
    EXPECT_EQ(saved.find("stray text"), std::string::npos);
}

TEST_F(ModelTest, LoadWithoutOtherNodesLeavesTheImagesContainerAsItWas)
{
    TControlFile ctl(Fixture("channel.xml"));
    const std::string saved = SavedDocument();
    // The cleaning adds and removes nothing visible: no stray image, no whitespace in images.
    EXPECT_EQ(Store().GetImageCount(), 3);
    // This is the placeholder title of a newly created image, so finding it would mean that the
    // load had left an extra image behind.
    EXPECT_EQ(saved.find("Image Title"), std::string::npos);
    // The tags have to touch for a match, so a node or blank between the container and its first
    // image would fail here; the next line does the same for the last image.
    EXPECT_NE(saved.find("<images><image>"), std::string::npos);
    EXPECT_NE(saved.find("</image></images>"), std::string::npos);
}

} // namespace
