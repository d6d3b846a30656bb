#pragma once

// Delete as a step of the history: the removed image, kept whole (element, record and entry)
// while the step is done, put back at its position by undo.

#include "ui/history/FileHistory.h"
#include "model/uControlFile.h"

class TDeleteImageStep : public TFileStep {
public:
    // title: the image's title, for the step's name.
    TDeleteImageStep(TFileHistory& history, int32_t position, const std::string& title,
                     TRemovedImage removed);

protected:
    TStepEffect Undo() override;
    TStepEffect Redo() override;

private:
    int32_t FPosition;
    TRemovedImage FRemoved; // while done
};
