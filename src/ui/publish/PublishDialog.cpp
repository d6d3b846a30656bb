/*
 * Builds the form that edits one PublishFields value: SetFields fills the widgets, and Fields
 * reads them back after the dialog is accepted. Storing the values is left to the caller. Each
 * change of the upload address runs UpdateKeyFile, and Fields relies on the enabled state it
 * leaves to decide whether the key file counts.
 */
#include "ui/publish/PublishDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds one labelled row and returns its field. The form must already sit in a widget's layout,
// because that widget becomes the parent and owner of both field and label. Pass labelOut when the
// label must later be enabled or disabled along with the field.
QLineEdit* AddField(QFormLayout* form, const QString& label, const QString& name,
                    const QString& hint, QLabel** labelOut = nullptr)
{
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(name);
    // The & only marks the shortcut letter: "Pu&blic address" is announced as "Public address".
    // The copy is needed because remove changes the string in place.
    edit->setAccessibleName(QString(label).remove(u'&'));
    edit->setPlaceholderText(hint);
    auto* caption = new QLabel(label, form->parentWidget());
    // The buddy is what makes the label's shortcut letter move the focus to the field.
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    if (labelOut)
        *labelOut = caption;
    return edit;
}

} // namespace

PublishDialog::PublishDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PublishDialog"));
    setWindowTitle(tr("Publish"));
    auto* form = new QFormLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The form's parent is set by addLayout: the fields are made after it.
    FUploadAddress = AddField(form, tr("&Upload address"), QStringLiteral("edUploadAddress"),
                              tr("sftp://host/path/file.xml, ftps://… or http://… (WebDAV)"));
    FUploadAddress->setToolTip(
        tr("sftp://host[:port]/path/file.xml, ftps://… (explicit TLS), ftp://…, "
           "or https://… / http://… for WebDAV"));
    FUser = AddField(form, tr("User &name"), QStringLiteral("edUser"), QString());
    FPassword = AddField(form, tr("Pass&word"), QStringLiteral("edPassword"), QString());
    FPassword->setEchoMode(QLineEdit::Password);
    FKeyFile = AddField(form, tr("&Key file"), QStringLiteral("edKeyFile"),
                        tr("empty: the password, or the SSH agent"), &FKeyFileLabel);
    FPublicAddress = AddField(form, tr("Pu&blic address"), QStringLiteral("edPublicAddress"),
                              QStringLiteral("https://host/path/file.xml"));

    FCheckImages = new QCheckBox(tr("&Check all image addresses before publishing"), this);
    FCheckImages->setObjectName(QStringLiteral("cbCheckImages"));
    layout->addWidget(FCheckImages);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* publish = buttons->addButton(tr("Publish"), QDialogButtonBox::AcceptRole);
    publish->setObjectName(QStringLiteral("bnPublishNow"));
    publish->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FUploadAddress, &QLineEdit::textChanged, this, &PublishDialog::UpdateKeyFile);

    setTabOrder(FUploadAddress, FUser);
    setTabOrder(FUser, FPassword);
    setTabOrder(FPassword, FKeyFile);
    setTabOrder(FKeyFile, FPublicAddress);
    setTabOrder(FPublicAddress, FCheckImages);
    setTabOrder(FCheckImages, publish);
    setTabOrder(publish, cancel);
    setMinimumWidth(460);
    // The address starts empty and no textChanged has fired yet, so the key file's first state is
    // set here.
    UpdateKeyFile();
}

void PublishDialog::UpdateKeyFile()
{
    const bool sftp =
        FUploadAddress->text().trimmed().startsWith(QStringLiteral("sftp://"), Qt::CaseInsensitive);
    FKeyFile->setEnabled(sftp);
    FKeyFileLabel->setEnabled(sftp);
}

void PublishDialog::SetFields(const PublishFields& fields)
{
    // A changed text emits textChanged, so UpdateKeyFile has run before the key file is filled in
    // below.
    FUploadAddress->setText(fields.uploadAddress);
    FUser->setText(fields.user);
    FPassword->setText(fields.password);
    FKeyFile->setText(fields.keyFile);
    FPublicAddress->setText(fields.publicAddress);
    FCheckImages->setChecked(fields.checkImages);
}

PublishFields PublishDialog::Fields() const
{
    PublishFields fields;
    fields.uploadAddress = FUploadAddress->text().trimmed();
    // User name and password are returned exactly as typed, since a space may belong to them;
    // addresses and the key path are trimmed.
    fields.user = FUser->text();
    fields.password = FPassword->text();
    // A disabled field keeps its text, so going from sftp to https and back loses nothing while
    // the dialog is open, but the result carries an empty key file for https.
    fields.keyFile = FKeyFile->isEnabled() ? FKeyFile->text().trimmed() : QString();
    fields.publicAddress = FPublicAddress->text().trimmed();
    fields.checkImages = FCheckImages->isChecked();
    return fields;
}
