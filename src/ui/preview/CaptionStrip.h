#pragma once

// The wallpaper's caption as the channel's users will see it: the image title in the font
// colour on the background colour. It follows the colour texts as they are typed, so a
// colour that does not read is shown as such, quietly, instead of a message box.

#include <QColor>
#include <QString>
#include <QWidget>

class CaptionStrip : public QWidget {
    Q_OBJECT

public:
    static const QString kColourNotValid;

    explicit CaptionStrip(QWidget* parent = nullptr);

    // The colour texts as typed (#RRGGBB and the looser forms HexToColour reads).
    void SetCaption(const QString& title, const QString& background, const QString& font);

    // What the strip shows: the title in its colours; "colour not valid" on the window's
    // own colours when either text does not read; nothing at all while every text is empty.
    QString ShownText() const { return FShownText; }
    QColor Background() const { return FBackground; }
    QColor Font() const { return FFont; }
    bool ColoursValid() const { return FValid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FShownText;
    QColor FBackground;
    QColor FFont;
    bool FValid = false;
};
