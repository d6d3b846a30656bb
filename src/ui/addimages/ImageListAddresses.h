#pragma once

// Addresses given to the image list become a batch of new images: Ctrl+V on the list, a drop
// of links or pictures from a web browser on it (text/uri-list, or plain text with one address
// per line), and the list's context menu entry "Add Images from Addresses…". Each opens the
// "Add Images" dialog; the ready rows go to the window's adder. While the list is empty it
// says so, quietly, in its own area.

#include <QChar>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/NewImage.h"
#include "util/uGlobals.h"

class QListView;
class QMenu;
class QWidget;
class TImagesList;

class TImageListAddresses : public QObject {
    Q_OBJECT

public:
    static const QString kMenuEntry;
    static constexpr QChar kMenuEntryKey = u'A'; // its access key in the menu
    static const QString kPlaceholder;

    // The open file's images, null when none is open; the adder writes the ready rows.
    using Images = std::function<const TImagesList*()>;
    using Adder = std::function<void(const std::vector<TNewImage>& rows)>;

    // Hooks into list (its keys, its context menu, its area) and into window (drops arrive
    // there, since the window takes every drop).
    TImageListAddresses(QListView* list, QWidget* window, Images images, Adder add);

    // Opens the dialog for these addresses, as a paste or a drop does.
    void Open(const QStringList& addresses);
    // Asks for the addresses in a box of their own, as the menu entry does.
    void OpenFromMenu();

    // Puts entries of the window's own at the top of the list's context menu, each time it
    // opens.
    void SetMenuEntries(std::function<void(QMenu& menu)> add) { FMenuEntries = std::move(add); }

    // The bounds on each request; tests shorten them.
    void SetTimeouts(const TProbeTimeouts& timeouts) { FTimeouts = timeouts; }

    // Another entry of the list's context menu, after this one's, with its access key.
    void AddMenuEntry(const QString& text, QChar key, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OverList(const QPointF& windowPosition) const;

    QListView* FList;
    QWidget* FWindow;
    Images FImages;
    Adder FAdd;
    QWidget* FPlaceholder;
    TProbeTimeouts FTimeouts;
    bool FDragHasAddresses = false;
    struct MenuEntry {
        QString text;
        QChar key;
        std::function<void()> action;
    };
    std::vector<MenuEntry> FMoreEntries;
    std::function<void(QMenu&)> FMenuEntries;
};
