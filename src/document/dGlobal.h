#pragma once

// The document store: the application's one channel control file document and the
// operations by which the model reads and changes it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "document/DocumentError.h"

namespace xml {
class Document;
class Node;
} // namespace xml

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

    // Writes the open document to the named file. Throws EDocumentError.
    void SaveToFile(const std::string& name) const;

    // The tree while open, nullptr while closed.
    xml::Document* Tree() const;
    // Counts the openings: a tree is the same tree only while this stays the same.
    std::uint64_t Openings() const { return FOpenings; }

private:
    std::string FFileName;
    std::unique_ptr<xml::Document> FTree;
    std::uint64_t FOpenings = 0;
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

// The application's store; created after the main window (see src/app), null before.
extern TdmGlobal* dmGlobal;
