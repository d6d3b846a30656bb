/*
 * Undo takes the added image out of the file and keeps it for redo to put back.
 */
#include "ui/AddImageStep.h"

#include <QCoreApplication>

TAddImageStep::TAddImageStep(TFileHistory& history, int32_t position, bool createdContainer)
    : TFileStep(history, StepName(QCoreApplication::translate("TFileHistory", "Add"),
                                  history.File().Images().Title(position))),
      FPosition(position), FCreatedContainer(createdContainer)
{
}

int32_t TAddImageStep::Undo()
{
    FRemoved = File().Images().TakeImage(FPosition, FCreatedContainer);
    return -1;
}

int32_t TAddImageStep::Redo()
{
    // The redo made by the push never gets here, so Undo has already filled FRemoved.
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return FPosition;
}
