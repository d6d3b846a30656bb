/*
 * Builds a modal box out of the lists handed to it and keeps the position of the row the user
 * activates. The constructor sorts its own copies of both lists, fills one tree from each and
 * hides what belongs to an empty list. Each tree item carries its image's position in column 0
 * under Qt::UserRole, and RowActivated reads it from there for either table. The copied text is
 * made from the sorted lists, not from the tables, and so keeps the order the user sees.
 */
#include "ui/checkall/CheckAllReport.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/QtColour.h"
#include "ui/common/TextConvert.h"
#include "ui/captions/Contrast.h"

namespace {

// Long enough to be read, short enough not to be taken for the state of the report.
constexpr int kCopiedShownMs = 3000;

// Used for the table cell and for the copied line alike, so both show the same figure.
QString RatioText(double ratio)
{
    return FromStd(Contrast::RatioText(ratio)) + QStringLiteral(":1");
}

// A swatch of the colour beside its text, as the file's rule reads the text: framed, so that
// white shows on white, and the same when its row is selected (a plain colour would be tinted
// with the selection's).
QIcon Swatch(const QString& text)
{
    // The flag is not looked at here: HardToReadCaptions lists a caption only when its two colours
    // gave a ratio.
    bool error = false;
    QPixmap swatch(12, 12);
    swatch.fill(ToQColor(HexToColour(ToStd(text), error)));
    QPainter painter(&swatch);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so the 12 by 12
    // swatch takes an 11 by 11 rectangle to keep its right and bottom edges inside.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Active})
        icon.addPixmap(swatch, mode);
    return icon;
}

} // namespace

QString TCheckAllReport::Caption()
{
    return tr("Check All Images");
}

QString TCheckAllReport::CaptionsHeading()
{
    return tr("Captions that may be hard to read (contrast under 4.5:1)");
}

TCheckAllReport::TCheckAllReport(QWidget* parent, const QString& summary, QList<Row> rows,
                                 QList<CaptionRow> captions)
    : QDialog(parent), FSummary(summary), FRows(std::move(rows)), FCaptions(std::move(captions))
{
    // Sorting comes before any item is made, since the table and the copied text both follow the
    // list. "beach" at 5, "Alps" at 9 and "alps" at 2 come out as alps 2, Alps 9, beach 5: the two
    // spellings compare as equal, so the position decides.
    std::stable_sort(FRows.begin(), FRows.end(), [](const Row& a, const Row& b) {
        if (const int byTitle = a.title.compare(b.title, Qt::CaseInsensitive); byTitle != 0)
            return byTitle < 0;
        if (a.position != b.position)
            return a.position < b.position;
        return a.which < b.which; // "image" before "thumbnail"
    });
    // An image has at most one caption row, so title and position settle the order without a third
    // key.
    std::stable_sort(
        FCaptions.begin(), FCaptions.end(), [](const CaptionRow& a, const CaptionRow& b) {
            if (const int byTitle = a.title.compare(b.title, Qt::CaseInsensitive); byTitle != 0)
                return byTitle < 0;
            return a.position < b.position;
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
    FTable->setHeaderLabels({tr("Title"), tr("Which"), tr("Address"), tr("Reason")});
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
    // The address column gets at most 320 pixels, to leave room for the reason: one that needs 500
    // is cut to 320, one that needs 200 keeps 200.
    FTable->setColumnWidth(2, std::min(FTable->columnWidth(2), 320));
    // With a current row from the start, Enter works on the table without a click first.
    if (!items.isEmpty())
        FTable->setCurrentItem(items.first());
    connect(FTable, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { RowActivated(item); });
    // Every address answered: only the captions are reported.
    FTable->setVisible(!FRows.isEmpty());

    auto* captionsHeading = new QLabel(CaptionsHeading(), this);
    captionsHeading->setObjectName(QStringLiteral("lHardToRead"));
    FCaptionTable = new QTreeWidget(this);
    FCaptionTable->setObjectName(QStringLiteral("tvHardToRead"));
    // The visible heading is a label outside the table, so the table needs the name itself for
    // screen readers.
    FCaptionTable->setAccessibleName(CaptionsHeading());
    captionsHeading->setBuddy(FCaptionTable);
    FCaptionTable->setRootIsDecorated(false);
    FCaptionTable->setUniformRowHeights(true);
    FCaptionTable->setAllColumnsShowFocus(true);
    FCaptionTable->setHeaderLabels(
        {tr("Title"), tr("Background Colour"), tr("Font Colour"), tr("Contrast")});
    QList<QTreeWidgetItem*> captionItems;
    // as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (const CaptionRow& row : std::as_const(FCaptions)) {
        auto* item =
            new QTreeWidgetItem({row.title, row.background, row.font, RatioText(row.ratio)});
        item->setData(0, Qt::UserRole, row.position);
        item->setData(1, Qt::DecorationRole, Swatch(row.background));
        item->setData(2, Qt::DecorationRole, Swatch(row.font));
        captionItems.append(item);
    }
    FCaptionTable->addTopLevelItems(captionItems);
    FCaptionTable->header()->setStretchLastSection(true);
    for (int column = 0; column < 3; ++column)
        FCaptionTable->resizeColumnToContents(column);
    if (!captionItems.isEmpty())
        FCaptionTable->setCurrentItem(captionItems.first());
    connect(FCaptionTable, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { RowActivated(item); });
    // Heading and table are built in any case and only hidden when there are no captions, so the
    // layout and focus code below can use them unasked.
    captionsHeading->setVisible(!FCaptions.isEmpty());
    FCaptionTable->setVisible(!FCaptions.isEmpty());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("bnCopy"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("bnClose"));
    // Enter belongs to the rows: no button may take it as the default.
    for (QPushButton* button : {copy, close}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    // Close arrives here as rejected, and reject() leaves FChosen at -1, which tells the caller
    // that no row was picked.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The sign that Copy did something, beside the buttons for a moment.
    FCopied = new QLabel(this);
    FCopied->setObjectName(QStringLiteral("lCopied"));
    FCopiedShown.setSingleShot(true);
    FCopiedShown.setInterval(kCopiedShownMs);
    connect(&FCopiedShown, &QTimer::timeout, FCopied, &QLabel::clear);

    auto* buttonRow = new QHBoxLayout;
    // The label takes the spare width, so the buttons stay at the right and do not move when its
    // text comes and goes.
    buttonRow->addWidget(FCopied, 1);
    buttonRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSummaryLine);
    // Both tables have stretch 1 and share the spare height when both show; a hidden one takes no
    // room.
    layout->addWidget(FTable, 1);
    layout->addWidget(captionsHeading);
    layout->addWidget(FCaptionTable, 1);
    layout->addLayout(buttonRow);
    // With no address rows but 2 captions the focus goes to the caption table, as the address
    // table is hidden then. With rows in both, the addresses come first.
    if (FRows.isEmpty() && !FCaptions.isEmpty())
        FCaptionTable->setFocus();
    else
        FTable->setFocus();
}

void TCheckAllReport::RowActivated(QTreeWidgetItem* item)
{
    // A position already in FChosen means the box is closing, so a further activation must not
    // replace the choice.
    if (!item || FChosen >= 0)
        return;
    FChosen = item->data(0, Qt::UserRole).toInt();
    accept();
}

void TCheckAllReport::Copy()
{
    QGuiApplication::clipboard()->setText(ReportText());
    // The summary and the heading are not counted: 2 addresses and 1 caption say "Copied 3 rows",
    // though five lines are on the clipboard.
    const auto rows = FRows.size() + FCaptions.size();
    FCopied->setText(rows == 1 ? tr("Copied 1 row") : tr("Copied %1 rows").arg(rows));
    // Starting a running timer begins its time anew, so a second Copy shows its message for the
    // full three seconds.
    FCopiedShown.start();
}

QString TCheckAllReport::ReportText() const
{
    QStringList lines{FSummary};
    for (const Row& row : FRows)
        lines.append(QStringList{row.title, row.which, row.address, row.reason}.join(u'\t'));
    if (!FCaptions.isEmpty())
        lines.append(CaptionsHeading());
    for (const CaptionRow& row : FCaptions)
        lines.append(
            QStringList{row.title, row.background, row.font, RatioText(row.ratio)}.join(u'\t'));
    // join puts breaks only between the lines; the one added here ends the last.
    return lines.join(u'\n') + u'\n';
}
