#pragma once

// The folders the file dialogs open in: where the last file of their kind was, remembered
// from one run to the next in the editor's settings.

#include <QString>

namespace RecentFolders {

enum class Kind {
    ControlFiles, // Load and Save
    Pictures,     // Add Pictures
};

// The folder of the last file of this kind; empty when none is remembered or the folder is
// gone, and the dialog then opens where the platform opens it.
QString Folder(Kind kind);
// Remembers the folder that holds fileName.
void Remember(Kind kind, const QString& fileName);

} // namespace RecentFolders
