#pragma once

// Edit as a step of the history: the image's values before and after the change.

#include "ui/history/FileHistory.h"
#include "model/uControlFile.h"

class TEditImageStep : public TFileStep {
public:
    TEditImageStep(TFileHistory& history, int32_t position, TImageValues before,
                   TImageValues after);

protected:
    TStepEffect Undo() override;
    TStepEffect Redo() override;

private:
    int32_t FPosition;
    TImageValues FBefore;
    TImageValues FAfter;
};
