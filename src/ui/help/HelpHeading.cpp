#include "ui/help/HelpHeading.h"

#include <QWebEngineView>

namespace HelpHeading {

namespace {

// A help page's title is its heading, then " - " and the name of the help ("Channel Title -
// Channel Administrator help"); the heading is what is left of it without that name. Read
// from the title, which the view has without running anything in the page.
QString HeadingOf(const QString& title)
{
    const qsizetype cut = title.lastIndexOf(QStringLiteral(" - "));
    return (cut > 0 ? title.left(cut) : title).simplified();
}

void Name(QWebEngineView* view)
{
    if (QWidget* page = view->focusProxy())
        page->setAccessibleName(HeadingOf(view->title()));
}

} // namespace

void Follow(QWebEngineView* view)
{
    // The page's widget may come up after the title: both name it.
    QObject::connect(view, &QWebEngineView::titleChanged, view, [view] { Name(view); });
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view] { Name(view); });
}

} // namespace HelpHeading
