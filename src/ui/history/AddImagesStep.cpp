/*
 * Moves a run of added images out of the model into FRemoved and back.
 */
#include "ui/history/AddImagesStep.h"

TAddImagesStep::TAddImagesStep(TFileHistory& history, int32_t first, int32_t count,
                               bool createdContainer)
    : TFileStep(history, TFileHistory::tr("Add Images")), FFirst(first), FCount(count),
      FCreatedContainer(createdContainer)
{
}

int32_t TAddImagesStep::Undo()
{
    FRemoved.resize(static_cast<std::size_t>(FCount));
    // FFirst 3 and FCount 2 take position 4, then 3, so no removal shifts one still to come; only
    // the last call may take the container.
    for (int32_t i = FCount - 1; i >= 0; --i)
        FRemoved[static_cast<std::size_t>(i)] =
            File().Images().TakeImage(FFirst + i, FCreatedContainer && i == 0);
    return -1;
}

int32_t TAddImagesStep::Redo()
{
    for (int32_t i = 0; i < FCount; ++i)
        File().Images().RestoreImage(FFirst + i, std::move(FRemoved[static_cast<std::size_t>(i)]));
    FRemoved.clear();
    return FFirst + FCount - 1;
}
