// Image commands of the main window: Add, Edit, Delete and their validation.
//
// Each entry of lbImages carries the position of its image (ImageEntries::PositionRole),
// which is also the index of the image element in the document. The list is sorted by text,
// so the carried position, never the row, names an image.
#include "ui/FrmMain.h"
#include "ui_FrmMain.h"

#include <QCoreApplication>
#include <QListView>

#include "ui/history/AddImageStep.h"
#include "ui/history/AddImagesStep.h"
#include "ui/AddressProbe.h"
#include "ui/history/DeleteImageStep.h"
#include "ui/history/EditImageStep.h"
#include "ui/checkall/CheckAllImages.h"
#include "ui/common/Dialogs.h"
#include "ui/common/ImageEntries.h"
#include "ui/common/NewImageCheck.h"
#include "ui/common/TextConvert.h"
#include "model/NewImage.h"
#include "model/uControlFile.h"

namespace {

QString ValidationMessage(uint8_t code)
{
    return QCoreApplication::translate("NewImageCheck", ImageCheckMessage(code).c_str());
}

TNewImage ImageFields(const Ui::TFormMain& ui)
{
    return {ToStd(ui.edTitle->text()), ToStd(ui.edImageURL->text()), ToStd(ui.edThumbURL->text()),
            ToStd(ui.edBGColour->text()), ToStd(ui.edFGColour->text())};
}

TProbeAnswer Answer(bool found)
{
    return found ? TProbeAnswer::Found : TProbeAnswer::NotFound;
}

} // namespace

uint8_t TFormMain::ValidateImage()
{
    const TNewImage image = ImageFields(*ui);
    const TTitleTaken listed = [this](const std::string& title) {
        return ImageEntries::FindTitle(ui->lbImages, FromStd(title)) >= 0;
    };
    // The checks ask for one probe at a time, each only when every check before it passed.
    TImageProbes probes;
    for (;;) {
        const TImageVerdict verdict = CheckNewImage(image, probes, listed);
        switch (verdict.need) {
        case TImageVerdict::Need::ImageProbe:
            probes.image = Answer(ProbeAddressModal(this, FromStd(image.imageURL),
                                                    tr("Checking the image address…")));
            break;
        case TImageVerdict::Need::ThumbProbe:
            probes.thumb = Answer(ProbeAddressModal(this, FromStd(image.thumbURL),
                                                    tr("Checking the thumbnail address…")));
            break;
        case TImageVerdict::Need::Nothing:
            return verdict.code;
        }
    }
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

    AddImageRows({ImageFields(*ui)});
}

std::vector<int32_t> TFormMain::AddImageRows(const std::vector<TNewImage>& rows)
{
    TImagesList& images = FControlFile->Images();
    // Taking the addition back takes the images container with it when the addition made it.
    const bool createdContainer = !FControlFile->HasImagesNode();
    images.Reserve(images.Count() + int32_t(rows.size()));
    std::vector<int32_t> positions;
    positions.reserve(rows.size());
    for (const TNewImage& row : rows) {
        const int32_t position = AddNewImage(images, row);
        ImageEntries::Insert(ui->lbImages, FromStd(images.Strings(position)), position);
        positions.push_back(position);
    }
    if (positions.empty())
        return positions;
    // One Add is a step of its own kind; a batch, however long, is one step.
    if (positions.size() == 1)
        FHistory->Done(new TAddImageStep(*FHistory, positions.front(), createdContainer));
    else
        FHistory->Done(new TAddImagesStep(*FHistory, positions.front(),
                                          static_cast<int32_t>(positions.size()),
                                          createdContainer));
    // With a derived title another entry may share it; the first one wins, as it did when
    // the list was searched by text. The selection runs no lbImagesClick.
    const QString title = FromStd(images.Strings(positions.back()));
    const int row = ImageEntries::FindTitle(ui->lbImages, title);
    ImageEntries::SelectSilently(ui->lbImages, row);
    ui->lbImages->scrollTo(ui->lbImages->model()->index(row, 0));
    return positions;
}

void TFormMain::AddImageBatch(const std::vector<TNewImage>& rows)
{
    const std::vector<int32_t> positions = AddImageRows(rows);
    if (positions.empty())
        return;
    // The fields must show the image that is selected: Edit writes them into it. After a
    // batch the first image added is selected and shown, as a click on it shows it.
    const int row = ImageEntries::RowOf(ui->lbImages, positions.front());
    ImageEntries::SelectSilently(ui->lbImages, row);
    ui->lbImages->scrollTo(ui->lbImages->model()->index(row, 0));
    lbImagesClick();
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
    const std::string title = FControlFile->Images().Title(position);
    FHistory->Done(new TDeleteImageStep(*FHistory, position, title,
                                        FControlFile->Images().TakeImage(position)));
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
