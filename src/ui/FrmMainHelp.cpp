// Context help, address tests and colour pickers of the main window. None of these
// touches the model: they read and write control texts only.
#include "ui/FrmMain.h"
#include "ui_FrmMain.h"

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <array>

#include "ui/Dialogs.h"
#include "ui/QtColour.h"
#include "ui/TextConvert.h"
#include "util/uGlobals.h"

#ifndef NIMRA_HELP_BASE
#define NIMRA_HELP_BASE "qrc:"
#endif

namespace {

// Page of help context number n at index n - 1.
constexpr std::array<const char*, 14> kHelpPages = {
    "title", "copyright",   "news",  "image",   "thumb",        "bgcolour",        "fgcolour",
    "list",  "description", "terms", "preview", "subscription", "subscriptionurl", "imagetitle",
};

constexpr const char* kHelpContextProperty = "helpContext";

} // namespace

void TFormMain::ShowHelp(int helpContext)
{
    if (helpContext < 1 || helpContext > int(kHelpPages.size()))
        return;
    const QString address = QStringLiteral(NIMRA_HELP_BASE) + QStringLiteral("/nimra/help/") +
                            QLatin1String(kHelpPages[size_t(helpContext - 1)]) +
                            QStringLiteral(".html");
    ui->wbHelp->setUrl(QUrl(address));
}

void TFormMain::edChannelTitleEnter(QWidget* sender)
{
    if (sender)
        ShowHelp(sender->property(kHelpContextProperty).toInt());
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The focus coming back with the window (after a message box, say) or after a
        // popup is no entry into the field: the help stays where it is, as it did before.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* field = qobject_cast<QWidget*>(watched);
        if (field && field->property(kHelpContextProperty).isValid() &&
            reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edChannelTitleEnter(field);
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::TestURL(QLineEdit* edit)
{
    try {
        OpenInShell(ToStd(edit->text()));
    } catch (...) {
        Dialogs::Error(this, QStringLiteral("The URL you've entered appears to be incorrect"));
    }
}

void TFormMain::PickColour(QLineEdit* edit)
{
    // An unreadable text starts the dialog at black; the field keeps it unless the user
    // confirms a colour.
    bool unreadable = false;
    const TColourValue start = HexToColour(ToStd(edit->text()), unreadable);
    if (const std::optional<QColor> chosen = Dialogs::PickColour(this, ToQColor(start)))
        edit->setText(FromStd(ColourToHex(FromQColor(*chosen))));
}

void TFormMain::sbTestNewsClick()
{
    TestURL(ui->edChannelNewsURL);
}
void TFormMain::sbTestTermsClick()
{
    TestURL(ui->edChannelTermsURL);
}
void TFormMain::sbTestPreviewClick()
{
    TestURL(ui->edChannelPreviewURL);
}
void TFormMain::sbTestSubscriptionClick()
{
    TestURL(ui->edChannelSubscriptionURL);
}
void TFormMain::sbTestImageURLClick()
{
    TestURL(ui->edImageURL);
}
void TFormMain::sbTestThumbURLClick()
{
    TestURL(ui->edThumbURL);
}
void TFormMain::sbBGColourClick()
{
    PickColour(ui->edBGColour);
}
void TFormMain::sbFGColourClick()
{
    PickColour(ui->edFGColour);
}
