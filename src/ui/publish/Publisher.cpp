#include "ui/publish/Publisher.h"

#include "ui/common/Dialogs.h"
#include "ui/common/GuiLink.h"
#include "ui/common/TextConvert.h"
#include "ui/publish/PublishDialog.h"
#include "ui/publish/PublishSettings.h"
#include "publish/PublishJob.h"
#include "net/SshHostKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>

#include <memory>
#include <optional>
#include <utility>

namespace {

// A function, not a constant: the translator is installed after static initialisation.
QString Caption()
{
    return QCoreApplication::translate("TPublisher", "Publish");
}

// Runs one publish behind the progress box. Empty when the user cancelled: the job then
// ends on its own (removing its temporary file) and nobody waits for it.
std::optional<publish::Result> PublishOnce(QWidget* window, const publish::Settings& settings,
                                           std::shared_ptr<const std::string> bytes)
{
    QProgressDialog box(QCoreApplication::translate("TPublisher", "Publishing %1…")
                            .arg(FromStd(settings.uploadAddress)),
                        QCoreApplication::translate("TPublisher", "Cancel"), 0, 1000, window);
    box.setObjectName(QStringLiteral("PublishProgress"));
    Dialogs::PrepareProgress(box, Caption());

    TGuiWait wait;
    const TGuiPost post = wait.Poster();
    // Bytes sent and bytes in all, as the transfer last reported them.
    auto progress = std::make_shared<TLatest<std::pair<std::uint64_t, std::uint64_t>>>();
    std::optional<publish::Result> ended;
    QObject::connect(&box, &QProgressDialog::canceled, [&wait] { wait.Stop(); });
    box.show();
    auto job = publish::Job::Start(
        http::Engine::Shared(), settings, std::move(bytes),
        [post, progress, &box](std::uint64_t sent, std::uint64_t total) {
            progress->Set({sent, total});
            post.PostOnce(0, [progress, &box] {
                const auto [sentNow, totalNow] = progress->Get();
                if (totalNow > 0)
                    box.setValue(static_cast<int>(sentNow * 1000 / totalNow));
            });
        },
        [post, &wait, &ended](publish::Result result) {
            post.Post([&wait, &ended, result = std::move(result)] {
                ended = result;
                wait.Finish();
            });
        });
    const bool done = wait.Exec();
    wait.Close();
    if (!done) {
        job->Cancel();
        return std::nullopt;
    }
    return ended;
}

} // namespace

TPublisher::TPublisher(QWidget* window) : QObject(window), FWindow(window) {}

void TPublisher::Run(const std::function<QString()>& saveFirst,
                     const std::function<int()>& checkImages)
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

    if (fields.checkImages) {
        const int dead = checkImages();
        if (dead < 0)
            return;
        if (dead > 0 && !Dialogs::Confirm(FWindow, tr("%1 of the file's addresses did not answer. "
                                                      "Publish anyway?")
                                                       .arg(dead)))
            return;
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
        const std::optional<publish::Result> ended = PublishOnce(FWindow, settings, bytes);
        if (!ended)
            return;
        const publish::Result& result = *ended;
        const QString message = FromStd(result.message);
        switch (result.status) {
        case publish::Status::PlainRefused:
            if (!Dialogs::Confirm(FWindow, message + tr(" Publish anyway?")))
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
            return;
        case publish::Status::Failed:
            Dialogs::Captioned(FWindow, Dialogs::Kind::Error, Caption(), message);
            return;
        }
    }
}
