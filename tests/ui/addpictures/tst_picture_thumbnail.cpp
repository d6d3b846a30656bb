// Thumbnails of files on this computer, and the files that get none: each bad input named in
// one plain line, never a crash and never a wait. Which drops are pictures, by their bytes.
#include "TestPictures.h"
#include "ui/addpictures/AddPicturesModel.h"
#include "ui/addpictures/PictureFiles.h"
#include "ui/addpictures/PictureThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray Encode(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(picture);
    return bytes;
}

// An EXIF block naming the orientation, right after the start marker.
QByteArray WithOrientation(const QByteArray& jpeg, quint8 orientation)
{
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) +
                            QByteArray(1, char(orientation)) + QByteArray("\0\0\0\0\0\0", 6);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) +
           payload + jpeg.mid(2);
}

// Red top left, green top right, blue bottom left, yellow bottom right.
QImage Quarters(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 30));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 30, 220));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 220, 30));
    return picture;
}

// The quarter's colour, by its first letter: r, g, b, y.
char Quarter(QColor colour)
{
    if (colour.red() > 150 && colour.green() > 150)
        return 'y';
    if (colour.red() > 150)
        return 'r';
    if (colour.green() > 150)
        return 'g';
    return 'b';
}

QString Corners(const QImage& image)
{
    const int r = image.width() - 3;
    const int b = image.height() - 3;
    return QString(QChar(Quarter(image.pixelColor(2, 2)))) +
           QChar(Quarter(image.pixelColor(r, 2))) + QChar(Quarter(image.pixelColor(2, b))) +
           QChar(Quarter(image.pixelColor(r, b)));
}

const QSize kBox(200, 150);
const QSize kPreview(48, 36);

} // namespace

class TestPictureThumbnail : public QObject {
    Q_OBJECT

private slots:
    // Every EXIF orientation turns the picture upright: the stored picture is the upright one
    // turned the other way, and the thumbnail shows the upright one's corners.
    void everyOrientationComesOutUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QTransform>("stored"); // from upright to stored
        QTest::newRow("1 as stored") << 1 << QTransform();
        QTest::newRow("2 mirrored") << 2 << QTransform().scale(-1, 1);
        QTest::newRow("3 half a turn") << 3 << QTransform().rotate(180);
        QTest::newRow("6 a quarter right") << 6 << QTransform().rotate(-90);
        QTest::newRow("8 a quarter left") << 8 << QTransform().rotate(90);
    }
    void everyOrientationComesOutUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QTransform, stored);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("turned.jpg"));
        const QImage upright = Quarters({600, 800});
        Write(path,
              WithOrientation(Encode(upright.transformed(stored), "JPEG"), quint8(orientation)));
        const MadeThumbnail made = PictureThumbnail::Make(path, kBox, kPreview);
        QCOMPARE(made.failure, QString());
        QCOMPARE(made.pictureSize, QSize(600, 800));
        QCOMPARE(made.size, QSize(112, 150));
        QCOMPARE(made.extension, QStringLiteral(".jpg"));
        QImage thumbnail;
        QVERIFY(thumbnail.loadFromData(made.bytes, "JPEG"));
        QCOMPARE(thumbnail.size(), QSize(112, 150));
        QCOMPARE(Corners(thumbnail), QStringLiteral("rgby"));
        QVERIFY(made.preview.width() <= kPreview.width() &&
                made.preview.height() <= kPreview.height());
        // No metadata of the picture goes along: the orientation is in the pixels now.
        QVERIFY(!made.bytes.contains("Exif"));
    }

    // A PNG thumbnail only where pixels are transparent; a picture with an alpha channel and
    // no transparent pixel, or a smaller picture than the box, as it is.
    void transparencyDecidesTheFormat()
    {
        QTemporaryDir dir;
        QImage see(400, 400, QImage::Format_ARGB32);
        see.fill(Qt::transparent);
        QPainter(&see).fillRect(100, 100, 200, 200, Qt::red);
        QImage opaque(400, 300, QImage::Format_ARGB32);
        opaque.fill(QColor(10, 20, 30, 255));
        struct Case {
            const char* name;
            QByteArray bytes;
            QString extension;
            QSize size;
        };
        const QList<Case> cases = {
            {"see-through.png", Encode(see, "PNG"), ".png", {150, 150}},
            {"opaque.png", Encode(opaque, "PNG"), ".jpg", {200, 150}},
            {"small.gif", TestPictures::OnePixelGif(Qt::red), ".jpg", {1, 1}},
            {"webp.webp", TestPictures::Encoded({800, 100}, Qt::blue, "WEBP"), ".jpg", {200, 25}},
        };
        for (const Case& c : cases) {
            if (c.bytes.isEmpty())
                continue; // no WebP writer here
            const QString path = dir.filePath(QString::fromLatin1(c.name));
            Write(path, c.bytes);
            const MadeThumbnail made = PictureThumbnail::Make(path, kBox, kPreview);
            QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
            QCOMPARE(made.extension, c.extension);
            QCOMPARE(made.size, c.size);
            QImage decoded;
            QVERIFY(decoded.loadFromData(made.bytes));
            QCOMPARE(decoded.size(), c.size);
        }
    }

    // Bad inputs get their reason, quickly: a pipe is never opened (it would block), a link
    // that loops leads nowhere.
    void badFilesAreNamedNotDecoded()
    {
        QTemporaryDir dir;
        const auto path = [&dir](const char* name) {
            return dir.filePath(QString::fromLatin1(name));
        };
        const QByteArray jpeg = Encode(Quarters({640, 480}), "JPEG");
        Write(path("notes.jpg"), "plain text, named like a picture\n");
        Write(path("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
        Write(path("bomb.png"), TestPictures::DeclaredPng(70000, 70000));
        Write(path("empty.jpg"), {});
        QByteArray scrambled = jpeg;
        for (qsizetype i = 200; i < scrambled.size() - 2; i += 7)
            scrambled[i] = char(0xFF);
        Write(path("scrambled.jpg"), scrambled);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
        QVERIFY(::symlink(qPrintable(path("loop-b.jpg")), qPrintable(path("loop-a.jpg"))) == 0);
        QVERIFY(::symlink(qPrintable(path("loop-a.jpg")), qPrintable(path("loop-b.jpg"))) == 0);
        QVERIFY(::mkfifo(qPrintable(path("pipe.jpg")), 0600) == 0);

        const QList<std::pair<const char*, QString>> cases = {
            {"notes.jpg", PictureThumbnail::kNotAPicture},
            {"cut.jpg", PictureThumbnail::kDamaged},
            {"bomb.png", PictureThumbnail::TooLarge({70000, 70000})},
            {"empty.jpg", PictureThumbnail::kEmpty},
            {"folder.jpg", PictureThumbnail::kNotAFile},
            {"loop-a.jpg", PictureThumbnail::kNotAFile},
            {"pipe.jpg", PictureThumbnail::kNotAFile},
            {"missing.jpg", PictureThumbnail::kNotAFile},
        };
        for (const auto& [name, reason] : cases) {
            const MadeThumbnail made = PictureThumbnail::Make(path(name), kBox, kPreview);
            QCOMPARE(made.failure, reason);
            QVERIFY(made.bytes.isEmpty());
        }
        // A JPEG with its data scrambled is damaged or decodes to something; it never crashes.
        const MadeThumbnail scrambledMade =
            PictureThumbnail::Make(path("scrambled.jpg"), kBox, kPreview);
        QVERIFY(scrambledMade.failure.isEmpty() ||
                scrambledMade.failure == PictureThumbnail::kDamaged);

        // Which drops are pictures: by their bytes; a control file among them keeps the drop
        // the window's; files that are neither come along.
        const QString xml = path("channel.jpg");
        Write(xml, "\xEF\xBB\xBF  <?xml version=\"1.0\"?><provider/>");
        Write(path("photo.txt"), jpeg);
        QVERIFY(PictureFiles::IsPictureDrop({path("photo.txt")}));
        QVERIFY(PictureFiles::IsPictureDrop({path("photo.txt"), path("notes.jpg"), path("pipe.jpg"),
                                             path("loop-a.jpg"), path("empty.jpg")}));
        QVERIFY(!PictureFiles::IsPictureDrop({path("notes.jpg")}));
        QVERIFY(!PictureFiles::IsPictureDrop({path("photo.txt"), xml}));
        QVERIFY(!PictureFiles::IsPictureDrop({}));
        QVERIFY(PictureFiles::StartsAsPicture(path("bomb.png")));
        QVERIFY(!PictureFiles::StartsAsPicture(path("pipe.jpg")));
    }

    // A name with a control character or a line break gets a row that says so, and no name
    // on the server; the others get safe names that no row above and no file on the server
    // has.
    void namesAreSafeAndUnique()
    {
        TAddPicturesModel rows({QStringLiteral("/p/Sea View.jpg"),
                                QStringLiteral("/p/line\nbreak.jpg"),
                                QStringLiteral("/p/bell\a.jpg"), QStringLiteral("/p/sea view.JPG"),
                                QStringLiteral("/p/taken.png")},
                               {});
        rows.SetPublicFolder(QStringLiteral("http://example.com/pictures"));
        rows.SetServerNames({"taken.png", "sea-view.jpg"}, {"sea-view-2_t.jpg"});
        QCOMPARE(QString::fromStdString(rows.Name(0)), QStringLiteral("sea-view-3.jpg"));
        QCOMPARE(rows.State(1), TAddPicturesModel::kControlCharacters);
        QCOMPARE(rows.State(2), TAddPicturesModel::kControlCharacters);
        QCOMPARE(rows.Name(1), std::string());
        QCOMPARE(QString::fromStdString(rows.Name(3)), QStringLiteral("sea-view-4.jpg"));
        QCOMPARE(QString::fromStdString(rows.Name(4)), QStringLiteral("taken-2.png"));
        QCOMPARE(QString::fromStdString(rows.Image(0).imageURL),
                 QStringLiteral("http://example.com/pictures/sea-view-3.jpg"));
        QCOMPARE(QString::fromStdString(rows.Image(0).title), QStringLiteral("sea-view-3.jpg"));
        QCOMPARE(rows.Ready(), 0);
    }

    // The colours: for all rows at once, or each row its own (then the cells can be
    // changed); a row whose colour is no colour is not ready, with Add's message.
    void coloursForAllRowsOrEachRow()
    {
        TAddPicturesModel rows({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")}, {});
        rows.SetPublicFolder(QStringLiteral("http://example.com/pictures/"));
        MadeThumbnail made;
        made.bytes = "thumbnail";
        made.extension = QStringLiteral(".jpg");
        made.size = {200, 150};
        rows.SetThumbnails({{0, made}, {1, made}});
        QCOMPARE(rows.Ready(), 2);
        QCOMPARE(QString::fromStdString(rows.Image(1).thumbURL),
                 QStringLiteral("http://example.com/pictures/thumbs/b_t.jpg"));
        const QModelIndex background = rows.index(1, TAddPicturesModel::BGColumn);
        QVERIFY(!(rows.flags(background) & Qt::ItemIsEditable));
        rows.SetBackground(QStringLiteral("#102030"));
        QCOMPARE(QString::fromStdString(rows.Image(0).bgColour), QStringLiteral("#102030"));
        QCOMPARE(QString::fromStdString(rows.Image(1).bgColour), QStringLiteral("#102030"));

        rows.SetColourRule(TAddPicturesModel::ColourRule::EachRow, {}, {});
        QVERIFY(rows.flags(background) & Qt::ItemIsEditable);
        QVERIFY(rows.setData(background, QStringLiteral("navy")));
        QCOMPARE(QString::fromStdString(rows.Image(0).bgColour), QStringLiteral("#102030"));
        QCOMPARE(rows.State(1), QString::fromStdString(ImageCheckMessage(7)));
        QCOMPARE(rows.Ready(), 1);
        QVERIFY(rows.setData(rows.index(1, TAddPicturesModel::FGColumn), QStringLiteral("white")));
        QCOMPARE(rows.State(1), QString::fromStdString(ImageCheckMessage(6)));

        // A title that an earlier row or the list has is Add's check 8.
        QVERIFY(
            rows.setData(rows.index(1, TAddPicturesModel::FGColumn), QStringLiteral("#FFFFFF")));
        QVERIFY(rows.setData(background, QStringLiteral("#000000")));
        QVERIFY(
            rows.setData(rows.index(1, TAddPicturesModel::TitleColumn), QStringLiteral("A.JPG")));
        QCOMPARE(rows.State(1), QString::fromStdString(ImageCheckMessage(8)));
        QCOMPARE(rows.State(0), TAddPicturesModel::kReady);
    }
};

QTEST_MAIN(TestPictureThumbnail)
#include "tst_picture_thumbnail.moc"
