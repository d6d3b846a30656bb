// Context help, address tests and colour pickers of the main window. None of these
// touches the model: they read and write control texts only.
#include "ui/FrmMain.h"
#include "ui_FrmMain.h"

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <array>
#include <utility>

#include "ui/common/Dialogs.h"
#include "ui/help/HelpPage.h"
#include "ui/common/QtColour.h"
#include "ui/common/TextConvert.h"
#include "ui/common/Dialogs.h"
#include "ui/common/AddressOpener.h"
#include "ui/help/HelpPage.h"
#include "ui/help/HelpHeading.h"
#include "ui/common/QtColour.h"
#include "ui/common/TextConvert.h"
#include "util/uGlobals.h"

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
    if (helpContext < 1 || helpContext > int(kHelpPages.size()) || !FHelpSite.CanShow())
        return;
    // The browser engine starts with the view, after the window's first paint; an entry
    // before that is shown as soon as the view is up.
    if (!FHelpViewUp) {
        FPendingHelp = helpContext;
        if (FHelpViewStarted)
            StartHelpView();
        return;
    }
    ui->wbHelp->setUrl(FHelpSite.PageUrl(QLatin1String(kHelpPages[size_t(helpContext - 1)])));
}

void TFormMain::StartHelpView()
{
    if (FHelpViewUp)
        return;
    FHelpViewUp = true;
    ui->wbHelp->setPage(new THelpPage(FHelpSite, ui->wbHelp));
    HelpHeading::Follow(ui->wbHelp);
    ui->wbHelp->show();
    if (const std::optional<int> pending = std::exchange(FPendingHelp, std::nullopt))
        ShowHelp(*pending);
}

void TFormMain::edChannelTitleEnter(QWidget* sender)
{
    if (sender)
        ShowHelp(sender->property(kHelpContextProperty).toInt());
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !(key->modifiers() & Qt::ShiftModifier)))
            return true;
    }
    auto* field = qobject_cast<QWidget*>(watched);
    if (field && !field->property(kHelpContextProperty).isValid())
        field = field->parentWidget(); // the viewport of a list or memo
    if (!field || !field->property(kHelpContextProperty).isValid())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::FocusIn: {
        if (watched != field)
            break;
        // The focus coming back with the window (after a message box, say) or after a
        // popup is no entry into the field. The window's first focus is: the cursor
        // stands in the first field when the window comes up.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool first = !std::exchange(FFocusedOnce, true);
        FQuietlyFocused = nullptr;
        if (reason == Qt::ActiveWindowFocusReason && !first)
            FQuietlyFocused = field;
        else if (reason != Qt::PopupFocusReason)
            edChannelTitleEnter(field);
        break;
    }
    case QEvent::FocusOut:
        if (watched == field && FQuietlyFocused == field)
            FQuietlyFocused = nullptr;
        break;
    case QEvent::MouseButtonPress:
        // A click that brings the window back lands in the field that got the focus back
        // with it: the user did enter that field.
        if (FQuietlyFocused == field) {
            FQuietlyFocused = nullptr;
            edChannelTitleEnter(field);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::TestURL(QLineEdit* edit)
{
    try {
        // Handed over as OpenInShell hands it; a desktop that could not open it is no longer
        // silent about it.
        const QString address = edit->text();
        AddressOpener::Open(address, this, [this, address](const QString& reason) {
            if (!reason.isEmpty())
                Dialogs::Captioned(this, Dialogs::Kind::Warning, QStringLiteral("Warning"),
                                   tr("%1 could not be opened: %2").arg(address, reason));
        });
    } catch (...) {
        Dialogs::Error(this, tr("The URL you've entered appears to be incorrect"));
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
