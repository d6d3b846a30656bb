/*
 * Makes thumbnails on pool threads and hands them over in bunches through an inbox. Each request
 * carries its row's generation number, by which Deliver drops answers that a newer request has
 * overtaken.
 */
#include "ui/addpictures/ThumbnailQueue.h"

#include "ui/common/PicturePool.h"

namespace {

constexpr int kMinimumPauseMs = 40;

} // namespace

TThumbnailQueue::TThumbnailQueue(QObject* parent)
    : QObject(parent),
      FInbox(
          this, [this](std::vector<Arrived> arrived) { Deliver(std::move(arrived)); },
          kMinimumPauseMs)
{
}

TThumbnailQueue::~TThumbnailQueue() = default;

void TThumbnailQueue::Ask(int row, const QString& path, QSize box, QSize previewBox)
{
    if (row >= int(FGeneration.size()))
        FGeneration.resize(std::size_t(row) + 1, 0);
    // Asked twice, a new row reaches generation 2; the answer carrying 1 is then dropped.
    const unsigned generation = ++FGeneration[std::size_t(row)];
    ++FWaiting;
    // The job captures copies and the inbox's poster, not this, so it can outlive the queue.
    PicturePool::RunOnPool([inbox = FInbox.Poster(), row, generation, path, box, previewBox] {
        // Nobody waits any more: nothing is decoded.
        if (!inbox.IsOpen())
            return;
        inbox.Put({row, generation, PictureThumbnail::Make(path, box, previewBox)});
    });
}

void TThumbnailQueue::Clear()
{
    // Requests asked so far answer nobody; new ones go through the inbox opened again.
    FInbox.Reset();
    FWaiting = 0;
}

void TThumbnailQueue::Deliver(std::vector<Arrived> arrived)
{
    std::vector<std::pair<int, MadeThumbnail>> newest;
    for (Arrived& one : arrived) {
        // Overtaken answers count too, because every Ask added one.
        --FWaiting;
        if (one.generation == FGeneration[std::size_t(one.row)])
            newest.emplace_back(one.row, std::move(one.thumbnail));
    }
    if (!newest.empty())
        emit made(newest);
}
