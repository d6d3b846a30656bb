// Entries of the image list box: order without regard to letter case, equal titles in the
// order they came, the position each entry carries, titles kept exactly through their
// compact storage, and no selection handler set off by a change the program makes.
#include "GuiTest.h"

#include "ui/common/ImageEntries.h"

#include <QListView>
#include <QSignalSpy>

using GuiTest::CarriedPositions;
using GuiTest::SelectedRow;
using GuiTest::ShownTitles;

namespace {

// A box as the window has it: its own model, one selected row at most.
struct Box {
    Box()
    {
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        report = ImageEntries::Attach(&view);
    }

    QListView view;
    ImageEntries::SelectionReport* report = nullptr;
};

} // namespace

class TestImageEntries : public QObject {
    Q_OBJECT

private slots:
    void fillSortsAndCarriesPositions_data();
    void fillSortsAndCarriesPositions();
    void insertGoesAfterEqualTitles_data();
    void insertGoesAfterEqualTitles();
    void setTitleKeepsTheRow_data();
    void setTitleKeepsTheRow();
    void deleteRenumbers_data();
    void deleteRenumbers();
    void programChangesRunNoSelectionHandler();
    void userChangesReachTheHandler();
    void findTitleIgnoresCase();
};

void TestImageEntries::fillSortsAndCarriesPositions_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("b A c") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"}
                           << QList<int>{1, 0, 2};
    QTest::newRow("equal titles keep their order")
        << QStringList{"b", "A", "a", "B", "c"} << QStringList{"A", "a", "b", "B", "c"}
        << QList<int>{1, 2, 0, 3, 4};
    QTest::newRow("empty and digits first")
        << QStringList{"sunset.jpg", "", "10 Dawn", "2 Noon"}
        << QStringList{"", "10 Dawn", "2 Noon", "sunset.jpg"} << QList<int>{1, 2, 3, 0};
    // Two- three- and four-byte UTF-8; letters outside ASCII fold too, and a surrogate pair
    // sorts by its code units after every other character here.
    QTest::newRow("beyond ASCII")
        << QStringList{"\u00e9t\u00e9", "\U0001F305 Sunrise", "Zebra",
                       "\u00c9T\u00c9", "\u65e5\u306e\u51fa", "\u00e9T\u00e9"}
        << QStringList{"Zebra",         "\u00e9t\u00e9",      "\u00c9T\u00c9",
                       "\u00e9T\u00e9", "\u65e5\u306e\u51fa", "\U0001F305 Sunrise"}
        << QList<int>{2, 0, 3, 5, 4, 1};
    QTest::newRow("none") << QStringList{} << QStringList{} << QList<int>{};
}

void TestImageEntries::fillSortsAndCarriesPositions()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, positions);
    Box box;
    // Entries and a selection left from an earlier file go.
    ImageEntries::Fill(&box.view, {"left over", "longer left over"});
    ImageEntries::SelectSilently(&box.view, 1);
    ImageEntries::Fill(&box.view, titles);
    QCOMPARE(ShownTitles(&box.view), shown);
    QCOMPARE(CarriedPositions(&box.view), positions);
    QCOMPARE(SelectedRow(&box.view), -1);
    QVERIFY(box.view.updatesEnabled());
}

void TestImageEntries::insertGoesAfterEqualTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("row");
    QTest::newRow("before all") << "0 first" << 0;
    QTest::newRow("after equal titles in other case") << "A" << 2;
    QTest::newRow("between") << "Apple" << 2;
    QTest::newRow("after all") << "zebra" << 4;
    QTest::newRow("beyond ASCII, after all") << "\u00c4rger \u2014 \u65e5" << 4;
}

void TestImageEntries::insertGoesAfterEqualTitles()
{
    QFETCH(QString, title);
    QFETCH(int, row);
    Box box;
    ImageEntries::Fill(&box.view, {"a", "b", "a", "C"});
    QCOMPARE(ImageEntries::Insert(&box.view, title, 4), row);
    QStringList shown{"a", "a", "b", "C"};
    shown.insert(row, title);
    QCOMPARE(ShownTitles(&box.view), shown);
    QList<int> positions{0, 2, 1, 3};
    positions.insert(row, 4);
    QCOMPARE(CarriedPositions(&box.view), positions);
}

void TestImageEntries::setTitleKeepsTheRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    // Shorter texts take the old one's place, longer ones go elsewhere; either way the
    // neighbours must keep their own text.
    QTest::newRow("shorter, sorts elsewhere") << 1 << "z";
    QTest::newRow("longer, sorts elsewhere") << 0 << "zebra crossing at dawn";
    QTest::newRow("empty") << 2 << "";
    QTest::newRow("same length in characters, more bytes") << 1 << "\u00e9\u00e9\u00e9\u00e9\u00e9";
    QTest::newRow("four-byte characters") << 2 << "\U0001F305\U0001F304";
}

void TestImageEntries::setTitleKeepsTheRow()
{
    QFETCH(int, row);
    QFETCH(QString, title);
    Box box;
    ImageEntries::Fill(&box.view, {"Sunset", "alps", "Beach"});
    ImageEntries::SetTitle(&box.view, row, title);
    QStringList shown{"alps", "Beach", "Sunset"};
    shown[row] = title;
    QCOMPARE(ShownTitles(&box.view), shown);
    QCOMPARE(CarriedPositions(&box.view), (QList<int>{1, 2, 0}));
    // A second edit of the same entry reads back too, whichever way the first one went.
    ImageEntries::SetTitle(&box.view, row, QStringLiteral("Meadow"));
    shown[row] = QStringLiteral("Meadow");
    QCOMPARE(ShownTitles(&box.view), shown);
    // An entry added after the edits keeps its own text as well.
    QCOMPARE(ImageEntries::Insert(&box.view, QStringLiteral("\u00c5land"), 3), 3);
    QCOMPARE(ShownTitles(&box.view).at(3), QStringLiteral("\u00c5land"));
}

void TestImageEntries::deleteRenumbers_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("positions");
    // Stored as Sunset, alps, Beach, dune; listed as alps (1), Beach (2), dune (3), Sunset (0).
    QTest::newRow("position 0") << 3 << QStringList{"alps", "Beach", "dune"} << QList<int>{0, 1, 2};
    QTest::newRow("middle position")
        << 1 << QStringList{"alps", "dune", "Sunset"} << QList<int>{1, 2, 0};
    QTest::newRow("highest position")
        << 2 << QStringList{"alps", "Beach", "Sunset"} << QList<int>{1, 2, 0};
}

void TestImageEntries::deleteRenumbers()
{
    QFETCH(int, row);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, positions);
    Box box;
    ImageEntries::Fill(&box.view, {"Sunset", "alps", "Beach", "dune"});
    ImageEntries::SelectSilently(&box.view, row);
    ImageEntries::Delete(&box.view, row);
    QCOMPARE(ShownTitles(&box.view), shown);
    QCOMPARE(CarriedPositions(&box.view), positions);
    QCOMPARE(SelectedRow(&box.view), -1);
}

void TestImageEntries::programChangesRunNoSelectionHandler()
{
    Box box;
    QSignalSpy reported(box.report, &ImageEntries::SelectionReport::changed);
    ImageEntries::Fill(&box.view, {"b", "a"});
    ImageEntries::SelectSilently(&box.view, 1);
    QCOMPARE(ShownTitles(&box.view).at(SelectedRow(&box.view)), QStringLiteral("b"));
    // An entry inserted before the selected one moves it down.
    ImageEntries::Insert(&box.view, QStringLiteral("A"), 2);
    QCOMPARE(SelectedRow(&box.view), 2);
    ImageEntries::SetTitle(&box.view, 2, QStringLiteral("bb"));
    ImageEntries::Delete(&box.view, 2);
    QCOMPARE(SelectedRow(&box.view), -1);
    ImageEntries::SelectSilently(&box.view, 0);
    ImageEntries::SelectSilently(&box.view, -1);
    QCOMPARE(SelectedRow(&box.view), -1);
    ImageEntries::SelectSilently(&box.view, 1);
    ImageEntries::Fill(&box.view, {"c"});
    QCOMPARE(SelectedRow(&box.view), -1);
    QCOMPARE(reported.count(), 0);
}

void TestImageEntries::userChangesReachTheHandler()
{
    Box box;
    box.view.resize(150, 200);
    box.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box.view));
    QSignalSpy reported(box.report, &ImageEntries::SelectionReport::changed);
    ImageEntries::Fill(&box.view, {"c", "a", "b"});

    GuiTest::ClickRow(&box.view, 1);
    QCOMPARE(SelectedRow(&box.view), 1);
    QCOMPARE(reported.count(), 1);
    // A click on the entry already selected changes nothing.
    GuiTest::ClickRow(&box.view, 1);
    QCOMPARE(reported.count(), 1);
    QTest::keyClick(&box.view, Qt::Key_Down);
    QCOMPARE(SelectedRow(&box.view), 2);
    QTest::keyClick(&box.view, Qt::Key_Up);
    QTest::keyClick(&box.view, Qt::Key_Up);
    QCOMPARE(SelectedRow(&box.view), 0);
    QCOMPARE(reported.count(), 4);
}

void TestImageEntries::findTitleIgnoresCase()
{
    Box box;
    ImageEntries::Fill(&box.view, {"Sunset", "sunrise", "SUNSET", "\u00c9t\u00e9"});
    QCOMPARE(ImageEntries::FindTitle(&box.view, QStringLiteral("sunset")), 1);
    QCOMPARE(ImageEntries::FindTitle(&box.view, QStringLiteral("SUNRISE")), 0);
    QCOMPARE(ImageEntries::FindTitle(&box.view, QStringLiteral("\u00e9T\u00c9")), 3);
    QCOMPARE(ImageEntries::FindTitle(&box.view, QStringLiteral("Sun")), -1);
    QCOMPARE(ImageEntries::Position(&box.view, -1), -1);
    QCOMPARE(ImageEntries::Position(&box.view, 4), -1);
}

NIMRA_GUI_TEST_MAIN(TestImageEntries)
#include "tst_mainwindow_entries.moc"
