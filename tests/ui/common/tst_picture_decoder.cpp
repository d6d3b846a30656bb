// Decoding downloaded bytes into the preview's picture: the formats Debian's Qt reads, the
// fit into the preview's area, and bytes that must not become a picture.
#include "TestPictures.h"

#include "ui/common/PictureDecoder.h"

#include <QTest>

namespace {

// Slightly wider than 2:1, so a picture of exactly 2:1 is limited by the height: 800 x 400 becomes
// 380 x 190, not 386 x 193.
const QSize kArea(386, 190);

// Compares each channel by itself and leaves alpha out. For (255, 128, 0) it accepts red from 243,
// green from 116 to 140 and blue up to 12.
bool Near(QColor a, QColor b)
{
    // JPEG and WebP are lossy; a wrong picture is far off, not a few steps.
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
           qAbs(a.blue() - b.blue()) <= 12;
}

} // namespace

// One table holds pictures that must decode, the other mostly bytes that must be refused. Both go
// through the same Decode call with the same area, and together they fix its contract: an empty
// failure text comes with a picture, any other text with a null one.
class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void showsEachFormatFitted_data();
    void showsEachFormatFitted();
    void refusesWhatIsNoPicture_data();
    void refusesWhatIsNoPicture();
};

void TestPictureDecoder::showsEachFormatFitted_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");

    // Smaller than the area both ways: pictures are only scaled down, not enlarged to fill it.
    QTest::newRow("small png keeps its size")
        << QByteArray("PNG") << QSize(100, 50) << QSize(100, 50);
    // 1544 / 386 is 4, and 380 / 4 gives the height of 95.
    QTest::newRow("wide jpeg scaled to the width")
        << QByteArray("JPEG") << QSize(1544, 380) << QSize(386, 95);
    QTest::newRow("tall png scaled to the height")
        << QByteArray("PNG") << QSize(100, 1900) << QSize(10, 190);
    QTest::newRow("2:1 jpeg scaled to the height")
        << QByteArray("JPEG") << QSize(800, 400) << QSize(380, 190);
    QTest::newRow("exact fit unchanged") << QByteArray("PNG") << kArea << kArea;
    QTest::newRow("bmp") << QByteArray("BMP") << QSize(40, 30) << QSize(40, 30);
    QTest::newRow("gif") << QByteArray("GIF") << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("webp") << QByteArray("WEBP") << QSize(600, 300) << QSize(380, 190);
}

void TestPictureDecoder::showsEachFormatFitted()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(QSize, shown);

    const QColor colour(255, 128, 0);
    // Qt reads GIF but does not write it, so that format has its own one-pixel builder.
    const QByteArray bytes = format == "GIF"
                                 ? TestPictures::OnePixelGif(colour)
                                 : TestPictures::Encoded(size, colour, format.constData());
    // Empty bytes mean that the test could not make its input; stopping here keeps that apart from
    // a decoding failure.
    QVERIFY2(!bytes.isEmpty(), "Qt cannot write this format here (image plugins missing?)");

    const DecodedPicture decoded = PictureDecoder::Decode(bytes, kArea);
    QCOMPARE(decoded.failure, QString());
    QCOMPARE(decoded.picture.size(), shown);
    const QColor middle = TestPictures::Middle(decoded.picture);
    QVERIFY2(Near(middle, colour), qPrintable(middle.name()));
}

void TestPictureDecoder::refusesWhatIsNoPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");

    const QByteArray png = TestPictures::Encoded(QSize(200, 200), Qt::blue, "PNG");
    const QByteArray jpeg = TestPictures::Encoded(QSize(200, 200), Qt::blue, "JPEG");

    QTest::newRow("empty") << QByteArray() << PictureDecoder::kNotAnImage;
    QTest::newRow("text") << QByteArray("<html><body>Not Found</body></html>\n")
                          << PictureDecoder::kNotAnImage;
    QTest::newRow("png cut in half") << png.left(png.size() / 2) << PictureDecoder::kNotAnImage;
    // The last 12 bytes of a PNG are its IEND chunk, so all pixel data is still there and the file
    // is refused all the same.
    QTest::newRow("png without its end") << png.chopped(12) << PictureDecoder::kNotAnImage;
    QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2) << PictureDecoder::kNotAnImage;
    // A JPEG ends with a two-byte marker; without it the picture counts as incomplete.
    QTest::newRow("jpeg without its end marker") << jpeg.chopped(2) << PictureDecoder::kNotAnImage;
    QTest::newRow("png signature only") << png.left(8) << PictureDecoder::kNotAnImage;
    QTest::newRow("30000 x 30000 declared")
        << TestPictures::DeclaredPng(30000, 30000) << PictureDecoder::kTooLarge;
    // At four bytes a pixel, 8193 x 8192 is 268,468,224 bytes, one column of 32,768 bytes above
    // 256 MB (268,435,456).
    QTest::newRow("just over 256 MB declared")
        << TestPictures::DeclaredPng(8193, 8192) << PictureDecoder::kTooLarge;
    // Within the limit the header alone is no picture: refused for the missing data, which
    // shows that the limit is not set lower than it should be.
    QTest::newRow("exactly 256 MB declared, no data")
        << TestPictures::DeclaredPng(8192, 8192) << PictureDecoder::kNotAnImage;
    // The one row that must succeed: surplus bytes after a complete picture are tolerated, hence
    // the empty failure text.
    QTest::newRow("jpeg with bytes after its end") << jpeg + QByteArray(100, '\0') << QString();
}

void TestPictureDecoder::refusesWhatIsNoPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);

    const DecodedPicture decoded = PictureDecoder::Decode(bytes, kArea);
    QCOMPARE(decoded.failure, failure);
    QCOMPARE(decoded.picture.isNull(), !failure.isEmpty());
}

QTEST_MAIN(TestPictureDecoder)
#include "tst_picture_decoder.moc"
