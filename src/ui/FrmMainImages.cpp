// Image commands of the main window: Add, Edit, Delete and their validation.
//
// Each entry of lbImages carries the position of its image (ImageEntries::PositionRole),
// which is also the index of the image element in the document. The list is sorted by text,
// so the carried position, never the row, names an image.
#include "ui/FrmMain.h"
#include "ui_FrmMain.h"

#include <QListView>

#include "ui/AddImageStep.h"
#include "ui/AddressProbe.h"
#include "ui/DeleteImageStep.h"
#include "ui/EditImageStep.h"
#include "ui/CheckAllImages.h"
#include "ui/Dialogs.h"
#include "ui/ImageEntries.h"
#include "ui/TextConvert.h"
#include "model/uControlFile.h"
#include "util/uGlobals.h"

namespace {

QString ValidationMessage(uint8_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("You must enter a URL for the image.");
    case 2:
        return QStringLiteral("Make sure you enter the WHOLE path for the image URL");
    case 3:
        return QStringLiteral("I can't find the image you pointed too");
    case 4:
        return QStringLiteral("Make sure you enter the WHOLE path for the thumbnail URL");
    case 5:
        return QStringLiteral("I can't find the thumbnail you pointed too.");
    case 6:
        return QStringLiteral(
            "Double check the Desktop Text Colour format - should be #xxxxxx where each x is "
            "a letter from a-f or a number from 0-9");
    case 7:
        return QStringLiteral(
            "Double check the Desktop Background Colour format - should be #xxxxxx where each x "
            "is a letter from a-f or a number from 0-9");
    case 8:
        return QStringLiteral("You're Image title must be unique");
    default:
        return {};
    }
}

// Only a to z are raised, so no other letter can turn into part of "HTTP://".
bool ContainsHttpScheme(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return upper.contains(QStringLiteral("HTTP://"));
}

bool IsColourText(const QString& text)
{
    bool error = false;
    HexToColour(ToStd(text), error);
    return !error;
}

} // namespace

uint8_t TFormMain::ValidateImage()
{
    const QString imageURL = ui->edImageURL->text();
    if (imageURL.isEmpty())
        return 1;
    if (!ContainsHttpScheme(imageURL))
        return 2;
    if (!ProbeAddressModal(this, imageURL, tr("Checking the image address…")))
        return 3;

    const QString thumbURL = ui->edThumbURL->text();
    if (!thumbURL.isEmpty()) {
        if (!ContainsHttpScheme(thumbURL))
            return 4;
        if (!ProbeAddressModal(this, thumbURL, tr("Checking the thumbnail address…")))
            return 5;
    }

    if (!IsColourText(ui->edFGColour->text()))
        return 6;
    if (!IsColourText(ui->edBGColour->text()))
        return 7;
    if (ImageEntries::FindTitle(ui->lbImages, ui->edTitle->text()) >= 0)
        return 8;
    return 0;
}

void TFormMain::bnAddClick()
{
    if (!RequireControlFile())
        return;
    if (const uint8_t code = ValidateImage(); code != 0) {
        Dialogs::Error(this, ValidationMessage(code));
        return;
    }
    // The window went on running while the probes waited.
    if (!RequireControlFile())
        return;

    // Taking the addition back takes the images container with it when the addition made it.
    const bool createdContainer = !FControlFile->HasImagesNode();
    auto record = std::make_unique<TImageRec>();
    record->SetTitle(ToStd(ui->edTitle->text()));
    record->SetImageURL(ToStd(ui->edImageURL->text()));
    record->SetThumbURL(ToStd(ui->edThumbURL->text()));
    record->SetBGColour(ToStd(ui->edBGColour->text()));
    record->SetFGColour(ToStd(ui->edFGColour->text()));
    // A derived title is not checked for uniqueness.
    if (record->Title().empty())
        record->SetTitle(URLFileName(record->ImageURL()));

    TImagesList& images = FControlFile->Images();
    const int32_t position = images.AddImage(std::move(record));
    FHistory->Done(new TAddImageStep(*FHistory, position, createdContainer));
    const QString title = FromStd(images.Strings(position));
    ImageEntries::Insert(ui->lbImages, title, position);
    // With a derived title another entry may share it; the first one wins, as it did when
    // the list was searched by text. The selection runs no lbImagesClick.
    const int row = ImageEntries::FindTitle(ui->lbImages, title);
    ImageEntries::SelectSilently(ui->lbImages, row);
    ui->lbImages->scrollTo(ui->lbImages->model()->index(row, 0));
}

void TFormMain::bnEditClick()
{
    if (!RequireControlFile() || ImageEntries::SelectedRow(ui->lbImages) < 0)
        return;
    // Code 8 does not stop Edit: the entry's own title is always in the list.
    if (const uint8_t code = ValidateImage(); code != 0 && code != 8) {
        Dialogs::Error(this, ValidationMessage(code));
        return;
    }
    const int row = ImageEntries::SelectedRow(ui->lbImages);
    if (!RequireControlFile() || row < 0)
        return;

    const int32_t position = ImageEntries::Position(ui->lbImages, row);
    const TImageValues typed{ToStd(ui->edTitle->text()), ToStd(ui->edImageURL->text()),
                             ToStd(ui->edThumbURL->text()), ToStd(ui->edBGColour->text()),
                             ToStd(ui->edFGColour->text())};
    TImageValues before = FControlFile->Images().SetValues(position, typed);
    // An Edit that changed nothing is no step: it leaves nothing unsaved.
    if (before != typed)
        FHistory->Done(new TEditImageStep(*FHistory, position, std::move(before), typed));
    // The entry keeps its row: the list is sorted again only when it is next filled.
    ImageEntries::SetTitle(ui->lbImages, row, ui->edTitle->text());
}

void TFormMain::bnDeleteClick()
{
    if (!RequireControlFile())
        return;
    const int row = ImageEntries::SelectedRow(ui->lbImages);
    if (row < 0)
        return;

    const int32_t position = ImageEntries::Position(ui->lbImages, row);
    FHistory->Done(
        new TDeleteImageStep(*FHistory, position, FControlFile->Images().TakeImage(position)));
    ImageEntries::Delete(ui->lbImages, row);
}

void TFormMain::bnCheckAllImagesClick()
{
    if (!FControlFile)
        return;
    const int32_t position = FCheckAllImages->Run(FControlFile->Images());
    if (position < 0 || !FControlFile)
        return;
    // The report names an image by its position; the entry carrying it is selected as a
    // click would select it, so that its fields show.
    for (int row = 0; row < ui->lbImages->model()->rowCount(); ++row) {
        if (ImageEntries::Position(ui->lbImages, row) == position) {
            ImageEntries::SelectSilently(ui->lbImages, row);
            ui->lbImages->scrollTo(ui->lbImages->model()->index(row, 0));
            ui->lbImages->setFocus();
            lbImagesClick();
            return;
        }
    }
}
