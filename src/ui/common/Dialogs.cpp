// Modal dialogs of the editor, and the queue through which tests answer them.
#include "ui/common/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>
#include <deque>

namespace Dialogs {

namespace {

struct Seam {
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::deque<std::optional<QColor>> colours;
    QList<Shown> shown;
    QList<FileRequest> files;
    QList<QColor> colourRequests;
};

Seam& seam()
{
    static Seam s;
    return s;
}

template <typename T>
std::optional<T> take(std::deque<T>& queue)
{
    if (queue.empty())
        return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

// Translated where they are shown: the translator is installed after static initialisation.
const char* const kFilterXml = QT_TRANSLATE_NOOP("Dialogs", "Control Files (*.xml)");
const char* const kFilterAll = QT_TRANSLATE_NOOP("Dialogs", "All Files (*)");
const QString kSuffix = QStringLiteral("xml");

// The message dialog reads "&" as an access-key prefix: "&&" shows one ampersand and a lone
// "&" is not shown. QMessageBox shows its text literally, so the prefixes are resolved here.
QString PrefixResolved(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The prefix itself is never shown; the character after it always is.
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

// Room in a title bar besides the caption: the window icon and three buttons, with their
// margins, as the common window managers draw them.
constexpr int kTitleBarRoom = 150;

QWidget* OwnerOr(QWidget* parent)
{
    return parent ? parent : QApplication::activeWindow();
}

// Records the box, then either takes the queued answer or shows a real box. Returns the
// answer; for a real box the button the user pressed (Escape presses the escape button).
QMessageBox::StandardButton Show(QWidget* parent, Kind kind, QMessageBox::Icon icon,
                                 const QString& caption, const QString& text,
                                 bool noByDefault = false)
{
    seam().shown.append({kind, caption, text, icon, noByDefault});
    if (auto queued = take(seam().answers))
        return *queued;

    QMessageBox box(icon, caption, text, QMessageBox::NoButton, OwnerOr(parent));
    box.setTextFormat(Qt::PlainText);
    FitCaption(&box);
    if (kind == Kind::Question) {
        QPushButton* yes =
            box.addButton(QCoreApplication::translate("Dialogs", "&Yes"), QMessageBox::YesRole);
        QPushButton* no =
            box.addButton(QCoreApplication::translate("Dialogs", "&No"), QMessageBox::NoRole);
        box.setDefaultButton(noByDefault ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? QMessageBox::Yes : QMessageBox::No;
    }
    QPushButton* ok =
        box.addButton(QCoreApplication::translate("Dialogs", "OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return QMessageBox::Ok;
}

// A file dialog with the editor's filter, non-native so that it looks and behaves the same
// everywhere and can be driven headless.
QString RunFileDialog(QWidget* parent, const QString& title, const QString& proposed,
                      const QString& folder, QFileDialog::AcceptMode mode)
{
    seam().files.append({title, proposed, folder});
    if (auto queued = take(seam().fileNames)) {
        QString name = *queued;
        if (mode == QFileDialog::AcceptSave && !name.isEmpty() &&
            QFileInfo(name).suffix().isEmpty())
            name += u'.' + kSuffix;
        return name;
    }

    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    const QString filterXml = QCoreApplication::translate("Dialogs", kFilterXml);
    dialog.setNameFilters({filterXml, QCoreApplication::translate("Dialogs", kFilterAll)});
    dialog.selectNameFilter(filterXml);
    dialog.setDefaultSuffix(kSuffix);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    else if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

bool Confirm(QWidget* parent, const QString& text)
{
    return Show(parent, Kind::Question, QMessageBox::Question,
                QCoreApplication::translate("Dialogs", "Confirm"),
                PrefixResolved(text)) == QMessageBox::Yes;
}

bool ConfirmDefaultNo(QWidget* parent, const QString& text)
{
    return Show(parent, Kind::Question, QMessageBox::Question,
                QCoreApplication::translate("Dialogs", "Confirm"), PrefixResolved(text),
                true) == QMessageBox::Yes;
}

void Warning(QWidget* parent, const QString& text)
{
    Show(parent, Kind::Warning, QMessageBox::Warning,
         QCoreApplication::translate("Dialogs", "Warning"), PrefixResolved(text));
}

void Error(QWidget* parent, const QString& text)
{
    Show(parent, Kind::Error, QMessageBox::Critical,
         QCoreApplication::translate("Dialogs", "Error"), PrefixResolved(text));
}

void Information(QWidget* parent, const QString& caption, const QString& text)
{
    Show(parent, Kind::Information, QMessageBox::Information, caption, text);
}

void Captioned(QWidget* parent, Kind kind, const QString& caption, const QString& text)
{
    const QMessageBox::Icon icon = kind == Kind::Warning ? QMessageBox::Warning
                                   : kind == Kind::Error ? QMessageBox::Critical
                                                         : QMessageBox::Information;
    Show(parent, kind, icon, caption, text);
}

void Failure(QWidget* parent, const QString& text)
{
    Show(parent, Kind::Failure, QMessageBox::Critical, ApplicationTitle(), FailureText(text));
}

void FitCaption(QWidget* box)
{
    // Title bars set their caption in bold; the window manager cuts what does not fit.
    QFont title = box->font();
    title.setBold(true);
    const int needed = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        // A message box fixes its own size from its layout whenever it is shown; a row as wide
        // as the caption needs is what it takes into account.
        if (auto* grid = qobject_cast<QGridLayout*>(message->layout()))
            grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    box->setMinimumWidth(std::max(box->minimumWidth(), needed));
}

QString FailureText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

QString ApplicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

QString OpenFile(QWidget* parent, const QString& proposed, const QString& folder)
{
    return RunFileDialog(parent, QCoreApplication::translate("Dialogs", "Open Control File"),
                         proposed, folder, QFileDialog::AcceptOpen);
}

QString SaveFile(QWidget* parent, const QString& proposed, const QString& folder)
{
    return RunFileDialog(parent, QCoreApplication::translate("Dialogs", "Save Control File"),
                         proposed, folder, QFileDialog::AcceptSave);
}

std::optional<QColor> PickColour(QWidget* parent, const QColor& initial)
{
    seam().colourRequests.append(initial);
    if (auto queued = take(seam().colours))
        return *queued;

    QColorDialog dialog(initial, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

void setNextAnswer(QMessageBox::StandardButton answer)
{
    seam().answers.push_back(answer);
}
void setNextFileName(const QString& name)
{
    seam().fileNames.push_back(name);
}
void setNextColour(std::optional<QColor> colour)
{
    seam().colours.push_back(colour);
}

int pendingAnswers()
{
    const Seam& s = seam();
    return static_cast<int>(s.answers.size() + s.fileNames.size() + s.colours.size());
}

void resetSeam()
{
    seam() = Seam{};
}

const QList<Shown>& shownMessages()
{
    return seam().shown;
}
const QList<FileRequest>& fileRequests()
{
    return seam().files;
}
const QList<QColor>& colourRequests()
{
    return seam().colourRequests;
}

void PrepareProgress(QProgressDialog& box, const QString& caption)
{
    box.setWindowTitle(caption);
    FitCaption(&box);
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setValue(0);
}

} // namespace Dialogs
