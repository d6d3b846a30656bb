#pragma once

// The "Publish" dialog: where a control file goes and where the world fetches it. Each
// field has a label and the same accessible name; Return publishes, Esc cancels.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QLabel;

struct PublishFields {
    QString uploadAddress;
    QString user;
    QString password;
    QString keyFile;
    QString publicAddress;
    bool checkImages = false; // Check All Images first, and ask when an address is dead
};

class PublishDialog : public QDialog {
    Q_OBJECT

public:
    explicit PublishDialog(QWidget* parent);

    void SetFields(const PublishFields& fields);
    PublishFields Fields() const;

private:
    // The key file belongs to sftp only.
    void UpdateKeyFile();

    QLineEdit* FUploadAddress;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QLineEdit* FKeyFile;
    QLabel* FKeyFileLabel;
    QLineEdit* FPublicAddress;
    QCheckBox* FCheckImages;
};
