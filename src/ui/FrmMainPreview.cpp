// The picture preview of the image page: placed in the free area under Add and Edit, fed
// from the image fields. It reads the fields only, so neither the model nor the modified
// state ever changes through it.
#include "ui/FrmMain.h"
#include "ui_FrmMain.h"

#include <QLineEdit>

#include "ui/preview/ImagePreview.h"

namespace {

// The free area of the page between Add/Edit and Delete.
const QRect kPreviewArea(159, 192, 386, 216);

} // namespace

void TFormMain::AttachPreview()
{
    FPreview = new ImagePreview(ui->tsChannelImages);
    FPreview->setGeometry(kPreviewArea);

    // The caption follows every keystroke and every picked colour, before Add or Edit.
    const auto followCaption = [this] {
        FPreview->SetCaption(ui->edTitle->text(), ui->edBGColour->text(), ui->edFGColour->text());
    };
    // Connected with the window as their context: it cuts them as it goes (~TFormMain).
    for (QLineEdit* field : {ui->edTitle, ui->edBGColour, ui->edFGColour})
        connect(field, &QLineEdit::textChanged, this, followCaption);

    // Suggested colours only fill the fields, as typing would; Add or Edit applies them.
    connect(FPreview, &ImagePreview::coloursSuggested, this,
            [this](const QString& background, const QString& font) {
                ui->edBGColour->setText(background);
                ui->edFGColour->setText(font);
            });

    // A typed address is fetched once the user leaves the field, not on every keystroke.
    for (QLineEdit* field : {ui->edImageURL, ui->edThumbURL})
        connect(field, &QLineEdit::editingFinished, this, [this] { ShowPreview(); });
}

void TFormMain::ShowPreview()
{
    FPreview->ShowImage(ui->edImageURL->text(), ui->edThumbURL->text());
}

void TFormMain::ClearPreview()
{
    FPreview->Clear();
}
