/*
 * Passes the image back and forth between the model and FRemoved: undo fills it and redo moves it
 * out, so the two must alternate.
 */
#include "ui/history/AddImageStep.h"

TAddImageStep::TAddImageStep(TFileHistory& history, int32_t position, bool createdContainer)
    : TFileStep(history, TFileHistory::tr("Add")), FPosition(position),
      FCreatedContainer(createdContainer)
{
}

int32_t TAddImageStep::Undo()
{
    FRemoved = File().Images().TakeImage(FPosition, FCreatedContainer);
    return -1;
}

int32_t TAddImageStep::Redo()
{
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return FPosition;
}
