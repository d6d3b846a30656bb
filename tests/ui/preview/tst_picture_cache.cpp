// The cache of shown pictures: bounded by the bytes of its pictures, least recently used
// out first, a hit refreshing the order.
#include "ui/preview/PictureCache.h"

#include <QHash>
#include <QTest>

namespace {

// A picture of n KiB (RGB32: 4 bytes a pixel, 256 pixels a KiB).
QImage Kib(int n)
{
    QImage picture(256, n, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    return picture;
}

} // namespace

class TestPictureCache : public QObject {
    Q_OBJECT

private slots:
    void evictsLeastRecentlyUsed_data();
    void evictsLeastRecentlyUsed();
    void neverHoldsMoreThanItsBound();
};

void TestPictureCache::evictsLeastRecentlyUsed_data()
{
    // Steps on a cache of 10 KiB: "+key:KiB" inserts, "?key" looks up. Then the keys held,
    // most recent first.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("held");

    QTest::newRow("fits") << QStringList{"+a:3", "+b:3", "+c:3"} << QStringList{"c", "b", "a"};
    QTest::newRow("oldest out") << QStringList{"+a:3", "+b:3", "+c:3", "+d:3"}
                                << QStringList{"d", "c", "b"};
    QTest::newRow("a hit keeps it")
        << QStringList{"+a:3", "+b:3", "+c:3", "?a", "+d:3"} << QStringList{"d", "a", "c"};
    QTest::newRow("a miss changes nothing")
        << QStringList{"+a:3", "+b:3", "?x", "+c:5"} << QStringList{"c", "b"};
    QTest::newRow("one large pushes out several")
        << QStringList{"+a:2", "+b:2", "+c:2", "+d:2", "+e:8"} << QStringList{"e", "d"};
    QTest::newRow("exactly the bound") << QStringList{"+a:10"} << QStringList{"a"};
    QTest::newRow("larger than the bound is not kept")
        << QStringList{"+a:3", "+b:11"} << QStringList{"a"};
    QTest::newRow("same key replaced, counted once")
        << QStringList{"+a:6", "+b:2", "+a:7"} << QStringList{"a", "b"};
}

void TestPictureCache::evictsLeastRecentlyUsed()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, held);

    PictureCache cache(10 * 1024);
    qsizetype expected = 0;
    for (const QString& step : steps) {
        const QString key = step.mid(1).section(u':', 0, 0);
        if (step.startsWith(u'+'))
            cache.Insert(key, Kib(step.section(u':', 1).toInt()));
        else
            cache.Find(key);
    }
    QCOMPARE(cache.Keys(), held);
    for (const QString& key : held) {
        const QImage found = cache.Find(key);
        QVERIFY(!found.isNull());
        expected += found.sizeInBytes();
    }
    QCOMPARE(cache.Bytes(), expected);
    QVERIFY(cache.Find(QStringLiteral("never")).isNull());
}

void TestPictureCache::neverHoldsMoreThanItsBound()
{
    // Pictures of many sizes in a row, some keys coming back: after every insert the bytes
    // held stay within the bound and the last picture is there.
    PictureCache cache(64 * 1024);
    QHash<QString, qsizetype> lastSize;
    for (int i = 0; i < 500; ++i) {
        const QString key = QString::number(i % 37);
        const QImage picture = Kib(1 + (i * 7) % 23);
        cache.Insert(key, picture);
        lastSize[key] = picture.sizeInBytes();
        QVERIFY(cache.Bytes() <= cache.MaxBytes());
        QCOMPARE(cache.Keys().value(0), key);
        qsizetype sum = 0;
        for (const QString& held : cache.Keys())
            sum += lastSize.value(held);
        QCOMPARE(cache.Bytes(), sum);
    }
    cache.Clear();
    QCOMPARE(cache.Bytes(), qsizetype(0));
    QCOMPARE(cache.Count(), 0);
}

QTEST_MAIN(TestPictureCache)
#include "tst_picture_cache.moc"
