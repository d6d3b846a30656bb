#pragma once

// Picture files from this computer become a batch of new images: a drop of pictures anywhere
// on the window, or the image list's context menu entry "Add Pictures from This Computer…"
// (a file dialog of pictures, many at once). Where they go comes from the file's Publish
// settings, asked for first in the Publish dialog when the file has none.

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/NewImage.h"
#include "util/uGlobals.h"

class QListView;
class QWidget;
class TImagesList;
class TPublisher;

class TImageListPictures : public QObject {
    Q_OBJECT

public:
    static const QString kMenuEntry;

    // The open file's images, null when none is open; the name of the control file, saved
    // first when it has none (empty: the user would not save); the adder writes the rows as
    // one step of the history.
    using Images = std::function<const TImagesList*()>;
    using SavedName = std::function<QString()>;
    using Adder = std::function<void(const std::vector<TNewImage>& rows)>;

    TImageListPictures(QListView* list, QWidget* window, TPublisher* publisher, Images images,
                       SavedName savedName, Adder add);

    // The drop of these files is pictures: the dialog opens once the drop has ended. False
    // for any other drop, which stays the window's.
    bool TakeDrop(const QStringList& paths);
    // Opens the dialog for these files (after the Publish settings, when the file has none).
    void Open(const QStringList& paths);
    // The file dialog of the context menu.
    void OpenFromMenu();

    // The bounds on each request and the uploads' speed (0: as fast as it goes); tests set
    // them.
    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }
    void SetMaxBytesPerSecond(std::int64_t bytes) { FMaxBytesPerSecond = bytes; }

private:
    QListView* FList;
    QWidget* FWindow;
    TPublisher* FPublisher;
    Images FImages;
    SavedName FSavedName;
    Adder FAdd;
    TProbeTimeouts FTimeouts;
    std::int64_t FMaxBytesPerSecond = 0;
};
