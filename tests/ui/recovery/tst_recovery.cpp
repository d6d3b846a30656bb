// The copy of unsaved work inside one editor: written after a change, removed by Save and by
// a normal end, never taken by another running editor, offered back at start-up, and moved
// aside when it is damaged.
#include "GuiTest.h"

#include "ui/FrmMain.h"
#include "ui/recovery/RecoveryCopy.h"
#include "ui/recovery/RecoveryOffer.h"
#include "model/uControlFile.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>

using GuiTest::Editor;

namespace {

QByteArray Bytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The folders under the recovery root, by name.
QStringList Folders()
{
    return QDir(TRecoveryCopy::Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString CopyFile(const QString& name)
{
    const QStringList folders = Folders();
    return folders.isEmpty() ? QString()
                             : TRecoveryCopy::Root() + u'/' + folders.first() + u'/' + name;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writtenAfterAChangeRemovedBySaveAndByTheEnd();
    void aCopyTakenInPiecesHoldsTheChangeMadeMeanwhile();
    void anAbandonedCopyIsOfferedAtStart_data();
    void anAbandonedCopyIsOfferedAtStart();
    void aDamagedCopyIsMovedAside_data();
    void aDamagedCopyIsMovedAside();
    void aCopyIsReplacedAsOne();
    void theFoundCopyStaysUntilItsReplacementIsWritten();
    void theCopyIsTheUsersAlone();

private:
    QString LoadCopy(Editor& editor, const QString& fixture = QString());
    // Leaves the copy of an editor that changed the title and deleted an image, as if it had
    // been killed: its folder without the lock. Returns the file it had loaded (a copy of
    // fixture, or of a small file without it).
    QString Abandon(std::string& document, const QString& fixture = QString());
    // A file of 2000 images: its copy takes many pieces.
    QString LargeFile();

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestRecovery::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("XDG_DATA_HOME", FDir->filePath(QStringLiteral("data")).toLocal8Bit());
}

void TestRecovery::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
}

QString TestRecovery::LoadCopy(Editor& editor, const QString& fixture)
{
    const QString copy = FDir->filePath(QStringLiteral("channel.xml"));
    QFile::remove(copy);
    QFile::copy(fixture.isEmpty() ? GuiTest::Fixture(QStringLiteral("images_bAc.xml")) : fixture,
                copy);
    Dialogs::setNextFileName(copy);
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);
    return copy;
}

QString TestRecovery::Abandon(std::string& document, const QString& fixture)
{
    Editor editor;
    const QString file = LoadCopy(editor, fixture);
    editor.window().ControlFile()->Images().DeleteImage(1);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Typed, not saved"));
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CopyFile(QStringLiteral("recovery.txt"))), 15000);
    }();
    document = editor.window().ControlFile()->SaveToBytes();
    const QString from = TRecoveryCopy::Root() + u'/' + Folders().first();
    const QString to = TRecoveryCopy::Root() + QStringLiteral("/1-1");
    QDir().mkpath(to);
    for (const char* name : {"recovery.txt", "document.tree", "channel.xml"})
        QFile::copy(from + u'/' + QLatin1String(name), to + u'/' + QLatin1String(name));
    Dialogs::resetSeam();
    return file;
}

void TestRecovery::writtenAfterAChangeRemovedBySaveAndByTheEnd()
{
    {
        Editor editor;
        const QString file = LoadCopy(editor);
        QVERIFY(Folders().isEmpty()); // nothing unsaved yet
        editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Typed"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CopyFile(QStringLiteral("recovery.txt"))), 15000);
        QCOMPARE(Bytes(CopyFile(QStringLiteral("channel.xml"))),
                 QByteArray::fromStdString(editor.window().ControlFile()->SaveToBytes()));
        QVERIFY(Bytes(CopyFile(QStringLiteral("recovery.txt"))).contains("\ntitle=Typed\n"));
        QVERIFY(QFile::exists(CopyFile(QStringLiteral("lock"))));

        // A running editor's copy is never offered to another.
        QStringList report;
        QVERIFY(!TRecoveryCopy::FindAbandoned(report).has_value());
        QVERIFY(report.isEmpty());

        Dialogs::setNextFileName(file);
        QTest::mouseClick(editor.control<QPushButton>("bnSave"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(CopyFile(QStringLiteral("recovery.txt"))), 5000);
        QTRY_VERIFY(!QFile::exists(CopyFile(QStringLiteral("document.tree"))));
        QCOMPARE(Folders().size(), 1);
    }
    QVERIFY(Folders().isEmpty());
}

QString TestRecovery::LargeFile()
{
    const QString file = FDir->filePath(QStringLiteral("large.xml"));
    if (!QFile::exists(file)) {
        QFile out(file);
        [&] { QVERIFY(out.open(QIODevice::WriteOnly)); }();
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<provider>\r\n  <images>\r\n");
        for (int i = 0; i < 2000; ++i)
            out.write(
                QStringLiteral("    <image><title>Image %1</title><loc>http://example.com/%1.jpg"
                               "</loc><thumb></thumb><background>#000000</background>"
                               "<font>#FFFFFF</font></image>\r\n")
                    .arg(i)
                    .toUtf8());
        out.write("  </images>\r\n</provider>\r\n");
    }
    return file;
}

// The GUI thread copies the document a piece at a time: a change between two pieces starts
// the copy again, and the copy written is the document with that change.
void TestRecovery::aCopyTakenInPiecesHoldsTheChangeMadeMeanwhile()
{
    const QString file = LargeFile();
    Editor editor;
    Dialogs::setNextFileName(file);
    QTest::mouseClick(editor.control<QPushButton>("bnLoad"), Qt::LeftButton);
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 2000);
    auto* recovery = editor.window().findChild<TRecoveryCopy*>();
    recovery->SetPieceTime(std::chrono::microseconds(0));

    editor.window().ControlFile()->Images().DeleteImage(0);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Typed"));
    recovery->WriteNow();
    // One small piece taken: the copy is under way, nothing written yet.
    QCOMPARE(recovery->CopyStarts(), 1);
    QVERIFY(Folders().isEmpty() || !QFile::exists(CopyFile(QStringLiteral("recovery.txt"))));
    editor.window().ControlFile()->Images().DeleteImage(0);
    // Looked at between the pieces, as the window's event loop comes round.
    int starts = 0;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { starts = std::max(starts, recovery->CopyStarts()); });
    sampler.start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CopyFile(QStringLiteral("recovery.txt"))), 15000);
    sampler.stop();
    QCOMPARE(starts, 2);
    QCOMPARE(recovery->CopyStarts(), 0);

    const std::string document = editor.window().ControlFile()->SaveToBytes();
    QCOMPARE(Bytes(CopyFile(QStringLiteral("channel.xml"))), QByteArray::fromStdString(document));
    QCOMPARE(Bytes(CopyFile(QStringLiteral("document.tree"))),
             QByteArray::fromStdString(editor.window().ControlFile()->Snapshot()));
    QVERIFY(Bytes(CopyFile(QStringLiteral("recovery.txt"))).contains("\ntitle=Typed\n"));
}

void TestRecovery::anAbandonedCopyIsOfferedAtStart_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestRecovery::anAbandonedCopyIsOfferedAtStart()
{
    QFETCH(bool, yes);
    std::string document;
    const QString file = Abandon(document);
    const QDateTime time = QDateTime::fromString(
        QUrl::fromPercentEncoding(Bytes(CopyFile("recovery.txt")).split('\n')[1].mid(5)),
        Qt::ISODateWithMs);
    QVERIFY(time.isValid());

    Editor editor;
    Dialogs::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    OfferRecovery(editor.window());
    const QString question =
        QStringLiteral("Unsaved changes to %1 from %2 were found. Recover them?")
            .arg(QDir::toNativeSeparators(file),
                 QLocale().toString(time.toLocalTime(), QLocale::ShortFormat));
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>{GuiTest::QuestionBox(question)});
    TFormMain& window = editor.window();
    if (!yes) {
        QVERIFY(!QDir(TRecoveryCopy::Root() + QStringLiteral("/1-1")).exists());
        QVERIFY(!window.HasUnsavedWork());
        QCOMPARE(window.ControlFile()->Images().Count(), 0);
        return;
    }
    QCOMPARE(window.ControlFile()->SaveToBytes(), document);
    QCOMPARE(window.ControlFile()->Images().Count(), 2);
    QCOMPARE(editor.control<QLineEdit>("edChannelTitle")->text(),
             QStringLiteral("Typed, not saved"));
    QCOMPARE(window.FileName(), file);
    QCOMPARE(window.SavedName(), file);
    QVERIFY(window.HasUnsavedWork());
    // The work lives on in this editor's own copy at once, and the found one goes.
    QTRY_VERIFY(QFile::exists(CopyFile(QStringLiteral("recovery.txt"))));
    QTRY_VERIFY(!QDir(TRecoveryCopy::Root() + QStringLiteral("/1-1")).exists());

    // A file named on the command line comes after the answer, and asks as any load.
    Dialogs::resetSeam();
    Dialogs::setNextAnswer(QMessageBox::No);
    window.LoadDroppedFiles({GuiTest::Fixture(QStringLiteral("no_images.xml"))});
    QCOMPARE(GuiTest::AllSeen(), QList<QStringList>{GuiTest::QuestionBox(GuiTest::kLoadQuestion)});
    QCOMPARE(window.ControlFile()->SaveToBytes(), document);
    QCOMPARE(window.SavedName(), file);
}

void TestRecovery::aDamagedCopyIsMovedAside_data()
{
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<bool>("asked");
    QTest::newRow("text file") << "recovery.txt" << false;
    QTest::newRow("document") << "document.tree" << true;
}

void TestRecovery::aDamagedCopyIsMovedAside()
{
    QFETCH(QString, damaged);
    QFETCH(bool, asked);
    std::string document;
    Abandon(document);
    const QString folder = TRecoveryCopy::Root() + QStringLiteral("/1-1");
    QFile file(folder + u'/' + damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] ^ 0x55;
    file.seek(0);
    file.write(bytes.left(bytes.size() - 3));
    file.resize(bytes.size() - 3);
    file.close();

    Editor editor;
    if (asked)
        Dialogs::setNextAnswer(QMessageBox::Yes);
    Dialogs::setNextAnswer(QMessageBox::Ok);
    OfferRecovery(editor.window());
    const QList<QStringList> seen = GuiTest::AllSeen();
    QCOMPARE(seen.size(), asked ? 2 : 1);
    const QString aside = TRecoveryCopy::Root() + QStringLiteral("/damaged-1-1");
    QCOMPARE(seen.last(),
             GuiTest::WarningBox(
                 QStringLiteral("The recovery copy in %1 is damaged and was moved to %2.")
                     .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(aside))));
    QVERIFY(!QDir(folder).exists());
    QVERIFY(QFile::exists(aside + u'/' + damaged));
    QCOMPARE(editor.window().ControlFile()->Images().Count(), 0);
    QVERIFY(!editor.window().HasUnsavedWork());
    // Set aside for good: the next start asks nothing.
    OfferRecovery(editor.window());
    QCOMPARE(GuiTest::AllSeen().size(), seen.size());
}

namespace {

// Whether the recovery copy's writer has said that a copy could not be written.
bool gCopyFailed = false;
QtMessageHandler gPreviousHandler = nullptr;

void NoteCopyFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("The recovery copy could not be written")))
        gCopyFailed = true;
    gPreviousHandler(type, context, message);
}

} // namespace

void TestRecovery::aCopyIsReplacedAsOne()
{
    // A copy is written; the next one breaks off after its document and before its texts, as
    // a crash would leave it (here recovery.txt cannot be replaced). The copy found at start
    // pairs the texts with the document they were written with, never the new document with
    // the old texts.
    Editor editor;
    LoadCopy(editor);
    TFormMain& window = editor.window();
    window.ControlFile()->Images().DeleteImage(2);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("First"));
    QTRY_VERIFY_WITH_TIMEOUT(
        Bytes(CopyFile(QStringLiteral("recovery.txt"))).contains("\ntitle=First\n"), 15000);
    const QString folder = TRecoveryCopy::Root() + u'/' + Folders().first();
    const std::string firstDocument = window.ControlFile()->Snapshot();

    // recovery.txt cannot be replaced while a folder stands in its place.
    QVERIFY(QFile::rename(folder + QStringLiteral("/recovery.txt"), FDir->filePath("texts")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/recovery.txt/in the way")));
    gCopyFailed = false;
    gPreviousHandler = qInstallMessageHandler(NoteCopyFailure);
    window.ControlFile()->Images().DeleteImage(1);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Second"));
    QTRY_VERIFY_WITH_TIMEOUT(gCopyFailed, 15000);
    qInstallMessageHandler(gPreviousHandler);
    QVERIFY(window.ControlFile()->Snapshot() != firstDocument);

    // What a crash at that moment leaves, found by the next start.
    QVERIFY(QDir(folder + QStringLiteral("/recovery.txt")).removeRecursively());
    QVERIFY(QFile::rename(FDir->filePath("texts"), folder + QStringLiteral("/recovery.txt")));
    const QString left = TRecoveryCopy::Root() + QStringLiteral("/1-1");
    QVERIFY(QDir().mkpath(left));
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name != QStringLiteral("lock"))
            QVERIFY(QFile::copy(folder + u'/' + name, left + u'/' + name));
    }
    QStringList report;
    const std::optional<TRecoveredWork> found = TRecoveryCopy::FindAbandoned(report);
    QVERIFY(found.has_value());
    QCOMPARE(found->folder, left);
    QCOMPARE(found->fields.title, QStringLiteral("First"));
    QVERIFY2(found->snapshot == firstDocument,
             "the texts of one copy with the document of another");
    TRecoveryCopy::Remove(*found);
}

// Recovered work is on disk at every moment: the copy it was found in goes only once the
// editor's own copy holds it.
void TestRecovery::theFoundCopyStaysUntilItsReplacementIsWritten()
{
    std::string document;
    Abandon(document, LargeFile());
    const QString found = TRecoveryCopy::Root() + QStringLiteral("/1-1");
    QVERIFY(QFile::exists(found + QStringLiteral("/recovery.txt")));

    Editor editor;
    auto* recovery = editor.window().findChild<TRecoveryCopy*>();
    // One small piece of the copy at a time: it is still being taken when the answer returns.
    recovery->SetPieceTime(std::chrono::microseconds(0));
    Dialogs::setNextAnswer(QMessageBox::Yes);
    OfferRecovery(editor.window());
    QCOMPARE(editor.window().ControlFile()->SaveToBytes(), document);
    QCOMPARE(recovery->CopyStarts(), 1);
    QVERIFY(!QFile::exists(recovery->Folder() + QStringLiteral("/recovery.txt")));
    QVERIFY2(QFile::exists(found + QStringLiteral("/recovery.txt")),
             "the found copy went before its replacement was written");

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recovery->Folder() + QStringLiteral("/recovery.txt")),
                             15000);
    QTRY_VERIFY(!QDir(found).exists());
    QCOMPARE(Bytes(recovery->Folder() + QStringLiteral("/channel.xml")),
             QByteArray::fromStdString(document));
}

// Unsaved work is for its user's eyes only: the folders are 0700 and every file 0600.
void TestRecovery::theCopyIsTheUsersAlone()
{
    Editor editor;
    LoadCopy(editor);
    editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Private"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CopyFile(QStringLiteral("recovery.txt"))), 15000);
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(qPrintable(path), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    const QString folder = TRecoveryCopy::Root() + u'/' + Folders().first();
    QCOMPARE(mode(TRecoveryCopy::Root()), 0700);
    QCOMPARE(mode(folder), 0700);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(files.contains(QStringLiteral("channel.xml")));
    for (const QString& name : files)
        QVERIFY2(mode(folder + u'/' + name) == 0600, qPrintable(name));
}

NIMRA_GUI_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
