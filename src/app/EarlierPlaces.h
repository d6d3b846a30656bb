#pragma once

// What an earlier version of the editor kept elsewhere, moved to where this one keeps it.
// Before the application had an organisation name, its settings went to
// "<config>/Unknown Organization/Nimra Channel Administrator.conf", the rule of Add Images to
// "<config>/Nimra/Channel Administrator.conf", and the recovery copies to
// "<data>/Nimra Channel Administrator/recovery". Now all of it sits under the program's own
// name (QSettings() and the recovery root).

#include <QString>

class QSettings;

struct TEarlierPlaces {
    QString configRoot; // the user's configuration folder (~/.config)
    QString dataRoot;   // the user's data folder (~/.local/share)
    // The earlier places under the current user's folders.
    static TEarlierPlaces OfThisUser();
};

// Moves the earlier settings into settings (a key it holds already keeps its value) and the
// earlier recovery copies into recoveryRoot, then removes the earlier files and the folders
// they leave empty. A copy that an earlier editor still running holds stays where it is.
// Whatever cannot be moved is left as it was; nothing here fails.
void MoveEarlierPlaces(const TEarlierPlaces& from, QSettings& settings,
                       const QString& recoveryRoot);
