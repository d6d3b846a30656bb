#pragma once

// Publishes still running when the editor quits. One that is putting the file in place gets a
// bounded time to finish its step and put things right, with a small window saying so; an
// upload stops at once and its hidden file is removed. What could not be finished is said at
// the next start, with what is where on the server.

#include <QStringList>

class QWidget;

// The time a publish gets at quit.
constexpr int kPublishQuitMs = 10000;

// Before the network engine shuts down.
void FinishPublishesAtQuit();
// The notes of publishes that did not finish, for the next start.
void RememberInterruptedPublishes(const QStringList& notes);
// At start-up: one warning for each note left by the last run, then the notes are forgotten.
void SayInterruptedPublishes(QWidget* parent);
