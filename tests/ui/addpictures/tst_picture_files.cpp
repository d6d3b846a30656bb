// Which files start as pictures: each format's first bytes, NUL bytes included, and the near
// misses that differ from them in one byte or stop short of them.
#include "ui/addpictures/PictureFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes each row's bytes to a file in a fresh temporary folder and compares StartsAsPicture's
// answer for that path with the row's expected one. Qt Test pairs the slots by name: the _data
// slot fills the table first, then the test slot runs once per row. QFETCH needs the column names
// and types declared there.
class TestPictureFiles : public QObject {
    Q_OBJECT

private slots:
    void startsAsPicture_data();
    void startsAsPicture();
};

void TestPictureFiles::startsAsPicture_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("picture");

    const QByteArray rest(8, 'x');
    // Little-endian 0x000C0036, or 786486. The explicit length keeps the NULs, which would
    // otherwise end the literal after one byte.
    const QByteArray bmpSize("\x36\x00\x0C\x00", 4);
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) + rest << true;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n", 8) + rest << true;
    QTest::newRow("gif87a") << QByteArray("GIF87a") + rest << true;
    QTest::newRow("gif89a") << QByteArray("GIF89a") + rest << true;
    QTest::newRow("bmp") << QByteArray("BM") + bmpSize + QByteArray(4, '\0') + rest << true;
    QTest::newRow("webp") << QByteArray("RIFF\x10\x00\x00\x00WEBP", 12) + rest << true;
    QTest::newRow("tiff little-endian") << QByteArray("II*\0", 4) + rest << true;
    QTest::newRow("tiff big-endian") << QByteArray("MM\0*", 4) + rest << true;

    QTest::newRow("jpeg cut short") << QByteArray("\xFF\xD8", 2) << false;
    QTest::newRow("png last byte off") << QByteArray("\x89PNG\r\n\x1A\x0B", 8) + rest << false;
    QTest::newRow("gif88a") << QByteArray("GIF88a") + rest << false;
    // The 1 lands at offset 8, after "BM" and the four size bytes, so the second reserved word is
    // nonzero.
    QTest::newRow("bmp reserved word set")
        << QByteArray("BM") + bmpSize + QByteArray("\0\0\x01\0", 4) + rest << false;
    // 2 + 4 + 3 = 9 bytes, one short of the end of the reserved words at offset 10.
    QTest::newRow("bmp ends in its reserved words")
        << QByteArray("BM") + bmpSize + QByteArray(3, '\0') << false;
    QTest::newRow("riff of a sound") << QByteArray("RIFF\x10\x00\x00\x00WAVE", 12) + rest << false;
    QTest::newRow("tiff little-endian without its NUL") << QByteArray("II*\x01") + rest << false;
    QTest::newRow("tiff big-endian without its NUL") << QByteArray("MM\x01*") + rest << false;
    QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPictureFiles::startsAsPicture()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, picture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No extension, so the name gives no hint of the format.
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    // Flushes QFile's buffer; without it the check could read a file still empty.
    file.close();
    QCOMPARE(PictureFiles::StartsAsPicture(path), picture);
}

QTEST_GUILESS_MAIN(TestPictureFiles)
#include "tst_picture_files.moc"
