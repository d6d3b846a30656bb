#include "ui/history/DeleteImageStep.h"

#include <QCoreApplication>
#include <utility>

TDeleteImageStep::TDeleteImageStep(TFileHistory& history, int32_t position,
                                   const std::string& title, TRemovedImage removed)
    : TFileStep(history, StepName(QCoreApplication::translate("TFileHistory", "Delete"), title)),
      FPosition(position), FRemoved(std::move(removed))
{
}

TStepEffect TDeleteImageStep::Undo()
{
    File().Images().RestoreImage(FPosition, std::move(FRemoved));
    return TStepEffect::Inserted(FPosition, 1);
}

TStepEffect TDeleteImageStep::Redo()
{
    FRemoved = File().Images().TakeImage(FPosition);
    return TStepEffect::Removed(FPosition, 1);
}
