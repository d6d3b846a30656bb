#pragma once

// The picture of the selected image and its caption, on the image page under Add and Edit.
//
// The picture is the thumbnail, or the image itself when there is no thumbnail address:
// the thumbnail is what the channel's users get, so a thumbnail that cannot be shown is
// reported, never replaced by the image. It is fetched through the process's network
// engine and decoded on a worker thread; the GUI thread only starts requests and shows
// results. A newer request makes every older answer stale: it is cancelled, and whatever
// of it still arrives is dropped. Pictures already shown come back from a cache at once.
//
// Under the caption a line tells how well the caption reads (its contrast), and "Suggest
// Colours" proposes colours from the picture shown.
//
// The preview reads addresses and colour texts; it never touches the model.

#include <QFrame>
#include <QImage>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/common/GuiLink.h"
#include "ui/common/PicturePool.h"
#include "ui/preview/PictureCache.h"
#include "util/uGlobals.h"

class QLabel;
class QPushButton;
class CaptionStrip;
struct DecodedPicture;

namespace http {
struct Result;
}

class ImagePreview : public QFrame {
    Q_OBJECT

public:
    static const QString kLoading;   // "Loading preview…"
    static const QString kNoPreview; // "No preview: ", followed by the reason

    enum class State { Empty, Loading, Shown, Failed };
    // Turns fetched bytes into the picture shown; runs on the decoding thread.
    using Decoder = std::function<DecodedPicture(const QByteArray& bytes, QSize area)>;

    explicit ImagePreview(QWidget* parent = nullptr);
    ~ImagePreview() override;

    // Shows the picture of an image: thumbURL, or imageURL when thumbURL is empty. Asking
    // again for the address already shown or loading changes nothing; asking again after a
    // failure tries once more. While the panel is hidden only a kept picture is shown; the
    // fetch waits until the panel is shown.
    void ShowImage(const QString& imageURL, const QString& thumbURL);
    // The caption strip and the contrast line under it follow these texts as they stand.
    void SetCaption(const QString& title, const QString& background, const QString& font);
    // Drops the picture and any fetch in progress; the caption keeps following its texts.
    void Clear();
    // The bounds on each fetch from now on; tests shorten them.
    void SetTimeouts(const TProbeTimeouts& timeouts);
    // Replaces the decoder (PictureDecoder::Decode); tests slow it down.
    void SetDecoder(Decoder decoder);

    State CurrentState() const { return FState; }
    // The line the picture area shows instead of a picture ("" while a picture or nothing
    // is shown).
    QString Message() const { return FMessage; }
    QImage Picture() const { return FPicture; }
    // The address of what is shown or loading.
    QString Address() const { return FAddress; }
    // Room for the picture: a larger one is scaled down into it.
    QSize PictureArea() const;
    const PictureCache& Cache() const { return FCache; }
    CaptionStrip* Caption() const { return FCaption; }
    // The line under the caption: "Contrast 7.23:1", a warning under 4.5:1, or "" while the
    // colour texts do not read.
    QString ContrastLine() const;
    // What "Suggest Colours" does: colours from the picture shown, as "#RRGGBB" texts, handed
    // out by coloursSuggested. Does nothing while no picture is shown.
    void SuggestColours();

signals:
    // What the picture area shows has changed.
    void stateChanged();
    // "Suggest Colours" proposes these colour texts for the fields.
    void coloursSuggested(const QString& background, const QString& font);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Body;

    void Refresh(bool retryFailed);
    void Fetch(const QString& address);
    void Fetched(const QString& address, http::Result result, const TGuiPost& request);
    void DecodeWaiting();
    void Decoded(const QString& address, const DecodedPicture& decoded);
    void CancelFetch();
    void Show(State state, const QImage& picture, const QString& message);

    QLabel* FPictureLabel = nullptr;
    // The status line over the foot of a picture: it says that the address redirects, which
    // the preview follows and the check of Add and Edit does not.
    QLabel* FStatus = nullptr;
    QSet<QString> FRedirecting; // addresses whose last fetch was redirected
    CaptionStrip* FCaption = nullptr;
    QLabel* FContrast = nullptr;
    QPushButton* FSuggest = nullptr;
    PictureCache FCache;
    TGuiLink FGui;                          // lives as long as the preview
    std::unique_ptr<TGuiLink> FRequestLink; // closed when a newer request makes it stale
    Decoder FDecode;
    std::shared_ptr<Body> FWaiting; // the newest fetched body, while a decode runs
    bool FDecoding = false;
    TPictureTasks FDecoders; // on the picture pool; waits for a decode under way as it goes

    State FState = State::Empty;
    QString FWanted;  // the address the window asks for
    QString FAddress; // the address shown, loading or failed
    QString FMessage;
    QImage FPicture;
    uint64_t FRequest = 0;
    bool FRequestOpen = false;
    TProbeTimeouts FTimeouts;
};
