#include "ui/preview/ImagePreview.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <mutex>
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

// What the engine's worker and the decoding thread share with the preview. Answers come in
// on other threads and may outlive the preview: they reach it through its link, which closes
// when it goes, and work that has become stale is skipped before it costs anything.
struct ImagePreview::Link {
    // A fetched body waiting for its decode.
    struct Job {
        uint64_t generation = 0;
        QString address;
        QSize area;
        std::string body;
    };

    explicit Link(TGuiPost gui, ImagePreview* to) : post(std::move(gui)), preview(to) {}

    const TGuiPost post;
    ImagePreview* const preview; // only in calls that run through post, while it is there
    std::mutex mutex;
    std::atomic<uint64_t> generation{0};
    // One body waits at most: a newer one replaces it, being newer, and a decode runs only
    // for the newest. Without this every finished fetch would keep its body (up to 32 MB)
    // in the decoders' queue until a slow decode ahead of it was done.
    std::optional<Job> waiting;
    bool decoding = false; // a decode task is on the pool and will take what waits
    Decoder decode;

    // Runs call(preview) on the preview's thread, unless the preview is gone by then.
    template <typename Call>
    void Post(Call call)
    {
        post.Post([to = preview, call = std::move(call)]() mutable { call(to); });
    }

    // Puts job in the waiting place; true when a decode task must be started for it.
    bool Hand(Job job)
    {
        const std::lock_guard lock(mutex);
        waiting = std::move(job);
        return !std::exchange(decoding, true);
    }

    // The decode task: takes what waits until nothing does.
    void DecodeWaiting()
    {
        for (;;) {
            Job job;
            Decoder decoder;
            {
                const std::lock_guard lock(mutex);
                if (!waiting) {
                    decoding = false;
                    return;
                }
                job = std::move(*waiting);
                waiting.reset();
                decoder = decode;
            }
            if (generation != job.generation)
                continue;
            DecodedPicture decoded = decoder(
                QByteArray::fromRawData(job.body.data(), qsizetype(job.body.size())), job.area);
            Post([generation = job.generation, address = std::move(job.address),
                  decoded = std::move(decoded)](ImagePreview* preview) {
                preview->Decoded(generation, address, decoded);
            });
        }
    }

    // Frees a body that no decode will want any more.
    void DropStale()
    {
        const std::lock_guard lock(mutex);
        if (waiting && waiting->generation != generation)
            waiting.reset();
    }
};

ImagePreview::ImagePreview(QWidget* parent)
    : QFrame(parent), FGui(this), FLink(std::make_shared<Link>(FGui.Poster(), this))
{
    FLink->decode = PictureDecoder::Decode;
    // Decoding is the slow part: one task decodes, one body at most waits for it (see Link).
    FDecoders.setMaxThreadCount(1);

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
    FDecoders.clear();
    FDecoders.waitForDone();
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
    const std::lock_guard lock(FLink->mutex);
    FLink->decode = std::move(decoder);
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
    const uint64_t generation = FGeneration;
    FRequest = http::Engine::Shared().Submit(
        std::move(request), [link = FLink, generation, address](http::Result result) {
            // The preview raises the generation before it cancels, so a cancelled answer of
            // the current generation was cancelled by someone else (the engine shutting down):
            // the panel says so rather than waiting for ever.
            if (link->generation != generation)
                return;
            link->Post(
                [generation, address, result = std::move(result)](ImagePreview* preview) mutable {
                    preview->Fetched(generation, address, std::move(result));
                });
        });
    FRequestOpen = true;
}

void ImagePreview::Fetched(uint64_t generation, const QString& address, http::Result result)
{
    if (generation != FGeneration)
        return;
    FRequestOpen = false;
    if (result.redirected)
        FRedirecting.insert(address);
    else
        FRedirecting.remove(address);
    if (!result.Found()) {
        Show(State::Failed, {}, tr(kNoPreview.toUtf8().constData()) + FromStd(result.reason));
        return;
    }
    if (FLink->Hand({generation, address, PictureArea(), std::move(result.body)}))
        FDecoders.start([link = FLink] { link->DecodeWaiting(); });
}

void ImagePreview::Decoded(uint64_t generation, const QString& address,
                           const DecodedPicture& decoded)
{
    if (generation != FGeneration)
        return;
    if (decoded.picture.isNull()) {
        Show(State::Failed, {}, tr(kNoPreview.toUtf8().constData()) + decoded.failure);
        return;
    }
    FCache.Insert(address, decoded.picture);
    Show(State::Shown, decoded.picture, {});
}

void ImagePreview::CancelFetch()
{
    // Every answer of an earlier generation is stale from here on, whichever thread has it.
    FLink->generation = ++FGeneration;
    FLink->DropStale();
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
