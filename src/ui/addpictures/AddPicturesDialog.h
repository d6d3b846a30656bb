#pragma once

// "Add Pictures": picture files from this computer become images of the channel. Each file
// gets a row (a preview, its title, its name on the server, the two addresses it will have,
// its colours and a state) while its thumbnail is made in the background. "Add N Pictures"
// uploads every ready row's picture and thumbnail behind one progress box, asks every
// resulting address at once with Add's checks, and adds the rows that pass as one step of
// the file's history. Cancel adds nothing and leaves the server as it was; closing the dialog
// removes the files of rows that were uploaded but not added.

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/NewImage.h"
#include "publish/PictureUpload.h"
#include "ui/addpictures/AddPicturesModel.h"
#include "ui/common/GuiLink.h"
#include "ui/addpictures/PictureFolderSettings.h"
#include "util/uGlobals.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class TThumbnailQueue;

class TAddPicturesDialog : public QDialog {
    Q_OBJECT

public:
    static const QString kCaption;

    // Writes the rows into the file as Add does, as one step of its history.
    using Adder = std::function<void(const std::vector<TNewImage>& rows)>;
    // Keeps what the user changed for the file: the folders, a Yes to a plain upload. login
    // asks for the user name and password again after the server refused them, and keeps the
    // new ones; false when the user cancelled.
    struct Memory {
        std::function<void(const PictureFolderSettings::Folders&)> folders;
        std::function<void()> plainConfirmed;
        std::function<bool(publish::Settings&)> login;
    };

    TAddPicturesDialog(const QStringList& paths, QSet<QString> listedTitles,
                       PictureFolderSettings::Folders folders, publish::Settings login,
                       const TProbeTimeouts& timeouts, Adder add, Memory memory,
                       QWidget* parent = nullptr);
    ~TAddPicturesDialog() override;

    TAddPicturesModel& Rows() const { return *FModel; }
    // Pictures added to the file since the dialog opened.
    int Added() const { return FAddedCount; }
    // Whether the server's folders have been read (or could not be).
    bool ServerListed() const { return FListed; }

    void accept() override;
    void reject() override;

private:
    // AddPicturesDialog.cpp: the rows, the folders and the thumbnails.
    void ListServer();
    void Listed(const publish::Result& result, const publish::FolderContents& contents);
    void FoldersEdited();
    void MakeThumbnails();
    void ColourRuleChanged();
    void ShowCounts();
    void ShowFolderProblem();
    bool AskToTrust(const publish::Result& result);
    // After a refused login: the user's new login, or false.
    bool AskLogin(const publish::Result& result);

    // AddPicturesRun.cpp: Add, and what is left on the server when the dialog closes.
    void AddPictures();
    std::optional<publish::BatchResult> Upload(const std::vector<int>& rows);
    bool Check(const std::vector<int>& rows);
    void AddPassed();
    void RemoveLeftOnServer();

    TAddPicturesModel* FModel;
    TThumbnailQueue* FThumbnails;
    publish::Settings FLogin;
    TProbeTimeouts FTimeouts;
    Adder FAdd;
    Memory FMemory;
    TGuiLink FLink;

    QLineEdit* FUploadFolder;
    QLineEdit* FPublicFolder;
    QLabel* FFolderProblem;
    QLabel* FServerState;
    QSpinBox* FBoxWidth;
    QSpinBox* FBoxHeight;
    QComboBox* FColourRule;
    QLineEdit* FBackground;
    QLineEdit* FFont;
    QTableView* FTable;
    QLabel* FSummary;
    QPushButton* FAddButton;
    QPushButton* FCancel;
    QPushButton* FListAgain;

    bool FListed = false;
    bool FNamesKnown = false; // the last listing succeeded
    bool FBusy = false;
    int FAddedCount = 0;
    // Where each uploaded row went, and the folders a batch made there.
    std::map<int, std::string> FUploadedTo;
    std::map<std::string, bool> FMadeFolders;
    PictureFolderSettings::Folders FFolders;
};
