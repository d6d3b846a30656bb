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
// the model through File() and say what they did to the list of images (TStepEffect), from
// which the window shows it without filling its list anew.

#include <QObject>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TControlFile;

// What a step's undo or redo did to the file's list of images.
struct TStepEffect {
    enum class Kind {
        Inserted, // count images put in at first
        Removed,  // count images taken out at first
        Changed,  // the values of the image at first
        Any,      // anything: the list is read anew
    };
    Kind kind;
    int32_t first;
    int32_t count = 1;
    // The image to show afterwards, -1 for none: the last one put in, the one changed.
    int32_t touched = -1;

    static TStepEffect Inserted(int32_t first, int32_t count)
    {
        return {Kind::Inserted, first, count, first + count - 1};
    }
    static TStepEffect Removed(int32_t first, int32_t count)
    {
        return {Kind::Removed, first, count, -1};
    }
    static TStepEffect Changed(int32_t position) { return {Kind::Changed, position, 1, position}; }
};

class TFileHistory : public QObject {
    Q_OBJECT

public:
    // More steps than this drop the oldest.
    static constexpr int kLimit = 1000;

    struct Window {
        std::function<TControlFile*()> file;          // the open file (never null during a step)
        std::function<void(const TStepEffect&)> show; // the list brought up to date, shown
        std::function<void(const QString&)> failed;   // a step that could not be made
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
    // Called by a step that changed the model: what it did to the list of images.
    void Touched(const TStepEffect& effect);
    void Failed(const QString& message);

signals:
    // Any step done, undone or redone, and every change of the saved state.
    void changed();

private:
    void ShowTouched();

    QUndoStack FStack;
    Window FWindow;
    std::optional<TStepEffect> FTouched;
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
    virtual TStepEffect Undo() = 0;
    virtual TStepEffect Redo() = 0;

private:
    void Run(TStepEffect (TFileStep::*change)());

    TFileHistory& FHistory;
    bool FDone = true;
};
