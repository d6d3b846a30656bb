// Taking a change back: the model operations that undo and redo build on give back the
// saved bytes of the start, and the bytes of every step on the way, exactly.
#include "ModelFixture.h"

#include <functional>
#include <random>
#include <vector>

namespace {

// One change of the open file, able to go back and forth, as the window's history keeps it.
struct Step {
    std::function<void()> undo;
    std::function<void()> redo;
};

} // namespace

class UndoStepsTest : public ModelTest {
public:
    // Loads a fixture and reads it as the window shows it, so that the elements which the
    // display creates exist before the first step.
    void Open(const std::string& fixture)
    {
        FFile = std::make_unique<TControlFile>(Fixture(fixture));
        (void)FFile->Title(), (void)FFile->Copyright(), (void)FFile->NewsURL();
        (void)FFile->SubscriptionURL(), (void)FFile->Description(), (void)FFile->TermsURL();
        (void)FFile->PreviewURL(), (void)FFile->SubscriptionOnly();
        for (int32_t p = 0; p < Images().Count(); ++p)
            (void)Images().Values(p);
    }

    TImagesList& Images() { return FFile->Images(); }

    // Add as the window does it, then kept as a step.
    Step Add(const TImageValues& values)
    {
        const bool hadContainer = FFile->HasImagesNode();
        auto record = std::make_unique<TImageRec>();
        record->SetTitle(values.title);
        record->SetImageURL(values.imageURL);
        record->SetThumbURL(values.thumbURL);
        record->SetBGColour(values.bgColour);
        record->SetFGColour(values.fgColour);
        const int32_t k = Images().AddImage(std::move(record));
        auto removed = std::make_shared<TRemovedImage>();
        return {
            [this, k, hadContainer, removed] { *removed = Images().TakeImage(k, !hadContainer); },
            [this, k, removed] { Images().RestoreImage(k, std::move(*removed)); }};
    }

    Step Edit(int32_t k, const TImageValues& values)
    {
        const TImageValues old = Images().SetValues(k, values);
        return {[this, k, old] { Images().SetValues(k, old); },
                [this, k, values] { Images().SetValues(k, values); }};
    }

    Step Delete(int32_t k)
    {
        auto removed = std::make_shared<TRemovedImage>(Images().TakeImage(k));
        return {[this, k, removed] { Images().RestoreImage(k, std::move(*removed)); },
                [this, k, removed] { *removed = Images().TakeImage(k); }};
    }

    // The records stay bound one to one, in order, to the image elements.
    void ExpectRecordsBound()
    {
        ASSERT_EQ(Store().GetImageCount(), Images().Count());
        for (int32_t p = 0; p < Images().Count(); ++p) {
            EXPECT_EQ(Images().Objects(p)->Index(), p);
            EXPECT_EQ(Images().Title(p), Store().GetImageValue(p, "title"));
        }
    }

    std::unique_ptr<TControlFile> FFile;
};

TEST_F(UndoStepsTest, EachKindGoesBackToTheSavedBytesAndForwardToItsOwn)
{
    const TImageValues added{"Summit", "http://example.com/pics/summit.jpg", "", "#ABCDEF",
                             "#123456"};
    struct Case {
        const char* name;
        const char* fixture;
        std::function<Step(UndoStepsTest&)> make;
    };
    const std::vector<Case> cases = {
        {"add", "odd_layout.xml", [&](UndoStepsTest& t) { return t.Add(added); }},
        // A new document has no images container: the first addition creates it, with the
        // layout whitespace around it, and taking the addition back removes all of it.
        {"first add after New", "", [&](UndoStepsTest& t) { return t.Add(added); }},
        {"edit", "odd_layout.xml",
         [](UndoStepsTest& t) {
             TImageValues v = t.Images().Values(2);
             v.title = "Meadow";
             v.thumbURL = "";
             v.fgColour = "#000001";
             return t.Edit(2, v);
         }},
        {"delete first", "odd_layout.xml", [](UndoStepsTest& t) { return t.Delete(0); }},
        {"delete middle", "odd_layout.xml", [](UndoStepsTest& t) { return t.Delete(1); }},
        {"delete last", "odd_layout.xml", [](UndoStepsTest& t) { return t.Delete(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.fixture) {
            Open(c.fixture);
        } else {
            TControlFile::ClearDocument();
            FFile = std::make_unique<TControlFile>();
            (void)FFile->Title(), (void)FFile->Description();
        }
        const std::string before = SavedDocument();
        Step step = c.make(*this);
        const std::string after = SavedDocument();
        ASSERT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            step.undo();
            EXPECT_EQ(SavedDocument(), before);
            ExpectRecordsBound();
            step.redo();
            EXPECT_EQ(SavedDocument(), after);
            ExpectRecordsBound();
        }
    }
}

TEST_F(UndoStepsTest, FiftyRandomStepsUndoToTheStartAndRedoToTheEnd)
{
    Open("odd_layout.xml");
    std::mt19937 random(21);
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(random);
    };
    const auto text = [&](const char* stem) { return stem + std::to_string(pick(1000)); };

    std::vector<Step> steps;
    std::vector<std::string> bytes{SavedDocument()};
    int added = 0;
    while (steps.size() < 50) {
        const int kind = Images().Count() == 0 ? 0 : pick(3);
        if (kind == 0) {
            steps.push_back(
                Add({text("Image "), text("http://example.com/p/"),
                     pick(2) ? text("http://example.com/t/") : "",
                     "#00000" + std::to_string(pick(10)), "#FFFFF" + std::to_string(pick(10))}));
            ++added;
        } else if (kind == 1) {
            const int32_t k = pick(Images().Count());
            TImageValues v = Images().Values(k);
            if (pick(2))
                v.title = text("Renamed ");
            if (pick(2))
                v.imageURL = text("http://example.com/moved/");
            if (pick(2))
                v.bgColour = "#0000" + std::to_string(10 + pick(90));
            steps.push_back(Edit(k, v));
        } else {
            steps.push_back(Delete(pick(Images().Count())));
        }
        bytes.push_back(SavedDocument());
    }
    ASSERT_GT(added, 0);

    for (std::size_t i = steps.size(); i > 0; --i) {
        steps[i - 1].undo();
        ASSERT_EQ(SavedDocument(), bytes[i - 1]) << "undoing step " << i;
    }
    ExpectRecordsBound();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].redo();
        ASSERT_EQ(SavedDocument(), bytes[i + 1]) << "redoing step " << i + 1;
    }
    ExpectRecordsBound();
}

TEST_F(UndoStepsTest, SettingSeveralValuesIsOneChange)
{
    Open("odd_layout.xml");
    const std::string before = SavedDocument();

    // The same values again: nothing written, nothing marked.
    const TImageValues same = Images().Values(1);
    EXPECT_EQ(Images().SetValues(1, same), same);
    EXPECT_EQ(SavedDocument(), before);
    EXPECT_FALSE(FFile->IsModified());

    // A write that fails takes back those before it: nothing of the change stays.
    Open("odd_layout_broken_thumb.xml");
    const std::string broken = SavedDocument();
    TImageValues v = Images().Values(0);
    v.title = "B";
    v.imageURL = "http://example.com/b.jpg";
    v.thumbURL = "http://example.com/tb.jpg";
    EXPECT_EQ(ThrownMessage<EDocumentError>([&] { Images().SetValues(0, v); }),
              "Element does not contain a single text node");
    EXPECT_EQ(SavedDocument(), broken);
    EXPECT_EQ(Images().Title(0), "A");
}

TEST_F(UndoStepsTest, RestoringOutsideTheListChangesNothing)
{
    Open("odd_layout.xml");
    TRemovedImage removed = Images().TakeImage(1);
    const std::string without = SavedDocument();
    for (int32_t wrong : {-1, 4}) {
        EXPECT_EQ(
            ThrownMessage<EListError>([&] { Images().RestoreImage(wrong, std::move(removed)); }),
            "List index out of bounds (" + std::to_string(wrong) + ")");
        EXPECT_EQ(SavedDocument(), without);
    }
    Images().RestoreImage(3, std::move(removed));
    EXPECT_EQ(Images().Title(3), "Lake & Hut");
    // The list's own copy of the title comes back with the record.
    EXPECT_EQ(Images().Strings(3), "Lake & Hut");
    EXPECT_TRUE(removed.Empty());
    ExpectRecordsBound();
}
