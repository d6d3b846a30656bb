#pragma once

// Thumbnails made in the background on the picture pool (PicturePool.h: as many pictures
// decoded at once as the machine has cores, plus one, and no more than its memory bound allows):
// a thousand files dropped at once never hold a thousand pictures in memory, and the window
// never waits for one. The results reach the GUI thread in bunches.
// Going away, or Clear, drops every result still to come; the pictures already being
// decoded finish on their own.

#include <QObject>
#include <QSize>
#include <utility>
#include <vector>

#include "ui/addpictures/PictureThumbnail.h"
#include "ui/common/GuiInbox.h"

class TThumbnailQueue : public QObject {
    Q_OBJECT

public:
    explicit TThumbnailQueue(QObject* parent = nullptr);
    ~TThumbnailQueue() override;

    // Queues the file of a row; a row asked again (a new box) gets its newest answer only.
    void Ask(int row, const QString& path, QSize box, QSize previewBox);
    // Forgets every request: nothing asked so far is answered.
    void Clear();
    int Waiting() const { return FWaiting; }

signals:
    void made(const std::vector<std::pair<int, MadeThumbnail>>& thumbnails);

private:
    struct Arrived {
        int row;
        unsigned generation;
        MadeThumbnail thumbnail;
    };
    void Deliver(std::vector<Arrived> arrived);

    std::vector<unsigned> FGeneration; // per row: the newest request
    int FWaiting = 0;
    TGuiInbox<Arrived> FInbox;
};
