// The main window: construction, the file commands, the display of the open control file,
// dropped files and the close query.
#include "ui/FrmMain.h"

#include "ui/common/ChannelFields.h"
#include "ui/checkall/CheckAllImages.h"
#include "ui/common/Dialogs.h"
#include "ui/EditorKeys.h"
#include "ui/history/FileHistory.h"
#include "ui/publish/Publisher.h"
#include "ui/common/FieldStart.h"
#include "ui/common/ImageEntries.h"
#include "ui/common/RecentFolders.h"
#include "ui/recovery/RecoveryCopy.h"
#include "ui/addimages/ImageListAddresses.h"
#include "ui/addpictures/ImageListPictures.h"
#include "ui/common/TextConvert.h"
#include "ui/history/HistoryMenu.h"
#include "model/uControlFile.h"
#include "ui_FrmMain.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>
#include <exception>
#include <functional>

namespace {

// Translated where they are shown: the translator is installed after static initialisation.
const char* const kNewQuestion = QT_TRANSLATE_NOOP(
    "TFormMain",
    "You already have unsaved work. Creating a new Control File will lose the changes. Do you want to continue?");
const char* const kLoadQuestion = QT_TRANSLATE_NOOP(
    "TFormMain",
    "You already have unsaved work. Loading will lose the changes. Do you want to continue?");
const char* const kCloseQuestion = QT_TRANSLATE_NOOP(
    "TFormMain",
    "You're control file has been modified. Quitting will lose the changes. Are you sure you want to exit?");
const char* const kDropWarning = QT_TRANSLATE_NOOP(
    "TFormMain", "Sorry, we can only accept a single file loaded via drag && drop");
const char* const kImageProperties = QT_TRANSLATE_NOOP("TFormMain", "Image Properties");
const char* const kNoControlFile =
    QT_TRANSLATE_NOOP("TFormMain", "No control file is open. Create a new one or load one.");
const char* const kSubscribersOnly = QT_TRANSLATE_NOOP(
    "TFormMain",
    "This file is for subscribers only. This version saves every channel as open to everyone.");

const char* const kSaveOpenToEveryone = QT_TRANSLATE_NOOP(
    "TFormMain",
    "This file is for subscribers only. This version saves it as open to everyone. Save it "
    "anyway?");

const QSize kClientSize(794, 550);

// A failure of a command must not unwind through Qt's own frames, which are built without
// exception support (the event copies they hold would leak, and whatever they reset after
// the event would be skipped). Each command therefore catches here and shows the
// application's failure box, exactly as a failure that reached the event loop is shown.
void RunCommand(QWidget* window, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& failure) {
        Dialogs::Failure(window, QString::fromUtf8(failure.what()));
    }
}

template <typename... Args>
auto Command(TFormMain* window, void (TFormMain::*handler)(Args...))
{
    return [window, handler](Args... args) {
        RunCommand(window, [&] { (window->*handler)(args...); });
    };
}

// Labels size themselves to their text and keep their right edge six pixels before their field,
// whatever width the font on this machine gives the text.
void FitLabelsToText(QWidget* page)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        const QRect was = label->geometry();
        const QSize text = label->sizeHint();
        label->setGeometry(was.right() + 1 - text.width(), was.top(), text.width(),
                           std::max(was.height(), text.height()));
    }
}

bool CarriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

// The controls of a container that Tab reaches, in the order of the window's focus chain.
QList<QWidget*> TabStops(QWidget* window, QWidget* container)
{
    QList<QWidget*> stops;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops.append(w);
    }
    return stops;
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFormMain>())
{
    // The layout is drawn for Tahoma 8 pt. Where Tahoma is missing, a condensed face comes
    // closest to its widths; the general fallback is much wider and breaks the texts.
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"),
        {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    ui->setupUi(this);

    // A fixed border with system menu, minimise and close, and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientSize);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kClientSize,
                                    screen()->availableGeometry()));

    // The fields inside the group box start close below its top edge, where the caption stands
    // on the frame line; a style that puts the caption above the frame would cover them.
    if (QStyle* framed = QStyleFactory::create(QStringLiteral("Windows"))) {
        framed->setParent(ui->gbImageProperties);
        ui->gbImageProperties->setStyle(framed);
    }

    FitLabelsToText(ui->tsChannelSettings);
    FitLabelsToText(ui->gbImageProperties);

    // What Save will do with a subscribers-only file, said while one is open: the
    // subscription controls that would show it are hidden in this version. Under the fields,
    // below the place of the hidden ones.
    FSubscribersOnly = new QLabel(tr(kSubscribersOnly), ui->tsChannelSettings);
    FSubscribersOnly->setObjectName(QStringLiteral("lSubscribersOnly"));
    FSubscribersOnly->setWordWrap(true);
    FSubscribersOnly->setGeometry(188, 364, 291, 34);
    FSubscribersOnly->hide();

    QPlainTextEdit* whatNext = ui->mWhatNext;
    whatNext->setPlainText(whatNext->toPlainText().replace(QStringLiteral("%CONTACT_EMAIL%"),
                                                           QStringLiteral(NIMRA_CONTACT_EMAIL)));
    // The text is broken into lines for the memo's width in Tahoma; no margin takes from it,
    // and a substitute face a few per cent wider is narrowed to match.
    whatNext->document()->setDocumentMargin(0);
    if (QFontInfo(whatNext->font()).family() != QStringLiteral("Tahoma")) {
        QFont narrowed = whatNext->font();
        narrowed.setLetterSpacing(QFont::PercentageSpacing, 97);
        whatNext->setFont(narrowed);
    }
    QPalette palette = whatNext->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    whatNext->setPalette(palette);

    AttachPreview();
    FieldStart::Attach(this);

    // Dropped files belong to the window as a whole: no control takes a drop for itself, so
    // a drop anywhere reaches dropEvent.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
    setAcceptDrops(true);

    connect(ui->bnNewChannel, &QPushButton::clicked, this,
            Command(this, &TFormMain::bnNewChannelClick));
    connect(ui->bnLoad, &QPushButton::clicked, this, Command(this, &TFormMain::bnLoadClick));
    connect(ui->bnSave, &QPushButton::clicked, this, Command(this, &TFormMain::bnSaveClick));
    FPublisher = new TPublisher(this);
    connect(ui->bnPublish, &QPushButton::clicked, this, Command(this, &TFormMain::bnPublishClick));
    connect(ui->bnExit, &QPushButton::clicked, this, Command(this, &TFormMain::bnExitClick));
    connect(ImageEntries::Attach(ui->lbImages), &ImageEntries::SelectionReport::changed, this,
            Command(this, &TFormMain::lbImagesClick));
    connect(ui->cbChannelSubscription, &QCheckBox::toggled, this,
            Command(this, &TFormMain::cbChannelSubscriptionClick));

    connect(ui->bnAdd, &QPushButton::clicked, this, Command(this, &TFormMain::bnAddClick));
    connect(ui->bnEdit, &QPushButton::clicked, this, Command(this, &TFormMain::bnEditClick));
    connect(ui->bnDelete, &QPushButton::clicked, this, Command(this, &TFormMain::bnDeleteClick));
    FCheckAllImages = new TCheckAllImages(this);
    connect(ui->bnCheckAllImages, &QPushButton::clicked, this,
            Command(this, &TFormMain::bnCheckAllImagesClick));

    connect(ui->sbTestNews, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestNewsClick));
    connect(ui->sbTestTerms, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestTermsClick));
    connect(ui->sbTestPreview, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestPreviewClick));
    connect(ui->sbTestSubscription, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestSubscriptionClick));
    connect(ui->sbTestImageURL, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestImageURLClick));
    connect(ui->sbTestThumbURL, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbTestThumbURLClick));
    connect(ui->sbBGColour, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbBGColourClick));
    connect(ui->sbFGColour, &QToolButton::clicked, this,
            Command(this, &TFormMain::sbFGColourClick));

    // The fields with a help context number report their focus to eventFilter, which hands
    // them to edChannelTitleEnter; a list or memo gets its clicks on its viewport.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->property("helpContext").isValid())
            continue;
        child->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(child))
            area->viewport()->installEventFilter(this);
    }

    // Tab and Shift+Tab are taken before a control acts on them (see focusNextPrevChild).
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus)
            child->installEventFilter(this);
    }

    // Addresses pasted or dropped on the image list become a batch of new images, added as
    // one change.
    auto* addresses = new TImageListAddresses(
        ui->lbImages, this,
        [this]() -> const TImagesList* {
            return RequireControlFile() ? &FControlFile->Images() : nullptr;
        },
        [this](const std::vector<TNewImage>& rows) {
            RunCommand(this, [&] {
                if (FControlFile)
                    AddImageBatch(rows);
            });
        });
    // Picture files dropped on the window or picked from the list's menu are uploaded next to
    // the published file and added the same way, as one change.
    FPictures = new TImageListPictures(
        ui->lbImages, this, FPublisher,
        [this]() -> const TImagesList* {
            return RequireControlFile() ? &FControlFile->Images() : nullptr;
        },
        [this] { return FSavedName.isEmpty() ? SaveForPublish() : FSavedName; },
        [this](const std::vector<TNewImage>& rows) {
            RunCommand(this, [&] {
                if (FControlFile)
                    AddImageBatch(rows);
            });
        });

    // Both batches have a place of their own on the page besides the list's menu: one button
    // between Add and Edit, whose menu names them as the list's menu does.
    auto* many = new QMenu(ui->bnAddMany);
    many->setObjectName(QStringLiteral("AddManyMenu"));
    many->addAction(
        QCoreApplication::translate("TImageListAddresses",
                                    TImageListAddresses::kMenuEntry.toUtf8().constData()),
        this, [this, addresses] { RunCommand(this, [addresses] { addresses->OpenFromMenu(); }); });
    many->addAction(QCoreApplication::translate(
                        "TImageListPictures", TImageListPictures::kMenuEntry.toUtf8().constData()),
                    this, [this] { RunCommand(this, [this] { FPictures->OpenFromMenu(); }); });
    ui->bnAddMany->setMenu(many);
    ui->lbImages->setToolTip(
        tr("Add Many… or a right-click on this list adds many images at once: Add Images from "
           "Addresses… or Add Pictures from This Computer…"));

    // The list's context menu takes back and makes again the file's steps, by name.
    addresses->SetMenuEntries(
        [this](QMenu& menu) { HistoryMenu::AddEntries(menu, FHistory->Stack()); });

    FHelpSite = HelpSiteForNewWindow();
    if (!FHelpSite.CanShow()) {
        // The panel says why it stays empty; the rest of the window works as ever.
        FHelpRefused = new QLabel(tr(kHelpRefusedAsRoot), ui->Panel1);
        FHelpRefused->setObjectName(QStringLiteral("lHelpRefused"));
        FHelpRefused->setWordWrap(true);
        FHelpRefused->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FHelpRefused->setGeometry(ui->wbHelp->geometry().adjusted(4, 4, -4, -4));
    }

    FitToScreen();
    AttachHistoryAndKeys();
    FormCreate();
    // The window comes up with the cursor in the first field of the page it opens on.
    ui->edChannelTitle->setFocus(Qt::OtherFocusReason);
}

void TFormMain::FitToScreen()
{
    // The window manager's frame is not known before the window is shown: the style's title
    // bar and frame stand for it.
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect available = screen()->availableGeometry();
    const QSize room = available.size() - QSize(2 * border, titleBar + 2 * border);
    if (room.width() >= kClientSize.width() && room.height() >= kClientSize.height())
        return;
    // A scaled small screen: the window as large as the screen allows, everything of it on
    // a page that scrolls, so that every control can be reached.
    // Wider by the scroll bar where there is room, so that only the height scrolls.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize fitted = (kClientSize + QSize(scrollBar, 0)).boundedTo(room);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("WindowContent"));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            child->setParent(content);
    }
    content->setFixedSize(kClientSize);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("WindowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setGeometry(QRect(QPoint(0, 0), fitted));
    scroll->setAcceptDrops(false);
    scroll->viewport()->setAcceptDrops(false);
    // The field with the focus is scrolled into view as Tab moves it.
    scroll->setFocusPolicy(Qt::NoFocus);
    setFixedSize(fitted);
    const QRect client =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter | Qt::AlignTop, fitted,
                            available.adjusted(border, titleBar + border, -border, -border));
    setGeometry(client);
    connect(qApp, &QApplication::focusChanged, this, [this, scroll](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
}

TFormMain::~TFormMain()
{
    // The controls outlive this body: QWidget destroys them afterwards, and a field that has
    // the focus reports editingFinished as it goes. Nothing they send may reach this window,
    // whose members are gone by then, nor its filters.
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
    QObject::disconnect(qApp, nullptr, this, nullptr);
    // Before the controls and the open file go: both read them while they take leave.
    delete FRecovery;
    delete FHistory;
}

void TFormMain::FormCreate()
{
    ui->PageControl1->setCurrentWidget(ui->tsChannelSettings);
    // The store does not exist yet: the empty constructor is the only model call allowed here.
    FControlFile = std::make_unique<TControlFile>();
}

void TFormMain::bnNewChannelClick()
{
    if (HasUnsavedWork() && !Dialogs::Confirm(this, tr(kNewQuestion)))
        return;
    // The steps hold parts of the document that is about to go.
    FHistory->Clear();
    FSavedName.clear();
    FControlFile.reset();
    // Emptied before the new object exists, so that its empty image list matches the document.
    TControlFile::ClearDocument();
    FControlFile = std::make_unique<TControlFile>();
    ui->bnCheckAllImages->setEnabled(true);
    ui->bnPublish->setEnabled(true);
    ShowControlFile();
    FRecovery->Changed();
}

void TFormMain::bnLoadClick()
{
    const QString chosen = Dialogs::OpenFile(
        this, FOpenDialogName, RecentFolders::Folder(RecentFolders::Kind::ControlFiles));
    if (chosen.isEmpty())
        return;
    FOpenDialogName = chosen;
    LoadControlFile(chosen);
}

void TFormMain::LoadControlFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    // Taken before the question: Save proposes this name even when the load goes no further.
    FFileName = fileName;
    if (HasUnsavedWork() && !Dialogs::Confirm(this, tr(kLoadQuestion)))
        return;
    // The new file is read before anything of the open one goes: the user agreed to lose
    // the changes for the new file, not for a file that cannot be read. Such a failure
    // reaches the failure box with the open file, its history and its recovery copy as
    // they were.
    TReadDocument read = TControlFile::ReadFile(FileNameToStd(FFileName));
    FHistory->Clear();
    FSavedName.clear();
    FControlFile.reset();
    FControlFile = TControlFile::Open(std::move(read));
    FSavedName = FFileName;
    RecentFolders::Remember(RecentFolders::Kind::ControlFiles, FFileName);
    ui->bnCheckAllImages->setEnabled(true);
    ui->bnPublish->setEnabled(true);
    ShowControlFile();
    FRecovery->Changed();
}

void TFormMain::RecoverWork(const TRecoveredWork& work)
{
    FHistory->Clear();
    // A damaged copy fails here and leaves the open file as it was.
    std::unique_ptr<TControlFile> recovered = TControlFile::FromSnapshot(work.snapshot);
    FControlFile = std::move(recovered);
    // Work from before the first New or Load: showing it would read, and so create, the
    // channel elements in another order than the Save to come creates them.
    if (work.shown)
        ShowControlFile();
    FShown = work.shown;
    ApplyChannelTexts(*ui, work.fields);
    FFileName = work.fileName;
    FSavedName = work.savedName;
    // Publishable as it was before the crash: shown from a New or a Load, or saved once.
    ui->bnPublish->setEnabled(work.shown || !work.savedName.isEmpty());
    // Nothing in the history holds this work, and yet it is not saved anywhere.
    FHistory->MarkUnsaved();
    FRecovery->TakeOver(work);
}

void TFormMain::JvDragDrop1Drop(const QStringList& names)
{
    if (names.isEmpty())
        return;
    LoadControlFile(names.first());
    if (names.size() > 1)
        Dialogs::Warning(this, tr(kDropWarning));
}

void TFormMain::LoadDroppedFiles(const QStringList& names)
{
    RunCommand(this, [&] { JvDragDrop1Drop(names); });
}

void TFormMain::ShowControlFile()
{
    // The fields' changes below ask whether there is unsaved work; the model's values are
    // read here first, in this order, and not before.
    FShown = false;
    // The reads go in this order: in a document without channel elements each read creates
    // its element, and that fixes their order in the file.
    ui->edChannelTitle->setText(FromStd(FControlFile->Title()));
    ui->edChannelCopyright->setText(FromStd(FControlFile->Copyright()));
    ui->edChannelNewsURL->setText(FromStd(FControlFile->NewsURL()));
    ui->edChannelSubscriptionURL->setText(FromStd(FControlFile->SubscriptionURL()));
    ui->mChannelDescription->setPlainText(MemoText(FControlFile->Description()));
    ui->edChannelTermsURL->setText(FromStd(FControlFile->TermsURL()));
    ui->edChannelPreviewURL->setText(FromStd(FControlFile->PreviewURL()));
    ui->cbChannelSubscription->setChecked(FControlFile->SubscriptionOnly());
    FSubscribersOnly->setVisible(ui->cbChannelSubscription->isChecked());
    FAskOpenToEveryone = ui->cbChannelSubscription->isChecked();

    const TImagesList& images = FControlFile->Images();
    // The titles the entries took when they were added: what the list is about to hold.
    std::size_t titleBytes = 0;
    for (int32_t i = 0; i < images.Count(); ++i)
        titleBytes += images.Strings(i).size();
    ImageEntries::Fill(
        ui->lbImages, images.Count(), [&images](int i) { return images.Objects(i)->Title(); },
        titleBytes);

    ShowNoImage();

    if (ui->lbImages->model()->rowCount() > 0) {
        ImageEntries::SelectSilently(ui->lbImages, 0);
        lbImagesClick();
    }
    FShown = true;
}

void TFormMain::lbImagesClick()
{
    // Without an object (a load whose file was read but could not be bound, out of memory)
    // the list still shows the old entries, which belong to nothing any more.
    if (!FControlFile)
        return;
    const int row = ImageEntries::SelectedRow(ui->lbImages);
    ui->bnDelete->setEnabled(row >= 0);
    ui->bnEdit->setEnabled(row >= 0);
    if (row < 0)
        return;

    const int k = ImageEntries::Position(ui->lbImages, row);
    ui->gbImageProperties->setTitle(QStringLiteral("%1 (%2)").arg(tr(kImageProperties)).arg(k));
    const TImagesList& images = FControlFile->Images();
    ui->edTitle->setText(FromStd(images.Title(k)));
    ui->edImageURL->setText(FromStd(images.ImageURL(k)));
    ui->edThumbURL->setText(FromStd(images.ThumbURL(k)));
    ui->edFGColour->setText(FromStd(images.FGColour(k)));
    ui->edBGColour->setText(FromStd(images.BGColour(k)));
    ShowPreview();
}

void TFormMain::ShowNoImage()
{
    ui->gbImageProperties->setTitle(tr(kImageProperties));
    ui->edTitle->clear();
    ui->edImageURL->clear();
    ui->edThumbURL->clear();
    ui->edFGColour->clear();
    ui->edBGColour->clear();
    ClearPreview();
}

void TFormMain::cbChannelSubscriptionClick()
{
    const bool checked = ui->cbChannelSubscription->isChecked();
    ui->lSub->setEnabled(checked);
    ui->edChannelSubscriptionURL->setEnabled(checked);
    ui->sbTestSubscription->setEnabled(checked);
}

bool TFormMain::RequireControlFile()
{
    // Without an object (see lbImagesClick) the fields still show the old file; a command
    // that did nothing without a word would let the user believe the work was kept.
    if (FControlFile)
        return true;
    Dialogs::Warning(this, tr(kNoControlFile));
    return false;
}

void TFormMain::CopyChannelFieldsToModel()
{
    // In a document without channel elements these writes create them in this order.
    FControlFile->SetPreviewURL(ToStd(ui->edChannelPreviewURL->text()));
    FControlFile->SetSubscriptionURL(ToStd(ui->edChannelSubscriptionURL->text()));
    FControlFile->SetTermsURL(ToStd(ui->edChannelTermsURL->text()));
    FControlFile->SetDescription(ToStd(MemoLines(ui->mChannelDescription->document())));
    FControlFile->SetNewsURL(ToStd(ui->edChannelNewsURL->text()));
    FControlFile->SetCopyright(ToStd(ui->edChannelCopyright->text()));
    FControlFile->SetTitle(ToStd(ui->edChannelTitle->text()));
    FControlFile->SetSubscriptionOnly(false);
    FShown = true; // every channel element exists now
}

bool TFormMain::ConfirmOpenToEveryone()
{
    // A loaded value the save would change without a word: asked once for the open file,
    // before anything of it is written.
    if (!FAskOpenToEveryone)
        return true;
    if (!Dialogs::ConfirmDefaultNo(this, tr(kSaveOpenToEveryone)))
        return false;
    FAskOpenToEveryone = false;
    return true;
}

void TFormMain::bnSaveClick()
{
    if (!RequireControlFile() || !ConfirmOpenToEveryone())
        return;
    CopyChannelFieldsToModel();
    const QString chosen = Dialogs::SaveFile(
        this, FFileName, RecentFolders::Folder(RecentFolders::Kind::ControlFiles));
    if (chosen.isEmpty())
        return;
    SaveTo(chosen);
}

void TFormMain::SaveNow()
{
    // A document from New or from the start has no file of its own yet: the dialog asks.
    if (FSavedName.isEmpty() || !FControlFile) {
        bnSaveClick();
        return;
    }
    if (!ConfirmOpenToEveryone())
        return;
    CopyChannelFieldsToModel();
    SaveTo(FSavedName);
}

void TFormMain::SaveTo(const QString& fileName)
{
    FControlFile->SaveToFile(FileNameToStd(fileName));
    FSavedName = fileName;
    RecentFolders::Remember(RecentFolders::Kind::ControlFiles, fileName);
    // A saved file can be published, whether it was loaded, made with New or begun in the
    // window as it started.
    ui->bnPublish->setEnabled(true);
    FHistory->MarkSaved();
    // Saved work needs no copy, also when the history was at its saved state already.
    FRecovery->Changed();
}

QString TFormMain::SaveForPublish()
{
    if (!RequireControlFile())
        return {};
    if (FSavedName.isEmpty()) {
        // Never saved: as Ctrl+S, through the described Save with its dialog.
        bnSaveClick();
    } else if (HasUnsavedWork() || !QFileInfo(FSavedName).isFile()) {
        if (!ConfirmOpenToEveryone())
            return {};
        CopyChannelFieldsToModel();
        SaveTo(FSavedName);
    }
    return FSavedName;
}

void TFormMain::bnPublishClick()
{
    FPublisher->Run([this] { return SaveForPublish(); },
                    [this] {
                        if (!FControlFile)
                            return TImagesChecked{};
                        FCheckAllImages->Run(FControlFile->Images(),
                                             TCheckAllImages::Shown::ReportOnly);
                        return TImagesChecked{FCheckAllImages->LastNotAnswered(),
                                              FCheckAllImages->LastAllAnswered()};
                    });
}

void TFormMain::bnExitClick()
{
    close();
}

bool TFormMain::FormCloseQuery()
{
    return !HasUnsavedWork() || Dialogs::Confirm(this, tr(kCloseQuestion));
}

bool TFormMain::HasUnsavedWork() const
{
    if (!FControlFile)
        return false;
    return FControlFile->IsModified() || !FHistory->AtSavedState() || ChannelFieldsDiffer();
}

bool TFormMain::ChannelFieldsDiffer() const
{
    // Before the first New or Load the object was never shown, and its document holds no
    // channel value: reading one would create it, out of the order Save creates them in.
    const TChannelTexts held = FShown ? ChannelTextsOf(*FControlFile) : TChannelTexts{};
    return ChannelTextsIn(*ui) != held;
}

void TFormMain::AttachHistoryAndKeys()
{
    FHistory = new TFileHistory(
        this, {[this] { return FControlFile.get(); },
               [this](const TStepEffect& effect) { ShowAfterStep(effect); },
               [this](const QString& message) { Dialogs::Failure(this, message); }});
    new TEditorKeys(this, ui->PageControl1, ui->lbImages,
                    {ui->bnNewChannel, ui->bnLoad, ui->bnSave, ui->bnExit, ui->bnDelete},
                    FHistory->Stack(), Command(this, &TFormMain::SaveNow));
    FRecovery = new TRecoveryCopy(this, {[this] { return HasUnsavedWork(); },
                                         [this] {
                                             return TRecoveryCopy::Work{
                                                 FControlFile.get(), ChannelTextsIn(*ui), FFileName,
                                                 FSavedName, FShown};
                                         }});
    // Undone or redone back to the state of the last Save or Load, the images are as saved:
    // their flags say so again (the steps that leave that state set them anew).
    connect(&FHistory->Stack(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (clean && FControlFile)
            FControlFile->Images().SetAllModified(false);
    });
    connect(FHistory, &TFileHistory::changed, FRecovery, &TRecoveryCopy::Changed);
    for (QLineEdit* field : ChannelFieldsOf(*ui))
        connect(field, &QLineEdit::textChanged, FRecovery, &TRecoveryCopy::Changed);
    connect(ui->mChannelDescription, &QPlainTextEdit::textChanged, FRecovery,
            &TRecoveryCopy::Changed);
}

void TFormMain::UpdateEntries(const TStepEffect& effect)
{
    const TImagesList& images = FControlFile->Images();
    // Each entry put in or taken out walks the list once; sorting it whole costs more than
    // a few dozen of them.
    constexpr int32_t kEntryByEntry = 64;
    const auto title = [&images](int32_t position) {
        return FromStd(images.Objects(position)->Title());
    };
    switch (effect.count <= kEntryByEntry ? effect.kind : TStepEffect::Kind::Any) {
    case TStepEffect::Kind::Removed:
        for (int32_t p = effect.first + effect.count - 1; p >= effect.first; --p)
            if (const int row = ImageEntries::RowOf(ui->lbImages, p); row >= 0)
                ImageEntries::Delete(ui->lbImages, row);
        return;
    case TStepEffect::Kind::Inserted:
        ImageEntries::OpenPositions(ui->lbImages, effect.first, effect.count);
        for (int32_t p = effect.first; p < effect.first + effect.count; ++p)
            ImageEntries::Insert(ui->lbImages, title(p), p);
        return;
    case TStepEffect::Kind::Changed:
        ImageEntries::Retitle(ui->lbImages, effect.first, title(effect.first));
        return;
    case TStepEffect::Kind::Any:
        ImageEntries::Fill(ui->lbImages, images.Count(),
                           [&images](int i) { return images.Objects(i)->Title(); });
        return;
    }
}

void TFormMain::ShowAfterStep(const TStepEffect& effect)
{
    UpdateEntries(effect);
    const int row = effect.touched < 0 ? -1 : ImageEntries::RowOf(ui->lbImages, effect.touched);
    ImageEntries::SelectSilently(ui->lbImages, row);
    if (row >= 0) {
        ui->lbImages->scrollTo(ui->lbImages->model()->index(row, 0));
        lbImagesClick();
        return;
    }
    // The image the step touched is gone: what the box showed of it (its old number, its
    // values) is no image of the file any more.
    ui->bnDelete->setEnabled(false);
    ui->bnEdit->setEnabled(false);
    ShowNoImage();
}

bool TFormMain::event(QEvent* event)
{
    // Showing the help view starts the browser engine, which takes about as long as
    // everything else of start-up together: the window paints once first, then the
    // (still blank) help view comes up.
    if (event->type() == QEvent::Paint && !FHelpViewStarted) {
        FHelpViewStarted = true;
        if (FHelpSite.CanShow())
            QTimer::singleShot(0, this, [this] { StartHelpView(); });
    }
    return QWidget::event(event);
}

bool TFormMain::focusNextPrevChild(bool next)
{
    // The containers take their turns in their order: the page on show, the help panel
    // (where nothing takes the focus), the button row; after the row the page comes again.
    // The pages behind the current one are no part of the round.
    const QList<QWidget*> round =
        TabStops(this, ui->PageControl1->currentWidget()) + TabStops(this, ui->Panel2);
    if (round.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget* current = focusWidget();
    const int at = round.indexOf(current);
    QWidget* target = nullptr;
    if (at >= 0)
        target = round[(at + (next ? 1 : round.size() - 1)) % round.size()];
    else if (current && ui->PageControl1->isAncestorOf(current))
        target = next ? round.first() : round.last(); // the page tabs lead into the page
    else
        return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    event->setAccepted(FormCloseQuery());
    // A closed window waits for no answer: the transfers it started end now, and only those,
    // for the engine is the whole process's. The preview's fetch is the one that can be
    // running here: the checks of Add, Edit and Check All run behind modal boxes, which keep
    // the window from closing until they are over.
    if (event->isAccepted())
        ClearPreview();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (CarriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (CarriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    if (!CarriesFiles(event->mimeData()))
        return;
    event->acceptProposedAction();
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    // Pictures go to Add Pictures; every other drop is loaded as ever.
    if (FPictures && FPictures->TakeDrop(names))
        return;
    LoadDroppedFiles(names);
}
