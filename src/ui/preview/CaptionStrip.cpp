/*
 * Resolves a title and two colour texts into the text shown and its two colours, which painting
 * and the accessors read without parsing again. SetCaption alone writes that state, and the
 * constructor calls it so that the colours are set before the first paint.
 */
#include "ui/preview/CaptionStrip.h"

#include <QPainter>

#include "ui/common/QtColour.h"
#include "ui/common/TextConvert.h"

const QString CaptionStrip::kColourNotValid =
    QStringLiteral(QT_TRANSLATE_NOOP("CaptionStrip", "colour not valid"));

namespace {

bool ReadColour(const QString& text, QColor& colour)
{
    bool error = false;
    const TColourValue value = HexToColour(ToStd(text), error);
    colour = ToQColor(value);
    return !error;
}

} // namespace

CaptionStrip::CaptionStrip(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Qt then skips clearing the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetCaption({}, {}, {});
}

void CaptionStrip::SetCaption(const QString& title, const QString& background, const QString& font)
{
    QColor back;
    QColor fore;
    // An unreadable background leaves fore unset, as && skips the font; both are used only when
    // both read.
    const bool readable = ReadColour(background, back) && ReadColour(font, fore);
    if (title.isEmpty() && background.isEmpty() && font.isEmpty()) {
        FValid = false;
        FShownText.clear();
    } else if (!readable) {
        FValid = false;
        FShownText = tr(kColourNotValid.toUtf8().constData());
    } else {
        FValid = true;
        FShownText = title;
    }
    FBackground = FValid ? back : palette().color(QPalette::Button);
    FFont = FValid ? fore : palette().color(QPalette::ButtonText);
    setToolTip(FValid ? QString() : FShownText);
    setAccessibleDescription(FShownText);
    update();
}

void CaptionStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBackground);
    if (FShownText.isEmpty())
        return;
    painter.setPen(FFont);
    // Four pixels stay free on each side: a strip 100 wide elides its text to 92.
    const QRect room = rect().adjusted(4, 0, -4, 0);
    painter.drawText(room, Qt::AlignCenter,
                     fontMetrics().elidedText(FShownText, Qt::ElideRight, room.width()));
}
