/*
 * Writes one of two kept sets of values to the same position; neither is moved out, so undo and
 * redo can alternate any number of times.
 */
#include "ui/history/EditImageStep.h"

#include <utility>

TEditImageStep::TEditImageStep(TFileHistory& history, int32_t position, TImageValues before,
                               TImageValues after)
    : TFileStep(history, TFileHistory::tr("Edit")), FPosition(position), FBefore(std::move(before)),
      FAfter(std::move(after))
{
}

int32_t TEditImageStep::Undo()
{
    File().Images().SetValues(FPosition, FBefore);
    return FPosition;
}

int32_t TEditImageStep::Redo()
{
    File().Images().SetValues(FPosition, FAfter);
    return FPosition;
}
