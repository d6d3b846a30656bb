#pragma once

class QWidget;
struct TRecoveredWork;

// What the offer needs of the window it runs in: a parent for its questions, and a way to
// open the recovered work there (the failure reaches the caller).
class TRecoveryTarget {
public:
    virtual QWidget* RecoveryParent() = 0;
    virtual void RecoverWork(const TRecoveredWork& work) = 0;

protected:
    ~TRecoveryTarget() = default;
};

// At start-up: asks once about the newest copy of unsaved work that an editor left behind,
// and opens it in the window (Yes: the window's own copy replaces it) or removes it (No). Copies
// that cannot be read are moved aside and reported in one line each. Returns when the answer has
// been carried out.
void OfferRecovery(TRecoveryTarget& window);
