/*
 * Undo puts the deleted image back at its position; redo takes it out again and keeps it.
 */
#include "ui/DeleteImageStep.h"

#include <QCoreApplication>
#include <utility>

TDeleteImageStep::TDeleteImageStep(TFileHistory& history, int32_t position,
                                   const std::string& title, TRemovedImage removed)
    : TFileStep(history, StepName(QCoreApplication::translate("TFileHistory", "Delete"), title)),
      FPosition(position), FRemoved(std::move(removed))
{
}

int32_t TDeleteImageStep::Undo()
{
    // The image is handed over here; Redo fills FRemoved again before the next undo.
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return FPosition;
}

int32_t TDeleteImageStep::Redo()
{
    FRemoved = File().Images().TakeImage(FPosition);
    return -1;
}
