#pragma once

// Work on another thread run behind a progress box: the one way a command waits for the
// network or a batch. The box is application-modal and wide enough for its caption; the
// window keeps painting while the work goes on. The work reports through the wait's own link
// (TGuiWait): its progress is shown once per turn of the event loop however fast it comes,
// and its end closes the box. Nothing the work posts after the wait has ended runs.
//
// Cancel takes one of two forms:
// - given up (the default): Cancel, Esc or closing the box ends the wait at once and Run
//   answers false; the caller then ends the work (cancels its requests) and takes no result.
// - asked to stop (StopBy): Cancel asks the work to stop and the box stays, without its
//   Cancel button, until the work ends: Run answers true, and the work's own final result
//   says what happened (a publish that went live before the Cancel says so).

#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/common/GuiLink.h"

class QWidget;

struct TProgressLook {
    QString caption;
    QString label;
    int maximum = 0;    // 0: the box shows that it is busy, not how far
    QString cancel;     // the Cancel button's text; empty: the box has none
    QString objectName; // for those who look for the box
    // For this long no box shows, and keyboard and mouse input waits in the queue (paint and
    // timers still run): a quick answer flashes nothing on the screen.
    int delayMs = 0;
};

class TProgressWait {
public:
    TProgressWait(QWidget* parent, TProgressLook look);
    ~TProgressWait();
    TProgressWait(const TProgressWait&) = delete;
    TProgressWait& operator=(const TProgressWait&) = delete;

    // For the work: what it posts runs on the GUI thread while the wait lasts.
    TGuiPost Poster() const { return FWait.Poster(); }

    // For the work, on any thread: keeps the newest value and shows it on the box once per
    // turn of the event loop with show. Nothing is shown once Cancel has asked the work to
    // stop (the box then says so).
    template <typename T>
    std::function<void(T)> Progress(std::function<void(QProgressDialog&, const T&)> show)
    {
        auto latest = std::make_shared<TLatest<T>>();
        return [post = Poster(), latest, show = std::move(show), this](T value) {
            latest->Set(std::move(value));
            // Runs only while the wait lasts, and so while this object is there.
            post.PostOnce(0, [latest, show, this] {
                if (FBox && !FStopping)
                    show(*FBox, latest->Get());
            });
        };
    }

    // For the work, on any thread: its end, with its result, which ends the wait.
    template <typename R>
    std::function<void(R)> Ending(std::optional<R>& result)
    {
        return [post = Poster(), &result, this](R value) {
            post.Post([&result, this, value = std::move(value)]() mutable {
                result = std::move(value);
                Finish();
            });
        };
    }

    // Cancel asks the work to stop with askToStop and waits for its end; the box then says
    // stopping (the label it had when empty).
    void StopBy(std::function<void()> askToStop, QString stopping = {});

    // GUI thread: shows the box and waits until the work ends (true) or is given up (false).
    // The box is hidden when it returns.
    bool Run();
    // GUI thread: the work is done.
    void Finish() { FWait.Finish(); }
    // The box, once shown (null during the delay).
    QProgressDialog* Box() const { return FBox.get(); }

private:
    void ShowBox();
    void Cancelled();

    QWidget* FParent;
    TProgressLook FLook;
    std::function<void()> FAskToStop;
    QString FStoppingLabel;
    bool FStopping = false; // Cancel has asked the work to stop
    TGuiWait FWait;
    std::unique_ptr<QProgressDialog> FBox;
};
