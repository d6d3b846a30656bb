#include "ui/history/EditImageStep.h"

#include <QCoreApplication>
#include <utility>

TEditImageStep::TEditImageStep(TFileHistory& history, int32_t position, TImageValues before,
                               TImageValues after)
    : TFileStep(history,
                StepName(QCoreApplication::translate("TFileHistory", "Edit"), after.title)),
      FPosition(position), FBefore(std::move(before)), FAfter(std::move(after))
{
}

TStepEffect TEditImageStep::Undo()
{
    File().Images().SetValues(FPosition, FBefore);
    return TStepEffect::Changed(FPosition);
}

TStepEffect TEditImageStep::Redo()
{
    File().Images().SetValues(FPosition, FAfter);
    return TStepEffect::Changed(FPosition);
}
