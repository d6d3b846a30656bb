#include "ui/help/HelpPage.h"

#include "util/uGlobals.h"

THelpPage::THelpPage(const THelpSite& site, QObject* parent) : QWebEnginePage(parent), FSite(site)
{
}

bool THelpPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // What the program itself asks for is its own business; what a page asks for must stay
    // on the help site.
    if (type == NavigationTypeTyped || FSite.Holds(url))
        return true;
    // Only what the user chose leaves for the browser; a page cannot send the desktop
    // anywhere on its own (redirects, scripts, frames are simply refused).
    if (type == NavigationTypeLinkClicked && isMainFrame)
        OpenInShell(url.toString(QUrl::FullyEncoded).toStdString());
    return false;
}
