#include "model/uControlFile.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "document/DocumentError.h"
#include "document/dGlobal.h"

namespace {

TdmGlobal& Store()
{
    // Only the empty constructor may run before the store exists; anything else here is
    // a programming error, better reported than a null dereference.
    if (dmGlobal == nullptr)
        throw std::logic_error("The document store does not exist yet");
    return *dmGlobal;
}

std::string WithLFLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows stands for the pair
        result.push_back(text[i]);
    }
    return result;
}

bool IsExistingFile(const std::string& name)
{
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TImageRec

// The store answers -1 when it cannot add an element; the record then reads empty texts.
TImageRec::TImageRec() : FIndex(Store().AddImageNode()) {}

TImageRec::TImageRec(int32_t index) : FIndex(index)
{
    std::string title;
    Bind(title);
}

TImageRec::TImageRec(int32_t index, std::string_view& title, std::string& room) : FIndex(index)
{
    DeriveMissingTitle(title, room);
}

void TImageRec::Bind(std::string& title)
{
    if (FIndex == -1)
        title.clear();
    else
        Store().GetImageValue(FIndex, "title", title);
    std::string_view view = title;
    DeriveMissingTitle(view, title);
}

void TImageRec::DeriveMissingTitle(std::string_view& title, std::string& room)
{
    if (title.empty()) {
        SetTitle(URLFileName(ImageURL()));
        room = Title();
        title = room;
    }
    // A title derived from the address is not the user's change.
    FModified = false;
}

std::string TImageRec::GetValue(const char* element) const
{
    if (FIndex == -1)
        return {};
    return Store().GetImageValue(FIndex, element);
}

void TImageRec::SetValue(const char* element, const std::string& value)
{
    if (GetValue(element) == value)
        return;
    // Marked before the write, so a failed write still counts as unsaved work.
    FModified = true;
    Store().SetImageValue(FIndex, element, value);
}

std::string TImageRec::Title() const
{
    return GetValue("title");
}
void TImageRec::SetTitle(const std::string& value)
{
    SetValue("title", value);
}
std::string TImageRec::ImageURL() const
{
    return GetValue("loc");
}
void TImageRec::SetImageURL(const std::string& value)
{
    SetValue("loc", value);
}
std::string TImageRec::ThumbURL() const
{
    return GetValue("thumb");
}
void TImageRec::SetThumbURL(const std::string& value)
{
    SetValue("thumb", value);
}
std::string TImageRec::BGColour() const
{
    return GetValue("background");
}
void TImageRec::SetBGColour(const std::string& value)
{
    SetValue("background", value);
}
std::string TImageRec::FGColour() const
{
    return GetValue("font");
}
void TImageRec::SetFGColour(const std::string& value)
{
    SetValue("font", value);
}

// ---------------------------------------------------------------------------------------
// TImagesList

TImagesList::~TImagesList() = default;

const TImagesList::Entry& TImagesList::At(int32_t position) const
{
    if (position < 0 || position >= Count())
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    return FEntries[static_cast<std::size_t>(position)];
}

int32_t TImagesList::AddImage(std::unique_ptr<TImageRec> rec)
{
    if (!rec)
        throw std::invalid_argument("No image record to add");
    const std::string title = rec->Title();
    return AddImage(std::move(rec), title);
}

TImagesList::Entry TImagesList::NewEntry(std::unique_ptr<TImageRec> rec, std::string_view title)
{
    if (FTitles.size() + title.size() > UINT32_MAX)
        throw std::length_error("The image titles are too long");
    const auto offset = static_cast<std::uint32_t>(FTitles.size());
    FTitles.append(title);
    return Entry{std::move(rec), offset, static_cast<std::uint32_t>(title.size())};
}

int32_t TImagesList::AddImage(std::unique_ptr<TImageRec> rec, std::string_view title)
{
    // Room first (the vector doubles as it grows), so that nothing can fail once the title
    // is appended.
    FEntries.emplace_back();
    try {
        FEntries.back() = NewEntry(std::move(rec), title);
    } catch (...) {
        FEntries.pop_back();
        throw;
    }
    return Count() - 1;
}

void TImagesList::DeleteImage(int32_t position)
{
    TakeImage(position);
}

TRemovedImage TImagesList::TakeImage(int32_t position, bool createdContainer)
{
    At(position); // a position outside the list fails here, before anything changes
    TRemovedImage removed;
    removed.FTitle = Strings(position);
    // The list position is the element index, so the same number goes to the store.
    removed.FElement = Store().DetachImageNode(position, createdContainer);
    Entry& entry = FEntries[static_cast<std::size_t>(position)];
    removed.FRecord = std::move(entry.record);
    // The title's bytes stay in FTitles until the list goes.
    FEntries.erase(FEntries.begin() + position);
    for (Entry& later : FEntries) {
        if (later.record->FIndex > position)
            --later.record->FIndex;
    }
    FModified = true;
    return removed;
}

void TImagesList::RestoreImage(int32_t position, TRemovedImage&& image)
{
    if (position < 0 || position > Count())
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    if (!image.FRecord)
        throw std::invalid_argument("No removed image to put back");
    // Room and the title first: what can fail does so before the document changes.
    if (FEntries.size() == FEntries.capacity())
        FEntries.reserve(2 * FEntries.size() + 1);
    Entry entry = NewEntry(nullptr, image.FTitle);
    Store().InsertImageNode(position, std::move(image.FElement));
    for (Entry& later : FEntries) {
        if (later.record->FIndex >= position)
            ++later.record->FIndex;
    }
    // The record that was taken out comes back itself, bound to its element again.
    entry.record = std::move(image.FRecord);
    entry.record->FIndex = position;
    FEntries.insert(FEntries.begin() + position, std::move(entry));
    image.FTitle.clear();
    FModified = true;
}

TImageValues TImagesList::Values(int32_t position) const
{
    return {Title(position), ImageURL(position), ThumbURL(position), BGColour(position),
            FGColour(position)};
}

TImageValues TImagesList::SetValues(int32_t position, const TImageValues& values)
{
    TImageValues old = Values(position);
    using Setter = void (TImagesList::*)(int32_t, const std::string&);
    static constexpr std::pair<Setter, std::string TImageValues::*> kInOrder[] = {
        {&TImagesList::SetTitle, &TImageValues::title},
        {&TImagesList::SetImageURL, &TImageValues::imageURL},
        {&TImagesList::SetThumbURL, &TImageValues::thumbURL},
        {&TImagesList::SetBGColour, &TImageValues::bgColour},
        {&TImagesList::SetFGColour, &TImageValues::fgColour},
    };
    std::size_t written = 0;
    try {
        for (const auto& [set, field] : kInOrder) {
            (this->*set)(position, values.*field);
            ++written;
        }
    } catch (...) {
        // The old values were read from these very elements, so writing them back succeeds.
        for (std::size_t i = 0; i < written; ++i) {
            const auto& [set, field] = kInOrder[i];
            (this->*set)(position, old.*field);
        }
        throw;
    }
    return old;
}

void TImagesList::SetAllModified(bool value)
{
    for (Entry& entry : FEntries)
        entry.record->SetModified(value);
    FModified = value;
}

std::string_view TImagesList::Strings(int32_t position) const
{
    const Entry& entry = At(position);
    return std::string_view(FTitles).substr(entry.titleOffset, entry.titleSize);
}

void TImagesList::Reserve(int32_t count)
{
    if (count > 0)
        FEntries.reserve(static_cast<std::size_t>(count));
}

TImageRec* TImagesList::Objects(int32_t position)
{
    return At(position).record.get();
}

const TImageRec* TImagesList::Objects(int32_t position) const
{
    return At(position).record.get();
}

std::string TImagesList::Read(int32_t position, const char* element) const
{
    return At(position).record->GetValue(element);
}

void TImagesList::Write(int32_t position, const char* element, const std::string& value)
{
    Objects(position)->SetValue(element, value);
}

std::string TImagesList::Title(int32_t p) const
{
    return Read(p, "title");
}
void TImagesList::SetTitle(int32_t p, const std::string& v)
{
    Write(p, "title", v);
}
std::string TImagesList::ImageURL(int32_t p) const
{
    return Read(p, "loc");
}
void TImagesList::SetImageURL(int32_t p, const std::string& v)
{
    Write(p, "loc", v);
}
std::string TImagesList::ThumbURL(int32_t p) const
{
    return Read(p, "thumb");
}
void TImagesList::SetThumbURL(int32_t p, const std::string& v)
{
    Write(p, "thumb", v);
}
std::string TImagesList::BGColour(int32_t p) const
{
    return Read(p, "background");
}
void TImagesList::SetBGColour(int32_t p, const std::string& v)
{
    Write(p, "background", v);
}
std::string TImagesList::FGColour(int32_t p) const
{
    return Read(p, "font");
}
void TImagesList::SetFGColour(int32_t p, const std::string& v)
{
    Write(p, "font", v);
}

// ---------------------------------------------------------------------------------------
// TControlFile

TControlFile::TControlFile() : FImages(std::make_unique<TImagesList>()) {}

TControlFile::TControlFile(const std::string& fileName) : TControlFile()
{
    // A name that is no file leaves the store's current document as it is.
    if (!IsExistingFile(fileName))
        return;

    TdmGlobal& store = Store();
    store.ControlFile.SetActive(false);
    store.ControlFile.SetFileName(fileName);
    store.ControlFile.SetActive(true);
    BindImages();
}

TReadDocument TControlFile::ReadFile(const std::string& fileName)
{
    return TXMLDocument::Read(fileName);
}

std::unique_ptr<TControlFile> TControlFile::Open(TReadDocument&& read)
{
    Store().ControlFile.Open(std::move(read));
    auto file = std::make_unique<TControlFile>();
    file->BindImages();
    return file;
}

std::unique_ptr<TControlFile> TControlFile::FromSnapshot(std::string_view snapshot)
{
    Store().ControlFile.OpenSnapshot(snapshot);
    auto file = std::make_unique<TControlFile>();
    // Counting would create a missing images container, which the copied work did not have.
    if (Store().HasImagesNode())
        file->BindImages();
    return file;
}

std::string TControlFile::Snapshot() const
{
    return Store().ControlFile.Snapshot();
}

std::string TControlFile::SaveToBytes() const
{
    return Store().ControlFile.SaveToBytes();
}

std::unique_ptr<TSnapshotInProgress> TControlFile::StartSnapshot()
{
    return std::make_unique<TSnapshotInProgress>(Store().ControlFile);
}

std::string TControlFile::SavedBytesOf(std::string_view snapshot)
{
    return TXMLDocument::SavedBytesOf(snapshot);
}

void TControlFile::WriteFileSafely(const std::string& fileName, std::string_view bytes)
{
    SaveBytesSafely(fileName, bytes);
}

void TControlFile::BindImages()
{
    TdmGlobal& store = Store();
    // Records are bound by position over all child nodes of `images`, but the first image
    // addition strips every child that is not an `image` element, which would move later
    // images under records bound to other elements. Cleaning before any record is bound
    // keeps record p on the p-th image for good.
    store.PruneImagesNode();
    const int32_t count = store.GetImageCount();
    FImages->Reserve(count);
    std::string derived;
    store.ReadImageTitles([&](int32_t position, std::string_view title) {
        FImages->AddImage(std::unique_ptr<TImageRec>(new TImageRec(position, title, derived)),
                          title);
    });
    // The titles grew by doubling; the room beyond them would stay unused.
    FImages->FTitles.shrink_to_fit();
    FModified = false;
}

void TControlFile::ClearDocument()
{
    TdmGlobal& store = Store();
    store.ControlFile.SetActive(false);
    store.ControlFile.SetFileName(std::string());
    store.ControlFile.SetActive(true);
}

TControlFile::~TControlFile() = default;

void TControlFile::SetPlain(const char* element, const std::string& value)
{
    TdmGlobal& store = Store();
    if (store.GetChannelValue(element) == value)
        return;
    // Written first: a failed write must not count as unsaved work.
    store.SetChannelValue(element, value);
    FModified = true;
}

std::string TControlFile::Title() const
{
    return Store().GetChannelValue("title");
}
void TControlFile::SetTitle(const std::string& value)
{
    SetPlain("title", value);
}
std::string TControlFile::Copyright() const
{
    return Store().GetChannelValue("copyright");
}
void TControlFile::SetCopyright(const std::string& value)
{
    SetPlain("copyright", value);
}
std::string TControlFile::NewsURL() const
{
    return Store().GetChannelValue("news");
}
void TControlFile::SetNewsURL(const std::string& value)
{
    SetPlain("news", value);
}
std::string TControlFile::PreviewURL() const
{
    return Store().GetChannelValue("preview");
}
void TControlFile::SetPreviewURL(const std::string& value)
{
    SetPlain("preview", value);
}
std::string TControlFile::SubscriptionURL() const
{
    return Store().GetChannelValue("signup");
}
void TControlFile::SetSubscriptionURL(const std::string& value)
{
    SetPlain("signup", value);
}
std::string TControlFile::TermsURL() const
{
    return Store().GetChannelValue("legal");
}
void TControlFile::SetTermsURL(const std::string& value)
{
    SetPlain("legal", value);
}

std::string TControlFile::Description() const
{
    return Store().GetChannelValue("description");
}

void TControlFile::SetDescription(const std::string& value)
{
    TdmGlobal& store = Store();
    // Compared before the line breaks are changed: text with CR LF always counts as a change,
    // even when its LF form is what the document already holds.
    if (store.GetChannelValue("description") == value)
        return;
    store.SetChannelValue("description", WithLFLineBreaks(value));
    FModified = true;
}

bool TControlFile::SubscriptionOnly() const
{
    return Store().GetChannelValue("subscription") == "1";
}

void TControlFile::SetSubscriptionOnly(bool value)
{
    if (value != SubscriptionOnly())
        FModified = true;
    // Always written, so that whatever text the file held becomes the canonical "1" or "0".
    Store().SetChannelValue("subscription", value ? "1" : "0");
}

bool TControlFile::IsModified() const
{
    if (FModified || FImages->Modified())
        return true;
    for (int32_t i = 0; i < FImages->Count(); ++i) {
        const TImageRec* rec = FImages->Objects(i);
        if (rec && rec->Modified())
            return true;
    }
    return false;
}

bool TControlFile::HasImagesNode() const
{
    return Store().HasImagesNode();
}

void TControlFile::SaveToFile(const std::string& fileName)
{
    Store().ControlFile.SaveToFile(fileName);
    FModified = false;
    FImages->SetAllModified(false);
}
