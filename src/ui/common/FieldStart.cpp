#include "ui/common/FieldStart.h"

#include <QLineEdit>
#include <QWidget>

namespace FieldStart {

void Attach(QWidget* window)
{
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // setText() clears the modified flag before it reports the change; an edit by the
        // user sets it. (An undo all the way back to the set text clears it too, which puts
        // the cursor at the start of that text: harmless.)
        QObject::connect(field, &QLineEdit::textChanged, field, [field] {
            if (!field->isModified())
                field->setCursorPosition(0);
        });
    }
}

} // namespace FieldStart
