#include "ui/preview/ImagePreview.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ui/preview/CaptionStrip.h"
#include "ui/common/PictureDecoder.h"
#include "ui/common/TextConvert.h"
#include "ui/captions/CaptionColours.h"
#include "ui/captions/Contrast.h"
#include "ui/captions/ContrastLine.h"
#include "net/HttpEngine.h"

const QString ImagePreview::kLoading =
    QStringLiteral(QT_TRANSLATE_NOOP("ImagePreview", "Loading preview…"));
const QString ImagePreview::kNoPreview =
    QStringLiteral(QT_TRANSLATE_NOOP("ImagePreview", "No preview: "));

namespace {

const char* const kRedirects =
    QT_TRANSLATE_NOOP("ImagePreview", "This address redirects: Add and Edit will refuse it.");

constexpr int kCaptionHeight = 24;
constexpr int kGap = 2;
// The row under the caption: the contrast line (two lines of text when it warns) and "Suggest
// Colours" beside it, as high as the page's buttons.
constexpr int kFootHeight = 30;
constexpr int kButtonHeight = 25;
// Dark red on the button face: a warning that reads, without a box.
const QColor kWarningText(0xb0, 0x1c, 0x1c);

} // namespace

// A fetched body waiting for its decode, with the link of the request it answers: once a
// newer request has closed that link, the body is not decoded and its picture not shown.
struct ImagePreview::Body {
    QString address;
    QSize area;
    std::string bytes;
    TGuiPost request;
};

ImagePreview::ImagePreview(QWidget* parent)
    : QFrame(parent), FGui(this), FRequestLink(std::make_unique<TGuiLink>(this)),
      FDecode(PictureDecoder::Decode)
{

    setObjectName(QStringLiteral("ImagePreview"));
    setAccessibleName(tr("Image preview"));
    setFocusPolicy(Qt::NoFocus);

    FPictureLabel = new QLabel(this);
    FPictureLabel->setObjectName(QStringLiteral("lPreviewPicture"));
    FPictureLabel->setAlignment(Qt::AlignCenter);
    FPictureLabel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FPictureLabel->setWordWrap(true);
    FPictureLabel->setFocusPolicy(Qt::NoFocus);
    FPictureLabel->setTextInteractionFlags(Qt::NoTextInteraction);

    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lPreviewStatus"));
    FStatus->setAutoFillBackground(true);
    FStatus->setAlignment(Qt::AlignCenter);
    FStatus->hide();

    FCaption = new CaptionStrip(this);
    FCaption->setObjectName(QStringLiteral("pnPreviewCaption"));

    // A label of its own, so that a screen reader reads the line as it changes.
    FContrast = new QLabel(this);
    FContrast->setObjectName(QStringLiteral("lPreviewContrast"));
    FContrast->setWordWrap(true);
    FContrast->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FContrast->setTextFormat(Qt::PlainText);
    FContrast->setFocusPolicy(Qt::NoFocus);

    // Reached with its access key: the panel takes no focus, like the page's "..." buttons.
    FSuggest = new QPushButton(tr("Su&ggest Colours"), this);
    FSuggest->setObjectName(QStringLiteral("bnSuggestColours"));
    FSuggest->setFocusPolicy(Qt::NoFocus);
    FSuggest->setAutoDefault(false);
    FSuggest->setToolTip(tr("Fills Background Colour with the main colour of the picture and "
                            "Font Colour with black or white, whichever reads better on it; Add "
                            "or Edit applies them (Alt+G)"));
    FSuggest->setAccessibleDescription(
        tr("Fills the background and font colour fields with colours from the picture"));
    FSuggest->setEnabled(false);
    connect(FSuggest, &QPushButton::clicked, this, &ImagePreview::SuggestColours);
}

ImagePreview::~ImagePreview()
{
    FGui.Close();
    CancelFetch();
    // FDecoders waits for a decode under way as it goes: the decoder may be a test's.
}

QSize ImagePreview::PictureArea() const
{
    return FPictureLabel->contentsRect().size();
}

void ImagePreview::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int footTop = height() - kFootHeight;
    const int captionTop = footTop - kGap - kCaptionHeight;
    const int pictureHeight = std::max(0, captionTop - kGap);
    FPictureLabel->setGeometry(0, 0, width(), pictureHeight);
    const int statusHeight = FStatus->sizeHint().height();
    FStatus->setGeometry(1, pictureHeight - statusHeight - 1, width() - 2, statusHeight);
    FCaption->setGeometry(0, captionTop, width(), kCaptionHeight);
    const int buttonWidth = FSuggest->sizeHint().width();
    FSuggest->setGeometry(width() - buttonWidth, footTop + (kFootHeight - kButtonHeight) / 2,
                          buttonWidth, kButtonHeight);
    FContrast->setGeometry(0, footTop, width() - buttonWidth - 6, kFootHeight);
}

void ImagePreview::SetCaption(const QString& title, const QString& background, const QString& font)
{
    FCaption->SetCaption(title, background, font);
    const std::optional<double> ratio = Contrast::RatioOfTexts(ToStd(background), ToStd(font));
    FContrast->setText(ratio ? ::ContrastLine(*ratio) : QString());
    QPalette palette = this->palette();
    if (ratio && !Contrast::ReadsWell(*ratio))
        palette.setColor(QPalette::WindowText, kWarningText);
    FContrast->setPalette(palette);
}

QString ImagePreview::ContrastLine() const
{
    return FContrast->text();
}

void ImagePreview::SuggestColours()
{
    if (FState != State::Shown || FPicture.isNull())
        return;
    // The picture shown is already reduced to the panel's size: its copy of 64 x 64 and the
    // cut take well under a millisecond, so the GUI thread may do them.
    const TCaptionColours colours = SuggestCaptionColours(FPicture);
    emit coloursSuggested(FromStd(colours.BackgroundText()), FromStd(colours.FontText()));
}

void ImagePreview::ShowImage(const QString& imageURL, const QString& thumbURL)
{
    FWanted = thumbURL.isEmpty() ? imageURL : thumbURL;
    Refresh(true);
}

void ImagePreview::SetTimeouts(const TProbeTimeouts& timeouts)
{
    FTimeouts = timeouts;
}

void ImagePreview::SetDecoder(Decoder decoder)
{
    FDecode = std::move(decoder);
}

void ImagePreview::Clear()
{
    FWanted.clear();
    CancelFetch();
    FAddress.clear();
    Show(State::Empty, {}, {});
}

void ImagePreview::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Coming back to the page is no reason to ask a failing server again.
    Refresh(false);
}

void ImagePreview::Refresh(bool retryFailed)
{
    if (FWanted == FAddress && (FState == State::Loading || FState == State::Shown ||
                                (FState == State::Failed && !retryFailed)))
        return;
    CancelFetch();
    FAddress = FWanted;
    if (FAddress.isEmpty()) {
        Show(State::Empty, {}, {});
        return;
    }
    if (const QImage kept = FCache.Find(FAddress); !kept.isNull()) {
        Show(State::Shown, kept, {});
        return;
    }
    // Nobody sees a hidden panel: its picture is fetched when the page comes into view.
    if (!isVisible()) {
        Show(State::Empty, {}, {});
        return;
    }
    Show(State::Loading, {}, tr(kLoading.toUtf8().constData()));
    Fetch(FAddress);
}

void ImagePreview::Fetch(const QString& address)
{
    http::Request request;
    request.method = http::Method::Fetch;
    request.url = ToStd(address);
    request.timeouts = FTimeouts;
    // The preview closes the request's link before it cancels, so a cancelled answer that
    // still arrives was cancelled by someone else (the engine shutting down): the panel says
    // so rather than waiting for ever.
    FRequest = http::Engine::Shared().Submit(
        std::move(request), [post = FRequestLink->Poster(), this, address](http::Result result) {
            post.Post([this, post, address, result = std::move(result)]() mutable {
                Fetched(address, std::move(result), post);
            });
        });
    FRequestOpen = true;
}

void ImagePreview::Fetched(const QString& address, http::Result result, const TGuiPost& request)
{
    FRequestOpen = false;
    if (result.redirected)
        FRedirecting.insert(address);
    else
        FRedirecting.remove(address);
    if (!result.Found()) {
        Show(State::Failed, {}, tr(kNoPreview.toUtf8().constData()) + FromStd(result.reason));
        return;
    }
    // One decode runs at a time and one body at most waits for it: a newer body replaces
    // the waiting one. Without this every finished fetch would keep its body (up to 32 MB)
    // until a slow decode ahead of it was done.
    FWaiting =
        std::make_shared<Body>(Body{address, PictureArea(), std::move(result.body), request});
    if (!FDecoding)
        DecodeWaiting();
}

void ImagePreview::DecodeWaiting()
{
    if (!FWaiting)
        return;
    FDecoding = true;
    FDecoders.Start([body = std::exchange(FWaiting, nullptr), decode = FDecode,
                     idle = FGui.Poster(), this] {
        // Stale work is skipped before it costs anything.
        if (body->request.IsOpen()) {
            DecodedPicture decoded =
                decode(QByteArray::fromRawData(body->bytes.data(), qsizetype(body->bytes.size())),
                       body->area);
            body->request.Post([this, address = body->address, decoded = std::move(decoded)] {
                Decoded(address, decoded);
            });
        }
        idle.Post([this] {
            FDecoding = false;
            DecodeWaiting();
        });
    });
}

void ImagePreview::Decoded(const QString& address, const DecodedPicture& decoded)
{
    if (decoded.picture.isNull()) {
        Show(State::Failed, {}, tr(kNoPreview.toUtf8().constData()) + decoded.failure);
        return;
    }
    FCache.Insert(address, decoded.picture);
    Show(State::Shown, decoded.picture, {});
}

void ImagePreview::CancelFetch()
{
    // Every answer of an earlier request is stale from here on, whichever thread has it, and
    // a body that waits for its decode is not wanted any more.
    FRequestLink->Close();
    FRequestLink = std::make_unique<TGuiLink>(this);
    FWaiting.reset();
    if (FRequestOpen) {
        FRequestOpen = false;
        http::Engine::Shared().Cancel(FRequest);
    }
}

void ImagePreview::Show(State state, const QImage& picture, const QString& message)
{
    FState = state;
    FPicture = picture;
    FMessage = message;
    // clear() first: setText() of the text already set, "" under a picture, keeps the picture.
    FPictureLabel->clear();
    if (picture.isNull())
        FPictureLabel->setText(message);
    else
        FPictureLabel->setPixmap(QPixmap::fromImage(picture));
    FPictureLabel->setAccessibleDescription(message);
    // The picture shows, but the address will not pass Add or Edit: the preview says so.
    const bool redirects = state == State::Shown && FRedirecting.contains(FAddress);
    FStatus->setText(redirects ? tr(kRedirects) : QString());
    FStatus->setVisible(redirects);
    FSuggest->setEnabled(state == State::Shown);
    emit stateChanged();
}
