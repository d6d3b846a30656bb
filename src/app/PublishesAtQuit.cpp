/*
 * Waits at quit for unfinished publishes, behind a busy window, and puts the notes that come back
 * from the wait into the settings. The next start reads them from the same key, clears it and
 * shows one warning per note. That stored list is all that links the two runs.
 */
#include "app/PublishesAtQuit.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QSettings>
#include <chrono>

#include "publish/PublishJob.h"
#include "ui/common/Dialogs.h"
#include "ui/common/TextConvert.h"

namespace {

const QString kNotes = QStringLiteral("Publish/interrupted");

} // namespace

void FinishPublishesAtQuit()
{
    const auto jobs = publish::Job::Unfinished();
    if (jobs.empty())
        return;
    QStringList addresses;
    for (const auto& job : jobs)
        addresses << FromStd(job->Address());
    // No button: the wait is short, and leaving earlier is what it is there to prevent.
    QProgressDialog box(QCoreApplication::translate("Application", "Finishing the publish of %1…")
                            .arg(addresses.join(QStringLiteral(", "))),
                        QString(), 0, 0);
    box.setObjectName(QStringLiteral("PublishAtQuit"));
    Dialogs::PrepareProgress(box, Dialogs::ApplicationTitle());
    box.setRange(0, 0);
    box.show();
    // The callback keeps the window painted during the wait; user input is held back, so no click
    // or key can start something new while quitting.
    const std::vector<std::string> notes =
        publish::FinishBeforeQuit(std::chrono::milliseconds(kPublishQuitMs), [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        });
    QStringList remembered;
    for (const std::string& note : notes)
        remembered << FromStd(note);
    RememberInterruptedPublishes(remembered);
}

void RememberInterruptedPublishes(const QStringList& notes)
{
    if (notes.isEmpty())
        return;
    QSettings settings;
    // Appends, so notes not yet shown survive: one stored and two new make three.
    settings.setValue(kNotes, settings.value(kNotes).toStringList() + notes);
}

void SayInterruptedPublishes(QWidget* parent)
{
    QSettings settings;
    const QStringList notes = settings.value(kNotes).toStringList();
    if (notes.isEmpty())
        return;
    // Forgotten first: a second editor started meanwhile does not say them again.
    settings.remove(kNotes);
    // Writes the removal out now rather than at some later point, before the first warning is
    // shown.
    settings.sync();
    for (const QString& note : notes)
        Dialogs::Warning(parent, note);
}
