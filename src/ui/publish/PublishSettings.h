#pragma once

// What the editor remembers about publishing each control file: the fields of the Publish
// dialog in QSettings, keyed by the file's absolute path, and the password in the desktop's
// keyring, never in a file. Where no keyring answers, the password is kept in memory until
// the editor ends. The Yes to a readable password is remembered per server.

#include "ui/publish/PublishDialog.h"
#include "publish/PublishJob.h"

#include <QString>

namespace PublishSettings {

// The settings group the editor keeps a feature's memory of one control file in, keyed by the
// file's absolute path: "publish" for the Publish fields, "addPictures" for the picture folders.
QString FileGroup(const QString& feature, const QString& controlFile);

// False when nothing is remembered for the file yet.
bool Load(const QString& controlFile, PublishFields& fields);
void Store(const QString& controlFile, const PublishFields& fields);
// Load, and the password (ReadPassword).
bool Recall(const QString& controlFile, PublishFields& fields);
// The Publish dialog filled in with fields; OK keeps what it holds for the file (Store,
// WritePassword) and in fields. False for Cancel.
bool Ask(QWidget* parent, const QString& controlFile, PublishFields& fields);

// The fields as the publish code takes them, with the Yes to a plain upload remembered for
// their server; the rest (known hosts, certificates, limits) is the caller's.
publish::Settings ToSettings(const PublishFields& fields);

// Whether the user said Yes to a plain (unencrypted) upload to this server, as
// publish::PlainServer names it: another scheme, host, port or user name is asked again.
bool PlainConfirmed(const QString& server);
void SetPlainConfirmed(const QString& server);

// The password from the keyring, or from memory; empty when neither has one.
QString ReadPassword(const QString& controlFile);
// Into the keyring; into memory when the keyring does not answer. True when the keyring took it.
bool WritePassword(const QString& controlFile, const QString& password);

} // namespace PublishSettings
