#include "ui/publish/PublishSettings.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QUrl>

#include <qt6keychain/keychain.h>

namespace PublishSettings {

namespace {

const QString kService = QStringLiteral("Channel Administrator publishing");

// QSettings reads '/' in a key as a group: the path goes in as one key.
QString Group(const QString& controlFile)
{
    const QString path = QFileInfo(controlFile).absoluteFilePath();
    return QStringLiteral("publish/") + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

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
bool RunJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

QString ConsentKey(const QString& server)
{
    return QStringLiteral("plainConsent/") + QString::fromLatin1(QUrl::toPercentEncoding(server));
}

} // namespace

bool Load(const QString& controlFile, PublishFields& fields)
{
    QSettings settings;
    settings.beginGroup(Group(controlFile));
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
    settings.beginGroup(Group(controlFile));
    settings.setValue(QStringLiteral("uploadAddress"), fields.uploadAddress);
    settings.setValue(QStringLiteral("user"), fields.user);
    settings.setValue(QStringLiteral("keyFile"), fields.keyFile);
    settings.setValue(QStringLiteral("publicAddress"), fields.publicAddress);
    settings.setValue(QStringLiteral("checkImages"), fields.checkImages);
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
    return RunJob(job) ? job.textData() : QString();
}

bool WritePassword(const QString& controlFile, const QString& password)
{
    const QString key = KeyringKey(controlFile);
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    if (RunJob(job)) {
        Remembered().remove(key);
        return true;
    }
    Remembered().insert(key, password);
    return false;
}

} // namespace PublishSettings
