#pragma once

// The document store: the application's one channel control file document and the
// operations by which the model reads and changes it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DocumentError.h"

namespace xml {
class Document;
class Node;
class SnapshotWriter;
} // namespace xml

// A file read and parsed but not yet the store's document (TXMLDocument::Read), so that a
// file that cannot be read leaves the open document as it was. Empty when nothing was read.
class TReadDocument {
public:
    TReadDocument();
    ~TReadDocument();
    TReadDocument(TReadDocument&& other) noexcept;
    TReadDocument& operator=(TReadDocument&& other) noexcept;

    bool Empty() const { return FTree == nullptr; }

private:
    friend class TXMLDocument;
    std::string FFileName;
    std::unique_ptr<xml::Document> FTree;
};

// The XML document held by the store. Closed, or open with a tree that may have no node.
class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    bool Active() const;
    // true opens (reads FileName, or starts an empty tree when it is empty); false closes.
    // A failed opening throws EDocumentError and leaves the document closed.
    void SetActive(bool value);

    const std::string& FileName() const;
    void SetFileName(const std::string& name);

    // The opening of a named file in two halves. Read parses the file as SetActive(true)
    // would, without touching this document, and throws the same EDocumentError for a file
    // it cannot read. Open then puts what was read in place of the current document, which
    // is closed first, and takes its name as FileName; an empty read closes the document.
    static TReadDocument Read(const std::string& name);
    void Open(TReadDocument&& read);

    // Writes the open document to the named file. Throws EDocumentError.
    void SaveToFile(const std::string& name) const;
    // The bytes SaveToFile would write. Throws EDocumentError.
    std::string SaveToBytes() const;

    // The open document in a form that keeps every node exactly (the layout whitespace that
    // reading a file drops included), and opening such a form again in place of the current
    // document; FileName stays. A copy of unsaved work taken this way and opened again saves
    // to the same bytes. A damaged form throws EDocumentError and leaves the document as it was.
    std::string Snapshot() const;
    void OpenSnapshot(std::string_view snapshot);
    // The bytes SaveToBytes gives for the document a snapshot holds, made from the snapshot
    // alone: touches no store, so any thread may call it. Throws EDocumentError for a damaged
    // snapshot.
    static std::string SavedBytesOf(std::string_view snapshot);

    // The tree while open, nullptr while closed.
    xml::Document* Tree() const;
    // Counts the openings: a tree is the same tree only while this stays the same.
    std::uint64_t Openings() const { return FOpenings; }

private:
    std::string FFileName;
    std::unique_ptr<xml::Document> FTree;
    std::uint64_t FOpenings = 0;
};

// Snapshot() taken a piece at a time, so that a large document never holds the thread long:
// each Continue writes on for about the given time. A document changed or opened anew in
// between is taken again from its start; what is finished is the document as it stood
// after the last change.
class TSnapshotInProgress {
public:
    explicit TSnapshotInProgress(const TXMLDocument& document);
    ~TSnapshotInProgress();
    TSnapshotInProgress(const TSnapshotInProgress&) = delete;
    TSnapshotInProgress& operator=(const TSnapshotInProgress&) = delete;

    // True once the snapshot is whole. Throws EDocumentError while the document is closed.
    bool Continue(std::chrono::microseconds budget);
    // The snapshot, once Continue said it is whole, in pieces that joined (Joined) are the
    // snapshot: taking it moves nothing large on this thread.
    std::vector<std::string> Take();
    static std::string Joined(const std::vector<std::string>& pieces);
    // How many times it started from the beginning (the first time included).
    int Starts() const { return FStarts; }

private:
    const TXMLDocument& FDocument;
    std::unique_ptr<xml::SnapshotWriter> FWriter;
    std::uint64_t FOpening = 0;
    std::uint64_t FChanges = 0;
    int FStarts = 0;
};

// An image element taken out of the document whole (its children and the whitespace
// between them go with it), to be put back where it stood. When taking it emptied an images
// container that the image's addition had created, the container and the layout whitespace
// around it go with it too. The nodes stay in their document's memory, so this can go back
// only into the same opening of the document; moving it leaves the source empty, so that
// it goes back once at most. Empty when nothing was taken.
class TDetachedImage {
public:
    TDetachedImage() = default;
    TDetachedImage(TDetachedImage&& other) noexcept { *this = std::move(other); }
    TDetachedImage& operator=(TDetachedImage&& other) noexcept
    {
        FImage = std::exchange(other.FImage, nullptr);
        FContainer = other.FContainer;
        FContainerCount = std::exchange(other.FContainerCount, 0);
        FContainerAt = other.FContainerAt;
        FOpening = other.FOpening;
        return *this;
    }

    bool Empty() const { return FImage == nullptr; }

private:
    friend class TdmGlobal;
    xml::Node* FImage = nullptr;
    // The container and its layout, in order: at most an indent, the container, a line break.
    std::array<xml::Node*, 3> FContainer{};
    std::size_t FContainerCount = 0;
    std::size_t FContainerAt = 0; // where the first of them stood
    std::uint64_t FOpening = 0;   // TXMLDocument::Openings() when taken
};

class TdmGlobal {
public:
    // Creates ControlFile and opens it on an empty document.
    TdmGlobal();
    ~TdmGlobal();
    TdmGlobal(const TdmGlobal&) = delete;
    TdmGlobal& operator=(const TdmGlobal&) = delete;

    TXMLDocument ControlFile;

    // Reads never throw (empty text, 0, -1); writes, delete and saving throw.
    std::string GetChannelValue(const std::string& name);
    void SetChannelValue(const std::string& name, const std::string& value);
    int32_t GetImageCount();
    std::string GetImageValue(int32_t position, const std::string& name);
    // The same into value, whose room is used again: for reading every image in a row.
    void GetImageValue(int32_t position, const std::string& name, std::string& value);
    void SetImageValue(int32_t position, const std::string& name, const std::string& value);
    // Reads the title of every image in order, as GetImageValue(position, "title") reads
    // each, and gives it to take; the view holds until take returns. Binding a file of
    // 100,000 images reads them all in one walk instead of finding each image again.
    // Exceptions from take pass through.
    void ReadImageTitles(const std::function<void(int32_t position, std::string_view title)>& take);
    int32_t AddImageNode();
    void DeleteImageNode(int32_t position);
    // DeleteImageNode that hands over what it removed instead of freeing it. With
    // createdContainer, an images container left empty goes too (see TDetachedImage): for
    // taking back an addition that created the container. Throws as DeleteImageNode.
    TDetachedImage DetachImageNode(int32_t position, bool createdContainer = false);
    // Puts a detached image back at position (0 to the number of children), and first its
    // container where it stood. Throws EListError for another position, and
    // std::logic_error for an image of another opening of the document, before anything
    // changes; image stays as it was then, and is empty after it went back.
    void InsertImageNode(int32_t position, TDetachedImage&& image);
    // Whether the document has provider/images, found without creating anything.
    bool HasImagesNode() const;
    // Leaves only image elements in every images container of the document element (any
    // letter case), exactly as an addition cleans them, without adding anything. The
    // images container is created first when it is missing, as an addition would. Run
    // before positions are bound to image elements, it keeps them bound for good. Like
    // the reads it never throws; a document it cannot reach stays as it is.
    void PruneImagesNode();

private:
    // The images container of the open document, found once and then remembered for as
    // long as no list of children in the document changes: binding a file of 100,000
    // images reads every title through it.
    xml::Node& ImagesElement();
    xml::Node& ImageValueElement(int32_t position, const std::string& name);
    struct {
        std::uint64_t opening = 0;
        std::uint64_t edits = 0;
        xml::Node* images = nullptr;
    } FFoundImages;

    void PruneImagesContainers(const xml::Node& appendedTo, std::size_t knownClean);

    // Whether the images container is known to hold image elements only: so it is after a
    // pruning or a deletion that found it so, for as long as no list of children in the
    // document changes otherwise. Adding an image then checks only what it
    // appended, instead of every image of a large file each time.
    bool KnownCleanImages(const xml::Node& images) const;
    void RememberCleanImages(const xml::Node& images);
    struct {
        std::uint64_t opening = 0;
        std::uint64_t edits = 0;
        const xml::Node* images = nullptr;
    } FCleanImages;
};

// The safe save for bytes that are not the store's document (a new file in the target's
// folder, flushed, renamed over the target). Touches no store: any thread may call it.
// Throws EDocumentError 'Cannot create file "<full path>". <system reason>'.
void SaveBytesSafely(const std::string& name, std::string_view bytes);

// The application's store; created after the main window (see src/app), null before.
extern TdmGlobal* dmGlobal;
