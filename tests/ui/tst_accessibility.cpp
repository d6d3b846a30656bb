// What assistive technology hears of the window: every control's accessible name, read through
// Qt's accessibility interfaces as a screen reader reads it, the fields named by the labels
// that are their buddies, and the "..." buttons named and described by what they do.
#include "GuiTest.h"

#include "ui/FrmMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QWebEngineView>

using GuiTest::Editor;

namespace {

// One row per control: its object name, the name a screen reader announces, the description it
// reads on request ("" where the control need not have one), and the label that names it ("" for
// a control without a label).
struct Control {
    const char* object;
    const char* name;
    const char* description;
    const char* label;
};

// To add a control: one row here. everyControlHasARow fails for a control without one.
const Control kControls[] = {
    // Page "Channel Settings".
    {"edChannelTitle", "Channel Title", "", "Label1"},
    {"edChannelCopyright", "Channel Copyright", "", "Label2"},
    {"edChannelNewsURL", "Channel News URL", "", "Label3"},
    {"sbTestNews", "Test News URL", "Opens the channel news address in the web browser", ""},
    {"mChannelDescription", "Channel Description", "", "Label8"},
    {"edChannelTermsURL", "Terms & Conditions URL", "", "Label9"},
    {"sbTestTerms", "Test Terms & Conditions URL",
     "Opens the terms and conditions address in the web browser", ""},
    {"edChannelPreviewURL", "Preview URL", "", "Label10"},
    {"sbTestPreview", "Test Preview URL", "Opens the preview address in the web browser", ""},
    {"edChannelSubscriptionURL", "Subscription URL", "", "lSub"},
    {"sbTestSubscription", "Test Subscription URL",
     "Opens the subscription address in the web browser", ""},
    {"cbChannelSubscription", "Subscription Only", "", ""},
    // Page "Channel Images".
    {"lbImages", "Images",
     "The channel's images by title; the selected one is shown under Image Properties", ""},
    {"gbImageProperties", "Image Properties", "", ""},
    {"edTitle", "Title", "", "Label12"},
    {"edImageURL", "Image URL", "", "Label4"},
    {"sbTestImageURL", "Test Image URL", "Opens the image's address in the web browser", ""},
    {"edThumbURL", "Thumbnail URL", "", "Label5"},
    {"sbTestThumbURL", "Test Thumbnail URL", "Opens the thumbnail's address in the web browser",
     ""},
    {"edBGColour", "Background Colour", "", "Label6"},
    {"sbBGColour", "Select background colour",
     "Chooses the image's background colour in the colour dialog", ""},
    {"edFGColour", "Font Colour", "", "Label7"},
    {"sbFGColour", "Select font colour", "Chooses the image's font colour in the colour dialog",
     ""},
    {"bnAdd", "Add", "", ""},
    {"bnAddMany", "Add Many…", "", ""},
    {"bnEdit", "Edit", "", ""},
    {"bnDelete", "Delete", "", ""},
    {"bnCheckAllImages", "Check All Images", "", ""},
    {"ImagePreview", "Image preview", "", ""},
    {"bnSuggestColours", "Suggest Colours",
     "Fills the background and font colour fields with colours from the picture", ""},
    // Page "What's Next", the help panel and the button row.
    {"mWhatNext", "What's Next", "How to publish the channel control file", ""},
    {"wbHelp", "Help", "Help for the field that has the focus", ""},
    {"bnExit", "Exit", "", ""},
    {"bnLoad", "Load Channel Control File", "", ""},
    {"bnSave", "Save Channel Control File", "", ""},
    {"bnNewChannel", "Create New Channel Control File", "", ""},
    {"bnPublish", "Publish Channel Control File", "", ""},
};

QAccessibleInterface* Accessible(QObject* object)
{
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    if (!found)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return found;
}

// Whether the widget is a part of another control (a tab bar's scroll buttons, a list's
// viewport, the browser's surface) rather than a control of the window.
bool InsideAControl(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QTabBar*>(up) || qobject_cast<const QAbstractScrollArea*>(up) ||
            qobject_cast<const QWebEngineView*>(up))
            return true;
    }
    return false;
}

// The controls a user reaches or reads: buttons, fields, lists, group boxes and the help view.
QList<QWidget*> Controls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->objectName().isEmpty() || InsideAControl(child, window))
            continue;
        if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
            qobject_cast<QPlainTextEdit*>(child) || qobject_cast<QAbstractItemView*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QWebEngineView*>(child))
            controls.append(child);
    }
    return controls;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void controlIsNamed_data();
    void controlIsNamed();
    void everyControlHasARow();
    void ellipsisButtonsSayWhatTheyDo();
    void captionsAndHintsStayAsTheyWere();
};

void TestAccessibility::controlIsNamed_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("label");
    for (const Control& control : kControls)
        QTest::newRow(control.object)
            << control.object << control.name << control.description << control.label;
}

void TestAccessibility::controlIsNamed()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, label);
    Editor editor;
    QWidget* widget = editor.control<QWidget>(qPrintable(object));
    QAccessibleInterface* accessible = Accessible(widget);

    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (!description.isEmpty())
        QCOMPARE(accessible->text(QAccessible::Description), description);
    if (label.isEmpty())
        return;

    // The label is the field's buddy: the field is announced as labelled by it, and the
    // label's access key (where it has one) moves the focus to the field.
    auto* labelWidget = editor.control<QLabel>(qPrintable(label));
    QCOMPARE(labelWidget->buddy(), widget);
    QList<QAccessibleInterface*> labelledBy;
    for (const auto& relation : accessible->relations(QAccessible::Label))
        labelledBy.append(relation.first);
    QVERIFY2(labelledBy.contains(Accessible(labelWidget)),
             qPrintable(QStringLiteral("%1 is not labelled by %2").arg(object, label)));
}

void TestAccessibility::everyControlHasARow()
{
    Editor editor;
    QSet<QString> rows;
    for (const Control& control : kControls)
        rows.insert(QString::fromLatin1(control.object));
    QStringList missing;
    for (QWidget* control : Controls(&editor.window())) {
        if (!rows.contains(control->objectName()))
            missing.append(control->objectName());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no row for: ") + missing.join(u' ')));
}

void TestAccessibility::ellipsisButtonsSayWhatTheyDo()
{
    Editor editor;
    int buttons = 0;
    QSet<QString> names;
    for (auto* button : editor.window().findChildren<QAbstractButton*>()) {
        if (button->text() != QStringLiteral("..."))
            continue;
        ++buttons;
        QAccessibleInterface* accessible = Accessible(button);
        const QString name = accessible->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && !name.contains(QStringLiteral("...")),
                 qPrintable(button->objectName()));
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(),
                 qPrintable(button->objectName()));
        names.insert(name);
    }
    QCOMPARE(buttons, 8);
    // Eight buttons, eight different names: a screen reader user can tell them apart.
    QCOMPARE(names.size(), 8);
}

void TestAccessibility::captionsAndHintsStayAsTheyWere()
{
    Editor editor;
    // The "..." buttons keep caption and hint; the labels keep their texts as shown.
    const QList<std::pair<const char*, const char*>> hints = {
        {"sbTestNews", "Test Set URL"},    {"sbTestTerms", "Test Set URL"},
        {"sbTestPreview", "Test Set URL"}, {"sbTestSubscription", "Test Set URL"},
        {"sbTestImageURL", "Test URL"},    {"sbTestThumbURL", "Test URL"},
        {"sbBGColour", "Select Colour"},   {"sbFGColour", "Select Colour"},
    };
    for (const auto& [object, hint] : hints) {
        auto* button = editor.control<QAbstractButton>(object);
        QCOMPARE(button->text(), QStringLiteral("..."));
        QCOMPARE(button->toolTip(), QString::fromUtf8(hint));
    }
    // A label with a buddy reads "&" as an access key mark; no label gains a key, and the
    // terms label still shows one ampersand.
    for (auto* label : editor.window().findChildren<QLabel*>()) {
        if (!label->buddy())
            continue;
        QString shown = label->text();
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        QVERIFY2(!shown.contains(u'&'), qPrintable(label->text()));
        QVERIFY2(QKeySequence::mnemonic(label->text()).isEmpty(), qPrintable(label->text()));
    }
    QCOMPARE(Accessible(editor.control<QLabel>("Label9"))->text(QAccessible::Name),
             QStringLiteral("Terms & Conditions URL"));
}

NIMRA_GUI_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
