#include "ui/checkall/CheckAllReport.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Long enough to be read, short enough not to be taken for the state of the report.
constexpr int kCopiedShownMs = 3000;

} // namespace

QString TCheckAllReport::Caption()
{
    return QStringLiteral("Check All Images");
}

TCheckAllReport::TCheckAllReport(QWidget* parent, const QString& summary, QList<Row> rows)
    : QDialog(parent), FSummary(summary), FRows(std::move(rows))
{
    std::stable_sort(FRows.begin(), FRows.end(), [](const Row& a, const Row& b) {
        if (const int byTitle = a.title.compare(b.title, Qt::CaseInsensitive); byTitle != 0)
            return byTitle < 0;
        if (a.position != b.position)
            return a.position < b.position;
        return a.which < b.which; // "image" before "thumbnail"
    });

    setWindowTitle(Caption());
    setModal(true);
    resize(720, 380);

    // Read-only but selectable, so the user can copy the line alone.
    FSummaryLine = new QLineEdit(FSummary, this);
    FSummaryLine->setObjectName(QStringLiteral("edSummary"));
    FSummaryLine->setReadOnly(true);
    FSummaryLine->setFrame(false);

    FTable = new QTreeWidget(this);
    FTable->setObjectName(QStringLiteral("tvNotFound"));
    FTable->setRootIsDecorated(false);
    FTable->setUniformRowHeights(true);
    FTable->setAllColumnsShowFocus(true);
    FTable->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Which"),
                             QStringLiteral("Address"), QStringLiteral("Reason")});
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < FRows.size(); ++i) {
        const Row& row = FRows[i];
        auto* item = new QTreeWidgetItem({row.title, row.which, row.address, row.reason});
        item->setData(0, Qt::UserRole, row.position);
        items.append(item);
    }
    FTable->addTopLevelItems(items);
    FTable->header()->setStretchLastSection(true);
    for (int column = 0; column < 3; ++column)
        FTable->resizeColumnToContents(column);
    FTable->setColumnWidth(2, std::min(FTable->columnWidth(2), 320));
    if (!items.isEmpty())
        FTable->setCurrentItem(items.first());
    connect(FTable, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { RowActivated(item); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("bnCopy"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("bnClose"));
    // Enter belongs to the rows: no button may take it as the default.
    for (QPushButton* button : {copy, close}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The sign that Copy did something, beside the buttons for a moment.
    FCopied = new QLabel(this);
    FCopied->setObjectName(QStringLiteral("lCopied"));
    FCopiedShown.setSingleShot(true);
    FCopiedShown.setInterval(kCopiedShownMs);
    connect(&FCopiedShown, &QTimer::timeout, FCopied, &QLabel::clear);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(FCopied, 1);
    buttonRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSummaryLine);
    layout->addWidget(FTable, 1);
    layout->addLayout(buttonRow);
    FTable->setFocus();
}

void TCheckAllReport::RowActivated(QTreeWidgetItem* item)
{
    if (!item || FChosen >= 0)
        return;
    FChosen = item->data(0, Qt::UserRole).toInt();
    accept();
}

void TCheckAllReport::Copy()
{
    QGuiApplication::clipboard()->setText(ReportText());
    const auto rows = FRows.size();
    FCopied->setText(rows == 1 ? QStringLiteral("Copied 1 row")
                               : QStringLiteral("Copied %1 rows").arg(rows));
    FCopiedShown.start();
}

QString TCheckAllReport::ReportText() const
{
    QStringList lines{FSummary};
    for (const Row& row : FRows)
        lines.append(QStringList{row.title, row.which, row.address, row.reason}.join(u'\t'));
    return lines.join(u'\n') + u'\n';
}
