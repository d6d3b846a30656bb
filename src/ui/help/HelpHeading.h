#pragma once

// The web page inside the help view takes the focus when the help is clicked. A screen reader
// announces it by its own name, which the view's name ("Help") does not give it: it is named
// after the heading of each page it shows.

class QWebEngineView;

namespace HelpHeading {

// From now on, each page that view shows names the view's page (its focus proxy) after the
// page's heading: its title without the help's name after the last " - " (the help pages
// are titled so; a title without it is taken whole).
void Follow(QWebEngineView* view);

} // namespace HelpHeading
