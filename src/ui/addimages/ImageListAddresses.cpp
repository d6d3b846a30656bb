/*
 * Filters the events of the list and its window so that a paste, a drop or the context menu leads
 * to Open with a list of addresses. Open gathers what the file already holds, runs the modal
 * dialog and passes the accepted rows to the adder. A drag is judged by its content when it enters
 * the window, by its position while it moves, and by both when it is dropped.
 */
#include "ui/addimages/ImageListAddresses.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "ui/addimages/AddImagesDialog.h"
#include "ui/addimages/AddressEntry.h"
#include "ui/addimages/AddressText.h"
#include "ui/common/AccessKey.h"
#include "ui/common/ImageEntries.h"
#include "ui/common/TextConvert.h"
#include "model/uControlFile.h"

const QString TImageListAddresses::kMenuEntry =
    QStringLiteral(QT_TRANSLATE_NOOP("TImageListAddresses", "Add Images from Addresses…"));
const QString TImageListAddresses::kPlaceholder = QStringLiteral(QT_TRANSLATE_NOOP(
    "TImageListAddresses", "Paste image addresses here, or drop them from a web browser"));

namespace {

// The quiet line an empty list shows; clicks go through it to the list.
class Placeholder : public QWidget {
public:
    // Lies over the given area as its child and follows its size through an event filter, since no
    // layout manages it.
    explicit Placeholder(QWidget* area) : QWidget(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(area->rect());
        area->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(
            rect().adjusted(6, 6, -6, -6), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            TImageListAddresses::tr(TImageListAddresses::kPlaceholder.toUtf8().constData()));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The area must still handle its own resize, so the event is only watched, never consumed.
        return false;
    }
};

} // namespace

// The list must already have its model, because the placeholder's signals are connected to that
// model here. As a child of the list, this object is deleted with it.
TImageListAddresses::TImageListAddresses(QListView* list, QWidget* window, Images images, Adder add)
    : QObject(list), FList(list), FWindow(window), FImages(std::move(images)), FAdd(std::move(add))
{
    setObjectName(QStringLiteral("ImageListAddresses"));
    FPlaceholder = new Placeholder(list->viewport());
    FPlaceholder->setObjectName(QStringLiteral("lbImagesPlaceholder"));
    const auto showWhenEmpty = [this] {
        // Counts the rows afresh on each signal, so inserts, removals and resets need no separate
        // bookkeeping.
        FPlaceholder->setVisible(FList->model()->rowCount() == 0);
    };
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, showWhenEmpty);
    connect(model, &QAbstractItemModel::rowsRemoved, this, showWhenEmpty);
    connect(model, &QAbstractItemModel::modelReset, this, showWhenEmpty);
    showWhenEmpty();

    list->installEventFilter(this);
    window->installEventFilter(this);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(FList);
        if (FMenuEntries)
            FMenuEntries(menu);
        // The window's own entries are already in the menu at this point, which keeps them above
        // this one.
        QAction* entry =
            menu.addAction(AccessKey::Marked(tr(kMenuEntry.toUtf8().constData()), kMenuEntryKey));
        // Holds the actions in the order of FMoreEntries, so that the index of the chosen action
        // finds its callback.
        std::vector<QAction*> more;
        for (const MenuEntry& added : FMoreEntries)
            more.push_back(menu.addAction(AccessKey::Marked(added.text, added.key)));
        // The dialogs open once the menu has closed.
        QAction* chosen = menu.exec(FList->viewport()->mapToGlobal(at));
        if (chosen == entry)
            OpenFromMenu();
        // A menu closed without a choice returns null, which ends the loop at once and matches no
        // entry above.
        for (std::size_t i = 0; chosen && i < more.size(); ++i)
            if (chosen == more[i])
                FMoreEntries[i].action();
    });
}

void TImageListAddresses::AddMenuEntry(const QString& text, QChar key, std::function<void()> action)
{
    FMoreEntries.push_back({text, key, std::move(action)});
}

void TImageListAddresses::OpenFromMenu()
{
    if (const std::optional<QString> text = AddressEntry::Ask(FWindow))
        Open(AddressLines(*text));
}

void TImageListAddresses::Open(const QStringList& addresses)
{
    // Asked for on each call, since the open file can change between two pastes; null means that
    // no file is open.
    const TImagesList* images = FImages();
    if (!images || addresses.isEmpty())
        return;
    // What the checks compare with: the titles the list shows, the addresses the file holds.
    TAddImagesModel::Listed listed;
    // With a model of another type the cast gives null and the titles stay empty; addresses are
    // still compared.
    auto* entries = qobject_cast<ImageListModel*>(FList->model());
    for (int row = 0; entries && row < entries->Count(); ++row)
        listed.titles.insert(entries->Title(row).toCaseFolded());
    for (int32_t position = 0; position < images->Count(); ++position)
        listed.addresses.insert(images->ImageURL(position));

    TAddImagesDialog dialog(addresses, std::move(listed), FTimeouts, FWindow);
    // The adder is called only with at least one row, so accepting a dialog that yields none
    // changes nothing.
    if (dialog.exec() == QDialog::Accepted && !dialog.Accepted().empty())
        FAdd(dialog.Accepted());
}

bool TImageListAddresses::OverList(const QPointF& windowPosition) const
{
    // Drag positions are in the window's coordinates. QWidget::mapFrom needs the window to be an
    // ancestor of the list.
    const QPoint at = FList->mapFrom(FWindow, windowPosition.toPoint());
    return FList->isVisible() && FList->rect().contains(at);
}

bool TImageListAddresses::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // The paste key is consumed even when the clipboard holds no addresses; Open then returns
        // without a dialog.
        const QStringList addresses = AddressesOf(QApplication::clipboard()->mimeData());
        Open(addresses);
        return true;
    }
    if (watched != FWindow)
        return false;
    // Drops reach the window, which loads files; links and text over the list are ours.
    switch (event->type()) {
    case QEvent::DragEnter:
        // Links may come in elsewhere and move over the list; files stay the window's.
        FDragHasAddresses =
            !AddressesOf(static_cast<QDragEnterEvent*>(event)->mimeData()).isEmpty();
        // Returning false hands the event on to the window, whose own handling of files then
        // applies.
        if (!FDragHasAddresses)
            return false;
        static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragMove: {
        // Uses the result kept from the drag's entry, so the data is not parsed again at every
        // mouse move.
        if (!FDragHasAddresses)
            return false;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (OverList(drag->position()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Consumed over the rest of the window too, so that the refusal just set is not overruled
        // by the window's own handler.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList addresses = AddressesOf(drop->mimeData());
        if (addresses.isEmpty())
            return false;
        // Addresses dropped beside the list are refused here and not passed on to the window.
        if (!OverList(drop->position())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The dialog is modal: it opens after the drop has ended, not inside it.
        QMetaObject::invokeMethod(
            this, [this, addresses] { Open(addresses); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}
