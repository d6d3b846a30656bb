#include "ui/publish/Publisher.h"

#include "ui/common/Dialogs.h"
#include "ui/common/ProgressWait.h"
#include "ui/common/TextConvert.h"
#include "ui/publish/PublishDialog.h"
#include "ui/publish/PublishSettings.h"
#include "publish/PublishJob.h"
#include "net/SshHostKey.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <optional>
#include <utility>

namespace {

// A function, not a constant: the translator is installed after static initialisation.
QString Caption()
{
    return QCoreApplication::translate("TPublisher", "Publish");
}

// Runs one publish behind the progress box. Cancel asks the job to stop, and the box stays
// until the job has ended: only the job knows whether the file went live before the Cancel.
publish::Result PublishOnce(QWidget* window, const publish::Settings& settings,
                            std::shared_ptr<const std::string> bytes,
                            const std::shared_ptr<http::RemoteFolder>& folder)
{
    TProgressWait wait(window, {Caption(),
                                QCoreApplication::translate("TPublisher", "Publishing %1…")
                                    .arg(FromStd(settings.uploadAddress)),
                                1000, QCoreApplication::translate("TPublisher", "Cancel"),
                                QStringLiteral("PublishProgress")});
    // Bytes sent and bytes in all, as the transfer last reported them.
    const auto progress = wait.Progress<std::pair<std::uint64_t, std::uint64_t>>(
        [](QProgressDialog& box, const std::pair<std::uint64_t, std::uint64_t>& now) {
            if (now.second > 0)
                box.setValue(static_cast<int>(now.first * 1000 / now.second));
        });
    std::optional<publish::Result> ended;
    std::shared_ptr<publish::Job> job;
    wait.StopBy([&job] { job->Cancel(); },
                QCoreApplication::translate("TPublisher", "Cancelled. Waiting for the server to "
                                                          "end the step under way…"));
    job = publish::Job::Start(
        http::Engine::Shared(), settings, std::move(bytes),
        [progress](std::uint64_t sent, std::uint64_t total) {
            progress({sent, total});
        },
        wait.Ending(ended), folder);
    wait.Run();
    return *ended;
}

} // namespace

TPublisher::TPublisher(QWidget* window) : QObject(window), FWindow(window) {}

void TPublisher::Run(const std::function<QString()>& saveFirst,
                     const std::function<TImagesChecked()>& checkImages)
{
    const QString fileName = saveFirst();
    if (fileName.isEmpty())
        return;

    // Every time, filled in as last time: one Return publishes as before, and the settings
    // can be changed after a publish that worked.
    PublishFields fields;
    PublishSettings::Recall(fileName, fields);
    if (!PublishSettings::Ask(FWindow, fileName, fields))
        return;

    // A check where every address answered says so in the publish's result, not in a box
    // of its own before it.
    QString checked;
    if (fields.checkImages) {
        const TImagesChecked found = checkImages();
        if (found.notAnswered < 0)
            return;
        // No unless the user says Yes: a stray Return must not publish dead addresses.
        if (found.notAnswered > 0 &&
            !Dialogs::ConfirmDefaultNo(FWindow, tr("%1 of the file's addresses did not answer. "
                                                   "Publish anyway?")
                                                    .arg(found.notAnswered)))
            return;
        checked = found.allAnswered;
    }

    publish::Settings settings = PublishSettings::ToSettings(fields);
    settings.knownHostsFile = FKnownHosts.toStdString();
    settings.caFile = FCaFile.toStdString();
    const QString plainServer =
        FromStd(publish::PlainServer(settings.uploadAddress, settings.user));

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Dialogs::Captioned(FWindow, Dialogs::Kind::Error, Caption(),
                           fileName + QStringLiteral(": ") + file.errorString());
        return;
    }
    const QByteArray saved = file.readAll();
    auto bytes = std::make_shared<const std::string>(saved.constData(), saved.size());

    for (;;) {
        const publish::Result result = PublishOnce(FWindow, settings, bytes, FFolder);
        QString message = FromStd(result.message);
        if (!checked.isEmpty() && (result.status == publish::Status::Published ||
                                   result.status == publish::Status::Warning))
            message += QStringLiteral("\n\n") + checked;
        switch (result.status) {
        case publish::Status::PlainRefused:
            // No unless the user says Yes: a stray Return must not send the password readable.
            if (!Dialogs::ConfirmDefaultNo(FWindow, message + tr(" Publish anyway?")))
                return;
            PublishSettings::SetPlainConfirmed(plainServer);
            settings.plainConfirmed = true;
            continue;
        case publish::Status::HostKeyUnknown: {
            // No unless the user says Yes: a stray Return must not trust a server.
            if (!Dialogs::ConfirmDefaultNo(FWindow,
                                           message + tr(" Trust this server and publish?")))
                return;
            std::string error;
            const std::string knownHosts = settings.knownHostsFile.empty()
                                               ? publish::Job::DefaultKnownHosts()
                                               : settings.knownHostsFile;
            if (!http::AppendKnownHost(knownHosts, result.host, result.port, result.hostKey,
                                       error)) {
                Dialogs::Captioned(FWindow, Dialogs::Kind::Error, Caption(), FromStd(error));
                return;
            }
            continue;
        }
        case publish::Status::Published:
            Dialogs::Captioned(FWindow, Dialogs::Kind::Information, Caption(), message);
            return;
        case publish::Status::Warning:
            Dialogs::Captioned(FWindow, Dialogs::Kind::Warning, Caption(), message);
            return;
        case publish::Status::Cancelled:
            // What the Cancel left: the old file, or the new one where it came too late.
            Dialogs::Captioned(FWindow, Dialogs::Kind::Information, Caption(), message);
            return;
        case publish::Status::Failed:
        case publish::Status::Answered: // a listing's, never a publish's
            // A refused password is not offered again in the next Publish dialog.
            if (result.failure == http::UploadFailure::Login)
                PublishSettings::WritePassword(fileName, QString());
            Dialogs::Captioned(FWindow, Dialogs::Kind::Error, Caption(), message);
            return;
        }
    }
}
