#pragma once

// The report of "Check All Images": a summary line that can be selected, one row per
// address that did not answer, and a Copy button. Activating a row (double-click or Enter)
// closes the report and names that row's image.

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

    // Rows are shown sorted by title (letter case aside), then by position and which.
    TCheckAllReport(QWidget* parent, const QString& summary, QList<Row> rows);

    // The position of the image whose row was activated, -1 when none was.
    int32_t ChosenPosition() const { return FChosen; }
    // The summary, then each row as its four columns separated by tabs; one per line.
    QString ReportText() const;
    // Puts ReportText() on the clipboard and says so ("Copied 3 rows") for a moment.
    void Copy();

    static QString Caption();

private:
    void RowActivated(QTreeWidgetItem* item);

    QString FSummary;
    QList<Row> FRows;
    int32_t FChosen = -1;
    QLineEdit* FSummaryLine = nullptr;
    QTreeWidget* FTable = nullptr;
    QLabel* FCopied = nullptr;
    QTimer FCopiedShown;
};
