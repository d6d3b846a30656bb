/*
 * Words a contrast ratio for the user, the unrounded ratio choosing the sentence.
 */
#include "ui/captions/ContrastLine.h"

#include <QCoreApplication>

#include "ui/captions/Contrast.h"

QString ContrastLine(double ratio)
{
    const QString value = QString::fromStdString(Contrast::RatioText(ratio));
    // A ratio of 4.496 gets the warning, with 4.49 in it.
    if (Contrast::ReadsWell(ratio))
        return QCoreApplication::translate("Contrast", "Contrast %1:1").arg(value);
    return QCoreApplication::translate(
               "Contrast",
               "The caption may be hard to read (contrast %1:1; 4.5:1 or more reads well).")
        .arg(value);
}
