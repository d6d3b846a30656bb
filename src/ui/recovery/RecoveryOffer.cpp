/*
 * Puts the newest abandoned copy before the user and carries out the answer. The report filled by
 * the search stays open until the end: a copy that fails to open adds its line, and the boxes come
 * last, one per line.
 */
#include "ui/recovery/RecoveryOffer.h"

#include <QDir>
#include <QLocale>
#include <exception>

#include "ui/common/Dialogs.h"
#include "ui/recovery/RecoveryCopy.h"

void OfferRecovery(TRecoveryTarget& window)
{
    QWidget* parent = window.RecoveryParent();
    QStringList report;
    std::optional<TRecoveredWork> work = TRecoveryCopy::FindAbandoned(report);
    if (work) {
        const QString file = work->savedName.isEmpty() ? TRecoveryCopy::tr("a new control file")
                                                       : QDir::toNativeSeparators(work->savedName);
        // The copy's time is stored in UTC, so it is converted for the question.
        const QString time = QLocale().toString(work->time.toLocalTime(), QLocale::ShortFormat);
        if (!Dialogs::Confirm(parent, TRecoveryCopy::tr("Unsaved changes to %1 from %2 were found. "
                                                        "Recover them?")
                                          .arg(file, time))) {
            TRecoveryCopy::Remove(*work);
        } else {
            try {
                // The found copy goes once this editor's own copy holds the work.
                window.RecoverWork(*work);
            } catch (const std::exception&) {
                // The damaged- prefix makes later searches skip the folder, so a copy that fails
                // to open is not offered again.
                report << TRecoveryCopy::MoveAside(*work);
            }
        }
    }
    for (const QString& line : report)
        Dialogs::Warning(parent, line);
}
