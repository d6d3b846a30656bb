// The checks of a new image as a function of its five texts, the listed titles and the probe
// answers; the thumbnail rule of a batch; addresses read from pasted or dropped text.
#include "ui/addimages/AddressText.h"
#include "ui/common/NewImageCheck.h"
#include "ui/addimages/ThumbnailRule.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

// Feeds the image check, the thumbnail rule and the two address readers with fixed input and
// compares what comes back. No network is touched: probe answers are passed in as plain values,
// and the verdict tells the caller which answer it needs next. Three of the tests are
// table-driven: a _data method fills the rows and the slot of the same name fetches them by column
// name, so names and types must agree in both. The two declarations here let these types travel
// through QVariant, which the table columns need.
Q_DECLARE_METATYPE(TImageVerdict::Need)
Q_DECLARE_METATYPE(TProbeAnswer)

namespace {

const std::string kImage = "http://pics.example/a/b.jpg";
const std::string kThumb = "http://pics.example/a/t.jpg";

// The parameter order is not the member order: the braces fill title, image, thumbnail,
// background, font, so bg goes in before fg although fg comes first in a call. All five are
// strings, so the compiler would not notice a swap; only codes 6 and 7 would. The defaults pass
// the thumbnail and colour checks, so Fields(kImage) with a found image can fail on its title
// alone.
TNewImage Fields(std::string image, std::string thumb = "", std::string fg = "#FFFFFF",
                 std::string bg = "#000000", std::string title = "Sunset")
{
    return {std::move(title), std::move(image), std::move(thumb), std::move(bg), std::move(fg)};
}

} // namespace

class TestNewImageCheck : public QObject {
    Q_OBJECT

private slots:
    void checksRunInOrder_data();
    void checksRunInOrder();
    void titleComparedThroughTheList();
    void probesAskedOneAtATimeAsTheChecksReachThem();
    void thumbnailRule_data();
    void thumbnailRule();
    void addressLines_data();
    void addressLines();
    void dropsAndPastes();
};

// A row gives the input on the left and the expected need and code at the end. The code column is
// 0 as a filler where a probe is still wanted, since the slot does not compare it then.
void TestNewImageCheck::checksRunInOrder_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<QString>("bg");
    QTest::addColumn<TProbeAnswer>("imageAnswer");
    QTest::addColumn<TProbeAnswer>("thumbAnswer");
    QTest::addColumn<bool>("titleTaken");
    QTest::addColumn<TImageVerdict::Need>("need");
    QTest::addColumn<int>("code");

    using P = TProbeAnswer;
    using N = TImageVerdict::Need;
    const QString image = QString::fromStdString(kImage);
    const QString thumb = QString::fromStdString(kThumb);
    // Each row breaks one check and everything after it: only the first failure counts.
    QTest::newRow("all pass") << image << thumb << "#FFFFFF"
                              << "#000000" << P::Found << P::Found << false << N::Nothing << 0;
    QTest::newRow("1 empty image")
        << ""
        << "x"
        << "bad"
        << "bad" << P::NotFound << P::NotFound << true << N::Nothing << 1;
    QTest::newRow("2 https only") << "https://pics.example/b.jpg"
                                  << "x"
                                  << "bad"
                                  << "bad" << P::Unasked << P::Unasked << true << N::Nothing << 2;
    // The scheme may stand anywhere in the text; the check is not tied to the first character.
    QTest::newRow("2 passes: http:// inside")
        << "see http://pics.example/b.jpg"
        << ""
        << "#FFFFFF"
        << "#000000" << P::Found << P::Unasked << false << N::Nothing << 0;
    QTest::newRow("2 passes: upper case")
        << "HTTP://PICS.EXAMPLE/B.JPG"
        << ""
        << "#FFFFFF"
        << "#000000" << P::Found << P::Unasked << false << N::Nothing << 0;
    // An unasked image stops the checks at step 3: the bad thumbnail, colours and title behind it
    // must not be reported yet.
    QTest::newRow("3 waits for the image")
        << image << "x"
        << "bad"
        << "bad" << P::Unasked << P::Unasked << true << N::ImageProbe << 0;
    QTest::newRow("3 not found") << image << "x"
                                 << "bad"
                                 << "bad" << P::NotFound << P::Unasked << true << N::Nothing << 3;
    // The thumbnail's text is judged before its probe is wanted, so an unasked thumbnail gives
    // code 4 and not a need.
    QTest::newRow("4 thumbnail not http")
        << image << "ftp://t.jpg"
        << "bad"
        << "bad" << P::Found << P::Unasked << true << N::Nothing << 4;
    QTest::newRow("5 waits for the thumbnail")
        << image << thumb << "bad"
        << "bad" << P::Found << P::Unasked << true << N::ThumbProbe << 0;
    QTest::newRow("5 not found") << image << thumb << "bad"
                                 << "bad" << P::Found << P::NotFound << true << N::Nothing << 5;
    QTest::newRow("empty thumbnail asks nothing")
        << image << ""
        << "#FFFFFF"
        << "#000000" << P::Found << P::Unasked << false << N::Nothing << 0;
    // G is no hexadecimal digit. The background is bad as well, so the row also fixes the order:
    // font colour first.
    QTest::newRow("6 font before background")
        << image << ""
        << "#12345G"
        << "bad" << P::Found << P::Unasked << true << N::Nothing << 6;
    // The colour text is not trimmed before it is checked; one blank after six good digits is
    // enough for code 6.
    QTest::newRow("6 trailing blank")
        << image << ""
        << "#FFFFFF "
        << "#000000" << P::Found << P::Unasked << false << N::Nothing << 6;
    // Reaching code 7 shows that the font text passed: characters before the # and lower-case
    // digits are accepted. The empty background is what fails.
    QTest::newRow("7 background") << image << ""
                                  << "label#00ff00"
                                  << "" << P::Found << P::Unasked << true << N::Nothing << 7;
    // Three digits and sixteen digits both pass as colours, so only the taken title is left to
    // fail.
    QTest::newRow("8 title") << image << thumb << "#FFF"
                             << "#0000000000FFFFFF" << P::Found << P::Found << true << N::Nothing
                             << 8;
}

void TestNewImageCheck::checksRunInOrder()
{
    QFETCH(QString, image);
    QFETCH(QString, thumb);
    QFETCH(QString, fg);
    QFETCH(QString, bg);
    QFETCH(TProbeAnswer, imageAnswer);
    QFETCH(TProbeAnswer, thumbAnswer);
    QFETCH(bool, titleTaken);
    QFETCH(TImageVerdict::Need, need);
    QFETCH(int, code);

    // The title callback ignores its argument and returns the row's flag, which keeps the listed
    // titles out of this test.
    const TImageVerdict verdict = CheckNewImage(
        Fields(image.toStdString(), thumb.toStdString(), fg.toStdString(), bg.toStdString()),
        {imageAnswer, thumbAnswer}, [&](const std::string&) { return titleTaken; });
    QCOMPARE(verdict.need, need);
    if (need == TImageVerdict::Need::Nothing)
        QCOMPARE(int(verdict.code), code);
}

void TestNewImageCheck::titleComparedThroughTheList()
{
    // The check hands the title as typed to the list's own comparison; an empty title too.
    QStringList asked;
    // Records each title it is asked about, so the test can see both the exact text and the number
    // of calls.
    const auto listed = [&](const std::string& title) {
        asked.append(QString::fromStdString(title));
        return QString::fromStdString(title).compare(QStringLiteral("SUNSET"),
                                                     Qt::CaseInsensitive) == 0;
    };
    // The thumbnail's answer is left at its default, which does not matter here because an empty
    // thumbnail needs no probe.
    QCOMPARE(int(CheckNewImage(Fields(kImage), {TProbeAnswer::Found, {}}, listed).code), 8);
    TNewImage untitled = Fields(kImage);
    untitled.title.clear();
    QCOMPARE(int(CheckNewImage(untitled, {TProbeAnswer::Found, {}}, listed).code), 0);
    // One call for each check, with the text unchanged. The empty title is not refused on its own
    // account: it is passed on, does not equal "SUNSET", and gives code 0.
    QCOMPARE(asked, QStringList({"Sunset", ""}));
    QCOMPARE(QString::fromStdString(ImageCheckMessage(8)),
             QStringLiteral("You're Image title must be unique"));
    QCOMPARE(QString::fromStdString(ImageCheckMessage(3)),
             QStringLiteral("I can't find the image you pointed too"));
    QVERIFY(ImageCheckMessage(0).empty());
}

void TestNewImageCheck::probesAskedOneAtATimeAsTheChecksReachThem()
{
    // Driven as the window drives it: the image first, the thumbnail only after the image
    // was found, and nothing at all for an address that fails check 2.
    const auto run = [](const TNewImage& fields, TProbeAnswer imageAnswer,
                        TProbeAnswer thumbAnswer) {
        QStringList asked;
        TImageProbes probes;
        // The longest run takes three turns: image, thumbnail, final code. The bound of four ends
        // the loop even if the check kept asking for the same probe, and the comparison then fails
        // instead of hanging.
        for (int turn = 0; turn < 4; ++turn) {
            const TImageVerdict verdict =
                CheckNewImage(fields, probes, [](auto&) { return false; });
            if (verdict.need == TImageVerdict::Need::ImageProbe) {
                asked.append(QStringLiteral("image"));
                // The answer is stored in the same probes object that the next turn passes in;
                // that is how the check gets past the step it stopped at.
                probes.image = imageAnswer;
            } else if (verdict.need == TImageVerdict::Need::ThumbProbe) {
                asked.append(QStringLiteral("thumb"));
                probes.thumb = thumbAnswer;
            } else {
                asked.append(QString::number(verdict.code));
                break;
            }
        }
        return asked;
    };
    using P = TProbeAnswer;
    QCOMPARE(run(Fields(kImage, kThumb), P::Found, P::Found), QStringList({"image", "thumb", "0"}));
    // The thumbnail would be found, but "thumb" must not appear in the list: a missing image ends
    // the run on the second turn.
    QCOMPARE(run(Fields(kImage, kThumb), P::NotFound, P::Found), QStringList({"image", "3"}));
    QCOMPARE(run(Fields(kImage, kThumb), P::Found, P::NotFound),
             QStringList({"image", "thumb", "5"}));
    QCOMPARE(run(Fields("pics.example/b.jpg", kThumb), P::Found, P::Found), QStringList({"2"}));
}

void TestNewImageCheck::thumbnailRule_data()
{
    QTest::addColumn<TThumbnailRule>("rule");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("thumb");

    const QString example = QStringLiteral("{folder}/thumbs/{stem}_t{ext}");
    // This row and the next carry a usable pattern on purpose, to show that it is ignored unless
    // the rule is Pattern.
    QTest::newRow("none") << TThumbnailRule::None << example << "http://h/p/a.jpg"
                          << "";
    QTest::newRow("same") << TThumbnailRule::Same << example << "http://h/p/a.jpg"
                          << "http://h/p/a.jpg";
    QTest::newRow("example") << TThumbnailRule::Pattern << example << "http://h/p/a.jpg"
                             << "http://h/p/thumbs/a_t.jpg";
    QTest::newRow("two dots: the last one is the extension")
        << TThumbnailRule::Pattern << example << "http://h/p/a.b.png"
        << "http://h/p/thumbs/a.b_t.png";
    QTest::newRow("no extension") << TThumbnailRule::Pattern << example << "http://h/p/photo"
                                  << "http://h/p/thumbs/photo_t";
    // Every occurrence of a known key is replaced, while {size} stays in the result as typed.
    QTest::newRow("name, repeated and unknown keys")
        << TThumbnailRule::Pattern << "{folder}/{name}?s={name}&{size}"
        << "http://h/a.jpg"
        << "http://h/a.jpg?s=a.jpg&{size}";
    // Nothing follows the last slash, so stem and extension are both empty and only the pattern's
    // own "_t" remains.
    QTest::newRow("address ending in /") << TThumbnailRule::Pattern << example << "http://h/p/"
                                         << "http://h/p/thumbs/_t";
}

void TestNewImageCheck::thumbnailRule()
{
    QFETCH(TThumbnailRule, rule);
    QFETCH(QString, pattern);
    QFETCH(QString, image);
    QFETCH(QString, thumb);
    QCOMPARE(QString::fromStdString(ThumbnailFor(rule, pattern.toStdString(), image.toStdString())),
             thumb);
    // The name of a rule must lead back to the same rule; the rows cover None, Same and Pattern.
    QCOMPARE(ThumbnailRuleNamed(ThumbnailRuleName(rule)), rule);
}

void TestNewImageCheck::addressLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("Windows line ends and blanks")
        << "  http://h/a.jpg \r\n\r\n\thttp://h/b.jpg\r\n   \r\n"
        << QStringList{"http://h/a.jpg", "http://h/b.jpg"};
    // Duplicates are kept, in the order they came.
    QTest::newRow("no line end at the end")
        << "http://h/a.jpg\nhttp://h/a.jpg" << QStringList{"http://h/a.jpg", "http://h/a.jpg"};
    // U+0001 and U+0000 sit inside a line, where trimming does not reach, and neither one ends the
    // line or cuts it short.
    QTest::newRow("control characters stay for the checks")
        << QStringLiteral("http://h/a\u0001.jpg\nhttp://h/") + QChar(0) + "b.jpg"
        << QStringList{QStringLiteral("http://h/a\u0001.jpg"),
                       QStringLiteral("http://h/") + QChar(0) + "b.jpg"};
    QTest::newRow("nothing") << " \r\n\n" << QStringList{};
}

void TestNewImageCheck::addressLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(AddressLines(text), lines);
}

void TestNewImageCheck::dropsAndPastes()
{
    QMimeData links;
    // The link list wins over the plain text set below, and its line starting with # is a comment,
    // not an address.
    links.setData(QStringLiteral("text/uri-list"),
                  "# dragged from a page\r\nhttp://h/a.jpg\r\nhttp://h/b.jpg\r\n");
    links.setText(QStringLiteral("something else"));
    QCOMPARE(AddressesOf(&links), QStringList({"http://h/a.jpg", "http://h/b.jpg"}));

    QMimeData text;
    text.setText(QStringLiteral("http://h/a.jpg\r\n\r\nhttp://h/c.jpg"));
    QCOMPARE(AddressesOf(&text), QStringList({"http://h/a.jpg", "http://h/c.jpg"}));

    // A file from a file manager is a control file to load, not an address.
    QMimeData file;
    // One local file among the links empties the whole result; the http address beside it is not
    // returned either.
    file.setUrls({QUrl(QStringLiteral("http://h/a.jpg")), QUrl::fromLocalFile("/tmp/c.xml")});
    QVERIFY(AddressesOf(&file).isEmpty());
    QVERIFY(AddressesOf(nullptr).isEmpty());
    QMimeData nothing;
    // The bytes read like an address, but their type is neither a link list nor text, so they are
    // not looked at.
    nothing.setData(QStringLiteral("application/octet-stream"), "http://h/a.jpg");
    QVERIFY(AddressesOf(&nothing).isEmpty());
}

QTEST_APPLESS_MAIN(TestNewImageCheck)
#include "tst_new_image_check.moc"
