// The colours suggested for a caption from its picture, on small pictures made here: the
// dominant colour taken (never the plain average) and the one of black and white that reads
// better on it, from the bytes a server sends or a file holds, decoded at a reduced size.
#include "TestPictures.h"

#include "ui/captions/CaptionColours.h"
#include "ui/captions/Contrast.h"
#include "ui/captions/PictureColours.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 160, 0);
const QColor kOrange(255, 128, 0);

QByteArray Encode(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    if (!writer.write(picture))
        qFatal("cannot write %s", format);
    return bytes;
}

// Left part of the width in one colour, the rest in the other.
QImage Split(QSize size, QColor left, QColor right, double leftShare)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(right);
    QPainter(&picture).fillRect(0, 0, int(size.width() * leftShare), size.height(), left);
    return picture;
}

// Three quarters of the width a gradient of dark blues from #000040 to #000080, the last
// quarter white: no single colour covers much, the blues together cover most.
QImage BluesAndWhite()
{
    QImage picture(QSize(160, 40), QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 40; ++y)
            picture.setPixelColor(x, y, QColor(0, 0, 0x40 + x * 0x40 / 119));
    return picture;
}

// Four fifths fully transparent white, one fifth opaque green.
QImage MostlyTransparent()
{
    QImage picture(QSize(100, 100), QImage::Format_ARGB32);
    picture.fill(QColor(255, 255, 255, 0));
    QPainter(&picture).fillRect(0, 0, 20, 100, kGreen);
    return picture;
}

QString Pair(QColor background, QColor font)
{
    return background.name().toUpper() + u'/' + font.name().toUpper();
}

} // namespace

class TestCaptionColours : public QObject {
    Q_OBJECT

private slots:
    void suggestsFromThePicture_data();
    void suggestsFromThePicture();
    void pictureInColoursOut();
    void filesAnsweredOnceEach();
};

void TestCaptionColours::suggestsFromThePicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The pairs "#background/#font" that are right; the background may be off by up to
    // tolerance on each channel (lossy formats, a colour picked from a range).
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("failure");

    QTest::newRow("one colour") << TestPictures::Encoded(QSize(40, 30), kOrange, "PNG")
                                << QStringList{"#FF8000/#000000"} << 0 << QString();
    // Red or blue, whichever the cut weighs first; the average would be purple.
    QTest::newRow("half red, half blue")
        << Encode(Split(QSize(120, 80), kRed, kBlue, 0.5), "PNG")
        << QStringList{"#FF0000/#000000", "#0000FF/#FFFFFF"} << 0 << QString();
    // More blue than red: blue, whole, not a cut through the blue.
    QTest::newRow("30 % red, 70 % blue") << Encode(Split(QSize(120, 80), kRed, kBlue, 0.3), "PNG")
                                         << QStringList{"#0000FF/#FFFFFF"} << 0 << QString();
    // A large JPEG is decoded at 1/8 of its size; its colours survive that and the loss.
    QTest::newRow("large jpeg, 70 % red")
        << Encode(Split(QSize(1600, 1200), kRed, kBlue, 0.7), "JPEG")
        << QStringList{"#FF0000/#000000"} << 6 << QString();
    QTest::newRow("a gradient of blues and some white")
        << Encode(BluesAndWhite(), "PNG") << QStringList{"#000060/#FFFFFF"} << 0x20 << QString();
    // Transparent pixels are not seen, however many there are.
    QTest::newRow("transparency") << Encode(MostlyTransparent(), "PNG")
                                  << QStringList{"#00A000/#000000"} << 2 << QString();
    QImage clear(QSize(8, 8), QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QTest::newRow("nothing visible: a new image's colours")
        << Encode(clear, "PNG") << QStringList{"#000000/#FFFFFF"} << 0 << QString();
    QTest::newRow("one pixel") << TestPictures::OnePixelGif(kBlue) << QStringList{"#0000FF/#FFFFFF"}
                               << 0 << QString();
    // Fitted into 64 x 64 it would have no height: a pixel is kept.
    QTest::newRow("a thin line") << TestPictures::Encoded(QSize(2000, 1), kBlue, "PNG")
                                 << QStringList{"#0000FF/#FFFFFF"} << 0 << QString();
    QTest::newRow("pale sky takes black")
        << TestPictures::Encoded(QSize(10, 10), QColor(0x87, 0xCE, 0xEB), "BMP")
        << QStringList{"#87CEEB/#000000"} << 0 << QString();
    // A header that declares 100,000 × 100,000 pixels: refused before anything is decoded.
    QTest::newRow("too large to decode")
        << TestPictures::DeclaredPng(100000, 100000) << QStringList() << 0
        << QStringLiteral("picture too large to show");
    QTest::newRow("no picture") << QByteArray("<html>not found</html>") << QStringList() << 0
                                << QStringLiteral("not an image");
}

void TestCaptionColours::suggestsFromThePicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, accepted);
    QFETCH(int, tolerance);
    QFETCH(QString, failure);

    const TSuggestedColours suggested = SuggestCaptionColours(bytes);
    if (!failure.isEmpty()) {
        QVERIFY(!suggested.ok);
        QCOMPARE(suggested.failure, failure);
        return;
    }
    QVERIFY2(suggested.ok, qPrintable(suggested.failure));
    const QString background = QString::fromStdString(suggested.colours.BackgroundText());
    const QString font = QString::fromStdString(suggested.colours.FontText());
    // The form the file stores: "#" and six upper-case digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^#[0-9A-F]{6}$")).match(background).hasMatch(),
             qPrintable(background));
    QVERIFY2(font == QStringLiteral("#000000") || font == QStringLiteral("#FFFFFF"),
             qPrintable(font));

    bool matched = false;
    for (const QString& pair : accepted) {
        const QColor want(pair.section(u'/', 0, 0));
        const QColor got(background);
        matched = matched ||
                  (qAbs(got.red() - want.red()) <= tolerance &&
                   qAbs(got.green() - want.green()) <= tolerance &&
                   qAbs(got.blue() - want.blue()) <= tolerance && font == pair.section(u'/', 1, 1));
    }
    QVERIFY2(matched, qPrintable(background + u'/' + font));
    // The font chosen is the one of the two that reads better on the background taken.
    const TColourValue other = suggested.colours.font == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
    QVERIFY(Contrast::Ratio(suggested.colours.background, suggested.colours.font) >=
            Contrast::Ratio(suggested.colours.background, other));
}

void TestCaptionColours::pictureInColoursOut()
{
    // The picture itself, at any size: the same answer as from its file.
    const QImage split = Split(QSize(300, 200), kRed, kBlue, 0.3);
    const TCaptionColours fromPicture = SuggestCaptionColours(split);
    QCOMPARE(Pair(QColor(QString::fromStdString(fromPicture.BackgroundText())),
                  QColor(QString::fromStdString(fromPicture.FontText()))),
             Pair(kBlue, Qt::white));
    QVERIFY(SuggestCaptionColours(Encode(split, "PNG")).colours == fromPicture);
    // A premultiplied picture with half transparent pixels counts their colour, not the
    // darker premultiplied value.
    QImage faint(QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    faint.fill(QColor(255, 128, 0, 128));
    const QColor faintTaken(QString::fromStdString(SuggestCaptionColours(faint).BackgroundText()));
    QVERIFY2(faintTaken.red() == 255 && qAbs(faintTaken.green() - 128) <= 1 &&
                 faintTaken.blue() == 0,
             qPrintable(faintTaken.name())); // premultiplied, 128 is 127.5 at most
    // No picture: a new image's colours.
    QVERIFY(SuggestCaptionColours(QImage()) == TCaptionColours());
}

// Files on this computer, as the dialog that adds pictures from files asks for them: each
// answered once, on the GUI thread's loop, whatever the other files do.
void TestCaptionColours::filesAnsweredOnceEach()
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    };
    const QString navy = write(
        "navy.png",
        Encode(Split(QSize(60, 40), QColor(0, 0, 128), QColor(0x87, 0xCE, 0xEB), 0.8), "PNG"));
    const QString orange =
        write("orange.jpg", TestPictures::Encoded(QSize(800, 600), kOrange, "JPEG"));
    const QString empty = write("empty.png", {});
    const QString text = write("notes.png", "not a picture at all");
    const QString missing = dir.filePath("missing.png");

    http::Engine engine;
    TPictureColours colours(engine);
    QSignalSpy answered(&colours, &TPictureColours::answered);
    for (const QString& path : {navy, orange, empty, text, missing, navy})
        colours.AskFile(path);
    QCOMPARE(colours.Waiting(), std::size_t{5});
    QTRY_COMPARE_WITH_TIMEOUT(colours.Waiting(), std::size_t{0}, 20000);

    std::size_t reported = 0;
    for (const QList<QVariant>& signal : answered)
        reported += signal.at(0).value<std::vector<std::string>>().size();
    QCOMPARE(reported, std::size_t{5});
    const auto answer = [&colours](const QString& path) {
        const TPictureColours::Answer* found = colours.Find(path.toStdString());
        if (!found || !found->done)
            return QStringLiteral("unanswered");
        if (!found->ok)
            return QStringLiteral("none: ") + QString::fromStdString(found->reason);
        return QString::fromStdString(found->colours.BackgroundText() + "/" +
                                      found->colours.FontText());
    };
    QCOMPARE(answer(navy), QStringLiteral("#000080/#FFFFFF"));
    const QString jpeg = answer(orange);
    QVERIFY2(jpeg.startsWith(QStringLiteral("#FF")) && jpeg.endsWith(QStringLiteral("/#000000")),
             qPrintable(jpeg));
    QCOMPARE(answer(empty), QStringLiteral("none: not an image"));
    QCOMPARE(answer(text), QStringLiteral("none: not an image"));
    QVERIFY2(answer(missing).startsWith(QStringLiteral("none: ")), qPrintable(answer(missing)));
    QVERIFY(colours.Find("never asked") == nullptr);

    // Cancelled, nothing more is reported.
    const QString late = write("late.png", TestPictures::Encoded(QSize(8, 8), kBlue, "PNG"));
    colours.CancelAll();
    colours.AskFile(late);
    QTest::qWait(200);
    QCOMPARE(answer(late), QStringLiteral("unanswered"));
}

QTEST_GUILESS_MAIN(TestCaptionColours)
#include "tst_caption_colours.moc"
