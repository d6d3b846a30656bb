#pragma once

// The open file's history of changes: one step per change of the model (Add, Edit, Delete,
// and every later command that changes it), taken back with undo and made again with redo.
//
// A command makes its change as it always did and then hands the history a step that has
// already been done (Done). A step keeps only what its change replaced or removed. After an
// undo or a redo the window shows the file as it now is, with the image the step touched
// selected. The state of the last Save or Load is the stack's clean state.
//
// A new kind of change is a TFileStep subclass in a file of its own: Undo() and Redo() change
// the model through File() and return the position of the image to select (-1 for none).

#include <QObject>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TControlFile;

class TFileHistory : public QObject {
    Q_OBJECT

public:
    // More steps than this drop the oldest.
    static constexpr int kLimit = 1000;

    struct Window {
        std::function<TControlFile*()> file;        // the open file (never null during a step)
        std::function<void(int32_t position)> show; // the list refilled, position selected
        std::function<void(const QString&)> failed; // a step that could not be made
    };
    TFileHistory(QObject* parent, Window window);
    // Emptying the stack on the way out is no change anyone is told of.
    ~TFileHistory() override { FStack.disconnect(this); }

    QUndoStack& Stack() { return FStack; }
    // Takes a step whose change has already been made.
    void Done(QUndoCommand* step);
    // New and Load: no steps, and the state now is the saved one.
    void Clear();
    void MarkSaved() { FStack.setClean(); }
    // Work that no step holds (a recovered copy) is unsaved until the next Save.
    void MarkUnsaved() { FStack.resetClean(); }
    bool AtSavedState() const { return FStack.isClean(); }

    TControlFile& File() const;
    // Called by a step that changed the model: the position of the image it touched.
    void Touched(int32_t position) { FTouched = position; }
    void Failed(const QString& message);

signals:
    // Any step done, undone or redone, and every change of the saved state.
    void changed();

private:
    void ShowTouched();

    QUndoStack FStack;
    Window FWindow;
    std::optional<int32_t> FTouched;
};

// The name of a step as the history's actions show it, "Undo " or "Redo " before it: what
// was done and to which image ("Delete "Eiger""). A long title is cut short.
QString StepName(const QString& what, const std::string& title);

// A step of the history. The first redo, made when the step is pushed, does nothing: the
// command made the change and showed it already.
class TFileStep : public QUndoCommand {
public:
    TFileStep(TFileHistory& history, const QString& text) : QUndoCommand(text), FHistory(history) {}
    void undo() final;
    void redo() final;

protected:
    TControlFile& File() const { return FHistory.File(); }
    virtual int32_t Undo() = 0;
    virtual int32_t Redo() = 0;

private:
    void Run(int32_t (TFileStep::*change)());

    TFileHistory& FHistory;
    bool FDone = true;
};
