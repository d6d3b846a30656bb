// The "Add Images" dialog on a screen of 1024 × 768 (the offscreen platform given that one
// screen): the whole dialog on the screen, every column in view, each address shown from its
// start.
#include "GuiTest.h"

#include "ui/addimages/AddImagesDialog.h"
#include "ui/FrmMain.h"
#include "ui/addimages/ImageListAddresses.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

using GuiTest::Editor;

class TestAddImagesScreen : public QObject {
    Q_OBJECT

private slots:
    void theDialogFitsAndShowsTheStartOfEachAddress()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
        Editor editor;
        editor.window().bnNewChannelClick();
        // Long addresses that differ only at their ends, as a folder of pictures gives them.
        const QString folder = QStringLiteral("http://pictures.example.com/channels/alpine/2026/");
        QStringList addresses;
        for (const char* name : {"matterhorn-at-sunrise-from-the-riffelsee.jpg",
                                 "eiger-north-face-in-the-evening-light.jpg"})
            addresses.append(folder + QLatin1String(name));

        QRect frame;
        QSize minimum;
        int hiddenColumnsWidth = -1;
        QStringList shownStarts;
        GuiTest::WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TAddImagesDialog*>(modal);
            QVERIFY(dialog);
            // Thumbnails as long as the images: both columns hold addresses.
            dialog->findChild<QComboBox*>(QStringLiteral("cbThumbnailRule"))->setCurrentIndex(1);
            frame = dialog->frameGeometry();
            minimum = dialog->minimumSizeHint();
            auto* table = dialog->findChild<QTableView*>(QStringLiteral("tvImages"));
            hiddenColumnsWidth = table->horizontalScrollBar()->maximum();
            // What the address cells can show: their start, up to their width.
            for (int column :
                 {int(TAddImagesModel::ImageColumn), int(TAddImagesModel::ThumbColumn)}) {
                const QModelIndex cell = table->model()->index(0, column);
                const QString text = cell.data().toString();
                const int room =
                    table->visualRect(cell).width() -
                    2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
                shownStarts.append(
                    table->fontMetrics().elidedText(text, table->textElideMode(), room));
            }
            dialog->reject();
        });
        auto* adder = editor.window().findChild<TImageListAddresses*>();
        adder->Open(addresses);
        QVERIFY(!GuiTest::Watchdog());

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
        // Room left for a desktop panel and a title bar.
        QVERIFY(frame.height() <= 768 - 48);
        QVERIFY(minimum.width() <= 1000 && minimum.height() <= 700);
        QCOMPARE(hiddenColumnsWidth, 0);
        // Both address columns show each address from its start: scheme, host and the start
        // of the path at least, whatever is cut at the end.
        const QString start = QStringLiteral("http://pictures.example.com/chan");
        QCOMPARE(shownStarts.size(), 2);
        for (const QString& shown : shownStarts)
            QVERIFY2(shown.startsWith(start), qPrintable(shown));
    }
};

// The platform gets its one screen before the application starts.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=" NIMRA_FIXTURES_DIR
                                                 "/ui/screens/1024x768.json"));
    TApplication::PrepareToolkit();
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAddImagesScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_add_images_screen.moc"
