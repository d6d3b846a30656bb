#pragma once

// The rows of the "Add Images" dialog: one new image per address, each with the state of its
// checks. A row is checked exactly as Add checks its fields (NewImageCheck.h); its titles are
// compared with the list's and with the rows above it, and its addresses are asked on the
// network engine, all at once, through TAddressAnswers. Ten thousand rows stay cheap: the
// table asks for the rows it shows, and answers update only the rows that wait for them.

#include <QHash>
#include <QSet>
#include <QStringList>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/common/NewImageCheck.h"
#include "ui/addimages/NewImageRows.h"
#include "ui/addimages/ThumbnailRule.h"
#include "model/NewImage.h"

class TAddressAnswers;
class TPictureColours;

// One pasted or dropped address and the state of its checks.
struct TAddImagesRow {
    TNewImage image;
    TImageVerdict verdict;
    std::string reason;   // why the probe of code 3 or 5 failed
    int sameAs = -1;      // the first row above with the same image address
    bool inFile = false;  // the image address is in the file already
    std::string waitsFor; // the address whose answer the row is registered for
    // The picture the row's colours come from or wait for; empty for colours of the
    // fields or typed into the row.
    std::string coloursFrom;
    bool coloursWaiting = false;
    std::string coloursNotTaken; // why the picture gave no colours
    bool Ready() const
    {
        return verdict.need == TImageVerdict::Need::Nothing && verdict.code == 0 && !coloursWaiting;
    }
    bool Checking() const
    {
        return verdict.need != TImageVerdict::Need::Nothing ||
               (verdict.code == 0 && coloursWaiting);
    }
};

class TAddImagesModel : public TNewImageRowsOf<TAddImagesRow> {
    Q_OBJECT

public:
    enum Column { TitleColumn, ImageColumn, ThumbColumn, BGColumn, FGColumn, StateColumn, Columns };

    // What the open file already holds.
    struct Listed {
        QSet<QString> titles; // folded (QString::toCaseFolded), as the list compares them
        std::unordered_set<std::string> addresses;
    };

    static const QString kChecking;
    static const QString kReady;

    TAddImagesModel(const QStringList& addresses, Listed listed, TAddressAnswers& checks,
                    TPictureColours& colours, QObject* parent = nullptr);

    void SetThumbnailRule(TThumbnailRule rule, const std::string& pattern);
    void SetBackground(const QString& colour) override;
    void SetFont(const QString& colour) override;
    // Each row's picture is its thumbnail, or the image when it has none: the picture the
    // preview shows. From each picture: every row asks for its picture's colours and waits for them
    // (it is "checking…" meanwhile); a row whose picture gives none keeps the fixed colours and
    // says why in its colour cells' tool tip. All rows: every row takes background and font again.
    // A colour typed into a row's cell stays that row's.
    void SetColourRule(ColourRule rule, const QString& background, const QString& font);

    int Ready() const { return FReady; }
    int Checking() const { return FChecking; }
    // Rows whose address is in the file already or in a row above.
    int Repeated() const { return FRepeated; }
    // The ready rows, in their order, as Add would take them from the fields.
    std::vector<TNewImage> ReadyRows() const;
    // The rows whose checks refused them, and as text to fix and paste again: for each, in
    // their order, the reason as a comment line ("# " and the state), then its address.
    int LeftOut() const { return rowCount() - FReady - FChecking; }
    QString LeftOutText() const;
    QString State(int row) const override;

protected:
    QVariant SourceData(int row, Cell cell, int role) const override;
    bool Editable(int row, Cell cell) const override;
    void Typed(int row, Cell cell) override;
    void Renamed(const std::vector<int>& rows) override;

private:
    void CheckRow(int row);
    void CheckAll();
    void IndexTitles();
    void Count();
    void Answered(const std::vector<std::string>& urls);
    void AskColours(int row);
    void TakeColours(int row);
    void ColoursAnswered(const std::vector<std::string>& pictures);
    void SetColumn(int column, std::string TNewImage::*field, const QString& value);
    TProbeAnswer AnswerFor(const std::string& url) const;

    using Row = TAddImagesRow;
    std::unordered_set<std::string> FListedAddresses;
    TAddressAnswers& FChecks;
    TPictureColours& FColours;
    std::unordered_map<std::string, std::vector<int>> FWaitingColours; // picture -> rows
    QHash<QString, int> FFirstWithTitle; // folded title -> first row that has it
    std::unordered_map<std::string, std::vector<int>> FWaiting; // address -> rows that wait
    int FReady = 0;
    int FChecking = 0;
    int FRepeated = 0;
};
