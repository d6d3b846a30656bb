#pragma once

// The help panel's page: it shows the help site's own pages and nothing else. A link that
// leads off the site opens in the desktop's browser.

#include <QWebEnginePage>

#include "ui/help/HelpSite.h"

class THelpPage : public QWebEnginePage {
public:
    THelpPage(const THelpSite& site, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    THelpSite FSite;
};
