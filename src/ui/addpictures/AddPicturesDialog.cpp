/*
 * Runs the dialog in which picture files are prepared for upload. Two jobs start with it and feed
 * TAddPicturesModel: the thumbnail queue, whose results go straight to the model, and the listing
 * of the server's folders, which returns through FLink to Listed(). The model's statesChanged
 * leads to ShowCounts(), which opens the add button only once a listing has succeeded and a row is
 * ready. A listing that stops at a host key, a plain connection or a login asks the user and then
 * starts again, while a changed upload folder starts a new one.
 */
#include "ui/addpictures/AddPicturesDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "ui/addimages/NewImageControls.h"
#include "ui/common/Dialogs.h"
#include "ui/common/TextConvert.h"
#include "ui/addpictures/ThumbnailQueue.h"
#include "net/HttpEngine.h"
#include "net/SshHostKey.h"

// Holds the untranslated text, because static strings are built before a translator can be
// installed; each use passes it through tr().
const QString TAddPicturesDialog::kCaption =
    QStringLiteral(QT_TRANSLATE_NOOP("TAddPicturesDialog", "Add Pictures"));

namespace {

const QString kWidthKey = QStringLiteral("AddPictures/thumbnailWidth");
const QString kHeightKey = QStringLiteral("AddPictures/thumbnailHeight");
constexpr int kDefaultWidth = 200;
constexpr int kDefaultHeight = 150;
// Serves both as the table's icon size and as the box the queue makes previews for; rows are 4
// pixels higher, 36 + 4 = 40.
const QSize kPreviewBox(48, 36);

// The user's own settings of the editor (the box chosen last time), in its one settings file.
QSettings Remembered()
{
    // QSettings cannot be copied, so this has to stay a plain return of a new object, which is
    // built directly in the caller.
    return QSettings();
}

QSpinBox* SizeField(const QString& name, int value, QWidget* parent)
{
    auto* field = new QSpinBox(parent);
    field->setObjectName(name);
    // The range comes before the value, so a remembered size outside it is clamped: 5 becomes 16,
    // and so does a text that is no number, since toInt() gives 0.
    field->setRange(16, 2000);
    field->setValue(value);
    field->setSuffix(TAddPicturesDialog::tr(" px"));
    // Without this, typing 200 would report 20 on the way and start the thumbnails over for that
    // size.
    field->setKeyboardTracking(false);
    return field;
}

} // namespace

// Fills the widgets before connecting them, so setting their first values starts nothing. The
// calls at the end then do by hand what the signals do later.
TAddPicturesDialog::TAddPicturesDialog(const QStringList& paths, QSet<QString> listedTitles,
                                       PictureFolderSettings::Folders folders,
                                       publish::Settings login, const TProbeTimeouts& timeouts,
                                       Adder add, Memory memory, QWidget* parent)
    : QDialog(parent), FLogin(std::move(login)), FTimeouts(timeouts), FAdd(std::move(add)),
      FMemory(std::move(memory)), FLink(this), FFolders(std::move(folders))
{
    setObjectName(QStringLiteral("AddPicturesDialog"));
    setWindowTitle(tr(kCaption.toUtf8().constData()));
    setWindowModality(Qt::ApplicationModal);
    resize(1180, 560);

    FUploadFolder = new QLineEdit(FFolders.upload, this);
    FUploadFolder->setObjectName(QStringLiteral("edUploadFolder"));
    FUploadFolder->setAccessibleName(tr("Upload folder"));
    FUploadFolder->setToolTip(tr("Where the pictures are uploaded; their thumbnails go into its "
                                 "thumbs/ folder. Both folders are made when missing."));
    FPublicFolder = new QLineEdit(FFolders.publicAddress, this);
    FPublicFolder->setObjectName(QStringLiteral("edPublicFolder"));
    FPublicFolder->setAccessibleName(tr("Public folder"));
    FPublicFolder->setToolTip(tr("The address the world reads the upload folder at"));
    FFolderProblem = new QLabel(this);
    FFolderProblem->setObjectName(QStringLiteral("lFolderProblem"));
    FFolderProblem->setWordWrap(true);
    FFolderProblem->setStyleSheet(QStringLiteral("color: #b01c1c"));
    FServerState = new QLabel(tr("Reading the folders on the server…"), this);
    FServerState->setObjectName(QStringLiteral("lServerState"));
    FServerState->setWordWrap(true);
    // Names are given only from a listing that succeeded: one that failed is asked again.
    FListAgain = new QPushButton(tr("&Try Again"), this);
    FListAgain->setObjectName(QStringLiteral("bnListAgain"));
    // Push buttons in a dialog are auto-default, so Return in a folder field could otherwise press
    // this one.
    FListAgain->setAutoDefault(false);
    FListAgain->hide();

    FBoxWidth = SizeField(QStringLiteral("sbThumbnailWidth"),
                          Remembered().value(kWidthKey, kDefaultWidth).toInt(), this);
    FBoxHeight = SizeField(QStringLiteral("sbThumbnailHeight"),
                           Remembered().value(kHeightKey, kDefaultHeight).toInt(), this);
    FBoxWidth->setAccessibleName(tr("Thumbnail width"));
    FBoxHeight->setAccessibleName(tr("Thumbnail height"));

    // Room for more rules of where the colours come from.
    FColourRule = new QComboBox(this);
    FColourRule->setObjectName(QStringLiteral("cbColourRule"));
    // ColourRuleChanged() reads the data and not the label or the position, so labels can be
    // translated and items moved. A new rule needs a branch there, since an unknown name counts as
    // "picture".
    FColourRule->addItem(tr("The same for all rows"), QStringLiteral("all"));
    FColourRule->addItem(tr("Each row its own"), QStringLiteral("row"));
    FColourRule->addItem(tr("From each picture"), QStringLiteral("picture"));
    FColourRule->setToolTip(tr("From each picture: the picture's main colour becomes the "
                               "background and black or white, whichever reads better, the font "
                               "colour"));
    FBackground = NewImageControls::ColourField(QStringLiteral("edAllBGColour"),
                                                TAddPicturesModel::kBackground, this);
    FFont = NewImageControls::ColourField(QStringLiteral("edAllFGColour"), TAddPicturesModel::kFont,
                                          this);

    FModel = new TAddPicturesModel(paths, std::move(listedTitles), this);
    // The model's constructor has already given the rows names, but without a folder in front;
    // this call builds the full addresses.
    FModel->SetPublicFolder(FFolders.publicAddress);
    FThumbnails = new TThumbnailQueue(this);

    FTable =
        NewImageControls::Table(FModel, QStringLiteral("tvPictures"), tr("Pictures to add"),
                                kPreviewBox.height() + 4, {150, 110, 110, 190, 190, 120, 80}, this);
    FTable->setIconSize(kPreviewBox);

    std::tie(FSummary, FAddButton, FCancel) =
        NewImageControls::Bottom(QStringLiteral("bnAddPictures"), this);
    // As in "Add Images"; its letter there is taken here by the folders.
    auto* unique =
        NewImageControls::MakeTitlesUniqueButton(tr("Make titles u&nique"), FModel, this);

    // The buddy receives the focus when the letter marked with & in the label is pressed with Alt,
    // so these letters must differ across the dialog.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* named = new QLabel(text, this);
        named->setBuddy(buddy);
        return named;
    };
    auto* folderGrid = new QGridLayout;
    folderGrid->addWidget(label(tr("&Upload folder:"), FUploadFolder), 0, 0);
    folderGrid->addWidget(FUploadFolder, 0, 1);
    folderGrid->addWidget(label(tr("P&ublic folder:"), FPublicFolder), 1, 0);
    folderGrid->addWidget(FPublicFolder, 1, 1);
    folderGrid->addWidget(FFolderProblem, 2, 1);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(FServerState, 1);
    serverRow->addWidget(FListAgain);
    folderGrid->addLayout(serverRow, 3, 1);
    folderGrid->setColumnStretch(1, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(label(tr("&Thumbnails fit in:"), FBoxWidth));
    options->addWidget(FBoxWidth);
    options->addWidget(new QLabel(QStringLiteral("×"), this));
    options->addWidget(FBoxHeight);
    options->addSpacing(24);
    options->addWidget(label(tr("C&olours:"), FColourRule));
    options->addWidget(FColourRule);
    options->addWidget(label(tr("&Background:"), FBackground));
    options->addWidget(FBackground);
    options->addWidget(label(tr("&Font:"), FFont));
    options->addWidget(FFont);
    options->addStretch(1);

    // Cancel stands at the bottom right, after the button that adds.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FSummary, 1);
    buttons->addWidget(unique);
    buttons->addWidget(FAddButton);
    buttons->addWidget(FCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderGrid);
    layout->addLayout(options);
    layout->addWidget(FTable, 1);
    layout->addLayout(buttons);

    // editingFinished comes on Return and when the focus leaves, even if nothing was typed;
    // FoldersEdited() sorts out the calls without a change.
    connect(FUploadFolder, &QLineEdit::editingFinished, this, &TAddPicturesDialog::FoldersEdited);
    connect(FPublicFolder, &QLineEdit::editingFinished, this, &TAddPicturesDialog::FoldersEdited);
    connect(FBoxWidth, &QSpinBox::valueChanged, this, &TAddPicturesDialog::MakeThumbnails);
    connect(FBoxHeight, &QSpinBox::valueChanged, this, &TAddPicturesDialog::MakeThumbnails);
    connect(FColourRule, &QComboBox::currentIndexChanged, this,
            &TAddPicturesDialog::ColourRuleChanged);
    NewImageControls::FollowColourFields(FBackground, FFont, FModel);
    // Results reach the model without passing through the dialog; the model's statesChanged then
    // brings the counts up to date.
    connect(FThumbnails, &TThumbnailQueue::made, FModel, &TAddPicturesModel::SetThumbnails);
    connect(FModel, &TAddPicturesModel::statesChanged, this, &TAddPicturesDialog::ShowCounts);
    connect(FAddButton, &QPushButton::clicked, this, &TAddPicturesDialog::AddPictures);
    connect(FCancel, &QPushButton::clicked, this, &TAddPicturesDialog::reject);
    connect(FListAgain, &QPushButton::clicked, this, &TAddPicturesDialog::ListServer);

    ShowFolderProblem();
    MakeThumbnails();
    ListServer();
    ShowCounts();
}

TAddPicturesDialog::~TAddPicturesDialog()
{
    // Answers posted through the link use this dialog, so it is closed while the members are still
    // there.
    FLink.Close();
}

// Starts the thumbnails over for the present box, for every row that is not yet on the server. It
// runs once at the start and again whenever a side of the box changes.
void TAddPicturesDialog::MakeThumbnails()
{
    const QSize box(FBoxWidth->value(), FBoxHeight->value());
    {
        // The block ends the QSettings object, whose destructor writes the two values, before the
        // thumbnails are asked for.
        QSettings settings = Remembered();
        settings.setValue(kWidthKey, box.width());
        settings.setValue(kHeightKey, box.height());
    }
    FThumbnails->Clear();
    const std::vector<int> rows = FModel->RowsToMake();
    // Has to come before the requests: SetThumbnails() drops a result for a row that is not in the
    // Making stage.
    FModel->SetMaking(rows);
    for (const int row : rows)
        FThumbnails->Ask(row, FModel->Path(row), box, kPreviewBox);
}

void TAddPicturesDialog::ColourRuleChanged()
{
    const QString name = FColourRule->currentData().toString();
    const auto rule = name == QStringLiteral("all")   ? TAddPicturesModel::ColourRule::AllRows
                      : name == QStringLiteral("row") ? TAddPicturesModel::ColourRule::EachRow
                                                      : TAddPicturesModel::ColourRule::FromPicture;
    FBackground->setEnabled(rule == TAddPicturesModel::ColourRule::AllRows);
    FFont->setEnabled(rule == TAddPicturesModel::ColourRule::AllRows);
    // The two texts are passed whatever the rule is; the model uses them only for AllRows.
    FModel->SetColourRule(rule, FBackground->text(), FFont->text());
}

// An empty text from PublicFolderProblem() means there is nothing to report, and the label then
// gives up its space.
void TAddPicturesDialog::ShowFolderProblem()
{
    const QString problem = PictureFolderSettings::PublicFolderProblem(FPublicFolder->text());
    FFolderProblem->setText(problem);
    FFolderProblem->setVisible(!problem.isEmpty());
}

// Takes over edited folders. A new public folder changes only the addresses of the rows, but a new
// upload folder also changes which names are taken, so the server is asked again.
void TAddPicturesDialog::FoldersEdited()
{
    const PictureFolderSettings::Folders folders{FUploadFolder->text().trimmed(),
                                                 FPublicFolder->text().trimmed()};
    // Both sides are compared trimmed on the field's side, so adding a space at the end counts as
    // no change.
    if (folders.upload == FFolders.upload && folders.publicAddress == FFolders.publicAddress)
        return;
    const bool uploadChanged = folders.upload != FFolders.upload;
    // Stored before ListServer() is called, which reads the upload folder from here and later
    // compares the answer with it.
    FFolders = folders;
    // Calling an empty std::function throws, so each callback of FMemory is tested before use.
    if (FMemory.folders)
        FMemory.folders(FFolders);
    ShowFolderProblem();
    FModel->SetPublicFolder(FFolders.publicAddress);
    if (uploadChanged)
        ListServer();
}

// Asks for the names in the upload folder and its thumbs/ folder, and returns before the answer is
// there. Both flags are cleared first, so that the add button stays off while the names known
// belong to an earlier listing.
void TAddPicturesDialog::ListServer()
{
    FListed = false;
    FNamesKnown = false;
    FListAgain->hide();
    ShowCounts();
    FServerState->setText(tr("Reading the folders on the server…"));
    const std::string folder = ToStd(FFolders.upload);
    publish::ListPictureFolders(
        http::Engine::Shared(), FLogin, folder,
        [post = FLink.Poster(), folder, this](publish::Result result,
                                              publish::FolderContents contents) {
            post.Post([this, folder, result = std::move(result), contents = std::move(contents)] {
                // An answer for a folder the user has moved on from is no answer.
                if (folder == ToStd(FFolders.upload))
                    Listed(result, contents);
            });
        });
}

// Shows the server's message with the question, and on Yes adds the host key to the known hosts
// file. True tells the caller to list again; a refusal and a key that could not be written both
// give false, as the next try would meet the same unknown key.
bool TAddPicturesDialog::AskToTrust(const publish::Result& result)
{
    // No unless the user says Yes: a stray Return must not trust a server.
    if (!Dialogs::ConfirmDefaultNo(this,
                                   FromStd(result.message) + tr(" Trust this server and upload?")))
        return false;
    std::string error;
    // The login's own file goes before the default one.
    const std::string knownHosts =
        FLogin.knownHostsFile.empty() ? publish::Job::DefaultKnownHosts() : FLogin.knownHostsFile;
    if (!http::AppendKnownHost(knownHosts, result.host, result.port, result.hostKey, error)) {
        Dialogs::Captioned(this, Dialogs::Kind::Error, tr(kCaption.toUtf8().constData()),
                           FromStd(error));
        return false;
    }
    return true;
}

// The tests run from left to right, so the user is asked only after a refused login and when there
// is a callback to ask with. The callback gets FLogin by reference and can put the new login
// there, where the next ListServer() picks it up.
bool TAddPicturesDialog::AskLogin(const publish::Result& result)
{
    return result.status == publish::Status::Failed &&
           result.failure == http::UploadFailure::Login && FMemory.login && FMemory.login(FLogin);
}

// Takes the answer for the present upload folder. A branch that starts a new listing must return
// at once: the lines after the switch would otherwise write a failure over the new listing's text
// and show the button to try again.
void TAddPicturesDialog::Listed(const publish::Result& result,
                                const publish::FolderContents& contents)
{
    // Set for a failure too; FNamesKnown is the flag that tells whether the names can be relied
    // on.
    FListed = true;
    switch (result.status) {
    case publish::Status::Answered: {
        // Set before the names go to the model, because SetServerNames() ends in statesChanged and
        // ShowCounts() then reads this flag.
        FNamesKnown = true;
        // The thumbs/ folder is no picture.
        const auto files = int(contents.pictures.size()) -
                           int(std::count(contents.pictures.begin(), contents.pictures.end(),
                                          std::string("thumbs")));
        if (!contents.picturesExist)
            FServerState->setText(tr("The upload folder and its thumbs/ folder will be made."));
        else if (files == 1)
            FServerState->setText(tr("1 file is in the upload folder already."));
        else
            FServerState->setText(tr("%1 files are in the upload folder already.").arg(files));
        // Rows that are not on the server yet get new names here if theirs turn out to be taken.
        FModel->SetServerNames({contents.pictures.begin(), contents.pictures.end()},
                               {contents.thumbs.begin(), contents.thumbs.end()});
        break;
    }
    case publish::Status::HostKeyUnknown:
        if (AskToTrust(result)) {
            ListServer();
            return;
        }
        FServerState->setText(FromStd(result.message));
        break;
    case publish::Status::PlainRefused:
        if (Dialogs::ConfirmDefaultNo(this, FromStd(result.message) + tr(" Upload anyway?"))) {
            // Kept in this dialog's login, so the listing started below carries the user's Yes;
            // the callback lets the owner remember it as well.
            FLogin.plainConfirmed = true;
            if (FMemory.plainConfirmed)
                FMemory.plainConfirmed();
            ListServer();
            return;
        }
        FServerState->setText(FromStd(result.message));
        break;
    // Takes the remaining statuses. AskLogin() picks out the refused login, and other failures
    // just show their message.
    default:
        if (AskLogin(result)) {
            ListServer();
            return;
        }
        FServerState->setText(FromStd(result.message));
        break;
    }
    // The branches above have put the reason into the label, and this adds what it means for the
    // user.
    if (!FNamesKnown) {
        FServerState->setText(FServerState->text() + u' ' +
                              tr("Pictures can be added once the folders have been read."));
        FListAgain->show();
    }
    ShowCounts();
}

// With 5 rows, 3 of them ready, 2 in the making and 1 picture added earlier, the button reads "Add
// 3 Pictures" and the summary "3 of 5 rows ready (2 thumbnails still being made); 1 picture
// added". Rows in the making do not hold up the ready ones.
void TAddPicturesDialog::ShowCounts()
{
    const int ready = FModel->Ready();
    const int rows = FModel->rowCount();
    FAddButton->setText(ready == 1 ? tr("Add 1 Picture") : tr("Add %1 Pictures").arg(ready));
    // Until the server's folders are read, no name is known to be free there.
    FAddButton->setEnabled(ready > 0 && !FBusy && FNamesKnown);
    QString summary = tr("%1 of %2 rows ready").arg(ready).arg(rows);
    if (const int making = FModel->Making(); making > 0)
        summary += tr(" (%1 thumbnails still being made)").arg(making);
    if (FAddedCount == 1)
        summary += tr("; 1 picture added");
    else if (FAddedCount > 1)
        summary += tr("; %1 pictures added").arg(FAddedCount);
    FSummary->setText(summary);
}
