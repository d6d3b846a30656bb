/*
 * Keeps a control file open as a tree and reads and edits its channel and image values by name and
 * position. TXMLDocument owns the tree and counts its openings; TdmGlobal goes through provider
 * and images to the wanted element, and its reads turn failures into fixed results. It remembers
 * the images element and whether that holds only images, both tied to the count of openings and
 * the tree's edit count, so a changed child list makes them lapse. TSnapshotInProgress copies the
 * open tree in time slices and starts again after a change.
 */
#include "document/dGlobal.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "document/AsciiCase.h"
#include "document/FileAccess.h"
#include "document/TreeSnapshot.h"
#include "document/XmlAccess.h"
#include "document/XmlReader.h"
#include "document/XmlTree.h"
#include "document/XmlWriter.h"

TdmGlobal* dmGlobal = nullptr;

namespace {

constexpr char kNoActiveDocument[] = "No active document";

xml::Document& OpenTree(const TXMLDocument& document)
{
    xml::Document* tree = document.Tree();
    if (!tree)
        throw EDocumentError(kNoActiveDocument);
    return *tree;
}

xml::Node& Provider(const TXMLDocument& document)
{
    return xml::ChildByName(OpenTree(document), "provider");
}

xml::Node& ChannelElement(const TXMLDocument& document, const std::string& name)
{
    return xml::ChildByName(Provider(document), name);
}

int32_t CountOf(const xml::Node& node)
{
    // A larger count is held at 2147483647 instead of wrapping to a negative number.
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::min(node.ChildCount(), kMax));
}

// The store's reads give a fixed result instead of any failure; the look-ups they made
// before failing stay in the document.
template <class Result, class Step>
Result OrOnFailure(Result fallback, Step step)
{
    try {
        return step();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

// ---- TReadDocument ----

TReadDocument::TReadDocument() = default;
TReadDocument::~TReadDocument() = default;
TReadDocument::TReadDocument(TReadDocument&& other) noexcept = default;
TReadDocument& TReadDocument::operator=(TReadDocument&& other) noexcept = default;

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument() = default;
TXMLDocument::~TXMLDocument() = default;

bool TXMLDocument::Active() const
{
    return FTree != nullptr;
}

void TXMLDocument::SetActive(bool value)
{
    // Asking for the present state does nothing, so a changed file name takes effect only after
    // closing and opening again. Without a name, opening starts an empty document.
    if (value == Active())
        return;
    if (!value) {
        FTree.reset();
        return;
    }
    // Nothing is kept from a failed opening: the document stays closed.
    FTree = FFileName.empty() ? std::make_unique<xml::Document>() : xml::ParseFile(FFileName);
    // A new tree counts its edits from 0 again and may even reuse a node's address, so this count
    // is what separates knowledge about the old tree from the new one.
    ++FOpenings;
}

TReadDocument TXMLDocument::Read(const std::string& name)
{
    TReadDocument read;
    read.FTree = xml::ParseFile(name);
    read.FFileName = name;
    return read;
}

void TXMLDocument::Open(TReadDocument&& read)
{
    // The present tree goes first, whatever was read: an empty result leaves the document closed
    // and the count of openings unchanged. Assigning a fresh TReadDocument below leaves read truly
    // empty, since a moved-from string may still hold something.
    FTree.reset();
    FFileName = std::move(read.FFileName);
    FTree = std::move(read.FTree);
    read = TReadDocument();
    if (FTree)
        ++FOpenings;
}

const std::string& TXMLDocument::FileName() const
{
    return FFileName;
}

void TXMLDocument::SetFileName(const std::string& name)
{
    FFileName = name;
}

void TXMLDocument::SaveToFile(const std::string& name) const
{
    const xml::Document& tree = OpenTree(*this);
    xml::file::Replace(name,
                       [&tree](const xml::file::ByteWriter& write) { xml::Write(tree, write); });
}

std::string TXMLDocument::SaveToBytes() const
{
    return xml::Serialize(OpenTree(*this));
}

std::string TXMLDocument::Snapshot() const
{
    return xml::SnapshotOf(OpenTree(*this));
}

void TXMLDocument::OpenSnapshot(std::string_view snapshot)
{
    // If the snapshot does not load, the present tree and the count of openings stay as they are.
    // The file name is kept in either case.
    std::unique_ptr<xml::Document> tree = xml::FromSnapshot(snapshot);
    FTree = std::move(tree);
    ++FOpenings;
}

std::string TXMLDocument::SavedBytesOf(std::string_view snapshot)
{
    return xml::Serialize(*xml::FromSnapshot(snapshot));
}

// ---- TSnapshotInProgress ----

TSnapshotInProgress::TSnapshotInProgress(const TXMLDocument& document) : FDocument(document) {}

TSnapshotInProgress::~TSnapshotInProgress() = default;

// Gives true once the snapshot is whole and false when the budget ran out first; the caller comes
// back until it is true, then calls Take. The clock is read after each piece, so even a budget of
// zero advances by one piece, and a call can overrun by about the time one piece takes.
bool TSnapshotInProgress::Continue(std::chrono::microseconds budget)
{
    const xml::Document& tree = OpenTree(FDocument);
    // The writer holds nodes of the tree: after any change it is dropped untouched.
    if (!FWriter || FOpening != FDocument.Openings() || FChanges != tree.Changes()) {
        FWriter = std::make_unique<xml::SnapshotWriter>(tree);
        FOpening = FDocument.Openings();
        FChanges = tree.Changes();
        ++FStarts;
    }
    // Pieces small enough that the clock is read often, large enough that reading it costs
    // nothing next to them.
    constexpr std::size_t kNodesAPiece = 4096;
    const auto until = std::chrono::steady_clock::now() + budget;
    while (!FWriter->Write(kNodesAPiece)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
    return true;
}

std::vector<std::string> TSnapshotInProgress::Take()
{
    // Taking too early is the caller's mistake. Afterwards the writer is dropped, so the next
    // Continue starts a new snapshot.
    if (!FWriter || !FWriter->Done())
        throw std::logic_error("The snapshot is not whole yet.");
    std::vector<std::string> snapshot = FWriter->Take();
    FWriter.reset();
    return snapshot;
}

std::string TSnapshotInProgress::Joined(const std::vector<std::string>& pieces)
{
    return xml::Joined(pieces);
}

void SaveBytesSafely(const std::string& name, std::string_view bytes)
{
    xml::file::Replace(name, bytes);
}

xml::Document* TXMLDocument::Tree() const
{
    return FTree.get();
}

// ---- TdmGlobal ----

xml::Node& TdmGlobal::ImagesElement()
{
    xml::Document& tree = OpenTree(ControlFile);
    // Holds for one opening and one edit count. Replacing a text in place raises only Changes and
    // leaves it valid, while a child list edited anywhere in the document forces a new look-up.
    auto& found = FFoundImages;
    if (found.images && found.opening == ControlFile.Openings() && found.edits == tree.Edits())
        return *found.images;
    // Names never change, so the same children give the same answers; the look-ups may
    // add what is missing, which the counts taken afterwards include.
    xml::Node& provider = xml::ChildByName(tree, "provider");
    xml::Node& images = xml::ChildByName(provider, "images");
    found = {ControlFile.Openings(), tree.Edits(), &images};
    return images;
}

xml::Node& TdmGlobal::ImageValueElement(int32_t position, const std::string& name)
{
    // A missing value element is added by the look-up, so even a read can change the tree, raise
    // the edit count and make both remembered answers lapse.
    return xml::ChildByName(xml::ChildAt(ImagesElement(), position), name);
}

TdmGlobal::TdmGlobal()
{
    ControlFile.SetActive(true);
}

TdmGlobal::~TdmGlobal() = default;

std::string TdmGlobal::GetChannelValue(const std::string& name)
{
    return OrOnFailure(std::string(),
                       [&] { return xml::ReadValue(ChannelElement(ControlFile, name)); });
}

void TdmGlobal::SetChannelValue(const std::string& name, const std::string& value)
{
    xml::WriteValue(ChannelElement(ControlFile, name), value);
}

int32_t TdmGlobal::GetImageCount()
{
    // Every child counts, not only image elements, which is why the container is kept free of
    // other nodes. The result is 0 also when the look-up fails.
    return OrOnFailure(int32_t{0}, [&] { return CountOf(ImagesElement()); });
}

std::string TdmGlobal::GetImageValue(int32_t position, const std::string& name)
{
    std::string value;
    GetImageValue(position, name, value);
    return value;
}

void TdmGlobal::GetImageValue(int32_t position, const std::string& name, std::string& value)
{
    value = OrOnFailure(std::string_view(),
                        [&] { return xml::ValueView(ImageValueElement(position, name)); });
}

void TdmGlobal::ReadImageTitles(
    const std::function<void(int32_t position, std::string_view title)>& take)
{
    xml::Node* images = OrOnFailure<xml::Node*>(nullptr, [&] { return &ImagesElement(); });
    if (!images)
        return;
    // The element and the count are taken once for the whole run, which spares a look-up for each
    // title. For this to hold, take must not remove images or close the document.
    const int32_t count = CountOf(*images);
    for (int32_t position = 0; position < count; ++position) {
        // A title that cannot be read is empty, as for a single read; take's own failures
        // are not caught here.
        const std::string_view title = OrOnFailure(std::string_view(), [&] {
            // The title comes first in nearly every image; the look-up finds it there too.
            xml::Node& image = *images->ChildAt(position);
            xml::Node* first = image.ChildCount() > 0 ? image.ChildAt(0) : nullptr;
            return xml::ValueView(first && first->IsElement() && first->Name() == "title"
                                      ? *first
                                      : xml::ChildByName(image, "title"));
        });
        take(position, title);
    }
}

void TdmGlobal::SetImageValue(int32_t position, const std::string& name, const std::string& value)
{
    xml::WriteValue(ImageValueElement(position, name), value);
}

int32_t TdmGlobal::AddImageNode()
{
    static constexpr struct {
        const char* name;
        const char* placeholder;
    } kNewImage[] = {
        {"title", "Image Title"},  {"loc", "http://"},  {"thumb", "http://"},
        {"background", "#000000"}, {"font", "#FFFFFF"},
    };
    return OrOnFailure(int32_t{-1}, [&] {
        xml::Node& images = ImagesElement();
        // Asked before the append, which raises the edit count and makes the knowledge lapse. With
        // 3 known images, only children from position 3 on are checked: if the append left an
        // indent, the new image and a line break, 6 children shrink to 4 and the result is 3.
        const std::size_t clean =
            KnownCleanImages(images) ? images.ChildCount() : 0; // before the addition
        xml::Node& image = xml::AppendNewElement(images, "image");
        for (const auto& value : kNewImage)
            xml::WriteValue(xml::AppendNewElement(image, value.name), value.placeholder);
        PruneImagesContainers(images, clean);
        return CountOf(images) - 1;
    });
}

void TdmGlobal::PruneImagesNode()
{
    OrOnFailure(false, [&] {
        xml::Node& images = ImagesElement();
        // Starting at the end skips a container known to hold only images; other containers are
        // still gone through.
        PruneImagesContainers(images, KnownCleanImages(images) ? images.ChildCount() : 0);
        return true;
    });
}

void TdmGlobal::DeleteImageNode(int32_t position)
{
    DetachImageNode(position);
}

namespace {

bool IsLayoutText(const xml::Node& node)
{
    // Only spaces, CR and LF count as layout, so a text with a tab is content. An empty text is
    // layout too.
    return node.Type() == xml::NodeType::Text &&
           node.Value().find_first_not_of(" \r\n") == std::string_view::npos;
}

} // namespace

TDetachedImage TdmGlobal::DetachImageNode(int32_t position, bool createdContainer)
{
    const xml::Document& tree = OpenTree(ControlFile);
    // FindChild gives nullptr for a missing element, so nothing is created just to remove from it,
    // and the result stays empty.
    xml::Node* provider = xml::FindChild(tree, "provider");
    xml::Node* images = provider ? xml::FindChild(*provider, "images") : nullptr;
    TDetachedImage detached;
    if (!images)
        return detached;
    xml::ChildAt(*images, position); // throws for a position outside the container
    // Asked before the removal, which raises the edit count. Taking one child out still leaves
    // only images, so the knowledge is renewed under the new count.
    const bool clean = KnownCleanImages(*images);
    detached.FImage = images->RemoveChildAt(static_cast<std::size_t>(position));
    detached.FOpening = ControlFile.Openings();
    if (clean)
        RememberCleanImages(*images);
    if (!createdContainer || images->ChildCount() != 0)
        return detached;
    // The container as the addition appended it: an indent before it and a line break after.
    std::size_t at = 0;
    while (provider->ChildAt(at) != images)
        ++at;
    // Neighbours go along only if they are layout. If provider holds title, indent, images and a
    // line break, at is 2, first is 1 and end is 4, so three nodes go, the most this can take.
    std::size_t first = at > 0 && IsLayoutText(*provider->ChildAt(at - 1)) ? at - 1 : at;
    std::size_t end = at + 1 < provider->ChildCount() && IsLayoutText(*provider->ChildAt(at + 1))
                          ? at + 2
                          : at + 1;
    detached.FContainerAt = first;
    // Each removal moves the rest one place left, so the next node is again at first.
    for (std::size_t taken = first; taken < end; ++taken)
        detached.FContainer[detached.FContainerCount++] = provider->RemoveChildAt(first);
    return detached;
}

void TdmGlobal::InsertImageNode(int32_t position, TDetachedImage&& image)
{
    if (image.Empty())
        return;
    xml::Document& tree = OpenTree(ControlFile);
    // The detached nodes live in the arena of the tree they came from. After another opening that
    // tree is gone, and the pointers may not be followed.
    if (image.FOpening != ControlFile.Openings())
        throw std::logic_error("A detached image goes back only into the document it came from");
    const auto outOfBounds = [position] {
        return EListError("List index out of bounds (" + std::to_string(position) + ")");
    };
    // A read may have made a new container meanwhile, where the addition had made its own:
    // the image goes into that one.
    if (image.FContainerCount != 0 && !HasImagesNode()) {
        xml::Node& provider = xml::ChildByName(tree, "provider");
        // The container comes back empty, so 0 is the only position that fits. Both checks precede
        // the return of its nodes.
        if (position != 0 || image.FContainerAt > provider.ChildCount())
            throw outOfBounds();
        std::size_t at = image.FContainerAt;
        for (std::size_t i = 0; i < image.FContainerCount; ++i)
            tree.InsertChild(provider, at++, image.FContainer[i]);
        image.FContainerCount = 0;
    }
    xml::Node& images = ImagesElement();
    if (position < 0 || static_cast<std::size_t>(position) > images.ChildCount())
        throw outOfBounds();
    image.FContainerCount = 0;
    // Inserting raises the edit count, so this is asked first; it stays true afterwards only if
    // the node going in is itself an image.
    const bool clean = KnownCleanImages(images) && image.FImage->IsElement() &&
                       xml::EqualsIgnoringAsciiCase(image.FImage->LocalName(), "image");
    // The exchange clears the caller's pointer as the tree takes the node, so the same object
    // cannot insert it twice.
    tree.InsertChild(images, static_cast<std::size_t>(position),
                     std::exchange(image.FImage, nullptr));
    if (clean)
        RememberCleanImages(images);
}

bool TdmGlobal::HasImagesNode() const
{
    const xml::Document* tree = ControlFile.Tree();
    const xml::Node* provider = tree ? xml::FindChild(*tree, "provider") : nullptr;
    return provider && xml::FindChild(*provider, "images");
}

void TdmGlobal::PruneImagesContainers(const xml::Node& appendedTo, std::size_t knownClean)
{
    const xml::Node* root = OpenTree(ControlFile).DocumentElement();
    if (!root)
        return;
    // Image positions count every child of the container, so anything that is not an
    // image (the layout whitespace of the image just added, above all) has to go. Every
    // container is compacted in one pass over the children not known to be images.
    for (std::size_t i = 0; i < root->ChildCount(); ++i) {
        // Pruning edits the containers, not the root's own list, so the index stays good. Any
        // prefix and letter case of the name images is accepted.
        xml::Node& child = *root->ChildAt(i);
        if (!child.IsElement() || !xml::EqualsIgnoringAsciiCase(child.LocalName(), "images"))
            continue;
        child.RemoveChildrenIf(
            [](const xml::Node& node) {
                // The name as the editor writes it is settled without looking for a prefix.
                return !(node.IsElement() &&
                         (node.Name() == "image" ||
                          xml::EqualsIgnoringAsciiCase(node.LocalName(), "image")));
            },
            &child == &appendedTo ? knownClean : 0);
    }
    RememberCleanImages(appendedTo);
}

// An edit to any child list, even far from the images, ends the knowledge; the cost is only a
// longer scan. The remembered address is compared, never followed.
bool TdmGlobal::KnownCleanImages(const xml::Node& images) const
{
    const xml::Document* tree = ControlFile.Tree();
    const auto& known = FCleanImages;
    return tree && known.opening == ControlFile.Openings() && known.edits == tree->Edits() &&
           known.images == &images;
}

// To be called only when the container holds nothing but images, and after the last edit, since
// the current counts are stored with it.
void TdmGlobal::RememberCleanImages(const xml::Node& images)
{
    FCleanImages = {ControlFile.Openings(), OpenTree(ControlFile).Edits(), &images};
}
