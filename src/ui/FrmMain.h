#pragma once

// The main window. Handlers keep the names of the window's events (control + event).

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "ui/HelpSite.h"

class QLabel;
class QLineEdit;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TControlFile;
class TCheckAllImages;
class TPublisher;
class ImagePreview;

namespace Ui {
class TFormMain;
}

class TFormMain : public QWidget {
    Q_OBJECT

public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // For tests and start-up: the open control file (may be null after a failed load)
    // and the name the save dialog proposes.
    TControlFile* ControlFile() const { return FControlFile.get(); }
    const QString& FileName() const { return FFileName; }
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
    // The field texts into the model, as Save writes them.
    void StoreFields();
    // Saves as Ctrl+S would before a publish: to the file's name without a dialog, through
    // Save's dialog for a file never saved. The saved file's name; empty when not saved.
    QString SaveForPublish();
    // False, after telling the user, when a failed load left no control file to work on.
    bool RequireControlFile();
    void LoadControlFile(const QString& fileName);
    void ShowControlFile();
    uint8_t ValidateImage();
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
    // The name chosen in the open dialog last time, which it offers again.
    QString FOpenDialogName;
    bool FHelpViewStarted = false;
    // Help site and the state of the help panel (FrmMainHelp.cpp).
    THelpSite FHelpSite;
    QLabel* FHelpRefused = nullptr;
    bool FHelpViewUp = false;
    std::optional<int> FPendingHelp;
    bool FFocusedOnce = false;
    QWidget* FQuietlyFocused = nullptr;
    ImagePreview* FPreview = nullptr;
};
