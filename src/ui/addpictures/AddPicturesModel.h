#pragma once

// The rows of the "Add Pictures" dialog: one picture file each, in the order given, with its
// preview, title, name on the server, the two addresses it will have, the two colours and a
// state. A row is ready once its thumbnail is made and its texts pass the checks of Add that
// need no answer from a server (the addresses are asked once the files are there). Names on
// the server are made safe and unique against the server's folders and the rows above.

#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/NewImage.h"
#include "ui/addimages/NewImageRows.h"
#include "ui/common/NewImageCheck.h"
#include "ui/addpictures/PictureThumbnail.h"
#include "ui/addpictures/ThumbnailStore.h"

class TAddressAnswers;

// Where a picture file is on its way into the file.
enum class TPictureStage {
    Making,       // the thumbnail is being made
    Refused,      // never uploaded: not a picture, unreadable, ...
    Made,         // the thumbnail is made; ready when the texts pass
    UploadFailed, // tried and not uploaded; Add tries it again
    Checking,     // on the server; its addresses are being asked
    Passed,       // passed every check; about to be added
    CheckFailed,  // on the server, but a check failed
    Added,
};

// One picture file and where it is on its way into the file.
struct TAddPicturesRow {
    QString path;
    QString fileName;
    std::string safeName; // empty when the file's name is refused
    std::string name;     // on the server
    bool titleEdited = false;
    bool coloursEdited = false;
    TNewImage image;
    TPictureStage stage = TPictureStage::Making;
    QString reason; // of Refused, UploadFailed and CheckFailed
    TImageVerdict verdict;
    QPixmap preview;
    std::shared_ptr<const TThumbnailStore::Kept> thumbnail;
    // The picture's file as its thumbnail was made from it: read once, uploaded as it is.
    std::shared_ptr<const std::string> picture;
    std::string thumbExtension;
    QSize thumbSize;
    std::optional<TCaptionColours> suggested; // once the thumbnail is made
};

class TAddPicturesModel : public TNewImageRowsOf<TAddPicturesRow> {
    Q_OBJECT

public:
    enum Column {
        PictureColumn,
        TitleColumn,
        NameColumn,
        ImageColumn,
        ThumbColumn,
        BGColumn,
        FGColumn,
        StateColumn,
        Columns
    };

    using Stage = TPictureStage;

    static const QString kMaking;
    static const QString kReady;
    static const QString kChecking;
    static const QString kAdded;
    static const QString kControlCharacters;

    // listedTitles: the list's titles, folded (QString::toCaseFolded).
    TAddPicturesModel(const QStringList& paths, QSet<QString> listedTitles,
                      QObject* parent = nullptr);

    // Where the addresses point; the names the server holds already (both folders).
    void SetPublicFolder(const QString& folder);
    void SetServerNames(std::unordered_set<std::string> pictures,
                        std::unordered_set<std::string> thumbs);
    // All rows: every row takes background and font. Each row its own: the cells are
    // editable. From each picture: every row takes the colours its picture suggests, once its
    // thumbnail is made (each row its own, so the cells stay editable). A colour typed into a
    // row's cell stays that row's until the same colours are given to all rows.
    void SetColourRule(ColourRule rule, const QString& background, const QString& font);
    void SetBackground(const QString& colour) override;
    void SetFont(const QString& colour) override;

    // Rows whose thumbnail is to be made (again, for a new box): back to Making.
    std::vector<int> RowsToMake() const;
    void SetMaking(const std::vector<int>& rows);
    void SetThumbnails(const std::vector<std::pair<int, MadeThumbnail>>& made);

    // Ready to upload: made (or failed to upload before) and passing Add's checks so far.
    int Ready() const { return FReady; }
    int Making() const { return FMaking; }
    std::vector<int> ReadyRows() const;

    // The steps of Add.
    void SetUploaded(int row);
    // The name the server gave the row's picture, where the one asked for appeared meanwhile.
    void SetServerName(int row, const std::string& name);
    void SetUploadFailed(int row, const QString& reason);
    void Unsent(int row); // a cancelled upload: ready again
    // The checking rows take the answers in; true once none waits any more.
    bool TakeAnswers(const TAddressAnswers& checks);
    std::vector<int> PassedRows() const;
    void SetAdded(int row);
    // Rows on the server that were not added: their files are to be removed.
    std::vector<int> LeftOnServer() const;

    Stage StageOf(int row) const { return FRows[std::size_t(row)].stage; }
    QString State(int row) const override;
    const QString& Path(int row) const { return FRows[std::size_t(row)].path; }
    const std::string& Name(int row) const { return FRows[std::size_t(row)].name; }
    std::string ThumbnailName(int row) const;
    // Read back from the disk where the store put it (null when that failed).
    std::shared_ptr<const std::string> Thumbnail(int row) const
    {
        const auto& kept = FRows[std::size_t(row)].thumbnail;
        return kept ? kept->Bytes() : nullptr;
    }
    QSize ThumbnailSize(int row) const { return FRows[std::size_t(row)].thumbSize; }
    // The picture's file as its thumbnail was made from it: read once, uploaded as it is.
    std::shared_ptr<const std::string> Picture(int row) const
    {
        return FRows[std::size_t(row)].picture;
    }

protected:
    QVariant SourceData(int row, Cell cell, int role) const override;
    bool Editable(int row, Cell cell) const override;
    bool TitleCounts(int row) const override;
    void Typed(int row, Cell cell) override;
    void Renamed(const std::vector<int>& rows) override;

private:
    using Row = TAddPicturesRow;
    bool Fixed(const Row& row) const; // on the server: its name and addresses stay
    void AssignNames();
    void UpdateAddresses(Row& row);
    void TakePictureColours(Row& row);
    void SetForAll(std::string TNewImage::*field, const QString& colour);
    void PreCheckAll();
    void Count();
    void Changed(int firstColumn = 0);

    TThumbnailStore FThumbnailStore;
    std::unordered_set<std::string> FServerPictures;
    std::unordered_set<std::string> FServerThumbs;
    QString FPublicFolder;
    int FReady = 0;
    int FMaking = 0;
};
