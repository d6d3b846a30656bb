#include "ui/history/AddImageStep.h"

#include <QCoreApplication>

TAddImageStep::TAddImageStep(TFileHistory& history, int32_t position, bool createdContainer)
    : TFileStep(history, StepName(QCoreApplication::translate("TFileHistory", "Add"),
                                  history.File().Images().Title(position))),
      FPosition(position), FCreatedContainer(createdContainer)
{
}

TStepEffect TAddImageStep::Undo()
{
    FRemoved = File().Images().TakeImage(FPosition, FCreatedContainer);
    return TStepEffect::Removed(FPosition, 1);
}

TStepEffect TAddImageStep::Redo()
{
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return TStepEffect::Inserted(FPosition, 1);
}
