// Entries of the image list box: order without regard to letter case, equal titles in the
// order they came, the position each entry carries, and no selection handler set off.
#include "GuiTest.h"

#include "ImageEntries.h"

#include <QListWidget>
#include <QSignalSpy>

namespace {

QStringList Texts(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

// Gives the carried position of each row, top row first. A result of {1, 0, 2} says that the top
// row stands for the second title handed to Fill.
QList<int> Positions(const QListWidget& list)
{
    QList<int> positions;
    for (int row = 0; row < list.count(); ++row)
        positions.append(ImageEntries::Position(list.item(row)));
    return positions;
}

} // namespace

// Each test fills a list of its own through ImageEntries and compares the rows with the positions
// they carry. Qt pairs a test with its table by name, the test's name plus _data, so the two have
// to be renamed together.
class TestImageEntries : public QObject {
    Q_OBJECT

private slots:
    void fillSortsAndCarriesPositions_data();
    void fillSortsAndCarriesPositions();
    void insertGoesAfterEqualTitles_data();
    void insertGoesAfterEqualTitles();
    void programChangesRunNoSelectionHandler();
    void findTitleIgnoresCase();
};

void TestImageEntries::fillSortsAndCarriesPositions_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("positions");
    // "A" was given second and sorts first, so the top row carries 1; "b" was given first and
    // carries 0.
    QTest::newRow("b A c") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"} << QList<int>{1, 0, 2};
    // The rows equal to "a" were given at 1 and 2, those equal to "b" at 0 and 3. Each pair keeps
    // that order, which gives 1, 2, 0, 3, 4.
    QTest::newRow("equal titles keep their order")
        << QStringList{"b", "A", "a", "B", "c"} << QStringList{"A", "a", "b", "B", "c"} << QList<int>{1, 2, 0, 3, 4};
    // Digits are compared as text and not as numbers: "10 Dawn" comes before "2 Noon" because '1'
    // sorts before '2'.
    QTest::newRow("empty and digits first") << QStringList{"sunset.jpg", "", "10 Dawn", "2 Noon"}
                                            << QStringList{"", "10 Dawn", "2 Noon", "sunset.jpg"}
                                            << QList<int>{1, 2, 3, 0};
    QTest::newRow("none") << QStringList{} << QStringList{} << QList<int>{};
}

void TestImageEntries::fillSortsAndCarriesPositions()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, positions);
    QListWidget list;
    // Fill has to replace what the list holds. This entry would show up in the comparison of the
    // texts, even in the row with no titles.
    list.addItem(QStringLiteral("left over"));
    ImageEntries::Fill(&list, titles);
    QCOMPARE(Texts(list), shown);
    QCOMPARE(Positions(list), positions);
    QVERIFY(list.selectedItems().isEmpty());
    QVERIFY(list.updatesEnabled());
}

void TestImageEntries::insertGoesAfterEqualTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("row");
    QTest::newRow("before all") << "0 first" << 0;
    // The test's list reads a, a, b, C. "A" equals rows 0 and 1 and goes below both, to row 2;
    // "Apple" sorts after "a" and before "b", which is row 2 as well.
    QTest::newRow("after equal titles in other case") << "A" << 2;
    QTest::newRow("between") << "Apple" << 2;
    QTest::newRow("after all") << "zebra" << 4;
}

void TestImageEntries::insertGoesAfterEqualTitles()
{
    QFETCH(QString, title);
    QFETCH(int, row);
    QListWidget list;
    ImageEntries::Fill(&list, {"a", "b", "a", "C"});
    // The four titles filled in carry 0 to 3, so 4 is the next position for a new image.
    QCOMPARE(ImageEntries::Insert(&list, title, 4), row);
    QCOMPARE(list.item(row)->text(), title);
    QCOMPARE(ImageEntries::Position(list.item(row)), 4);
    QCOMPARE(list.count(), 5);
}

void TestImageEntries::programChangesRunNoSelectionHandler()
{
    QListWidget list;
    // Both spies are connected before the first Fill, so a signal from any later step would be
    // counted.
    QSignalSpy selection(&list, &QListWidget::itemSelectionChanged);
    QSignalSpy current(&list, &QListWidget::currentRowChanged);
    ImageEntries::Fill(&list, {"b", "a"});
    ImageEntries::SelectSilently(&list, 1);
    QCOMPARE(list.selectedItems().first()->text(), QStringLiteral("b"));
    ImageEntries::Insert(&list, QStringLiteral("A"), 2);
    ImageEntries::SelectSilently(&list, -1);
    QVERIFY(list.selectedItems().isEmpty());
    ImageEntries::Fill(&list, {"c"});
    QCOMPARE(selection.count(), 0);
    QCOMPARE(current.count(), 0);
}

void TestImageEntries::findTitleIgnoresCase()
{
    QListWidget list;
    ImageEntries::Fill(&list, {"Sunset", "sunrise", "SUNSET"});
    // The rows read sunrise, Sunset, SUNSET. Rows 1 and 2 both match and the upper one is
    // returned; "Sun" is just the start of a title and matches none.
    QCOMPARE(ImageEntries::FindTitle(&list, QStringLiteral("sunset")), 1);
    QCOMPARE(ImageEntries::FindTitle(&list, QStringLiteral("SUNRISE")), 0);
    QCOMPARE(ImageEntries::FindTitle(&list, QStringLiteral("Sun")), -1);
    QCOMPARE(ImageEntries::Position(nullptr), -1);
}

NIMRA_GUI_TEST_MAIN(TestImageEntries)
#include "tst_mainwindow_entries.moc"
