/*
 * Works out from a base address and a root flag whether help can be shown, which addresses belong
 * to it and how the browser engine's environment is set. The Prepare functions act through
 * environment variables alone. A site set by OverrideHelpSite takes the place of Current() for
 * windows that ask for theirs afterwards.
 */
#include "ui/help/HelpSite.h"

#include <QByteArray>
#include <unistd.h>

#ifndef NIMRA_HELP_BASE
#define NIMRA_HELP_BASE "qrc:"
#endif

const char* const kHelpRefusedAsRoot =
    QT_TRANSLATE_NOOP("TFormMain", "Help cannot be shown while the editor runs as root.");

namespace {

constexpr const char* kHelpPath = "/nimra/help/";
constexpr const char* kSandboxVariable = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr const char* kAccessibilityVariable = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";

std::optional<THelpSite>& Overridden()
{
    static std::optional<THelpSite> site;
    return site;
}

} // namespace

THelpSite THelpSite::Current()
{
    return {QStringLiteral(NIMRA_HELP_BASE), geteuid() == 0};
}

bool THelpSite::Bundled() const
{
    return QUrl(base).scheme() == QStringLiteral("qrc");
}

bool THelpSite::SandboxMayBeOff() const
{
    return runsAsRoot && Bundled();
}

bool THelpSite::CanShow() const
{
    return !runsAsRoot || Bundled();
}

QUrl THelpSite::PageUrl(const QString& page) const
{
    return QUrl(base + QLatin1String(kHelpPath) + page + QStringLiteral(".html"));
}

bool THelpSite::Holds(const QUrl& url) const
{
    // The base path ends in "/", so an address must lie below that folder to match; the folder's
    // own address does not.
    return QUrl(base + QLatin1String(kHelpPath)).isParentOf(url);
}

void PrepareBrowserSandbox(const THelpSite& site)
{
    // Bundled pages without root take neither branch: the variable stays as it was found.
    if (site.SandboxMayBeOff()) {
        if (!qEnvironmentVariableIsSet(kSandboxVariable))
            qputenv(kSandboxVariable, QByteArray("1"));
    } else if (!site.Bundled()) {
        qunsetenv(kSandboxVariable);
    }
}

void PrepareBrowserAccessibility()
{
    if (!qEnvironmentVariableIsSet(kAccessibilityVariable))
        qputenv(kAccessibilityVariable, QByteArray("1"));
}

void OverrideHelpSite(std::optional<THelpSite> site)
{
    Overridden() = std::move(site);
}

THelpSite HelpSiteForNewWindow()
{
    return Overridden().value_or(THelpSite::Current());
}
