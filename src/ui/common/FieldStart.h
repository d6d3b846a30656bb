#pragma once

// A field whose text the program sets shows the start of it: a long address shows its
// "http://www.example.com/…", not its last characters. QLineEdit::setText() puts the cursor,
// and so the view, at the end.

class QWidget;

namespace FieldStart {

// Every line field inside window, now and for good: after the program sets its text, the
// cursor stands at the start. Text the user types keeps the cursor where the typing left it.
void Attach(QWidget* window);

} // namespace FieldStart
