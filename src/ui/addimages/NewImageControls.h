#pragma once

// The controls the batch dialogs ("Add Images", "Add Pictures") put over their rows: the
// table, the colour fields of all rows and "Make titles unique".

#include <QString>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TNewImageRows;

namespace NewImageControls {

// Rows of one height and columns of fixed widths, so that nothing is measured over ten
// thousand rows; cells are edited by a double-click, F2 or typing.
QTableView* Table(TNewImageRows* rows, const QString& name, const QString& accessibleName,
                  int rowHeight, const std::vector<int>& widths, QWidget* parent);

// A field whose text every row takes as it is typed (its background or its font colour).
QLineEdit* ColourField(const QString& name, const QString& text, QWidget* parent);
void FollowColourFields(QLineEdit* background, QLineEdit* font, TNewImageRows* rows);

// The line at the bottom: the counts, the button that adds (the default) and Cancel.
std::tuple<QLabel*, QPushButton*, QPushButton*> Bottom(const QString& addName, QWidget* parent);

QPushButton* MakeTitlesUniqueButton(const QString& text, TNewImageRows* rows, QWidget* parent);

} // namespace NewImageControls
