#pragma once

// The report of "Check All Images": a summary line that can be selected, one row per
// address that did not answer, after them one row per caption whose colours read badly
// (contrast under 4.5:1), and a Copy button. Activating a row of either table (double-click
// or Enter) closes the report and names that row's image.

#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TCheckAllReport : public QDialog {
    Q_OBJECT

public:
    struct Row {
        int32_t position = -1; // of the image in the file
        QString title;
        QString which; // "image" or "thumbnail"
        QString address;
        QString reason;
    };
    // A caption that may be hard to read: its colours as the file holds them and their
    // contrast.
    struct CaptionRow {
        int32_t position = -1;
        QString title;
        QString background;
        QString font;
        double ratio = 1;
    };

    // Rows are shown sorted by title (letter case aside), then by position and which; so are
    // the captions, in a table of their own under the addresses.
    TCheckAllReport(QWidget* parent, const QString& summary, QList<Row> rows,
                    QList<CaptionRow> captions = {});

    // The position of the image whose row was activated, -1 when none was.
    int32_t ChosenPosition() const { return FChosen; }
    // The summary, then each row as its four columns separated by tabs; one per line. Then,
    // when there are any, the heading of the captions and each caption as title, background,
    // font and ratio ("2.31:1"), separated by tabs.
    QString ReportText() const;
    // Puts ReportText() on the clipboard and says so ("Copied 3 rows") for a moment.
    void Copy();

    static QString Caption();
    // The heading of the captions, in the report and in its copy.
    static QString CaptionsHeading();

private:
    void RowActivated(QTreeWidgetItem* item);

    QString FSummary;
    QList<Row> FRows;
    QList<CaptionRow> FCaptions;
    int32_t FChosen = -1;
    QLineEdit* FSummaryLine = nullptr;
    QTreeWidget* FTable = nullptr;
    QTreeWidget* FCaptionTable = nullptr;
    QLabel* FCopied = nullptr;
    QTimer FCopiedShown;
};
