#pragma once

// The main window. Handlers keep the names of the window's events (control + event).

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/help/HelpSite.h"
#include "ui/recovery/RecoveryOffer.h"

class QLabel;
class QLineEdit;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TControlFile;
class TCheckAllImages;
class TPublisher;
class TImageListPictures;
class ImagePreview;
class TFileHistory;
class TRecoveryCopy;
struct TRecoveredWork;
struct TStepEffect;
struct TNewImage;

namespace Ui {
class TFormMain;
}

class TFormMain : public QWidget, public TRecoveryTarget {
    Q_OBJECT

public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // For tests and start-up: the open control file (null only when a load failed after
    // the file was read, which leaves nothing to go back to) and the name the save dialog
    // proposes.
    TControlFile* ControlFile() const { return FControlFile.get(); }
    const QString& FileName() const { return FFileName; }
    // The file the open document was loaded from or last saved to, where Ctrl+S writes;
    // empty after New and at start.
    const QString& SavedName() const { return FSavedName; }
    // Whether closing, New or Load would lose anything: the model's IsModified (whose image
    // flags are cleared again when undo or redo returns to the state of the last Save or
    // Load), a history away from that state, or a channel field whose text differs from the
    // value the open file holds.
    bool HasUnsavedWork() const;
    // Opens work recovered after a crash as unsaved work (the failure reaches the caller).
    void RecoverWork(const TRecoveredWork& work) override;
    QWidget* RecoveryParent() override { return this; }
    TPublisher* Publisher() const { return FPublisher; }

    // Loads as a drop of these names on the window would (files named on the command line
    // come this way); a failure shows the failure box.
    void LoadDroppedFiles(const QStringList& names);

public slots:
    // Window lifecycle and file commands.
    void FormCreate();
    void bnNewChannelClick();
    void bnLoadClick();
    void bnSaveClick();
    void SaveNow(); // Ctrl+S
    void bnPublishClick();
    void bnExitClick();
    void JvDragDrop1Drop(const QStringList& names);
    void lbImagesClick();
    void cbChannelSubscriptionClick();

    // Image commands.
    void bnAddClick();
    void bnEditClick();
    void bnDeleteClick();
    void bnCheckAllImagesClick();

    // Address tests and colour pickers.
    void sbTestNewsClick();
    void sbTestTermsClick();
    void sbTestPreviewClick();
    void sbTestSubscriptionClick();
    void sbTestImageURLClick();
    void sbTestThumbURLClick();
    void sbBGColourClick();
    void sbFGColourClick();

    // Focus entered one of the fields that carry a help context number.
    void edChannelTitleEnter(QWidget* sender);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool FormCloseQuery();
    // Keeps the fixed size where the screen's available area holds it; elsewhere the window
    // takes what the area allows and its content scrolls.
    void FitToScreen();
    // Saves as Ctrl+S would before a publish: to the file's name without a dialog, through
    // Save's dialog for a file never saved. The saved file's name; empty when not saved.
    QString SaveForPublish();
    // False, after telling the user, when no control file is open (see ControlFile).
    bool RequireControlFile();
    void LoadControlFile(const QString& fileName);
    void ShowControlFile();
    // Before a subscribers-only file is first saved open to everyone: the user's Yes.
    bool ConfirmOpenToEveryone();
    void CopyChannelFieldsToModel();
    void SaveTo(const QString& fileName);
    bool ChannelFieldsDiffer() const;
    // After an undo or redo: the list brought up to date with what the step did, and the
    // image it touched selected and shown, or nothing when the step took its image out.
    void ShowAfterStep(const TStepEffect& effect);
    // Brings the list up to date entry by entry, or fills it anew for a large step.
    void UpdateEntries(const TStepEffect& effect);
    // The group box's plain caption, the five fields empty, no picture.
    void ShowNoImage();
    void AttachHistoryAndKeys();
    uint8_t ValidateImage();
    // Adds each row exactly as Add adds its fields, in their order, and selects the last as
    // Add selects; returns the new images' positions.
    std::vector<int32_t> AddImageRows(const std::vector<TNewImage>& rows);
    // A batch from Add Pictures or the addresses' dialog: added as above, then the first of
    // them selected and shown in the fields.
    void AddImageBatch(const std::vector<TNewImage>& rows);
    void ShowHelp(int helpContext);
    void StartHelpView();
    void TestURL(QLineEdit* edit);
    void PickColour(QLineEdit* edit);
    void AttachPreview();
    void ShowPreview();
    void ClearPreview();

    std::unique_ptr<Ui::TFormMain> ui;
    std::unique_ptr<TControlFile> FControlFile;
    QString FFileName;
    // The file the document was loaded from or last saved to; empty for a new file.
    QString FSavedName;
    TCheckAllImages* FCheckAllImages = nullptr; // a child of the window
    TPublisher* FPublisher = nullptr;           // a child of the window
    TImageListPictures* FPictures = nullptr;    // a child of the image list
    // The name chosen in the open dialog last time, which it offers again.
    QString FOpenDialogName;
    bool FHelpViewStarted = false;
    // Help site and the state of the help panel (FrmMainHelp.cpp).
    THelpSite FHelpSite;
    QLabel* FHelpRefused = nullptr;
    QLabel* FSubscribersOnly = nullptr; // the notice for a subscribers-only file
    bool FAskOpenToEveryone = false;    // its question is still to be asked
    bool FHelpViewUp = false;
    std::optional<int> FPendingHelp;
    bool FFocusedOnce = false;
    QWidget* FQuietlyFocused = nullptr;
    ImagePreview* FPreview = nullptr;
    TFileHistory* FHistory = nullptr; // children of the window
    TRecoveryCopy* FRecovery = nullptr;
    // ShowControlFile has shown the open object: before that its values were never read,
    // and reading them would create the channel elements in the order of the reads.
    bool FShown = false;
};
