#pragma once

// The rows of new images in the batch dialogs, whichever their source: pasted or dropped
// addresses ("Add Images") or picture files from this computer ("Add Pictures"). The kinds of
// column, the colour rule, the editing of titles and colours and the titles made unique are
// the same for both; each source says which columns it shows, how its rows are checked and
// what their state is. The ready rows go into the file through the window's one way of adding
// rows, as one step of its history.

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <vector>

#include "model/NewImage.h"

class TNewImageRows : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Cell { Picture, Title, Name, Image, Thumb, Background, Font, State };

    // Where the rows' colours come from: the two fields for every row, each row its own
    // (typed into its cells), or each row's picture.
    enum class ColourRule { AllRows, EachRow, FromPicture };

    // The colours every row starts with: the placeholders of a new image.
    static const QString kBackground;
    static const QString kFont;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Appends " (2)", " (3)", ... to each title that the list or a row above already has.
    void MakeTitlesUnique();
    // The colour of every row (that can still change), as the fields of all rows give it.
    virtual void SetBackground(const QString& colour) = 0;
    virtual void SetFont(const QString& colour) = 0;

    virtual QString State(int row) const = 0;
    const TNewImage& Image(int row) const { return ImageOf(row); }

signals:
    // The counts or some row's state changed.
    void statesChanged();

protected:
    // cells: the columns the source shows, in their order. listedTitles: the list's titles,
    // folded (QString::toCaseFolded), as the list compares them.
    TNewImageRows(std::vector<Cell> cells, QSet<QString> listedTitles, QObject* parent);

    int ColumnOf(Cell cell) const;
    static QString Folded(const std::string& title);

    virtual int RowCount() const = 0;
    virtual TNewImage& ImageOf(int row) = 0;
    virtual const TNewImage& ImageOf(int row) const = 0;
    // What the source shows beyond the texts of the image (a preview, a warning, the state's
    // colour, its own cells); an invalid value lets the common answer stand.
    virtual QVariant SourceData(int row, Cell cell, int role) const = 0;
    virtual bool Editable(int row, Cell cell) const = 0;
    // The rows whose titles the rows below must not repeat, besides the list's.
    virtual bool TitleCounts(int /*row*/) const { return true; }
    // After a title or a colour was typed into a row (the text is in the row already).
    virtual void Typed(int row, Cell cell) = 0;
    // After MakeTitlesUnique gave these rows other titles.
    virtual void Renamed(const std::vector<int>& rows) = 0;

    QSet<QString> FListedTitles;
    ColourRule FColourRule = ColourRule::AllRows;

private:
    std::vector<Cell> FCells;
};

// The rows of one source, each holding the image it would add.
template <typename Row>
class TNewImageRowsOf : public TNewImageRows {
protected:
    using TNewImageRows::TNewImageRows;

    int RowCount() const override { return int(FRows.size()); }
    TNewImage& ImageOf(int row) override { return FRows[std::size_t(row)].image; }
    const TNewImage& ImageOf(int row) const override { return FRows[std::size_t(row)].image; }

    std::vector<Row> FRows;
};
