#include "ui/common/ProgressWait.h"

#include <QTimer>

#include "ui/common/Dialogs.h"

TProgressWait::TProgressWait(QWidget* parent, TProgressLook look)
    : FParent(parent), FLook(std::move(look))
{
}

TProgressWait::~TProgressWait()
{
    FWait.Close();
    // The box goes first; nothing it signals on its way out reaches this half-gone wait.
    if (FBox)
        QObject::disconnect(FBox.get(), nullptr, nullptr, nullptr);
}

void TProgressWait::StopBy(std::function<void()> askToStop, QString stopping)
{
    FAskToStop = std::move(askToStop);
    FStoppingLabel = std::move(stopping);
}

bool TProgressWait::Run()
{
    if (FLook.delayMs > 0 && !FWait.Finished()) {
        QTimer delay;
        delay.setSingleShot(true);
        QObject::connect(&delay, &QTimer::timeout, [this] { FWait.Stop(); });
        delay.start(FLook.delayMs);
        FWait.Exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!FWait.Finished()) {
        ShowBox();
        FWait.Exec();
    }
    FWait.Close();
    if (FBox)
        FBox->hide();
    return FWait.Finished();
}

void TProgressWait::ShowBox()
{
    // An empty button text makes a box without Cancel.
    FBox = std::make_unique<QProgressDialog>(FLook.label, FLook.cancel, 0, FLook.maximum, FParent);
    if (!FLook.objectName.isEmpty())
        FBox->setObjectName(FLook.objectName);
    Dialogs::PrepareProgress(*FBox, FLook.caption);
    QObject::connect(FBox.get(), &QProgressDialog::canceled, [this] { Cancelled(); });
    // Esc without a Cancel button, or the box closed another way.
    QObject::connect(FBox.get(), &QDialog::finished, [this] { Cancelled(); });
    FBox->show();
}

void TProgressWait::Cancelled()
{
    if (FWait.Finished())
        return;
    // A box without Cancel (work that cannot be stopped) and one already stopping stay.
    if (!FStopping && !FLook.cancel.isEmpty()) {
        if (!FAskToStop) {
            FWait.Stop();
            return;
        }
        FStopping = true;
        FAskToStop();
        FBox->setCancelButton(nullptr);
        if (!FStoppingLabel.isEmpty())
            FBox->setLabelText(FStoppingLabel);
    }
    // Cancelling or Esc has hidden the box; the wait goes on in view.
    FBox->show();
}
