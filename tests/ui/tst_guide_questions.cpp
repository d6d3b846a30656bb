// The user guide against the program: each question the window asks before work is lost or
// changed is listed in the guide's table of questions and messages, as the program words it,
// and the guide says nowhere that the command goes on without asking.
#include "GuiTest.h"

#include "ui/common/Dialogs.h"
#include "ui/FrmMain.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using GuiTest::Editor;

namespace {

QString Guide()
{
    QFile file(QStringLiteral(NIMRA_FIXTURES_DIR "/../../docs/user-guide.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The "You see | Kind | Means" rows of the guide's table of questions and messages.
QMap<QString, QStringList> GuideTable(const QString& guide)
{
    QMap<QString, QStringList> rows;
    const qsizetype start = guide.indexOf(QStringLiteral("## Questions and messages"));
    if (start < 0)
        return rows;
    for (const QString& line : guide.mid(start).split(u'\n')) {
        if (!line.startsWith(u'|'))
            continue;
        QStringList cells = line.split(QStringLiteral(" | "));
        if (cells.size() != 3)
            continue;
        cells[0].remove(0, 2);
        cells[2].chop(2);
        rows.insert(cells[0], cells.mid(1));
    }
    return rows;
}

} // namespace

class TestGuideQuestions : public QObject {
    Q_OBJECT

private slots:
    // Typed channel text alone is unsaved work: New, Load and closing ask about it, and so
    // does the guide's table; a subscribers-only file's first save asks with No as default.
    void everyQuestionAskedIsInTheGuide_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("means"); // what the guide's row must say
        QTest::newRow("Create New") << "bnNewChannel"
                                    << "typed channel text";
        QTest::newRow("Load") << "bnLoad"
                              << "typed channel text";
        QTest::newRow("Exit") << "bnExit"
                              << "typed channel text";
        QTest::newRow("first Save of a subscribers-only file") << "bnSave"
                                                               << "**No** is the default";
    }

    void everyQuestionAskedIsInTheGuide()
    {
        QFETCH(QString, command);
        QFETCH(QString, means);
        const QString guide = Guide();
        QVERIFY(!guide.isEmpty());
        const QMap<QString, QStringList> table = GuideTable(guide);
        QVERIFY(table.size() > 10);

        Editor editor;
        const bool save = command == QStringLiteral("bnSave");
        Dialogs::setNextFileName(GuiTest::Fixture(save ? QStringLiteral("subscription.xml")
                                                       : QStringLiteral("no_images.xml")));
        editor.control<QPushButton>("bnLoad")->click();
        if (!save)
            editor.control<QLineEdit>("edChannelTitle")->setText(QStringLiteral("Typed only"));
        Dialogs::resetSeam();
        Dialogs::setNextAnswer(QMessageBox::No);
        // The next file, for the dialog the command opens before its question.
        if (command == QStringLiteral("bnLoad"))
            Dialogs::setNextFileName(GuiTest::Fixture(QStringLiteral("images_bAc.xml")));
        editor.control<QPushButton>(qPrintable(command))->click();
        QCOMPARE(Dialogs::shownMessages().size(), 1);
        const Dialogs::Shown asked = Dialogs::shownMessages().first();
        QCOMPARE(asked.kind, Dialogs::Kind::Question);

        QVERIFY2(table.contains(asked.text), qPrintable(asked.text));
        const QStringList row = table.value(asked.text);
        QCOMPARE(row[0], QStringLiteral("Confirm"));
        QVERIFY2(row[1].contains(means), qPrintable(row[1]));
        QCOMPARE(row[1].contains(QStringLiteral("**No** is the default")), asked.noByDefault);
        // Nowhere may the guide tell that these commands go on without a word.
        QVERIFY2(!QRegularExpression(QStringLiteral("do \\*\\*not\\*\\* warn|do not warn|"
                                                    "not count typing"))
                      .match(guide)
                      .hasMatch(),
                 "the guide says typed channel settings are lost without a question");
    }
};

NIMRA_GUI_TEST_MAIN(TestGuideQuestions)
#include "tst_guide_questions.moc"
