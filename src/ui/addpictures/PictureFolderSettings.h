#pragma once

// Where the pictures of a control file go: the upload folder (the folder of the Publish
// settings' upload address plus "pictures/") and the public folder (the folder of the public
// address plus "pictures/"), as the user last changed them for this file.

#include <QString>

namespace PictureFolderSettings {

struct Folders {
    QString upload;        // "sftp://host/site/pictures/"
    QString publicAddress; // "http://host/pictures/"
};

// The folder of an address plus "pictures/"; empty for an empty address.
QString PicturesBeside(const QString& address);

// The folders remembered for the file, else the ones beside its publish addresses.
Folders Load(const QString& controlFile, const QString& uploadAddress,
             const QString& publicAddress);
void Store(const QString& controlFile, const Folders& folders);

// Why Add would refuse the addresses of this public folder (its check 2: the address must
// hold "http://"), before anything is uploaded; empty when it would not.
QString PublicFolderProblem(const QString& publicFolder);

} // namespace PictureFolderSettings
