/*
 * Holds the rows of images to be added and keeps a verdict on each. CheckRow() judges a row from
 * its fields, the titles and the answers known so far; if an address must be asked first, the row
 * waits in FWaiting until Answered() checks it again. Colours taken from pictures follow the same
 * path through AskColours(), FWaitingColours and ColoursAnswered(). Changes to the rows end in
 * Count(), which renews the totals and tells the dialog.
 */
#include "ui/addimages/AddImagesModel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QStyle>
#include <algorithm>

#include "ui/common/AddressAnswers.h"
#include "ui/common/TextConvert.h"
#include "ui/captions/PictureColours.h"
#include "model/URLFileName.h"

// Kept as the source text, which State() translates each time it is shown.
const QString TAddImagesModel::kChecking =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddImagesModel", "checking…"));
const QString TAddImagesModel::kReady =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddImagesModel", "ready"));

TAddImagesModel::TAddImagesModel(const QStringList& addresses, Listed listed,
                                 TAddressAnswers& checks, TPictureColours& colours, QObject* parent)
    : TNewImageRowsOf(
          {Cell::Title, Cell::Image, Cell::Thumb, Cell::Background, Cell::Font, Cell::State},
          std::move(listed.titles), parent),
      FListedAddresses(std::move(listed.addresses)), FChecks(checks), FColours(colours)
{
    FRows.resize(std::size_t(addresses.size()));
    std::unordered_map<std::string, int> firstWithAddress;
    for (int i = 0; i < int(FRows.size()); ++i) {
        Row& row = FRows[std::size_t(i)];
        row.image.imageURL = ToStd(addresses[i]);
        // As Add derives a missing title; here it is shown, and can be changed, first.
        row.image.title = URLFileName(row.image.imageURL);
        row.image.bgColour = ToStd(kBackground);
        row.image.fgColour = ToStd(kFont);
        row.inFile = FListedAddresses.count(row.image.imageURL) > 0;
        // Only the first row with an address is entered, and later ones point to it: for A, B, A,
        // A the last two rows both get sameAs 0. This is a mark for the user; CheckRow() does not
        // look at it.
        const auto [at, first] = firstWithAddress.try_emplace(row.image.imageURL, i);
        if (!first)
            row.sameAs = at->second;
    }
    // Connected before the first CheckRow(), which already sends requests.
    connect(&FChecks, &TAddressAnswers::answered, this, &TAddImagesModel::Answered);
    connect(&FColours, &TPictureColours::answered, this, &TAddImagesModel::ColoursAnswered);
    // Must come before the checks: with an empty index no row would clash with a title above it.
    IndexTitles();
    for (int i = 0; i < int(FRows.size()); ++i)
        CheckRow(i);
    Count();
}

QString TAddImagesModel::State(int row) const
{
    const Row& r = FRows[std::size_t(row)];
    // Asked first, because the code counts only once the row waits for nothing more.
    if (r.Checking())
        return tr(kChecking.toUtf8().constData());
    if (r.verdict.code == 0)
        return tr(kReady.toUtf8().constData());
    QString message =
        QCoreApplication::translate("NewImageCheck", ImageCheckMessage(r.verdict.code).c_str());
    // A dead address says why, as the report of Check All Images does.
    if ((r.verdict.code == 3 || r.verdict.code == 5) && !r.reason.empty())
        message += QStringLiteral(" (%1)").arg(FromStd(r.reason));
    return message;
}

QVariant TAddImagesModel::SourceData(int i, Cell cell, int role) const
{
    const Row& row = FRows[std::size_t(i)];
    if (cell == Cell::State && role == Qt::ForegroundRole) {
        if (row.Checking())
            return QBrush(QColor(0x70, 0x70, 0x70));
        return QBrush(row.verdict.code == 0 ? QColor(0x1b, 0x6e, 0x20) : QColor(0xb0, 0x1c, 0x1c));
    }
    // A row that is both in the file and repeated names the file. Rows are shown counted from 1,
    // so sameAs 0 reads "row 1".
    if (cell == Cell::Image && (row.inFile || row.sameAs >= 0)) {
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (role == Qt::ToolTipRole)
            return row.inFile ? tr("This address is in the file already")
                              : tr("This address is in row %1 too").arg(row.sameAs + 1);
    }
    // The reason concerns both colours, so both cells have the tooltip, but one icon is enough for
    // the pair.
    if ((cell == Cell::Background || cell == Cell::Font) && !row.coloursNotTaken.empty()) {
        if (role == Qt::DecorationRole && cell == Cell::Background)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (role == Qt::ToolTipRole)
            return tr("Not taken from the picture: %1").arg(FromStd(row.coloursNotTaken));
    }
    return {};
}

// The addresses cannot be typed. The constructor relies on this: it sets inFile and sameAs once,
// and nothing renews them.
bool TAddImagesModel::Editable(int /*row*/, Cell cell) const
{
    return cell == Cell::Title || cell == Cell::Background || cell == Cell::Font;
}

void TAddImagesModel::Typed(int i, Cell cell)
{
    if (cell == Cell::Title) {
        // Every row below may clash with it now, or no longer.
        Renamed({i});
        return;
    }
    // Typed colours are the row's own: a picture's answer no longer replaces them.
    Row& row = FRows[std::size_t(i)];
    // ColoursAnswered() compares this with the picture answered, so clearing it makes a late
    // answer pass the row by. This holds for both colours, even if only one was typed.
    row.coloursFrom.clear();
    row.coloursWaiting = false;
    row.coloursNotTaken.clear();
    CheckRow(i);
    emit dataChanged(index(i, 0), index(i, StateColumn));
    Count();
}

void TAddImagesModel::SetThumbnailRule(TThumbnailRule rule, const std::string& pattern)
{
    for (int i = 0; i < int(FRows.size()); ++i) {
        Row& row = FRows[std::size_t(i)];
        std::string thumb = ThumbnailFor(rule, pattern, row.image.imageURL);
        // A row whose thumbnail stays the same needs no new check and sends no request.
        if (thumb == row.image.thumbURL)
            continue;
        row.image.thumbURL = std::move(thumb);
        CheckRow(i);
        // The thumbnail is the picture the colours come from.
        if (FColourRule == ColourRule::FromPicture)
            AskColours(i);
    }
    // The range from the thumbnail to the state also covers the colours, which AskColours() may
    // just have changed.
    if (!FRows.empty())
        emit dataChanged(index(0, ThumbColumn), index(rowCount() - 1, StateColumn));
    Count();
}

// Shared by both colours through the member pointer. It overwrites what was typed into single
// rows.
void TAddImagesModel::SetColumn(int column, std::string TNewImage::*field, const QString& value)
{
    const std::string text = ToStd(value);
    for (int i = 0; i < int(FRows.size()); ++i) {
        FRows[std::size_t(i)].image.*field = text;
        CheckRow(i);
    }
    if (!FRows.empty())
        emit dataChanged(index(0, column), index(rowCount() - 1, StateColumn));
    Count();
}

void TAddImagesModel::SetBackground(const QString& colour)
{
    SetColumn(BGColumn, &TNewImage::bgColour, colour);
}

void TAddImagesModel::SetFont(const QString& colour)
{
    SetColumn(FGColumn, &TNewImage::fgColour, colour);
}

void TAddImagesModel::SetColourRule(ColourRule rule, const QString& background, const QString& font)
{
    FColourRule = rule;
    for (int i = 0; i < int(FRows.size()); ++i) {
        Row& row = FRows[std::size_t(i)];
        // Without this, AskColours() would take the picture for one already asked and return,
        // leaving the row with the fixed colours.
        row.coloursFrom.clear();
        row.coloursWaiting = false;
        row.coloursNotTaken.clear();
        // Set under either rule: with colours from the picture, these show until the answer comes,
        // and remain if it fails.
        row.image.bgColour = ToStd(background);
        row.image.fgColour = ToStd(font);
        if (rule == ColourRule::FromPicture)
            AskColours(i);
        CheckRow(i);
    }
    if (!FRows.empty())
        emit dataChanged(index(0, BGColumn), index(rowCount() - 1, StateColumn));
    Count();
}

void TAddImagesModel::AskColours(int i)
{
    Row& row = FRows[std::size_t(i)];
    const std::string& picture =
        row.image.thumbURL.empty() ? row.image.imageURL : row.image.thumbURL;
    // The same picture is already awaited or taken.
    if (picture == row.coloursFrom)
        return;
    row.coloursFrom = picture;
    row.coloursNotTaken.clear();
    // An answer that is already there is used at once, and the row joins no queue.
    if (const TPictureColours::Answer* answer = FColours.Find(picture); answer && answer->done) {
        TakeColours(i);
        return;
    }
    row.coloursWaiting = true;
    // Queued before the request, so the answer finds the row however soon it comes. A row that
    // went from picture A to B and back stands twice in A's list; taking the same colours twice
    // gives the same result.
    FWaitingColours[picture].push_back(i);
    FColours.AskAddress(picture);
}

void TAddImagesModel::TakeColours(int i)
{
    Row& row = FRows[std::size_t(i)];
    const TPictureColours::Answer* answer = FColours.Find(row.coloursFrom);
    if (!answer || !answer->done)
        return;
    row.coloursWaiting = false;
    if (answer->ok) {
        row.image.bgColour = answer->colours.BackgroundText();
        row.image.fgColour = answer->colours.FontText();
        row.coloursNotTaken.clear();
    } else {
        // The row keeps the colours it had, and SourceData() shows the reason.
        row.coloursNotTaken = answer->reason;
    }
    CheckRow(i);
}

void TAddImagesModel::ColoursAnswered(const std::vector<std::string>& pictures)
{
    // An empty range, widened by each row changed: rows 5 and 2 give 2 to 5, announced in one
    // signal. If last is still -1, no row changed.
    int first = rowCount();
    int last = -1;
    for (const std::string& picture : pictures) {
        const auto at = FWaitingColours.find(picture);
        if (at == FWaitingColours.end())
            continue;
        const std::vector<int> rows = std::move(at->second);
        FWaitingColours.erase(at);
        for (const int i : rows) {
            // A row may have moved on to another picture, or to typed colours, since.
            if (FRows[std::size_t(i)].coloursFrom != picture)
                continue;
            TakeColours(i);
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    if (last >= 0)
        emit dataChanged(index(first, BGColumn), index(last, StateColumn));
    Count();
}

// The rows named are ignored, because one title can affect any row below it. With "a" in rows 0
// and 1, renaming row 0 frees row 1. The index is rebuilt first, as the checks read it.
void TAddImagesModel::Renamed(const std::vector<int>& /*rows*/)
{
    IndexTitles();
    CheckAll();
    if (!FRows.empty())
        emit dataChanged(index(0, TitleColumn), index(rowCount() - 1, StateColumn));
    Count();
}

std::vector<TNewImage> TAddImagesModel::ReadyRows() const
{
    std::vector<TNewImage> ready;
    for (const Row& row : FRows)
        if (row.Ready())
            ready.push_back(row.image);
    return ready;
}

TProbeAnswer TAddImagesModel::AnswerFor(const std::string& url) const
{
    const TAddressAnswers::Answer* answer = FChecks.Find(url);
    // A request still under way counts as unasked too, so the row goes on waiting.
    if (!answer || !answer->done)
        return TProbeAnswer::Unasked;
    return answer->found ? TProbeAnswer::Found : TProbeAnswer::NotFound;
}

// Works on the current fields each time, so it can be called after any change. It emits nothing:
// callers announce the changed cells and call Count().
void TAddImagesModel::CheckRow(int i)
{
    Row& row = FRows[std::size_t(i)];
    const TImageProbes probes{AnswerFor(row.image.imageURL), AnswerFor(row.image.thumbURL)};
    // The list's titles, and the titles of the rows above: those are in the list by the
    // time this row would be added one by one.
    const TTitleTaken taken = [this, i](const std::string& title) {
        const QString key = Folded(title);
        // A title missing from the index gives i itself, which is not below i. If row 4 shares its
        // title with row 1, then 1 < 4 and it is taken; for row 1 it is 1 < 1, so a row never
        // clashes with itself.
        return FListedTitles.contains(key) || FFirstWithTitle.value(key, i) < i;
    };
    row.verdict = CheckNewImage(row.image, probes, taken);
    row.reason.clear();
    const std::string* waitingFor = nullptr;
    if (row.verdict.need == TImageVerdict::Need::ImageProbe)
        waitingFor = &row.image.imageURL;
    else if (row.verdict.need == TImageVerdict::Need::ThumbProbe)
        waitingFor = &row.image.thumbURL;
    if (waitingFor) {
        // A row is checked many times while it waits, for instance at every renaming. Comparing
        // with waitsFor keeps it from being added to the same list each time.
        if (row.waitsFor != *waitingFor) {
            row.waitsFor = *waitingFor;
            FWaiting[row.waitsFor].push_back(i);
        }
        FChecks.Ask(*waitingFor);
    } else if (row.verdict.code == 3 || row.verdict.code == 5) {
        // Code 3 concerns the image address and code 5 the thumbnail.
        const std::string& url = row.verdict.code == 3 ? row.image.imageURL : row.image.thumbURL;
        if (const TAddressAnswers::Answer* answer = FChecks.Find(url))
            row.reason = answer->reason;
    }
}

void TAddImagesModel::CheckAll()
{
    for (int i = 0; i < int(FRows.size()); ++i)
        CheckRow(i);
}

// Must run after any change of a title and before the checks. With the same title in rows 1 and 4,
// row 4 is entered first and then replaced by row 1. The keys go through Folded(), as in the
// lookup of CheckRow().
void TAddImagesModel::IndexTitles()
{
    FFirstWithTitle.clear();
    FFirstWithTitle.reserve(qsizetype(FRows.size()));
    // From the bottom up, so that the first row with a title is the one that stays.
    for (int i = int(FRows.size()) - 1; i >= 0; --i)
        FFirstWithTitle.insert(Folded(FRows[std::size_t(i)].image.title), i);
}

QString TAddImagesModel::LeftOutText() const
{
    QString text;
    for (int row = 0; row < rowCount(); ++row) {
        const Row& r = FRows[std::size_t(row)];
        // Passes over rows that still wait for an answer and rows without a complaint, so only
        // refused ones are copied.
        if (r.verdict.need != TImageVerdict::Need::Nothing || r.verdict.code == 0)
            continue;
        // A paste skips the comment lines (AddressLines), so the text goes back as it is.
        text += QStringLiteral("# ") + State(row) + u'\n' + FromStd(r.image.imageURL) + u'\n';
    }
    return text;
}

// A row counts as checking or ready, never both; of 5 rows with 3 ready and 1 checking, one is
// refused. Repeated addresses are counted apart from that, so a ready row can be among them.
void TAddImagesModel::Count()
{
    int ready = 0;
    int checking = 0;
    int repeated = 0;
    for (const Row& row : FRows) {
        if (row.Checking())
            ++checking;
        else if (row.Ready())
            ++ready;
        if (row.inFile || row.sameAs >= 0)
            ++repeated;
    }
    FReady = ready;
    FChecking = checking;
    FRepeated = repeated;
    emit statesChanged();
}

void TAddImagesModel::Answered(const std::vector<std::string>& urls)
{
    int first = rowCount();
    int last = -1;
    for (const std::string& url : urls) {
        const auto at = FWaiting.find(url);
        if (at == FWaiting.end())
            continue;
        // The list is taken out before any row is checked, because CheckRow() may add to FWaiting:
        // a row whose image was found may next wait for its thumbnail. That could invalidate the
        // iterator.
        const std::vector<int> rows = std::move(at->second);
        FWaiting.erase(at);
        for (const int i : rows) {
            // A row may have moved on to another address since it asked (a new rule).
            FRows[std::size_t(i)].waitsFor.clear();
            // waitsFor had to be cleared first: if the row still needs an address, CheckRow()
            // would otherwise believe it queued and leave it out of the list.
            CheckRow(i);
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    if (last >= 0)
        emit dataChanged(index(first, ThumbColumn), index(last, StateColumn));
    // Runs even if no row was waiting, so statesChanged follows every batch of answers.
    Count();
}
