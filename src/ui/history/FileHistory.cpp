#include "ui/history/FileHistory.h"

#include <exception>

#include "model/uControlFile.h"

TFileHistory::TFileHistory(QObject* parent, Window window)
    : QObject(parent), FStack(this), FWindow(std::move(window))
{
    FStack.setUndoLimit(kLimit);
    // Shown once the whole undo or redo is over: a step made of many steps shows once.
    connect(&FStack, &QUndoStack::indexChanged, this, [this] {
        ShowTouched();
        emit changed();
    });
    connect(&FStack, &QUndoStack::cleanChanged, this, &TFileHistory::changed);
}

void TFileHistory::Done(QUndoCommand* step)
{
    FStack.push(step);
}

void TFileHistory::Clear()
{
    FTouched.reset();
    FStack.clear();
}

TControlFile& TFileHistory::File() const
{
    return *FWindow.file();
}

void TFileHistory::Failed(const QString& message)
{
    // The model and the steps no longer agree: no step may run on, and what the model holds
    // stays unsaved work.
    FTouched.reset();
    QMetaObject::invokeMethod(
        this,
        [this] {
            FStack.clear();
            FStack.resetClean();
        },
        Qt::QueuedConnection);
    FWindow.failed(message);
}

void TFileHistory::Touched(const TStepEffect& effect)
{
    // A step made of several steps: the list is read anew once they are all made.
    FTouched = FTouched ? TStepEffect{TStepEffect::Kind::Any, 0, 0, effect.touched} : effect;
}

void TFileHistory::ShowTouched()
{
    if (!FTouched)
        return;
    const TStepEffect effect = *FTouched;
    FTouched.reset();
    if (FWindow.file())
        FWindow.show(effect);
}

QString StepName(const QString& what, const std::string& title)
{
    constexpr qsizetype kLongest = 40;
    QString shown = QString::fromUtf8(title.data(), qsizetype(title.size()));
    if (shown.size() > kLongest)
        shown = shown.left(kLongest - 1) + QChar(0x2026);
    return QStringLiteral("%1 \"%2\"").arg(what, shown);
}

void TFileStep::undo()
{
    Run(&TFileStep::Undo);
}

void TFileStep::redo()
{
    if (FDone) {
        FDone = false;
        return;
    }
    Run(&TFileStep::Redo);
}

void TFileStep::Run(TStepEffect (TFileStep::*change)())
{
    // A failure must not unwind through the undo stack, which is not built for it.
    try {
        FHistory.Touched((this->*change)());
    } catch (const std::exception& failure) {
        FHistory.Failed(QString::fromUtf8(failure.what()));
    }
}
