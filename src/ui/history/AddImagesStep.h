#pragma once

// Adding many images at once as one step of the history: undo takes the added images out
// whole, the last first (and the images container, when the first addition created it);
// redo puts them back in their order at the end of the list.

#include <vector>

#include "ui/history/FileHistory.h"
#include "model/uControlFile.h"

class TAddImagesStep : public TFileStep {
public:
    // first, count: the positions the images were added at, first to first + count - 1;
    // createdContainer: whether the document had no images container before them.
    TAddImagesStep(TFileHistory& history, int32_t first, int32_t count, bool createdContainer);

protected:
    TStepEffect Undo() override;
    TStepEffect Redo() override;

private:
    int32_t FFirst;
    int32_t FCount;
    bool FCreatedContainer;
    std::vector<TRemovedImage> FRemoved; // while undone, the first image first
};
