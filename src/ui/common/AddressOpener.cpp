/*
 * Makes a URL of the text, passes it to the desktop and reports through done. Where xdg-open is
 * used and found, it runs as a process, and its end, its failure to start or the watch timer can
 * report; the first of them wins. Otherwise Qt opens the URL, and done is called before Open
 * returns.
 */
#include "ui/common/AddressOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <utility>

namespace AddressOpener {

namespace {

QString NoProgram()
{
    return QCoreApplication::translate("AddressOpener",
                                       "no program on this computer opens such addresses");
}

// What xdg-open said on its way out, or what its exit code means (xdg-utils' codes).
QString ReasonOf(QProcess& opener, int code, QProcess::ExitStatus status)
{
    // split gives one empty part even when nothing was said, so last() has something to return. Of
    // several lines the last one is taken as the reason.
    const QList<QByteArray> said = opener.readAllStandardError().trimmed().split('\n');
    QString last = QString::fromLocal8Bit(said.last()).trimmed();
    if (!last.isEmpty())
        return last;
    // After a crash the exit code means nothing, so the status is asked first.
    if (status == QProcess::CrashExit)
        return QCoreApplication::translate("AddressOpener", "xdg-open ended abnormally");
    switch (code) {
    case 2:
        return QCoreApplication::translate("AddressOpener", "the file does not exist");
    case 3:
        return NoProgram();
    case 4:
        return QCoreApplication::translate("AddressOpener",
                                           "the program that should open it failed");
    default:
        return QCoreApplication::translate("AddressOpener", "xdg-open ended with code %1")
            .arg(code);
    }
}

bool DesktopOpensWithXdgOpen()
{
    const QString platform = QGuiApplication::platformName();
    // Wayland platform names can carry an ending, as in wayland-egl, hence the comparison by
    // start.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

void Open(const QString& text, QObject* context, std::function<void(const QString& reason)> done)
{
    // The same URL OpenInShell makes of the text.
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid()) {
        done(QString());
        return;
    }
    const QString opener = DesktopOpensWithXdgOpen()
                               ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                               : QString();
    // Empty on other platforms, and also where xdg-open is not installed; both go through Qt.
    if (opener.isEmpty()) {
        done(QDesktopServices::openUrl(url) ? QString() : NoProgram());
        return;
    }

    // The opener belongs to the application, not to the window: closing the window must not
    // stop a browser on its way up.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // Encoded, a space in a path arrives as %20. The address is one argument, and no shell stands
    // between to split it.
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    // done runs once: on the opener's end, its failure to start, or the end of the watch.
    auto pending = std::make_shared<std::function<void(const QString&)>>(
        [guard = QPointer<QObject>(context), done = std::move(done)](const QString& reason) {
            // The pointer turns null when context is destroyed. A null context counts as gone from
            // the start.
            if (guard)
                done(reason);
        });
    const auto report = [pending](const QString& reason) {
        // The shared function is emptied before the call, so a later report finds nothing to run,
        // even one that comes while done is still running.
        if (auto call = std::exchange(*pending, nullptr))
            call(reason);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         report(code == 0 && status == QProcess::NormalExit
                                    ? QString()
                                    : ReasonOf(*process, code, status));
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         // A crash is followed by finished, which reports it. After a failed start
                         // finished does not come, so the report and the deletion are made here.
                         if (error != QProcess::FailedToStart)
                             return;
                         report(QCoreApplication::translate("AddressOpener",
                                                            "xdg-open could not be started (%1)")
                                    .arg(process->errorString()));
                         process->deleteLater();
                     });
    // The timer reports success but leaves the process running; finished deletes it later. With
    // process as its context, the timer lapses if the process is deleted earlier.
    QTimer::singleShot(kWatchMs, process, [report] { report(QString()); });
    process->start();
}

} // namespace AddressOpener
