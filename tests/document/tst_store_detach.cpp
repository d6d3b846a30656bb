// Taking an image element out of the store whole and putting it back, and the exact copy of
// a document that a copy of unsaved work keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "DocumentTestSupport.h"
#include "document/dGlobal.h"

using doctest_support::ReadBytes;
using doctest_support::WriteBytes;

namespace {

const std::string kThreeImages = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- before -->\r\n"
                                 "<provider><title> T </title><images>"
                                 "<image><title>a</title><loc>http://x/a</loc></image>"
                                 "<image><title>b</title><loc><![CDATA[http://x/b]]></loc></image>"
                                 "<image a=\"1\"><title>c</title></image>"
                                 "</images><legal>l</legal></provider>\r\n";

class StoreDetach : public doctest_support::ScratchFolder {
protected:
    void Load(const std::string& bytes)
    {
        WriteBytes(folder / "in.xml", bytes);
        store.ControlFile.SetActive(false);
        store.ControlFile.SetFileName(PathIn("in.xml"));
        store.ControlFile.SetActive(true);
    }
    std::string Saved() { return store.ControlFile.SaveToBytes(); }

    TdmGlobal store;
};

} // namespace

TEST_F(StoreDetach, AnImagePutBackWhereItStoodGivesTheSameBytes)
{
    for (int32_t position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        Load(kThreeImages);
        const std::string before = Saved();
        TDetachedImage image = store.DetachImageNode(position);
        ASSERT_FALSE(image.Empty());
        EXPECT_EQ(store.GetImageCount(), 2);
        store.InsertImageNode(position, std::move(image));
        EXPECT_EQ(Saved(), before);
        EXPECT_EQ(store.GetImageCount(), 3);
        // Once back, the same nodes cannot go in a second time.
        EXPECT_TRUE(image.Empty());
    }
}

TEST_F(StoreDetach, AnImageGoesBackOnlyIntoTheOpeningItCameFrom)
{
    // The detached nodes live in the memory of the document they were taken from, which
    // another opening has given back.
    Load(kThreeImages);
    TDetachedImage image = store.DetachImageNode(1);
    Load(kThreeImages);
    const std::string reopened = Saved();
    EXPECT_THROW(store.InsertImageNode(1, std::move(image)), std::logic_error);
    EXPECT_EQ(Saved(), reopened);
    EXPECT_FALSE(image.Empty());
}

TEST_F(StoreDetach, SavingGoesToTheFileAsSaveBytesGive)
{
    Load(kThreeImages);
    store.AddImageNode();
    store.ControlFile.SaveToFile(PathIn("out.xml"));
    EXPECT_EQ(ReadBytes(folder / "out.xml"), Saved());
}

TEST_F(StoreDetach, TakingBackTheAdditionThatCreatedTheContainerRemovesItsLayoutToo)
{
    // A document as New leaves it: channel elements laid out by the look-ups, no images.
    store.SetChannelValue("title", "New");
    store.SetChannelValue("legal", "");
    ASSERT_FALSE(store.HasImagesNode());
    const std::string before = Saved();

    const int32_t added = store.AddImageNode();
    ASSERT_EQ(added, 0);
    ASSERT_TRUE(store.HasImagesNode());
    const std::string after = Saved();

    TDetachedImage image = store.DetachImageNode(added, true);
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(store.HasImagesNode());
    store.InsertImageNode(added, std::move(image));
    EXPECT_EQ(Saved(), after);

    // Without the flag the container stays, as Delete leaves it.
    store.DetachImageNode(0);
    EXPECT_TRUE(store.HasImagesNode());
    EXPECT_EQ(store.GetImageCount(), 0);
}

TEST_F(StoreDetach, PuttingBackOutsideTheContainerChangesNothing)
{
    Load(kThreeImages);
    TDetachedImage image = store.DetachImageNode(1);
    const std::string without = Saved();
    for (int32_t wrong : {-1, 3}) {
        EXPECT_THROW(store.InsertImageNode(wrong, std::move(image)), EListError);
        EXPECT_EQ(Saved(), without);
        EXPECT_FALSE(image.Empty());
    }
    EXPECT_THROW(store.DetachImageNode(2), EListError);
    store.InsertImageNode(2, std::move(image));
    EXPECT_EQ(store.GetImageValue(2, "title"), "b");
}

TEST_F(StoreDetach, ASnapshotOpensToTheSameBytesWhereTheSavedFileCannot)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with comments, CDATA, attributes, standalone", kThreeImages},
        {"UTF-16", std::string("<?xml version=\"1.1\" encoding=\"ISO-8859-1\" "
                               "standalone=\"no\"?><provider><title>Gr\xfc\xdf</title>"
                               "<description>a\r\nb</description></provider>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.bytes);
        // The layout whitespace of added elements is what a saved file loses on reading.
        store.AddImageNode();
        store.SetChannelValue("news", "n");
        const std::string expected = Saved();
        const int32_t images = store.GetImageCount();
        const std::string snapshot = store.ControlFile.Snapshot();

        WriteBytes(folder / "saved.xml", expected);
        Load(ReadBytes(folder / "saved.xml"));
        EXPECT_NE(Saved(), expected);

        store.ControlFile.OpenSnapshot(snapshot);
        EXPECT_EQ(Saved(), expected);
        EXPECT_EQ(store.GetImageCount(), images);
    }
}

TEST_F(StoreDetach, ADamagedSnapshotIsRefusedAndTheDocumentStays)
{
    Load(kThreeImages);
    const std::string snapshot = store.ControlFile.Snapshot();
    std::string flipped = snapshot;
    flipped[flipped.size() / 2] ^= 0x20;
    const std::string damaged[] = {"",
                                   "channel-tree 1\n",
                                   snapshot.substr(0, snapshot.size() - 1),
                                   flipped,
                                   "channel-tree 2\n" + snapshot.substr(15),
                                   snapshot + "x"};
    store.SetChannelValue("title", "kept");
    const std::string before = Saved();
    for (const std::string& bytes : damaged) {
        try {
            store.ControlFile.OpenSnapshot(bytes);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const EDocumentError& e) {
            EXPECT_STREQ(e.what(), "The recovery copy is damaged");
        }
        EXPECT_EQ(Saved(), before);
    }
}

// A snapshot taken a piece at a time is the snapshot taken at once, however small the pieces;
// the bytes Save writes come from it alone.
TEST_F(StoreDetach, ASnapshotInPiecesIsTheSnapshotAtOnce)
{
    Load(kThreeImages);
    // Large enough for several of the writer's pieces of 1 MiB.
    for (int i = 0; i < 60000; ++i)
        store.SetImageValue(store.AddImageNode(), "title", "added " + std::to_string(i));
    const std::string whole = store.ControlFile.Snapshot();
    ASSERT_GT(whole.size(), std::size_t(3) << 20);
    TSnapshotInProgress pieces(store.ControlFile);
    int calls = 1;
    // No time at all: each call writes one piece.
    while (!pieces.Continue(std::chrono::microseconds(0)))
        ++calls;
    EXPECT_EQ(TSnapshotInProgress::Joined(pieces.Take()), whole);
    EXPECT_EQ(pieces.Starts(), 1);
    EXPECT_EQ(TXMLDocument::SavedBytesOf(whole), Saved());
    EXPECT_THROW(TXMLDocument::SavedBytesOf(whole.substr(1)), EDocumentError);
}

// A change between two pieces, of a value, an attribute or a list of children, or a new
// opening of the document: the snapshot starts again and ends as the document now stands.
TEST_F(StoreDetach, ASnapshotInPiecesStartsAgainAfterAChange)
{
    struct Case {
        const char* name;
        std::function<void(TdmGlobal&)> change;
    };
    const Case cases[] = {
        {"a value", [](TdmGlobal& s) { s.SetImageValue(0, "title", "changed"); }},
        {"a child added", [](TdmGlobal& s) { s.AddImageNode(); }},
        {"a child removed", [](TdmGlobal& s) { s.DeleteImageNode(1); }},
        {"opened anew", [](TdmGlobal& s) { s.ControlFile.OpenSnapshot(s.ControlFile.Snapshot()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(kThreeImages);
        for (int i = 0; i < 20000; ++i)
            store.AddImageNode();
        TSnapshotInProgress pieces(store.ControlFile);
        ASSERT_FALSE(pieces.Continue(std::chrono::microseconds(0)));
        c.change(store);
        while (!pieces.Continue(std::chrono::microseconds(0))) {
        }
        EXPECT_EQ(pieces.Starts(), 2);
        EXPECT_EQ(TSnapshotInProgress::Joined(pieces.Take()), store.ControlFile.Snapshot());
    }
    store.ControlFile.SetActive(false);
    TSnapshotInProgress closed(store.ControlFile);
    EXPECT_THROW(closed.Continue(std::chrono::microseconds(1000)), EDocumentError);
}
