// Thumbnails of files on this computer, and the files that get none: each bad input named in
// one plain line, never a crash and never a wait. Which drops are pictures, by their bytes.
#include "TestPictures.h"
#include "ui/addpictures/AddPicturesModel.h"
#include "ui/addpictures/PictureFiles.h"
#include "ui/addpictures/PictureThumbnail.h"
#include "ui/addpictures/ThumbnailStore.h"
#include "ui/common/PictureMemory.h"
#include "ui/common/PicturePool.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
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

// A GIF of stripes in two colours, large enough to be cut in its picture data. Qt writes no
// GIF: the codes are 8 bits wide (a table of 128 colours), each a byte, with a clear code
// before the table would grow past them.
QByteArray StripedGif(QSize size)
{
    QByteArray bytes("GIF89a", 6);
    const auto word = [&bytes](int value) {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8);
    };
    word(size.width());
    word(size.height());
    bytes += QByteArray("\xF6\0\0", 3); // a table of 128 colours
    for (int colour = 0; colour < 128; ++colour)
        bytes += colour % 2 ? QByteArray("\x20\x60\xC0", 3) : QByteArray("\xE0\xD0\x30", 3);
    // A comment extension, stepped over as any block.
    bytes += QByteArray("\x21\xFE\x06stripe\0", 10);
    bytes += ',';
    word(0);
    word(0);
    word(size.width());
    word(size.height());
    bytes += '\0';
    bytes += char(7); // the smallest code size
    QByteArray codes;
    const int clear = 128;
    const int end = 129;
    for (int pixel = 0; pixel < size.width() * size.height(); ++pixel) {
        if (pixel % 100 == 0)
            codes += char(clear);
        codes += char((pixel % size.width()) / 8 % 2);
    }
    codes += char(end);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes += char(block.size());
        bytes += block;
    }
    bytes += '\0';
    bytes += ';';
    return bytes;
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
            {"striped.gif", StripedGif({400, 300}), ".jpg", {200, 150}},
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
        const QByteArray png = Encode(Quarters({640, 480}), "PNG");
        Write(path("cut.png"), png.left(png.size() * 2 / 3));
        const QByteArray gif = StripedGif({400, 300});
        Write(path("cut.gif"), gif.left(gif.size() * 2 / 3));
        Write(path("cut in its table.gif"), gif.left(100));
        Write(path("gif without its end.gif"), gif.chopped(1));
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
            {"cut.png", PictureThumbnail::kDamaged},
            {"cut.gif", PictureThumbnail::kDamaged},
            {"cut in its table.gif", PictureThumbnail::kDamaged},
            {"gif without its end.gif", PictureThumbnail::kDamaged},
            {"bomb.png", PictureThumbnail::TooLarge({70000, 70000})},
            {"empty.jpg", PictureThumbnail::kEmpty},
            {"folder.jpg", PictureThumbnail::kNotAFile},
            {"loop-a.jpg", PictureThumbnail::kNotAFile},
            {"pipe.jpg", PictureThumbnail::kNotAFile},
            {"missing.jpg", PictureThumbnail::kNotAFile},
        };
        for (const auto& [name, reason] : cases) {
            const MadeThumbnail made = PictureThumbnail::Make(path(name), kBox, kPreview);
            QVERIFY2(made.failure == reason,
                     qPrintable(QLatin1String(name) + QStringLiteral(": ") + made.failure));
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

    // What a decode holds at its peak, from the file's header: a JPEG decoded in several
    // scans keeps two bytes for each coefficient of the whole picture, whatever size it is
    // decoded to; one decoded in one scan, and other formats, only the picture made.
    void decodeMemoryCountsTheCoefficientsOfSeveralScans()
    {
        const QImage picture = Quarters({256, 256});
        QByteArray progressive;
        {
            QBuffer buffer(&progressive);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(picture));
        }
        // 8192 x 8192, three colours at full resolution, progressive: the frame header alone.
        const QByteArray header = QByteArray::fromHex("FFD8FFC2001108200020000301110002110103"
                                                      "1101FFDA");
        constexpr std::int64_t kPixels = 256 * 256;
        struct Case {
            const char* name;
            QByteArray bytes;
            QByteArray format;
            std::int64_t least; // the coefficients at least, and at most
            std::int64_t most;
        };
        const QList<Case> cases = {
            {"baseline JPEG", Encode(picture, "JPEG"), "jpeg", 0, 0},
            // Colours at half or full resolution: 1.5 to 3 coefficients a pixel.
            {"progressive JPEG", progressive, "jpeg", kPixels * 3, kPixels * 6},
            {"progressive 8192 x 8192, 4:4:4", header, "jpeg", std::int64_t(8192) * 8192 * 6,
             std::int64_t(8192) * 8192 * 6},
            {"PNG", Encode(picture, "PNG"), "png", 0, 0},
        };
        for (const Case& c : cases) {
            const std::int64_t coefficients = PictureMemory::JpegCoefficients(c.bytes);
            QVERIFY2(coefficients >= c.least && coefficients <= c.most,
                     qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(coefficients)));
            // The picture decoded to 32 x 32 comes on top, four bytes a pixel.
            QCOMPARE(PictureMemory::OfDecode(c.bytes, c.format, {32, 32}),
                     coefficients + 32 * 32 * 4);
        }
        // That one alone passes the bound of all decodes at once.
        QVERIFY(PictureMemory::JpegCoefficients(header) > PicturePool::kMemoryBytes);
        QVERIFY(!PicturePool::Reserve(PictureMemory::JpegCoefficients(header)));
    }

    // Decodes that would pass the bound together wait for each other: three of 100 MB under
    // a bound of 256 MB run two at a time.
    void decodesWaitForTheirShareOfMemory()
    {
        constexpr std::int64_t kShare = std::int64_t(100) * 1024 * 1024;
        QCOMPARE(PicturePool::Reserved(), std::int64_t{0});
        std::atomic<int> holding{0};
        std::atomic<int> released{0}; // the first this many to get their share let it go
        std::atomic<int> refused{0};
        std::vector<std::thread> decodes;
        for (int i = 0; i < 3; ++i)
            decodes.emplace_back([&] {
                const auto lease = PicturePool::Reserve(kShare);
                refused += !lease;
                const int turn = holding++;
                while (released.load() <= turn)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        QTRY_COMPARE(holding.load(), 2);
        QCOMPARE(PicturePool::Reserved(), 2 * kShare);
        // One ends: the third begins.
        released = 1;
        QTRY_COMPARE(holding.load(), 3);
        released = 3;
        for (std::thread& decode : decodes)
            decode.join();
        QCOMPARE(refused.load(), 0);
        QCOMPARE(PicturePool::Reserved(), std::int64_t{0});
        QVERIFY(PicturePool::PeakReserved() <= PicturePool::kMemoryBytes);
    }

    // Thumbnails up to the bound stay in memory; the rest go to the disk, off this thread,
    // and come back byte for byte; a thumbnail dropped takes its file with it, and the last
    // one the folder.
    void thumbnailsBeyondTheBoundGoToTheDisk()
    {
        QString folder;
        {
            TThumbnailStore store(1000);
            std::vector<QByteArray> files;
            std::vector<std::shared_ptr<const TThumbnailStore::Kept>> kept;
            for (int i = 0; i < 4; ++i) {
                files.push_back(QByteArray(400, char('a' + i)));
                kept.push_back(store.Keep(files.back()));
            }
            // 400 and 800 bytes fit; the third and the fourth go out.
            QTRY_VERIFY(kept[2]->OnDisk() && kept[3]->OnDisk());
            QVERIFY(!kept[0]->OnDisk() && !kept[1]->OnDisk());
            QCOMPARE(store.InMemory(), std::int64_t{800});
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const auto bytes = kept[i]->Bytes();
                QVERIFY(bytes);
                QCOMPARE(QByteArray::fromStdString(*bytes), files[i]);
            }
            const QString written = kept[3]->File();
            QVERIFY(QFile::exists(written));
            folder = QFileInfo(written).absolutePath();
            kept.pop_back();
            QVERIFY(!QFile::exists(written));
            kept.erase(kept.begin());
            QCOMPARE(store.InMemory(), std::int64_t{400});
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The picture's file is read once, here: its bytes go along with the thumbnail, exactly as
    // on disk, and a file that gets no thumbnail hands nothing on.
    void thePictureIsReadOnceAndHandedOn()
    {
        QTemporaryDir dir;
        const QByteArray jpeg = Encode(Quarters({640, 480}), "JPEG");
        Write(dir.filePath(QStringLiteral("a.jpg")), jpeg);
        Write(dir.filePath(QStringLiteral("notes.jpg")), "not a picture");
        const MadeThumbnail made =
            PictureThumbnail::Make(dir.filePath(QStringLiteral("a.jpg")), kBox, kPreview);
        QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
        QVERIFY(made.picture);
        QVERIFY(*made.picture == jpeg.toStdString());
        for (const char* name : {"notes.jpg", "missing.jpg"}) {
            const MadeThumbnail refused =
                PictureThumbnail::Make(dir.filePath(QString::fromLatin1(name)), kBox, kPreview);
            QVERIFY(!refused.failure.isEmpty());
            QVERIFY(!refused.picture);
        }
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
