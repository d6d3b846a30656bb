#pragma once

// Add as a step of the history: undo takes the added image out whole (and the images
// container, when the addition created it), redo puts it back at the end of the list.

#include "ui/history/FileHistory.h"
#include "model/uControlFile.h"

class TAddImageStep : public TFileStep {
public:
    // position: where Add put the image; createdContainer: whether the document had no
    // images container before it.
    TAddImageStep(TFileHistory& history, int32_t position, bool createdContainer);

protected:
    TStepEffect Undo() override;
    TStepEffect Redo() override;

private:
    int32_t FPosition;
    bool FCreatedContainer;
    TRemovedImage FRemoved; // while undone
};
