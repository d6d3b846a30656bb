#pragma once

class TFormMain;

// At start-up: asks once about the newest copy of unsaved work that an editor left behind,
// and opens it in the window (Yes) or removes it (No). Copies that cannot be read are moved
// aside and reported in one line each. Returns when the answer has been carried out.
void OfferRecovery(TFormMain& window);
