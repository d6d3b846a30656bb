#include "ui/FileHistory.h"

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

void TFileHistory::ShowTouched()
{
    if (!FTouched)
        return;
    const int32_t position = *FTouched;
    FTouched.reset();
    if (FWindow.file())
        FWindow.show(position);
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

void TFileStep::Run(int32_t (TFileStep::*change)())
{
    // A failure must not unwind through the undo stack, which is not built for it.
    try {
        FHistory.Touched((this->*change)());
    } catch (const std::exception& failure) {
        FHistory.Failed(QString::fromUtf8(failure.what()));
    }
}
