#pragma once

// What the drivers loaded into the real editor share: telling the test a step is done, and
// finding and pressing the window's buttons.

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace driver {

inline void Say(const QString& step)
{
    std::printf("%s\n", step.toLocal8Bit().constData());
    std::fflush(stdout);
}

inline QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->findChild<QPushButton*>(QStringLiteral("bnAdd")))
            return widget;
    }
    return nullptr;
}

// Queued: a click runs the command, which may wait in a loop of its own.
inline void Press(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

} // namespace driver
