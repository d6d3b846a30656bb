#include "ui/publish/PublishSettings.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QUrl>

#include <qt6keychain/keychain.h>

#include "ui/common/GuiLink.h"
#include "ui/common/TextConvert.h"
#include "publish/ServerNames.h"

namespace PublishSettings {

namespace {

// The keyring entries sit under the program's name, as its settings do.
const QString kService = QStringLiteral("Nimra Channel Administrator");
// Where an earlier version kept them; an entry found there moves on its first read.
const QString kEarlierService = QStringLiteral("Channel Administrator publishing");

QString KeyringKey(const QString& controlFile)
{
    return QFileInfo(controlFile).absoluteFilePath();
}

// Passwords of this run for files whose keyring did not answer.
QHash<QString, QString>& Remembered()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

// Runs a keyring job to its end. A keyring that is not there fails at once; one that does
// not answer is given up after QtKeychain's own D-Bus time-out.
QKeychain::Error RunJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    TGuiWait wait;
    const QMetaObject::Connection finished =
        QObject::connect(&job, &QKeychain::Job::finished, [&wait] { wait.Finish(); });
    job.start();
    wait.Exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(finished);
    return job.error();
}

// The password an earlier version kept for key, moved under the program's name; empty when
// there is none.
QString MoveEarlierPassword(const QString& key)
{
    QKeychain::ReadPasswordJob earlier(kEarlierService);
    earlier.setKey(key);
    if (RunJob(earlier) != QKeychain::NoError)
        return QString();
    QString password = earlier.textData();
    QKeychain::WritePasswordJob moved(kService);
    moved.setKey(key);
    moved.setTextData(password);
    if (RunJob(moved) == QKeychain::NoError) {
        QKeychain::DeletePasswordJob gone(kEarlierService);
        gone.setKey(key);
        RunJob(gone);
    }
    return password;
}

QString ConsentKey(const QString& server)
{
    return QStringLiteral("plainConsent/") + QString::fromLatin1(QUrl::toPercentEncoding(server));
}

} // namespace

QString FileGroup(const QString& feature, const QString& controlFile)
{
    // QSettings reads '/' in a key as a group: the path goes in as one key.
    const QString path = QFileInfo(controlFile).absoluteFilePath();
    return feature + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

bool Load(const QString& controlFile, PublishFields& fields)
{
    QSettings settings;
    settings.beginGroup(FileGroup(QStringLiteral("publish"), controlFile));
    if (!settings.contains(QStringLiteral("uploadAddress")))
        return false;
    fields.uploadAddress = settings.value(QStringLiteral("uploadAddress")).toString();
    fields.user = settings.value(QStringLiteral("user")).toString();
    fields.keyFile = settings.value(QStringLiteral("keyFile")).toString();
    fields.publicAddress = settings.value(QStringLiteral("publicAddress")).toString();
    fields.checkImages = settings.value(QStringLiteral("checkImages"), false).toBool();
    return true;
}

void Store(const QString& controlFile, const PublishFields& fields)
{
    QSettings settings;
    settings.beginGroup(FileGroup(QStringLiteral("publish"), controlFile));
    settings.setValue(QStringLiteral("uploadAddress"), fields.uploadAddress);
    settings.setValue(QStringLiteral("user"), fields.user);
    settings.setValue(QStringLiteral("keyFile"), fields.keyFile);
    settings.setValue(QStringLiteral("publicAddress"), fields.publicAddress);
    settings.setValue(QStringLiteral("checkImages"), fields.checkImages);
}

publish::Settings ToSettings(const PublishFields& fields)
{
    publish::Settings settings;
    settings.uploadAddress = ToStd(fields.uploadAddress);
    settings.user = ToStd(fields.user);
    settings.password = ToStd(fields.password);
    settings.keyFile = ToStd(fields.keyFile);
    settings.publicAddress = ToStd(fields.publicAddress);
    // The Yes to a readable password holds for the server it was given for.
    settings.plainConfirmed =
        PlainConfirmed(FromStd(publish::PlainServer(settings.uploadAddress, settings.user)));
    return settings;
}

bool Recall(const QString& controlFile, PublishFields& fields)
{
    const bool known = Load(controlFile, fields);
    fields.password = ReadPassword(controlFile);
    return known;
}

bool Ask(QWidget* parent, const QString& controlFile, PublishFields& fields)
{
    PublishDialog dialog(parent);
    dialog.SetFields(fields);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fields = dialog.Fields();
    Store(controlFile, fields);
    WritePassword(controlFile, fields.password);
    return true;
}

bool PlainConfirmed(const QString& server)
{
    return !server.isEmpty() && QSettings().value(ConsentKey(server), false).toBool();
}

void SetPlainConfirmed(const QString& server)
{
    if (!server.isEmpty())
        QSettings().setValue(ConsentKey(server), true);
}

QString ReadPassword(const QString& controlFile)
{
    const QString key = KeyringKey(controlFile);
    if (Remembered().contains(key))
        return Remembered().value(key);
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    switch (RunJob(job)) {
    case QKeychain::NoError:
        return job.textData();
    case QKeychain::EntryNotFound:
        // Only a keyring that answered is asked again, for an earlier version's entry.
        return MoveEarlierPassword(key);
    default:
        return QString();
    }
}

bool WritePassword(const QString& controlFile, const QString& password)
{
    const QString key = KeyringKey(controlFile);
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    if (RunJob(job) == QKeychain::NoError) {
        Remembered().remove(key);
        return true;
    }
    Remembered().insert(key, password);
    return false;
}

} // namespace PublishSettings
