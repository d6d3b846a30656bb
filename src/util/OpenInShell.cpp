#include "util/uGlobals.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

void OpenInShell(const std::string& text)
{
    // The text goes to the desktop's opener as a URL, never through a command line, so
    // nothing in it can be read as a command. fromUserInput takes both kinds of text the
    // buttons hand over, as the shell did: a full address stays as typed (blanks and the
    // like are percent-encoded), a local path becomes a file: URL, and a bare host name
    // such as www.example.com gets http:. QUrl(text) would leave a path without a scheme,
    // which the opener cannot place. QString has no fixed size, so no length truncates.
    try {
        const QUrl url = QUrl::fromUserInput(QString::fromStdString(text));
        if (url.isValid())
            QDesktopServices::openUrl(url);
    } catch (...) {
        // Whether the opener managed is none of the caller's business.
    }
}
