// The way back to the GUI thread: calls from other threads run on the GUI thread in order
// while the link is open, and never once it is closed or its owner is gone; and the wait
// behind a progress box built on it.

#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ui/common/GuiInbox.h"
#include "ui/common/GuiLink.h"
#include "ui/common/ProgressWait.h"

namespace {

// Answers in bunches, as the address checks and thumbnail queues take them.
class Collector : public QObject {
public:
    explicit Collector(int pauseMs = 0)
        : inbox(
              this, [this](std::vector<int> items) { bunches.push_back(std::move(items)); },
              pauseMs)
    {
    }
    std::vector<std::vector<int>> bunches;
    TGuiInbox<int> inbox;
};

// Work on a thread of its own: it reports progress until it is asked to stop (or let go),
// then finishes the step under way and ends with what it did.
struct Work {
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run(const std::function<void(int)>& progress, const std::function<void(QString)>& end)
    {
        thread = std::thread([this, progress, end] {
            int step = 0;
            while (!stop) {
                progress(++step);
                QThread::msleep(2);
            }
            // The step under way ends, and reports on, after the stop.
            for (int late = 0; late < 20; ++late) {
                progress(++step);
                QThread::msleep(2);
            }
            end(QStringLiteral("stopped after step %1").arg(step));
        });
    }
    ~Work()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

// Runs act on the progress box once it shows.
void WhenBoxShows(TProgressWait& wait, std::function<void(QProgressDialog*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &wait, act] {
        if (!wait.Box() || !wait.Box()->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(wait.Box());
    });
    poll->start(5);
}

void PressCancel(QProgressDialog* box, int how)
{
    if (how == 0) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            button->click();
    } else if (how == 1) {
        QTest::keyClick(box, Qt::Key_Escape);
    } else {
        box->close();
    }
}

// An object on the GUI thread that owns its link, as a window or dialog does.
class Owner : public QObject {
public:
    TGuiLink link{this};
    std::vector<int> seen;
};

} // namespace

class GuiLinkTest : public QObject {
    Q_OBJECT

private slots:
    void callsRunOnTheGuiThreadInOrder()
    {
        Owner owner;
        const TGuiPost post = owner.link.Poster();
        std::vector<Qt::HANDLE> threads;
        std::atomic<int> accepted{0};
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i)
                accepted += post.Post([&owner, &threads, i] {
                    owner.seen.push_back(i);
                    threads.push_back(QThread::currentThreadId());
                });
        });
        worker.join();
        QCOMPARE(accepted.load(), 100);
        QTRY_COMPARE(owner.seen.size(), std::size_t{100});
        for (int i = 0; i < 100; ++i)
            QCOMPARE(owner.seen[static_cast<std::size_t>(i)], i);
        for (Qt::HANDLE thread : threads)
            QCOMPARE(thread, QThread::currentThreadId());
    }

    void nothingRunsOnceTheLinkIsClosed()
    {
        Owner owner;
        const TGuiPost post = owner.link.Poster();
        // Posted while open, not yet run when the link closes: dropped.
        bool accepted = false;
        std::thread([&] { accepted = post.Post([&owner] { owner.seen.push_back(1); }); }).join();
        QVERIFY(accepted);
        owner.link.Close();
        QVERIFY(!owner.link.IsOpen());
        // Posted after: refused at once.
        std::thread([&] { accepted = post.Post([&owner] { owner.seen.push_back(2); }); }).join();
        QVERIFY(!accepted);
        QTest::qWait(50);
        QVERIFY(owner.seen.empty());
    }

    void aCallPostedToAnOwnerThatWentAwayIsDropped()
    {
        auto owner = std::make_unique<Owner>();
        const TGuiPost post = owner->link.Poster();
        std::atomic<int> ran{0};
        std::thread([&] { post.Post([&ran] { ++ran; }); }).join();
        owner.reset();
        // The worker still holds its handle; posting through it is refused, not a crash.
        QVERIFY(!post.Post([&ran] { ++ran; }));
        QTest::qWait(50);
        QCOMPARE(ran.load(), 0);
    }

    void progressFasterThanPaintingIsShownOncePerTurn()
    {
        Owner owner;
        const TGuiPost post = owner.link.Poster();
        std::atomic<int> latest{0};
        int shown = 0;
        int lastShown = -1;
        std::thread([&] {
            for (int i = 1; i <= 1000; ++i) {
                latest = i;
                post.PostOnce(1, [&] {
                    ++shown;
                    lastShown = latest;
                });
            }
        }).join();
        QTRY_COMPARE(lastShown, 1000);
        QCOMPARE(shown, 1);
        // Once it has run, the next progress is posted again.
        std::thread([&] { post.PostOnce(1, [&] { ++shown; }); }).join();
        QTRY_COMPARE(shown, 2);
    }

    void aWaitEndsWhenTheWorkFinishes()
    {
        TGuiWait wait;
        const TGuiPost post = wait.Poster();
        std::thread worker([post, &wait] {
            QThread::msleep(20);
            post.Post([&wait] { wait.Finish(); });
        });
        QVERIFY(wait.Exec());
        QVERIFY(wait.Finished());
        worker.join();
        // Finished already: a second wait returns at once.
        QVERIFY(wait.Exec());
    }

    void aStoppedWaitReturnsAndTheLateAnswerTouchesNothing()
    {
        TGuiPost post;
        std::thread worker;
        std::atomic<bool> accepted{true};
        std::atomic<bool> ran{false};
        {
            TGuiWait wait;
            post = wait.Poster();
            QTimer::singleShot(20, [&wait] { wait.Stop(); });
            QVERIFY(!wait.Exec());
            QVERIFY(!wait.Finished());
            // The worker answers after the wait is gone.
            worker = std::thread([post, &accepted, &ran] {
                QThread::msleep(50);
                accepted = post.Post([&ran] { ran = true; });
            });
        }
        worker.join();
        QTest::qWait(20);
        QVERIFY(!accepted);
        QVERIFY(!ran);
    }

    // Cancel, Esc or closing the box: work that can only be given up ends the wait at once
    // and nothing it says later arrives; work asked to stop keeps the box, without Cancel,
    // saying that it stops, until its own end, which the caller then gets.
    void aCancelGivesTheWorkUpOrWaitsForItsEnd_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("askToStop");
        for (const bool ask : {false, true}) {
            const char* mode = ask ? "asked to stop" : "given up";
            QTest::addRow("%s, Cancel button", mode) << 0 << ask;
            QTest::addRow("%s, Esc", mode) << 1 << ask;
            QTest::addRow("%s, box closed", mode) << 2 << ask;
        }
    }
    void aCancelGivesTheWorkUpOrWaitsForItsEnd()
    {
        QFETCH(int, how);
        QFETCH(bool, askToStop);
        Work work;
        std::optional<QString> ended;
        int asked = 0;
        QString labelWhileStopping;
        bool cancelShownWhileStopping = true;
        {
            TProgressWait wait(nullptr, {QStringLiteral("Work"), QStringLiteral("Working…"), 0,
                                         QStringLiteral("Cancel"), QStringLiteral("WorkProgress")});
            if (askToStop)
                wait.StopBy(
                    [&] {
                        ++asked;
                        work.stop = true;
                    },
                    QStringLiteral("Stopping…"));
            const auto progress = wait.Progress<int>([](QProgressDialog& box, const int& step) {
                box.setLabelText(QStringLiteral("Step %1").arg(step));
            });
            const auto end = wait.Ending(ended);
            const TGuiPost post = wait.Poster();
            work.Run(progress, [&, post, end](QString what) {
                // What the box shows as the work ends, seen on the GUI thread.
                post.Post([&] {
                    labelWhileStopping = wait.Box()->labelText();
                    cancelShownWhileStopping = false;
                    for (QPushButton* button : wait.Box()->findChildren<QPushButton*>())
                        cancelShownWhileStopping |= button->isVisible();
                    QVERIFY(wait.Box()->isVisible());
                });
                end(std::move(what));
            });
            WhenBoxShows(wait, [how](QProgressDialog* box) {
                QTRY_VERIFY(box->labelText().startsWith(QStringLiteral("Step ")));
                PressCancel(box, how);
            });
            const bool finished = wait.Run();
            QCOMPARE(finished, askToStop);
            QVERIFY(!wait.Box()->isVisible());
        }
        if (!askToStop) {
            QVERIFY(!ended);
            // Let go: it ends on its own, and its end reaches nobody.
            work.stop = true;
            work.thread.join();
            QTest::qWait(20);
            QVERIFY(!ended);
            return;
        }
        QCOMPARE(asked, 1);
        QVERIFY(ended && ended->startsWith(QStringLiteral("stopped after step ")));
        // The progress that came after the Cancel did not cover what the box said.
        QCOMPARE(labelWhileStopping, QStringLiteral("Stopping…"));
        QVERIFY(!cancelShownWhileStopping);
    }

    // Work that cannot be cancelled (a box without Cancel) is waited for in view: Esc and
    // closing the box do not end the wait.
    void aBoxWithoutCancelStaysUntilTheWorkEnds()
    {
        Work work;
        std::optional<QString> ended;
        TProgressWait wait(nullptr,
                           {QStringLiteral("Work"), QStringLiteral("Removing…"), 0, {}, {}});
        work.Run([](int) {}, wait.Ending(ended));
        bool shownAgain = false;
        WhenBoxShows(wait, [&](QProgressDialog* box) {
            QVERIFY(box->findChildren<QPushButton*>().isEmpty());
            PressCancel(box, 1);
            PressCancel(box, 2);
            shownAgain = box->isVisible();
            work.stop = true;
        });
        QVERIFY(wait.Run());
        QVERIFY(shownAgain);
        QVERIFY(ended);
    }

    // A quick answer flashes no box; a slow one gets its box once the delay is over, and
    // until then keyboard input waits.
    void theBoxShowsOnlyAfterItsDelay_data()
    {
        QTest::addColumn<int>("workMs");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("quick") << 0 << false;
        QTest::newRow("slow") << 900 << true;
    }
    void theBoxShowsOnlyAfterItsDelay()
    {
        QFETCH(int, workMs);
        QFETCH(bool, boxShown);
        std::optional<bool> ended;
        TProgressWait wait(nullptr, {QStringLiteral("Please wait"),
                                     QStringLiteral("Asking…"),
                                     0,
                                     QStringLiteral("Cancel"),
                                     {},
                                     300});
        const auto end = wait.Ending(ended);
        std::thread worker([end, workMs] {
            QThread::msleep(static_cast<unsigned long>(workMs));
            end(true);
        });
        QVERIFY(wait.Run());
        worker.join();
        QCOMPARE(wait.Box() != nullptr, boxShown);
        QCOMPARE(ended, std::optional<bool>(true));
    }

    void answersHandedInQuicklyComeAsOneBunchInOrder()
    {
        Collector owner;
        const auto sender = owner.inbox.Poster();
        std::atomic<int> accepted{0};
        std::thread([sender, &accepted] {
            for (int i = 0; i < 1000; ++i)
                accepted += sender.Put(i) ? 1 : 0;
        }).join();
        QCOMPARE(accepted.load(), 1000);
        QTRY_COMPARE(owner.bunches.size(), std::size_t{1});
        QCOMPARE(owner.bunches[0].size(), std::size_t{1000});
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(owner.bunches[0][static_cast<std::size_t>(i)], i);
        // What comes after a bunch was delivered makes the next one.
        std::thread([sender] { sender.Put(1000); }).join();
        QTRY_COMPARE(owner.bunches.size(), std::size_t{2});
        QCOMPARE(owner.bunches[1], std::vector<int>{1000});
    }

    void aBunchWaitsOutThePauseAndLosesNothing()
    {
        Collector owner(100);
        const auto sender = owner.inbox.Poster();
        std::thread([sender] { sender.Put(1); }).join();
        QTRY_COMPARE(owner.bunches.size(), std::size_t{1});
        std::thread([sender] {
            for (int i = 2; i <= 5; ++i) {
                sender.Put(i);
                QThread::msleep(5);
            }
        }).join();
        QTRY_COMPARE(owner.bunches.size(), std::size_t{2});
        QCOMPARE(owner.bunches[1], (std::vector<int>{2, 3, 4, 5}));
    }

    void aClosedInboxDropsWhatCameAndRefusesWhatComes()
    {
        Collector owner;
        const auto sender = owner.inbox.Poster();
        std::thread([sender] { sender.Put(1); }).join();
        owner.inbox.Close();
        QVERIFY(!sender.IsOpen());
        bool accepted = true;
        std::thread([&] { accepted = sender.Put(2); }).join();
        QVERIFY(!accepted);
        QTest::qWait(50);
        QVERIFY(owner.bunches.empty());
    }

    void aResetInboxTakesOnlyWhatItsNewSendersHandIn()
    {
        Collector owner;
        const auto before = owner.inbox.Poster();
        std::thread([before] { before.Put(1); }).join();
        owner.inbox.Reset();
        const auto after = owner.inbox.Poster();
        QVERIFY(!before.IsOpen());
        QVERIFY(after.IsOpen());
        bool oldAccepted = true;
        bool newAccepted = false;
        std::thread([&] {
            oldAccepted = before.Put(2);
            newAccepted = after.Put(3);
        }).join();
        QVERIFY(!oldAccepted);
        QVERIFY(newAccepted);
        QTRY_COMPARE(owner.bunches.size(), std::size_t{1});
        QCOMPARE(owner.bunches[0], std::vector<int>{3});
    }

    void aSenderThatOutlivesItsInboxIsRefused()
    {
        auto owner = std::make_unique<Collector>(1000);
        const auto sender = owner->inbox.Poster();
        // One bunch delivered, the next waiting out the pause when the owner goes.
        std::thread([sender] { sender.Put(1); }).join();
        QTRY_COMPARE(owner->bunches.size(), std::size_t{1});
        std::thread([sender] { sender.Put(2); }).join();
        QCoreApplication::processEvents();
        owner.reset();
        bool accepted = true;
        std::thread([&] { accepted = sender.Put(3); }).join();
        QVERIFY(!accepted);
        QTest::qWait(50);
    }
};

QTEST_MAIN(GuiLinkTest)
#include "tst_gui_link.moc"
