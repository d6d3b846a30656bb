#include "ui/addimages/AddImagesDialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/addimages/NewImageControls.h"
#include "ui/common/AccessKey.h"
#include "ui/common/AddressAnswers.h"
#include "ui/common/TextConvert.h"
#include "ui/captions/PictureColours.h"
#include "net/HttpEngine.h"

const QString TAddImagesDialog::kCaption =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddImagesDialog", "Add Images"));

namespace {

const QString kRuleKey = QStringLiteral("AddImages/thumbnailRule");
const QString kPatternKey = QStringLiteral("AddImages/thumbnailPattern");
const QString kExamplePattern = QStringLiteral("{folder}/thumbs/{stem}_t{ext}");
const QSize kPreferredSize(980, 560);
// What a window manager and a desktop panel take around and beside a dialog.
const QSize kFrameRoom(24, 72);
constexpr int kCopiedShownMs = 3000;

// The user's own settings of the editor (the rule chosen last time), with the rest of its
// settings under the application's names.
QSettings Remembered()
{
    return QSettings();
}

} // namespace

TAddImagesDialog::TAddImagesDialog(const QStringList& addresses, TAddImagesModel::Listed listed,
                                   const TProbeTimeouts& timeouts, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddImagesDialog"));
    setWindowTitle(tr(kCaption.toUtf8().constData()));
    setWindowModality(Qt::ApplicationModal);
    // As large as a screen of 1024 × 768 takes, title bar and panel included; smaller
    // where the screen is.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    resize(kPreferredSize.boundedTo(screen->availableGeometry().size() - kFrameRoom));

    FChecks = new TAddressAnswers(http::Engine::Shared(), this);
    FChecks->SetTimeouts(timeouts);
    FColours = new TPictureColours(http::Engine::Shared(), this);
    FColours->SetTimeouts(timeouts);

    // The rule and the pattern come first: the rows are checked with the thumbnails they give.
    FRule = new QComboBox(this);
    FRule->setObjectName(QStringLiteral("cbThumbnailRule"));
    FRule->addItem(tr("None"), QString::fromLatin1(ThumbnailRuleName(TThumbnailRule::None)));
    FRule->addItem(tr("The image address itself"),
                   QString::fromLatin1(ThumbnailRuleName(TThumbnailRule::Same)));
    FRule->addItem(tr("From a pattern"),
                   QString::fromLatin1(ThumbnailRuleName(TThumbnailRule::Pattern)));
    FPattern = new QLineEdit(this);
    FPattern->setObjectName(QStringLiteral("edThumbnailPattern"));
    FPattern->setPlaceholderText(kExamplePattern);
    FPattern->setToolTip(tr("{folder}, {name}, {stem} and {ext} stand for the parts of the "
                            "image address; Return applies the pattern"));
    FPattern->installEventFilter(this);
    FPreview = new QLabel(this);
    FPreview->setObjectName(QStringLiteral("lThumbnailPreview"));
    FPreview->setTextFormat(Qt::PlainText);
    FPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QSettings settings = Remembered();
        const std::string rule = ToStd(settings.value(kRuleKey, QStringLiteral("none")).toString());
        FRule->setCurrentIndex(int(ThumbnailRuleNamed(rule)));
        FPattern->setText(settings.value(kPatternKey, kExamplePattern).toString());
    }

    FBackground = NewImageControls::ColourField(QStringLiteral("edAllBGColour"),
                                                TAddImagesModel::kBackground, this);
    FFont = NewImageControls::ColourField(QStringLiteral("edAllFGColour"), TAddImagesModel::kFont,
                                          this);
    // Beside the fixed colours, the rule that takes each row's colours from its picture.
    FColourRule = new QComboBox(this);
    FColourRule->setObjectName(QStringLiteral("cbColourRule"));
    FColourRule->addItem(tr("These colours"));
    FColourRule->addItem(tr("From each picture"));
    FColourRule->setToolTip(tr("From each picture: each row's thumbnail (or its image) is "
                               "fetched, its main colour becomes the background and black or "
                               "white, whichever reads better, the font colour"));

    FModel = new TAddImagesModel(addresses, std::move(listed), *FChecks, *FColours, this);
    // The columns before State fit the table of a dialog on a 1024 × 768 screen.
    FTable = NewImageControls::Table(FModel, QStringLiteral("tvImages"), tr("Images to add"),
                                     fontMetrics().height() + 6, {110, 250, 250, 115, 80}, this);
    // An address is told by its start (scheme, host, folder): a cell too narrow cuts its end.
    FTable->setTextElideMode(Qt::ElideRight);

    std::tie(FSummary, FAdd, FCancel) =
        NewImageControls::Bottom(QStringLiteral("bnAddImages"), this);
    auto* unique =
        NewImageControls::MakeTitlesUniqueButton(tr("Make titles &unique"), FModel, this);
    FCancel->setText(AccessKey::Marked(tr("Cancel"), u'n'));
    // The refused rows with their reasons, to fix elsewhere and paste again.
    FCopyLeftOut = new QPushButton(tr("Co&py Left-Out Rows"), this);
    FCopyLeftOut->setObjectName(QStringLiteral("bnCopyLeftOut"));
    FCopyLeftOut->setAutoDefault(false);
    FCopyLeftOut->setToolTip(tr("Puts each refused row on the clipboard: its reason on a line "
                                "starting with #, then its address"));
    FCopied = new QLabel(this);
    FCopied->setObjectName(QStringLiteral("lCopied"));
    FCopiedShown.setSingleShot(true);
    FCopiedShown.setInterval(kCopiedShownMs);
    connect(&FCopiedShown, &QTimer::timeout, FCopied, &QLabel::clear);

    // Each label names its field for a screen reader, and its letter reaches it with Alt.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* named = new QLabel(text, this);
        named->setBuddy(buddy);
        return named;
    };
    FPattern->setAccessibleName(tr("Thumbnail pattern"));
    auto* options = new QGridLayout;
    options->addWidget(label(tr("&Thumbnail address:"), FRule), 0, 0);
    options->addWidget(FRule, 0, 1);
    options->addWidget(FPattern, 0, 2, 1, 3);
    options->addWidget(FPreview, 1, 1, 1, 4);
    options->addWidget(label(tr("&Background colour of all rows:"), FBackground), 2, 0);
    options->addWidget(FBackground, 2, 1, Qt::AlignLeft);
    options->addWidget(label(tr("&Font colour of all rows:"), FFont), 2, 2, Qt::AlignRight);
    options->addWidget(FFont, 2, 3, Qt::AlignLeft);
    auto* colourRule = new QHBoxLayout;
    colourRule->addWidget(label(tr("&Colours:"), FColourRule));
    colourRule->addWidget(FColourRule);
    colourRule->addStretch(1);
    options->addLayout(colourRule, 2, 4);
    options->setColumnStretch(4, 1);

    // Cancel stands at the bottom right, after the button that adds.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FSummary, 1);
    buttons->addWidget(FCopied);
    buttons->addWidget(FCopyLeftOut);
    buttons->addWidget(unique);
    buttons->addWidget(FAdd);
    buttons->addWidget(FCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(FTable, 1);
    layout->addLayout(buttons);

    connect(FRule, &QComboBox::currentIndexChanged, this, [this] {
        FPattern->setEnabled(FRule->currentIndex() == int(TThumbnailRule::Pattern));
        ApplyThumbnailRule();
    });
    // The pattern is previewed on the first row while it is typed; the rows take it when it
    // is done, so that a half-typed pattern sends no request.
    connect(FPattern, &QLineEdit::textChanged, this, &TAddImagesDialog::ShowPatternPreview);
    connect(FPattern, &QLineEdit::editingFinished, this, &TAddImagesDialog::ApplyThumbnailRule);
    connect(FColourRule, &QComboBox::currentIndexChanged, this, &TAddImagesDialog::ApplyColourRule);
    NewImageControls::FollowColourFields(FBackground, FFont, FModel);
    connect(FCopyLeftOut, &QPushButton::clicked, this, &TAddImagesDialog::CopyLeftOut);
    connect(FModel, &TAddImagesModel::statesChanged, this, &TAddImagesDialog::ShowCounts);
    connect(FAdd, &QPushButton::clicked, this, &TAddImagesDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &TAddImagesDialog::reject);

    FPattern->setEnabled(FRule->currentIndex() == int(TThumbnailRule::Pattern));
    ApplyThumbnailRule();
    ShowCounts();
}

TAddImagesDialog::~TAddImagesDialog() = default;

void TAddImagesDialog::ApplyThumbnailRule()
{
    const auto rule = TThumbnailRule(FRule->currentIndex());
    {
        QSettings settings = Remembered();
        settings.setValue(kRuleKey, QString::fromLatin1(ThumbnailRuleName(rule)));
        settings.setValue(kPatternKey, FPattern->text());
    }
    FModel->SetThumbnailRule(rule, ToStd(FPattern->text()));
    ShowPatternPreview();
}

void TAddImagesDialog::ApplyColourRule()
{
    const bool fromPicture = FColourRule->currentIndex() == 1;
    // The fields are the colours of every row only under the fixed rule.
    FBackground->setEnabled(!fromPicture);
    FFont->setEnabled(!fromPicture);
    FModel->SetColourRule(fromPicture ? TAddImagesModel::ColourRule::FromPicture
                                      : TAddImagesModel::ColourRule::AllRows,
                          FBackground->text(), FFont->text());
}

void TAddImagesDialog::ShowPatternPreview()
{
    if (FModel->rowCount() == 0) {
        FPreview->clear();
        return;
    }
    const auto rule = TThumbnailRule(FRule->currentIndex());
    const std::string thumb =
        ThumbnailFor(rule, ToStd(FPattern->text()), FModel->Image(0).imageURL);
    FPreview->setText(rule == TThumbnailRule::None ? tr("No thumbnail addresses")
                                                   : tr("First row: %1").arg(FromStd(thumb)));
}

void TAddImagesDialog::ShowCounts()
{
    const int ready = FModel->Ready();
    const int rows = FModel->rowCount();
    FAdd->setText(
        AccessKey::Marked(ready == 1 ? tr("Add 1 Image") : tr("Add %1 Images").arg(ready), u'A'));
    FAdd->setEnabled(ready > 0);
    FCopyLeftOut->setEnabled(FModel->LeftOut() > 0);
    QString summary = tr("%1 of %2 rows ready").arg(ready).arg(rows);
    if (const int out = rows - ready; out > 0)
        summary += tr("; %1 left out").arg(out);
    if (const int checking = FModel->Checking(); checking > 0)
        summary += tr(" (%1 still checking)").arg(checking);
    if (const int repeated = FModel->Repeated(); repeated == 1)
        summary += tr("; 1 address already in the file or above");
    else if (repeated > 1)
        summary += tr("; %1 addresses already in the file or above").arg(repeated);
    FSummary->setText(summary);
}

void TAddImagesDialog::CopyLeftOut()
{
    QGuiApplication::clipboard()->setText(FModel->LeftOutText());
    const int rows = FModel->LeftOut();
    FCopied->setText(rows == 1 ? tr("Copied 1 row") : tr("Copied %1 rows").arg(rows));
    FCopiedShown.start();
}

void TAddImagesDialog::accept()
{
    // Rows still checking stay out; their requests end now.
    FChecks->CancelAll();
    FColours->CancelAll();
    FAccepted = FModel->ReadyRows();
    QDialog::accept();
}

void TAddImagesDialog::reject()
{
    FChecks->CancelAll();
    FColours->CancelAll();
    FAccepted.clear();
    QDialog::reject();
}

bool TAddImagesDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the pattern applies it, instead of adding the rows before they are checked
    // with it.
    if (watched == FPattern && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyThumbnailRule();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
