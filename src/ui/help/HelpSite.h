#pragma once

// Where the help panel's pages come from, and what that allows: the browser engine may run
// without its sandbox only when every page it can show is bundled in the program, and a
// page from outside is never shown to an editor running as root.

#include <QString>
#include <QUrl>
#include <optional>

struct THelpSite {
    // Scheme and host of the site, without a trailing "/": "qrc:" for the bundled pages.
    QString base;
    bool runsAsRoot = false;

    // The build's base and the user this process runs as.
    static THelpSite Current();

    // Every page the panel can show is inside the program.
    bool Bundled() const;
    // Whether the browser engine may start without its sandbox: as root (where it refuses
    // to start with it) and only for bundled pages.
    bool SandboxMayBeOff() const;
    // Whether the panel shows pages at all.
    bool CanShow() const;
    // The address of a help page ("title" gives <base>/nimra/help/title.html).
    QUrl PageUrl(const QString& page) const;
    // Whether the panel may show this address itself; anything else goes to the desktop.
    bool Holds(const QUrl& url) const;
};

// Shown in place of the help panel when it cannot show pages.
extern const char* const kHelpRefusedAsRoot;

// Sets or clears QTWEBENGINE_DISABLE_SANDBOX for the site, before the engine starts. With
// pages from outside the program the sandbox stays on, whatever the environment said.
void PrepareBrowserSandbox(const THelpSite& site);

// Lets the browser engine tell assistive technology (a screen reader) what the help page holds,
// before the engine starts. On Linux it tells nothing unless asked to, and its page is then an
// empty, nameless document; asked, it builds that tree only while a screen reader listens.
void PrepareBrowserAccessibility();

// For tests: the site that windows created from now on use instead of Current().
void OverrideHelpSite(std::optional<THelpSite> site);
// The site a new window uses.
THelpSite HelpSiteForNewWindow();
