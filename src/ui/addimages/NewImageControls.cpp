/*
 * Builds and wires the widgets that the batch dialogs share, and leaves placing them in a layout
 * to the caller. Edits and clicks go straight from the controls to the slots of the rows object,
 * which is also the table's model.
 */
#include "ui/addimages/NewImageControls.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "ui/addimages/NewImageRows.h"

namespace NewImageControls {

QTableView* Table(TNewImageRows* rows, const QString& name, const QString& accessibleName,
                  int rowHeight, const std::vector<int>& widths, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(rows);
    table->setAccessibleName(accessibleName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->setWordWrap(false);
    // Fixed sections with one default size spare the view from measuring rows by their contents.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setStretchLastSection(true);
    // Widths can be set only once the model has supplied the columns, so this follows setModel.
    // Three widths set columns 0 to 2; the last column of the table stretches over whatever room
    // is left.
    for (int column = 0; column < int(widths.size()); ++column)
        table->setColumnWidth(column, widths[std::size_t(column)]);
    return table;
}

QLineEdit* ColourField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setMaximumWidth(80);
    return field;
}

void FollowColourFields(QLineEdit* background, QLineEdit* font, TNewImageRows* rows)
{
    // textEdited fires for the user's typing but not for setText, so a field filled by code leaves
    // the rows as they are.
    QObject::connect(background, &QLineEdit::textEdited, rows, &TNewImageRows::SetBackground);
    QObject::connect(font, &QLineEdit::textEdited, rows, &TNewImageRows::SetFont);
}

// The label and the add button are returned without text, which the caller has to supply.
std::tuple<QLabel*, QPushButton*, QPushButton*> Bottom(const QString& addName, QWidget* parent)
{
    auto* summary = new QLabel(parent);
    summary->setObjectName(QStringLiteral("lSummary"));
    auto* add = new QPushButton(parent);
    add->setObjectName(addName);
    add->setDefault(true);
    auto* cancel =
        new QPushButton(QCoreApplication::translate("NewImageControls", "Cancel"), parent);
    cancel->setObjectName(QStringLiteral("bnCancel"));
    // In a dialog an auto-default button becomes the default when it gets the focus; turning that
    // off keeps Return with the add button.
    cancel->setAutoDefault(false);
    return {summary, add, cancel};
}

QPushButton* MakeTitlesUniqueButton(const QString& text, TNewImageRows* rows, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("bnMakeTitlesUnique"));
    button->setAutoDefault(false);
    // With rows as the receiver, Qt drops the connection when either the button or the rows object
    // is destroyed.
    QObject::connect(button, &QPushButton::clicked, rows, &TNewImageRows::MakeTitlesUnique);
    return button;
}

} // namespace NewImageControls
