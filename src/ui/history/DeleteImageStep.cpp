/*
 * Starts out holding the removed image; undo moves it into the model, and redo takes it out into
 * FRemoved again.
 */
#include "ui/history/DeleteImageStep.h"

#include <utility>

TDeleteImageStep::TDeleteImageStep(TFileHistory& history, int32_t position, TRemovedImage removed)
    : TFileStep(history, TFileHistory::tr("Delete")), FPosition(position),
      FRemoved(std::move(removed))
{
}

int32_t TDeleteImageStep::Undo()
{
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return FPosition;
}

int32_t TDeleteImageStep::Redo()
{
    FRemoved = File().Images().TakeImage(FPosition);
    return -1;
}
