#pragma once

// The channel model: the open channel control file as objects over the document store.
// The model keeps no copies: every read asks dmGlobal, every write goes into it at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/dGlobal.h"

#include "model/URLFileName.h"

class TImageRec {
public:
    // Creating constructor: appends a new image element (placeholder values) and binds to it.
    TImageRec();
    // Binding constructor: binds to the image element at index; derives a missing title.
    explicit TImageRec(int32_t index);

    std::string Title() const;
    void SetTitle(const std::string& value);
    std::string ImageURL() const;
    void SetImageURL(const std::string& value);
    std::string ThumbURL() const;
    void SetThumbURL(const std::string& value);
    std::string BGColour() const;
    void SetBGColour(const std::string& value);
    std::string FGColour() const;
    void SetFGColour(const std::string& value);

    int32_t Index() const { return FIndex; }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

private:
    friend class TImagesList;
    friend class TControlFile;
    // Binds as the constructor above to an image whose title the caller has read; title
    // ends as the record's title, derived into room when it was empty.
    TImageRec(int32_t index, std::string_view& title, std::string& room);
    void Bind(std::string& title);
    void DeriveMissingTitle(std::string_view& title, std::string& room);
    std::string GetValue(const char* element) const;
    void SetValue(const char* element, const std::string& value);

    int32_t FIndex = -1;
    bool FModified = false;
};

// The five values of one image, in the order in which Add and Edit write them.
struct TImageValues {
    std::string title, imageURL, thumbURL, bgColour, fgColour;
    bool operator==(const TImageValues&) const = default;
};

// An image taken out of the list and the document whole, to be put back where it was:
// its record, the entry's title and its element (with the whitespace inside it). The element
// stays in its document's memory: it can go back only while that document is open.
class TRemovedImage {
public:
    TRemovedImage() = default;
    bool Empty() const { return !FRecord; }

private:
    friend class TImagesList;
    std::unique_ptr<TImageRec> FRecord;
    std::string FTitle;
    TDetachedImage FElement;
};

class TImagesList {
public:
    TImagesList() = default;
    ~TImagesList();
    TImagesList(const TImagesList&) = delete;
    TImagesList& operator=(const TImagesList&) = delete;

    // Appends the record, which the list owns from now on: the object handed in is the one at
    // the new position, at the same address, until it is deleted. Returns its position.
    int32_t AddImage(std::unique_ptr<TImageRec> rec);
    // Throws EListError for a position outside the list, before anything changes.
    void DeleteImage(int32_t position);
    void SetAllModified(bool value);

    // Every value of the image at position, and all of them written as one change: in the
    // order of Edit, each only where it differs. A write that fails puts back the values
    // written before it and passes the failure on. Returns the values as they were.
    TImageValues Values(int32_t position) const;
    TImageValues SetValues(int32_t position, const TImageValues& values);
    // DeleteImage that hands over what it removed, so that RestoreImage can put it back at
    // the same position, leaving the document as it was before. createdContainer: the image
    // was the addition that created the images container, which goes with it when emptied.
    TRemovedImage TakeImage(int32_t position, bool createdContainer = false);
    // Throws EListError for a position outside 0 to Count(), before anything changes.
    void RestoreImage(int32_t position, TRemovedImage&& image);

    // Makes room for count entries in all, so that a long list grows in one step.
    void Reserve(int32_t count);
    bool Modified() const { return FModified; }

    // Position accessors; throw EListError for a position outside the list.
    std::string Title(int32_t position) const;
    void SetTitle(int32_t position, const std::string& value);
    std::string ImageURL(int32_t position) const;
    void SetImageURL(int32_t position, const std::string& value);
    std::string ThumbURL(int32_t position) const;
    void SetThumbURL(int32_t position, const std::string& value);
    std::string BGColour(int32_t position) const;
    void SetBGColour(int32_t position, const std::string& value);
    std::string FGColour(int32_t position) const;
    void SetFGColour(int32_t position, const std::string& value);

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    // The title at the moment the entry was appended; the view holds until the list changes.
    std::string_view Strings(int32_t position) const;
    // The record at position; it stays at its address, bound to its image, until that image is
    // deleted (a deletion renumbers the records after it).
    TImageRec* Objects(int32_t position);
    const TImageRec* Objects(int32_t position) const;

private:
    friend class TControlFile;
    // AddImage for a record whose title the caller has just read.
    int32_t AddImage(std::unique_ptr<TImageRec> rec, std::string_view title);
    // Each record on its own, so that callers may hold it across changes of the list; the
    // entry texts side by side in one string, so that a hundred thousand of them cost little
    // more than their bytes.
    struct Entry {
        std::unique_ptr<TImageRec> record;
        std::uint32_t titleOffset;
        std::uint32_t titleSize;
    };
    // The entry for rec, its title appended to FTitles.
    Entry NewEntry(std::unique_ptr<TImageRec> rec, std::string_view title);
    const Entry& At(int32_t position) const;
    std::string Read(int32_t position, const char* element) const;
    void Write(int32_t position, const char* element, const std::string& value);

    std::vector<Entry> FEntries;
    std::string FTitles;
    bool FModified = false;
};

class TControlFile {
public:
    // Touches no store: the window makes one before the store exists.
    TControlFile();
    // Loads the named file into the store; a name that is no file gives an empty object.
    explicit TControlFile(const std::string& fileName);
    virtual ~TControlFile();
    // A load in two halves, so that a file that cannot be read costs nothing: ReadFile
    // parses the named file without touching the store (the load constructor's failure for
    // a file it cannot read, thrown before anything changed); Open then makes it the store's
    // document, in place of the open one, and binds one record per image as the load
    // constructor does.
    static TReadDocument ReadFile(const std::string& fileName);
    static std::unique_ptr<TControlFile> Open(TReadDocument&& read);
    // Empties the store's document, as New does before it makes the new empty object, so that
    // the empty image list matches the document from the start.
    static void ClearDocument();
    TControlFile(const TControlFile&) = delete;
    TControlFile& operator=(const TControlFile&) = delete;

    TImagesList& Images() { return *FImages; }
    const TImagesList& Images() const { return *FImages; }

    std::string Title() const;
    void SetTitle(const std::string& value);
    std::string Copyright() const;
    void SetCopyright(const std::string& value);
    std::string NewsURL() const;
    void SetNewsURL(const std::string& value);
    std::string Description() const;
    void SetDescription(const std::string& value);
    std::string PreviewURL() const;
    void SetPreviewURL(const std::string& value);
    bool SubscriptionOnly() const;
    void SetSubscriptionOnly(bool value);
    std::string SubscriptionURL() const;
    void SetSubscriptionURL(const std::string& value);
    std::string TermsURL() const;
    void SetTermsURL(const std::string& value);

    bool Modified() const { return FModified; }
    bool IsModified() const;

    // A copy of unsaved work: the document exactly as it is now, every node kept (see
    // TXMLDocument::Snapshot), and the bytes that SaveToFile would write now.
    std::string Snapshot() const;
    std::string SaveToBytes() const;
    // Snapshot() of the store's document taken a piece at a time (TSnapshotInProgress), and
    // the bytes SaveToFile would write for the document a snapshot holds, made from the
    // snapshot alone on any thread.
    static std::unique_ptr<TSnapshotInProgress> StartSnapshot();
    static std::string SavedBytesOf(std::string_view snapshot);
    // The object for such a copy, opened in place of the store's document as a load does.
    // A damaged copy throws EDocumentError and leaves the document as it was.
    static std::unique_ptr<TControlFile> FromSnapshot(std::string_view snapshot);
    // The safe save of the document layer for other bytes (a new file in the folder, flushed,
    // renamed over the target); touches no store, so any thread may call it.
    static void WriteFileSafely(const std::string& fileName, std::string_view bytes);
    // Whether the document has its images container yet (an addition creates it), asked
    // without creating it.
    bool HasImagesNode() const;
    void SaveToFile(const std::string& fileName);

private:
    void SetPlain(const char* element, const std::string& value);
    // Binds one record per image of the document just opened.
    void BindImages();

    std::unique_ptr<TImagesList> FImages;
    bool FModified = false;
};
