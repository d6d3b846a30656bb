/*
 * Follows each picture from a file on disk to an added image, as a stage per row. SetMaking()
 * starts a row, SetThumbnails() makes it Made or Refused, an upload leads to Checking or
 * UploadFailed, TakeAnswers() to Passed or CheckFailed, and SetAdded() ends it. Names, addresses
 * and verdicts are worked out from that state, in this order: AssignNames() with
 * UpdateAddresses(), then PreCheckAll(), because verdicts read the titles and addresses. Changed()
 * comes last and tells the views and the dialog.
 */
#include "ui/addpictures/AddPicturesModel.h"

#include <QBrush>
#include <QCoreApplication>
#include <QColor>
#include <QFileInfo>
#include <QHash>

#include "model/URLFileName.h"
#include "publish/ServerNames.h"
#include "ui/common/AddressAnswers.h"
#include "ui/common/TextConvert.h"

// These texts are only marked for translation here; tr() translates them where they are shown or
// stored as a reason.
const QString TAddPicturesModel::kMaking =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddPicturesModel", "making the thumbnail…"));
const QString TAddPicturesModel::kReady =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddPicturesModel", "ready"));
const QString TAddPicturesModel::kChecking =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddPicturesModel", "checking…"));
const QString TAddPicturesModel::kAdded =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddPicturesModel", "added"));
const QString TAddPicturesModel::kControlCharacters = QStringLiteral(
    QT_TRANSLATE_NOOP("TAddPicturesModel", "the file's name holds a control character"));

namespace {

// A tab or a line break in the name is enough.
bool HasControlCharacter(const QString& name)
{
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Gives Unasked both for an address that was not asked and for one still without an answer, so the
// caller goes on waiting in either case. The reason is written only for an address that was not
// found and otherwise stays as it was.
TProbeAnswer AnswerOf(const TAddressAnswers& checks, const std::string& url, std::string& reason)
{
    const TAddressAnswers::Answer* answer = checks.Find(url);
    if (!answer || !answer->done)
        return TProbeAnswer::Unasked;
    if (!answer->found)
        reason = answer->reason;
    return answer->found ? TProbeAnswer::Found : TProbeAnswer::NotFound;
}

} // namespace

// The order of the cells makes the column numbers, and Changed() uses BGColumn and StateColumn as
// such numbers, so they have to be kept in step with this list.
TAddPicturesModel::TAddPicturesModel(const QStringList& paths, QSet<QString> listedTitles,
                                     QObject* parent)
    : TNewImageRowsOf({Cell::Picture, Cell::Title, Cell::Name, Cell::Image, Cell::Thumb,
                       Cell::Background, Cell::Font, Cell::State},
                      std::move(listedTitles), parent)
{
    FRows.resize(std::size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        Row& row = FRows[std::size_t(i)];
        row.path = paths[i];
        row.fileName = QFileInfo(paths[i]).fileName();
        row.image.bgColour = ToStd(kBackground);
        row.image.fgColour = ToStd(kFont);
        // A refused name leaves safeName empty, and by that AssignNames() and RowsToMake() pass
        // the row over from now on.
        if (HasControlCharacter(row.fileName)) {
            row.stage = Stage::Refused;
            row.reason = tr(kControlCharacters.toUtf8().constData());
        } else {
            row.safeName = publish::SafeServerName(ToStd(row.fileName));
        }
    }
    // Names come first, because addresses and default titles are made from them and the check
    // reads both. The public folder is still empty here, so the addresses are bare names until
    // SetPublicFolder().
    AssignNames();
    PreCheckAll();
    Count();
}

// Tells whether the row's file has been uploaded. Such a row keeps its name, addresses, title and
// colours when the others are worked out again, since they describe a file that is already there.
// UploadFailed does not belong here: that row can still change.
bool TAddPicturesModel::Fixed(const Row& row) const
{
    return row.stage == Stage::Checking || row.stage == Stage::Passed ||
           row.stage == Stage::CheckFailed || row.stage == Stage::Added;
}

// Empty until a thumbnail has been made, because its extension is not known earlier.
std::string TAddPicturesModel::ThumbnailName(int row) const
{
    const Row& r = FRows[std::size_t(row)];
    return r.thumbExtension.empty() ? std::string()
                                    : publish::ThumbnailName(r.name, r.thumbExtension);
}

// Works in two passes, so that an uploaded row keeps its name even against rows above it. If the
// server has no "a.jpg" and two files have that safe name, the first row gets it and the second
// finds it taken.
void TAddPicturesModel::AssignNames()
{
    // Names of rows on the server already stay; the others take the first free ones, in
    // their order. A name is taken with its thumbnail's: both kinds of thumbnail count.
    std::unordered_set<std::string> pictures = FServerPictures;
    std::unordered_set<std::string> thumbs = FServerThumbs;
    for (const Row& row : FRows) {
        if (Fixed(row) && !row.name.empty()) {
            pictures.insert(row.name);
            // The extension of a thumbnail is settled only when it is made, so a name reserves
            // both possible ones.
            thumbs.insert(publish::ThumbnailName(row.name, ".jpg"));
            thumbs.insert(publish::ThumbnailName(row.name, ".png"));
        }
    }
    const auto taken = [&](const std::string& name) {
        return pictures.count(name) > 0 || thumbs.count(publish::ThumbnailName(name, ".jpg")) > 0 ||
               thumbs.count(publish::ThumbnailName(name, ".png")) > 0;
    };
    for (Row& row : FRows) {
        // The row's earlier name was not put into the sets, so it gets the same one again if
        // nothing else has claimed it.
        if (Fixed(row) || row.safeName.empty())
            continue;
        row.name = publish::UniqueServerName(row.safeName, taken);
        pictures.insert(row.name);
        thumbs.insert(publish::ThumbnailName(row.name, ".jpg"));
        thumbs.insert(publish::ThumbnailName(row.name, ".png"));
        UpdateAddresses(row);
    }
}

// Rebuilds what follows from the name and the folder. Folder "pics" and name "a.jpg" give
// "pics/a.jpg", with the thumbnail under "pics/thumbs/".
void TAddPicturesModel::UpdateAddresses(Row& row)
{
    if (row.name.empty())
        return;
    QString folder = FPublicFolder.trimmed();
    // An empty folder gets no slash, which would turn the bare name into a path from the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    const std::string base = ToStd(folder);
    row.image.imageURL = base + row.name;
    row.image.thumbURL =
        row.thumbExtension.empty()
            ? std::string()
            : base + "thumbs/" + publish::ThumbnailName(row.name, row.thumbExtension);
    // As Add derives a missing title; here it is shown, and can be changed, first.
    if (!row.titleEdited)
        row.image.title = URLFileName(row.image.imageURL);
}

// Gives the rows that wait for upload their verdict. Of two rows titled "Cat" and "cat", the upper
// one finds its title free and the lower one finds it used. Rows in other stages keep the verdict
// they have.
void TAddPicturesModel::PreCheckAll()
{
    // Titles of the rows above count: one pass over a hash keeps a thousand rows cheap.
    QHash<QString, int> firstWithTitle;
    for (int i = 0; i < int(FRows.size()); ++i) {
        Row& row = FRows[std::size_t(i)];
        // The same stages as in TitleCounts() and TakeAnswers(); the three have to agree on whose
        // title counts.
        const bool counts = row.stage != Stage::Refused && row.stage != Stage::Added &&
                            row.stage != Stage::CheckFailed;
        const QString key = Folded(row.image.title);
        if (row.stage == Stage::Made || row.stage == Stage::UploadFailed) {
            // Nothing is uploaded yet, so the addresses cannot be asked. Both are taken as found,
            // which leaves the verdict to the rest of the check.
            const TImageProbes probes{TProbeAnswer::Found, TProbeAnswer::Found};
            row.verdict = CheckNewImage(row.image, probes, [&](const std::string&) {
                return FListedTitles.contains(key) || firstWithTitle.contains(key);
            });
        }
        // Entered only after the row's own check, or the row would clash with itself.
        if (counts && !firstWithTitle.contains(key))
            firstWithTitle.insert(key, i);
    }
}

// For a row that waits for upload, a bad verdict is shown before an earlier upload failure,
// because the verdict is what keeps the row from being ready. Passed still reads as checking,
// since the row is not in the file yet.
QString TAddPicturesModel::State(int i) const
{
    const Row& row = FRows[std::size_t(i)];
    switch (row.stage) {
    case Stage::Making:
        return tr(kMaking.toUtf8().constData());
    case Stage::Refused:
        return row.reason;
    case Stage::Made:
    case Stage::UploadFailed:
        if (row.verdict.code != 0)
            return QCoreApplication::translate("NewImageCheck",
                                               ImageCheckMessage(row.verdict.code).c_str());
        return row.stage == Stage::Made ? tr(kReady.toUtf8().constData()) : row.reason;
    case Stage::Checking:
    case Stage::Passed:
        return tr(kChecking.toUtf8().constData());
    case Stage::CheckFailed:
        return row.reason;
    case Stage::Added:
        return tr(kAdded.toUtf8().constData());
    }
    return {};
}

QVariant TAddPicturesModel::SourceData(int i, Cell cell, int role) const
{
    const Row& row = FRows[std::size_t(i)];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (cell == Cell::Picture)
            return row.fileName;
        if (cell == Cell::Name)
            return FromStd(row.name);
        // Invalid on purpose: data() then answers with the image's text, or with State() for the
        // state column.
        return {};
    }
    if (cell == Cell::Picture && role == Qt::DecorationRole && !row.preview.isNull())
        return row.preview;
    if (cell == Cell::State && role == Qt::ForegroundRole) {
        switch (row.stage) {
        case Stage::Making:
        case Stage::Checking:
        case Stage::Passed:
            return QBrush(QColor(0x70, 0x70, 0x70));
        case Stage::Added:
            return QBrush(QColor(0x1b, 0x6e, 0x20));
        case Stage::Made:
            // Green is for a row that can be uploaded. With a bad verdict it falls through to the
            // red of the refused and failed rows.
            if (row.verdict.code == 0)
                return QBrush(QColor(0x1b, 0x6e, 0x20));
            [[fallthrough]];
        default:
            return QBrush(QColor(0xb0, 0x1c, 0x1c));
        }
    }
    if (cell == Cell::Picture && role == Qt::ToolTipRole)
        return row.thumbSize.isValid() ? tr("%1 (thumbnail %2 × %3)")
                                             .arg(row.path)
                                             .arg(row.thumbSize.width())
                                             .arg(row.thumbSize.height())
                                       : row.path;
    return {};
}

// A row whose thumbnail is in the making or whose upload failed can still be edited. Colours open
// up only when the rule is not AllRows, where the two common fields decide.
bool TAddPicturesModel::Editable(int i, Cell cell) const
{
    const Row& row = FRows[std::size_t(i)];
    if (Fixed(row) || row.stage == Stage::Refused)
        return false;
    return cell == Cell::Title ||
           (FColourRule != ColourRule::AllRows && (cell == Cell::Background || cell == Cell::Font));
}

// An added row need not count, because SetAdded() has put its title among the listed ones; refused
// and failed rows are not on their way into the file.
bool TAddPicturesModel::TitleCounts(int i) const
{
    const Stage stage = FRows[std::size_t(i)].stage;
    return stage != Stage::Refused && stage != Stage::Added && stage != Stage::CheckFailed;
}

void TAddPicturesModel::Typed(int i, Cell cell)
{
    // The marks protect the typed text: UpdateAddresses() leaves an edited title alone, and
    // TakePictureColours() leaves edited colours alone.
    Row& row = FRows[std::size_t(i)];
    if (cell == Cell::Title)
        row.titleEdited = true;
    else
        row.coloursEdited = true;
    // A title may clash with a row below, or no longer.
    PreCheckAll();
    Changed();
}

void TAddPicturesModel::Renamed(const std::vector<int>& rows)
{
    // The titles stay when the rows' addresses change.
    for (const int i : rows)
        FRows[std::size_t(i)].titleEdited = true;
    PreCheckAll();
    Changed();
}

// Uploaded rows keep their addresses, as those are the ones being asked or already added.
void TAddPicturesModel::SetPublicFolder(const QString& folder)
{
    FPublicFolder = folder;
    for (Row& row : FRows)
        if (!Fixed(row))
            UpdateAddresses(row);
    PreCheckAll();
    Changed();
}

void TAddPicturesModel::SetServerNames(std::unordered_set<std::string> pictures,
                                       std::unordered_set<std::string> thumbs)
{
    FServerPictures = std::move(pictures);
    FServerThumbs = std::move(thumbs);
    AssignNames();
    PreCheckAll();
    Changed();
}

// Stores the rule first, because TakePictureColours() reads it. Going to EachRow changes no
// colour: the rows start from what they have.
void TAddPicturesModel::SetColourRule(ColourRule rule, const QString& background,
                                      const QString& font)
{
    FColourRule = rule;
    if (rule == ColourRule::AllRows) {
        SetBackground(background);
        SetFont(font);
    }
    for (Row& row : FRows)
        TakePictureColours(row);
    PreCheckAll();
    Changed(BGColumn);
}

// Gives the row its picture's colours, if the rule asks for it and nobody typed others. A row
// without a suggestion is skipped now and served by SetThumbnails() when its thumbnail arrives.
void TAddPicturesModel::TakePictureColours(Row& row)
{
    if (FColourRule != ColourRule::FromPicture || Fixed(row) || row.coloursEdited || !row.suggested)
        return;
    row.image.bgColour = row.suggested->BackgroundText();
    row.image.fgColour = row.suggested->FontText();
}

void TAddPicturesModel::SetBackground(const QString& colour)
{
    SetForAll(&TNewImage::bgColour, colour);
}

void TAddPicturesModel::SetFont(const QString& colour)
{
    SetForAll(&TNewImage::fgColour, colour);
}

// The member pointer chooses between background and font, so both share one loop.
void TAddPicturesModel::SetForAll(std::string TNewImage::*field, const QString& colour)
{
    // The same colour for every row: what was typed into a row's cell gives way.
    for (Row& row : FRows) {
        if (Fixed(row))
            continue;
        row.image.*field = ToStd(colour);
        // Clearing the mark lets a later change to FromPicture reach rows whose colours were once
        // typed.
        row.coloursEdited = false;
    }
    PreCheckAll();
    Changed(BGColumn);
}

// Takes in rows refused because their thumbnail failed, since they have a safe name, so another
// box tries them again. Rows refused for their file name have none and stay out.
std::vector<int> TAddPicturesModel::RowsToMake() const
{
    std::vector<int> rows;
    for (int i = 0; i < int(FRows.size()); ++i) {
        const Row& row = FRows[std::size_t(i)];
        if (!Fixed(row) && !row.safeName.empty())
            rows.push_back(i);
    }
    return rows;
}

void TAddPicturesModel::SetMaking(const std::vector<int>& rows)
{
    for (const int i : rows) {
        Row& row = FRows[std::size_t(i)];
        row.stage = Stage::Making;
        row.reason.clear();
    }
    Changed();
}

// Takes the results in batches, so the check of all rows and the signals run once per batch and
// not per picture.
void TAddPicturesModel::SetThumbnails(const std::vector<std::pair<int, MadeThumbnail>>& made)
{
    for (const auto& [i, thumbnail] : made) {
        Row& row = FRows[std::size_t(i)];
        // The row is no longer waiting, so a late result must not pull it back to Made.
        if (row.stage != Stage::Making)
            continue;
        if (!thumbnail.failure.isEmpty()) {
            // Clears what an earlier successful thumbnail left, so that no old preview or
            // extension stays with a refused row.
            row.stage = Stage::Refused;
            row.reason = thumbnail.failure;
            row.thumbnail.reset();
            row.picture.reset();
            row.thumbExtension.clear();
            row.preview = QPixmap();
            row.suggested.reset();
        } else {
            row.stage = Stage::Made;
            row.thumbnail = FThumbnailStore.Keep(thumbnail.bytes);
            row.picture = thumbnail.picture;
            row.thumbExtension = ToStd(thumbnail.extension);
            row.thumbSize = thumbnail.size;
            row.preview = QPixmap::fromImage(thumbnail.preview);
            row.suggested = thumbnail.colours;
            // Needs the suggestion stored just above.
            TakePictureColours(row);
        }
        // The extension may have come, changed or gone, and the thumbnail's address follows it.
        UpdateAddresses(row);
    }
    PreCheckAll();
    Changed();
}

// Uses the same test as Count(), so the number on the button matches the rows returned. Rows whose
// upload failed are included and can be sent again.
std::vector<int> TAddPicturesModel::ReadyRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < int(FRows.size()); ++i) {
        const Row& row = FRows[std::size_t(i)];
        if ((row.stage == Stage::Made || row.stage == Stage::UploadFailed) && row.verdict.code == 0)
            rows.push_back(i);
    }
    return rows;
}

// From here on the row is Fixed: it cannot be edited, and AssignNames() reserves its name.
void TAddPicturesModel::SetUploaded(int i)
{
    Row& row = FRows[std::size_t(i)];
    row.stage = Stage::Checking;
    row.reason.clear();
    Changed();
}

// Does not look at the stage, so it also works for an uploaded row. The addresses follow the new
// name, and so does the title unless it was edited.
void TAddPicturesModel::SetServerName(int i, const std::string& name)
{
    Row& row = FRows[std::size_t(i)];
    if (row.name == name)
        return;
    row.name = name;
    UpdateAddresses(row);
    Changed();
}

void TAddPicturesModel::SetUploadFailed(int i, const QString& reason)
{
    Row& row = FRows[std::size_t(i)];
    row.stage = Stage::UploadFailed;
    row.reason = reason;
    Changed();
}

// Puts the row back among those waiting for upload. Its name is no longer held for it, so names
// are given out again before the check.
void TAddPicturesModel::Unsent(int i)
{
    Row& row = FRows[std::size_t(i)];
    row.stage = Stage::Made;
    row.reason.clear();
    AssignNames();
    PreCheckAll();
    Changed();
}

// Can be called again and again while answers come in, and returns true once no row in the
// Checking stage lacks one. Rows settled in an earlier call are left as they are.
bool TAddPicturesModel::TakeAnswers(const TAddressAnswers& checks)
{
    bool waiting = false;
    // Titles of the rows above count: one pass over a hash keeps a thousand rows cheap.
    QHash<QString, int> firstWithTitle;
    for (int i = 0; i < int(FRows.size()); ++i) {
        Row& row = FRows[std::size_t(i)];
        const QString key = Folded(row.image.title);
        const bool counts = row.stage != Stage::Refused && row.stage != Stage::Added &&
                            row.stage != Stage::CheckFailed;
        // Read before the row enters its own title, for the same reason as in PreCheckAll().
        const bool above = firstWithTitle.contains(key);
        if (counts && !above)
            firstWithTitle.insert(key, i);
        if (row.stage != Stage::Checking)
            continue;
        std::string imageReason;
        std::string thumbReason;
        const TImageProbes probes{AnswerOf(checks, row.image.imageURL, imageReason),
                                  AnswerOf(checks, row.image.thumbURL, thumbReason)};
        row.verdict = CheckNewImage(row.image, probes, [&](const std::string&) {
            return FListedTitles.contains(key) || above;
        });
        // The row stays in Checking and is looked at again in the next call, while the rows below
        // go on.
        if (row.verdict.need != TImageVerdict::Need::Nothing) {
            waiting = true;
            continue;
        }
        if (row.verdict.code == 0) {
            row.stage = Stage::Passed;
            continue;
        }
        row.stage = Stage::CheckFailed;
        row.reason = QCoreApplication::translate("NewImageCheck",
                                                 ImageCheckMessage(row.verdict.code).c_str());
        // A dead address says why, as the report of Check All Images does.
        const std::string& why = row.verdict.code == 3 ? imageReason : thumbReason;
        if ((row.verdict.code == 3 || row.verdict.code == 5) && !why.empty())
            row.reason += QStringLiteral(" (%1)").arg(FromStd(why));
    }
    Changed();
    return !waiting;
}

std::vector<int> TAddPicturesModel::PassedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < int(FRows.size()); ++i)
        if (FRows[std::size_t(i)].stage == Stage::Passed)
            rows.push_back(i);
    return rows;
}

void TAddPicturesModel::SetAdded(int i)
{
    Row& row = FRows[std::size_t(i)];
    row.stage = Stage::Added;
    // Rows checked later now see this title as one of the list's.
    FListedTitles.insert(Folded(row.image.title));
    Changed();
}

// The Fixed stages without Added: rows whose files were uploaded but which are not in the file.
std::vector<int> TAddPicturesModel::LeftOnServer() const
{
    std::vector<int> rows;
    for (int i = 0; i < int(FRows.size()); ++i) {
        const Stage stage = FRows[std::size_t(i)].stage;
        if (stage == Stage::Checking || stage == Stage::Passed || stage == Stage::CheckFailed)
            rows.push_back(i);
    }
    return rows;
}

// Emits even when both numbers are unchanged, because the signal also stands for a changed state
// of some row.
void TAddPicturesModel::Count()
{
    int ready = 0;
    int making = 0;
    for (const Row& row : FRows) {
        if (row.stage == Stage::Making)
            ++making;
        else if ((row.stage == Stage::Made || row.stage == Stage::UploadFailed) &&
                 row.verdict.code == 0)
            ++ready;
    }
    FReady = ready;
    FMaking = making;
    emit statesChanged();
}

// Announces all rows, since a change in one can alter the verdict of those below. Without rows
// there is no last index to name, so only the counts go out.
void TAddPicturesModel::Changed(int firstColumn)
{
    if (!FRows.empty())
        emit dataChanged(index(0, firstColumn), index(rowCount() - 1, StateColumn));
    Count();
}
