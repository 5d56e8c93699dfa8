// Choosing a line's text among the readings, and the lines among those
// read.

#include "ocrtooltest.h"
#include "readingrules.h"
#include "repeatedlines.h"
#include "userwords.h"

using namespace ocrtooltest;

// Checks the rules that settle what a line says and which lines are kept. Qt Test fills a table
// from the slot ending in _data, then runs the slot of the same name once per row, fetching the
// columns by name, so a column's name and type must match in both. Most slots build readings or
// boxes by hand and call a rule directly, with probabilities set on either side of the settings'
// limits; drawingSignsRead instead paints a label and runs the whole tool on it. The slots share
// no state and can run in any order.
class TestOcrChoose : public QObject {
    Q_OBJECT
private slots:
    void recogniserReadsFirst_data();
    void recogniserReadsFirst();
    void longerCutChosen_data();
    void longerCutChosen();
    void vocabularyChooses_data();
    void vocabularyChooses();
    void unitsAndMarksAsRead_data();
    void unitsAndMarksAsRead();
    void secondChoiceMakesAWord_data();
    void secondChoiceMakesAWord();
    void drawingSignsRead_data();
    void drawingSignsRead();
    void userWordsRead_data();
    void userWordsRead();
    void userWordsChooseAmongTheReadings_data();
    void userWordsChooseAmongTheReadings();
    void repeatedLinesDropped_data();
    void repeatedLinesDropped();
    void columnEndMarksDropped_data();
    void columnEndMarksDropped();
};

void TestOcrChoose::recogniserReadsFirst_data() {
    QTest::addColumn<QString>("tesseract");
    // Tesseract's confidence goes up to 100, while the recogniser's probabilities go up to 1.
    QTest::addColumn<float>("tesseractConfidence");
    QTest::addColumn<QString>("recogniser");
    QTest::addColumn<QString>("lowest"); // the characters read with probability 0.3
    QTest::addColumn<QString>("kept");
    QTest::newRow("a sure recogniser reads kana Tesseract missed")
        << QStringLiteral("キッチソ") << 95.0f << QStringLiteral("キッチン") << QString()
        << QStringLiteral("キッチン");
    // One character at 0.3 opens the door to Tesseract, and its 92 is enough to get through; the
    // next row has the same doubt but a Tesseract at 60, which is not.
    QTest::newRow("an unsure recogniser gives way to a sure Tesseract")
        << QStringLiteral("洗面所") << 92.0f << QStringLiteral("洗面沂") << QStringLiteral("沂")
        << QStringLiteral("洗面所");
    QTest::newRow("... but not to an unsure one")
        << QStringLiteral("洗面听") << 60.0f << QStringLiteral("洗面所") << QStringLiteral("所")
        << QStringLiteral("洗面所");
    // Confidence is not enough by itself: V is at 0.3 and Tesseract at 95, but a text without a
    // letter or digit must not replace one that has them.
    QTest::newRow("... nor to one of marks alone")
        << QStringLiteral("--") << 95.0f << QStringLiteral("EV") << QStringLiteral("V")
        << QStringLiteral("EV");
    // The doubt and the confidence here would favour Tesseract, so the blank shows who won: the
    // kept text has none, as the recogniser read it.
    QTest::newRow("the same reading whatever the blanks")
        << QStringLiteral("天井高 CH=2400") << 95.0f << QStringLiteral("天井高CH=2400")
        << QStringLiteral("天") << QStringLiteral("天井高CH=2400");
    // With no characters there is no doubtful one either, so an empty reading must not count as
    // unsure and let Tesseract in.
    QTest::newRow("nothing from the recogniser: no line, whatever Tesseract saw")
        << QStringLiteral("WC") << 95.0f << QString() << QString() << QString();
    // From this row on Tesseract is empty at confidence 0, so what is tested is how recogniserText
    // cleans the text. U+FF11, U+FF13 and U+FF26 become 1, 3 and F; U+FF5E lies in the same
    // full-width block and must be left out of the narrowing.
    QTest::newRow("full-width Latin narrowed, the wave dash kept")
        << QString() << 0.0f << QStringLiteral("\uFF11\uFF5E\uFF13\uFF26") << QString()
        << QStringLiteral("1\uFF5E3F");
    QTest::newRow("capital phi as the small one, stray marks at the ends dropped")
        << QString() << 0.0f << QStringLiteral("-\u03A6150.") << QString()
        << QStringLiteral("\u03C6150");
    // The blank between 和 and 室 goes, the one between 室 and 6 stays: only a blank with Japanese
    // characters on both sides is dropped.
    QTest::newRow("no blank between Japanese characters")
        << QString() << 0.0f << QStringLiteral("和 室 6帖") << QString()
        << QStringLiteral("和室 6帖");
}

// Reading every line, the drawing recogniser's text is kept unless it
// stumbled over a character where Tesseract is sure of another reading.
void TestOcrChoose::recogniserReadsFirst() {
    QFETCH(QString, tesseract);
    QFETCH(float, tesseractConfidence);
    QFETCH(QString, recogniser);
    QFETCH(QString, lowest);
    QFETCH(QString, kept);
    using namespace letravo::ocrtool;
    CtcReading ctc;
    // The doubt goes by character and not by place: one listed in `lowest` gets 0.3 wherever it
    // occurs in the text, the others 0.98.
    for (const QChar c : recogniser)
        ctc.characters.push_back(readAs(c, lowest.contains(c) ? 0.3f : 0.98f));
    Reading t;
    t.text = tesseract.toStdString();
    t.confidence = tesseractConfidence;
    // Tesseract's text is taken as it stands; only the recogniser's goes through recogniserText.
    // An expected text in cleaned form therefore also tells which reader was chosen.
    const std::string chosen = preferTesseract(t, ctc) ? t.text : recogniserText(ctc);
    QCOMPARE(QString::fromStdString(chosen), kept);
}

void TestOcrChoose::longerCutChosen_data() {
    QTest::addColumn<QString>("boxed");
    QTest::addColumn<QString>("longer");
    QTest::addColumn<QString>("unsure"); // characters of the longer reading read at 0.6
    QTest::addColumn<bool>("chosen");
    QTest::newRow("the long stroke that ends a word")
        << QStringLiteral("バルコニ") << QStringLiteral("バルコニー") << QString() << true;
    // The added characters may come before the boxed ones as well as after: 460 is the end of
    // 5,460.
    QTest::newRow("the digit a wall crossed")
        << QStringLiteral("460") << QStringLiteral("5,460") << QString() << true;
    QTest::newRow("a mark read unsure from a line beside it")
        << QStringLiteral("2400") << QStringLiteral("°2400") << QStringLiteral("°") << false;
    // The bracket is read at 0.97 like the digits, so it is refused for being a mark and not for
    // being unsure.
    QTest::newRow("... or read sure, marks alone")
        << QStringLiteral("910") << QStringLiteral("(910") << QString() << false;
    // Both texts have three characters and differ in the first; a longer cut may only add to what
    // the box held, not change it.
    QTest::newRow("the boxed characters read otherwise")
        << QStringLiteral("2階床") << QStringLiteral("P階床") << QString() << false;
    QTest::newRow("nothing more") << QStringLiteral("和室") << QStringLiteral("和室") << QString()
                                  << false;
}

void TestOcrChoose::longerCutChosen() {
    QFETCH(QString, boxed);
    QFETCH(QString, longer);
    QFETCH(QString, unsure);
    QFETCH(bool, chosen);
    using namespace letravo::ocrtool;
    // Builds both readings from the same `unsure` list; in the row with the degree sign the boxed
    // text has no such character, so only the longer reading carries a 0.6.
    auto reading = [&](const QString& text) {
        CtcReading ctc;
        for (const QChar c : text)
            ctc.characters.push_back(readAs(c, unsure.contains(c) ? 0.6f : 0.97f));
        return ctc;
    };
    // The limit is the default of the settings, so a change to that default is put to the test
    // here against 0.97 and 0.6.
    QCOMPARE(longerReadsMore(reading(boxed), reading(longer), EngineSettings{}.reachSure), chosen);
}

void TestOcrChoose::vocabularyChooses_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("chosen");
    // Only the unit is taken over. リピンク from the other reading is ignored, the blank stays, and
    // the two characters m² are written as the single ㎡.
    QTest::newRow("square metres spelt m2 by the recogniser")
        << QStringLiteral("リビング 12.5m") << QStringList{QStringLiteral("リピンク12.5m²")}
        << QStringLiteral("リビング 12.5㎡");
    QTest::newRow("times between dimensions, blanks inside the value")
        << "W1800 XH2000" << QStringList{QStringLiteral("W1800 × H2000")}
        << QStringLiteral("W1800×H2000");
    // The sign comes from the other reading, as the small phi although it was read as the capital;
    // the same reading's wrong 排水官 is not taken along with it.
    QTest::newRow("phi read as a kana before digits")
        << QStringLiteral("ゅ150 排水管") << QStringList{QStringLiteral("Φ150排水官")}
        << QStringLiteral("φ150 排水管");
    QTest::newRow("plus and minus zero")
        << "FL+0" << QStringList{QStringLiteral("FL±0")} << QStringLiteral("FL±0");
    // The ㎡ is refused because the numbers differ, 12.5 against 12.6: the other reading may have
    // seen something else.
    QTest::newRow("other digits: no choice")
        << "12.5m" << QStringList{QStringLiteral("12.6㎡")} << "12.5m";
    // The counterpart of the W1800×H2000 row: the other reader saw × here too, but in a steel
    // section the x is the usual form and must stay.
    QTest::newRow("a steel section keeps its x")
        << "H-400x200x8x13" << QStringList{QStringLiteral("H-400×200×8×13")} << "H-400x200x8x13";
    // There is no m in the reading for the ㎡ to replace, so taking it would add a character and
    // not choose between two.
    QTest::newRow("a plain value is not given a sign")
        << "2400" << QStringList{QStringLiteral("2400㎡")} << "2400";
    // 橋 gives way to 積 from the other reading, while the blank and the ㎡, which that reading
    // lacks, are kept from the first.
    QTest::newRow("a word of the lexicon one character away")
        << QStringLiteral("延床面橋 106.00㎡") << QStringList{QStringLiteral("延床面積106.00")}
        << QStringLiteral("延床面積 106.00㎡");
    // 寝室 is one character away and a word as well, so being a word is no reason to change a
    // reading that already is one.
    QTest::newRow("a known word stays")
        << QStringLiteral("浴室") << QStringList{QStringLiteral("寝室")} << QStringLiteral("浴室");
    // The row with 106.00 shows that the vocabulary would accept 積 here; it must still not be
    // written, since both readings have 橋.
    QTest::newRow("nothing made up that no reader saw")
        << QStringLiteral("延床面橋") << QStringList{QStringLiteral("延床面橋")}
        << QStringLiteral("延床面橋");
}

// The drawing's vocabulary chooses among what the readers saw, and only
// where one reading has the drawing's form and the other has not.
void TestOcrChoose::vocabularyChooses() {
    QFETCH(QString, reading);
    QFETCH(QStringList, others);
    QFETCH(QString, chosen);
    std::vector<std::string> theirs;
    for (const QString& o : others)
        theirs.push_back(o.toStdString());
    // The result need not equal any one reading: リビング 12.5㎡ takes its word from the first and its
    // unit from the second. A rule that picked whole readings would fail these rows.
    QCOMPARE(
        QString::fromStdString(letravo::ocrtool::chooseByVocabulary(reading.toStdString(), theirs)),
        chosen);
}

void TestOcrChoose::unitsAndMarksAsRead_data() {
    QTest::addColumn<QString>("recogniser");
    QTest::addColumn<int>("unsure");     // the character it read at 0.75, -1 none
    QTest::addColumn<QString>("second"); // ... its second choice there, at 0.2
    QTest::addColumn<QString>("tesseract");
    QTest::addColumn<QString>("chosen");
    // Character 3 of 6.0m, counted from 0, is the m. ㎡ would fit the drawing's form, but it is
    // only a second choice and Tesseract read m as well.
    QTest::newRow("no ㎡ from a second choice where the readers read m")
        << "6.0m" << 3 << QStringLiteral("㎡") << "6.0m"
        << "6.0m";
    QTest::newRow("... nor ㎡2 where they read m2")
        << "21.6m2" << 4 << QStringLiteral("㎡") << "21.6m2"
        << "21.6m2";
    // To be read with the last row, which has the same 5.460: there Tesseract itself read the
    // comma and it is taken, here it is only the recogniser's second choice.
    QTest::newRow("... nor a comma for a dot") << "5.460" << 1 << ","
                                               << "5.460"
                                               << "5.460";
    // Even a + that Tesseract did read, in 3,6+0, and that is the recogniser's second choice too,
    // must not break up a number.
    QTest::newRow("... nor + for a 4 or a colon") << "3,640" << 3 << "+"
                                                  << "3,6+0"
                                                  << "3,640";
    QTest::newRow("a scale keeps its colon") << "1:100" << 1 << "+"
                                             << "1+100"
                                             << "1:100";
    // Another reader's comma is not enough either: it is taken in 5,460, where it makes a
    // dimension, but not in 2023,12.01.
    QTest::newRow("a date keeps its dots") << "2023.12.01" << -1 << QString() << "2023,12.01"
                                           << "2023.12.01";
    QTest::newRow("a reader's ㎡ where another read m")
        << "12.5m" << -1 << QString() << QStringLiteral("12.5㎡") << QStringLiteral("12.5㎡");
    QTest::newRow("the recogniser's m² is its ㎡")
        << QStringLiteral("12.5m²") << -1 << QString() << "12.5m" << QStringLiteral("12.5㎡");
    QTest::newRow("a reader's ° where another read m is other ink")
        << "6.0m" << -1 << QString() << QStringLiteral("6.0°") << "6.0m";
    // Two places differ, the comma and the unit. The ㎡ is not taken from a reading that disagrees
    // about the number, so the text stays whole as it was read.
    QTest::newRow("... and so is a sign with a dot for a comma")
        << "12,5m" << -1 << QString() << QStringLiteral("12.5㎡") << "12,5m";
    // Here the numbers agree, but putting ㎡ in place of the m would leave the 2 behind it and give
    // ㎡2.
    QTest::newRow("m2 is not ㎡2")
        << "21.6m2" << -1 << QString() << QStringLiteral("21.6㎡2") << "21.6m2";
    QTest::newRow("times where another read x, blanks inside")
        << "W1800 XH2000" << -1 << QString() << QStringLiteral("W1800×H2000")
        << QStringLiteral("W1800×H2000");
    QTest::newRow("a dimension's comma where another read it")
        << "5.460" << -1 << QString() << "5,460"
        << "5,460";
}

// A unit or mark is written only where a reader read it at that place; the
// recogniser's second choices and the drawing's patterns only choose.
void TestOcrChoose::unitsAndMarksAsRead() {
    QFETCH(QString, recogniser);
    QFETCH(int, unsure);
    QFETCH(QString, second);
    QFETCH(QString, tesseract);
    QFETCH(QString, chosen);
    using namespace letravo::ocrtool;
    Reading leading;
    leading.role = ReaderRole::Leads;
    for (int i = 0; i < recogniser.size(); ++i) {
        // `i` starts at 0, so an `unsure` of -1 matches no character and the whole text is read at
        // 0.98.
        CtcCharacter c = readAs(recogniser[i], i == unsure ? 0.75f : 0.98f);
        if (i == unsure) {
            c.runnerUp = second.toStdString();
            c.runnerUpProbability = 0.2f;
        }
        leading.characters.characters.push_back(c);
    }
    // Made from the finished list of characters, so that the reading's text and its characters
    // agree, as they are handed to chooseReading together.
    leading.text = recogniserText(leading.characters);
    Reading model;
    model.text = tesseract.toStdString();
    model.confidence = 80;
    QCOMPARE(QString::fromStdString(chooseReading({leading, model}, EngineSettings{}).text),
             chosen);
}

void TestOcrChoose::secondChoiceMakesAWord_data() {
    QTest::addColumn<float>("probability"); // of the last character
    QTest::addColumn<QString>("runnerUp");  // the recogniser's second choice there
    QTest::addColumn<float>("runnerUpProbability");
    QTest::addColumn<QString>("chosen");
    // 0.55 and 0.30 are the only pair that may bring in the word; the next two rows have the same
    // 溝 but fail on the first choice being sure (0.95) or the second being faint (0.01).
    QTest::newRow("unsure, and the second choice makes a word")
        << 0.55f << QStringLiteral("溝") << 0.30f << QStringLiteral("排水溝");
    QTest::newRow("sure of the character")
        << 0.95f << QStringLiteral("溝") << 0.04f << QStringLiteral("排水潟");
    QTest::newRow("the second choice hardly seen")
        << 0.80f << QStringLiteral("溝") << 0.01f << QStringLiteral("排水潟");
    // The probabilities are those of the first row, so only the vocabulary can turn 渇 down.
    QTest::newRow("a second choice that makes no word")
        << 0.55f << QStringLiteral("渇") << 0.30f << QStringLiteral("排水潟");
}

// What else the recogniser saw at a character it was unsure of is one more
// reading for the vocabulary to choose from; nothing it did not see.
void TestOcrChoose::secondChoiceMakesAWord() {
    QFETCH(float, probability);
    QFETCH(QString, runnerUp);
    QFETCH(float, runnerUpProbability);
    QFETCH(QString, chosen);
    using namespace letravo::ocrtool;
    CtcReading ctc;
    // The first two characters have second choices as well, 俳 and 氷, but were read at 0.99 and
    // 0.98; only the last one varies from row to row.
    ctc.characters = {{"排", 0.1f, 0.99f, "俳", 0.001f},
                      {"水", 0.4f, 0.98f, "氷", 0.01f},
                      {"潟", 0.7f, probability, runnerUp.toStdString(), runnerUpProbability}};
    const EngineSettings s;
    std::vector<std::string> readings{recogniserText(ctc)};
    // The two limits decide which second choices become readings of their own. Where none does,
    // the list holds just the recogniser's text, and the vocabulary has nothing to change it to.
    for (const CtcReading& other : ctc.alternatives(s.alternativeBelow, s.alternativeAtLeast))
        readings.push_back(recogniserText(other));
    QCOMPARE(QString::fromStdString(chooseByVocabulary(readings.front(), readings)), chosen);
}

void TestOcrChoose::drawingSignsRead_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("area in square metres") << QStringLiteral("12.5㎡");
    QTest::newRow("opening width by height") << QStringLiteral("W1800×H2000");
}

// Signs Tesseract reads as their look-alikes (m, X) come out as the
// drawing's own where the recogniser saw them.
void TestOcrChoose::drawingSignsRead() {
    QFETCH(QString, text);
    QTemporaryDir work;
    QImage image = blankImage(360, 140);
    QPainter p(&image);
    p.setPen(Qt::black);
    drawLabel(p, text, QPointF(40, 80), 0, 28);
    // Painting is ended before the image is saved, so that the file holds the finished label.
    p.end();
    const QString path = work.filePath("label.png");
    QVERIFY(image.save(path));
    const Run run = runTool({path}, work.path());
    QCOMPARE(run.exitCode, 0);
    // (the small 2 of ㎡ may come back as a line of its own as well)
    const bool read = std::any_of(run.lines.begin(), run.lines.end(), [&](const QString& l) {
        // Takes what follows the first ": " of an output line. The ", (" after the text makes the
        // match exact at its end: 12.5㎡2 would not pass for 12.5㎡.
        return l.section(QStringLiteral(": "), 1).startsWith(text + ", (");
    });
    QVERIFY2(read, qPrintable(run.lines.join(" | ")));
}

void TestOcrChoose::userWordsRead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("words");
    // What follows the tab is not a word of the list, so ZENBPA must not turn up in the result.
    QTest::newRow("a word, and what was read after a tab")
        << QByteArray("ZENBRA\tZENBPA\n洗面所\n") << QStringList{"ZENBRA", "洗面所"};
    // The byte-order mark has to go before the # is looked for, or the comment would be taken for
    // a word. Blanks and the CR are trimmed, and the second A-1 counts as a repeat once its tab
    // and the rest are cut off.
    QTest::newRow("comments, blanks, CR LF, a byte-order mark, repeats")
        << QByteArray("\xEF\xBB\xBF# mine\r\n\r\n  A-1 \r\nA-1\tA-l\r\n") << QStringList{"A-1"};
    // Only the bad line is lost; reading goes on with the next one, as it does after the overlong
    // line below.
    QTest::newRow("a line that is not UTF-8 is left out")
        << QByteArray("\xFF\xFE\nB\n") << QStringList{"B"};
    QTest::newRow("a line beyond 4096 bytes is left out")
        << (QByteArray(5000, 'x') + "\nC\n") << QStringList{"C"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestOcrChoose::userWordsRead() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, words);
    QStringList read;
    for (const std::string& w : letravo::ocrtool::parseUserWords(content.toStdString()))
        read << QString::fromStdString(w);
    // Compares the order as well: the words come in the order of the file.
    QCOMPARE(read, words);
}

void TestOcrChoose::userWordsChooseAmongTheReadings_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("others");
    QTest::newRow("no list: the recogniser's reading")
        << QStringList{} << "ZENBPA" << QStringList{"ZENBRA"};
    // The choice swaps the two: the recogniser's own ZENBPA is not lost but moves to the other
    // readings.
    QTest::newRow("a word of the list among the readings is chosen")
        << QStringList{"ZENBRA"} << "ZENBRA" << QStringList{"ZENBPA"};
    // ZENBRX is one character away from ZENBRA, but being close to a reading does not count: the
    // word must be one of them.
    QTest::newRow("a word no reader read is never written")
        << QStringList{"ZENBRX"} << "ZENBPA" << QStringList{"ZENBRA"};
    // Both readings are words of the list, so the list cannot decide and the leading one stays,
    // whatever the order or Tesseract's 90.
    QTest::newRow("a reading that is a word of the list stays")
        << QStringList{"ZENBPA", "ZENBRA"} << "ZENBPA" << QStringList{"ZENBRA"};
}

void TestOcrChoose::userWordsChooseAmongTheReadings() {
    QFETCH(QStringList, words);
    QFETCH(QString, kept);
    QFETCH(QStringList, others);
    using namespace letravo::ocrtool;
    Reading leading;
    leading.role = ReaderRole::Leads;
    // All characters are read at 0.98, so there is no doubtful one to let Tesseract in, and only
    // the list of words can change the outcome.
    for (const QChar c : QStringLiteral("ZENBPA"))
        leading.characters.characters.push_back(readAs(c, 0.98f));
    leading.text = recogniserText(leading.characters);
    Reading tesseract;
    tesseract.text = "ZENBRA";
    tesseract.confidence = 90;
    EngineSettings settings;
    // The words go straight into the settings, without parseUserWords, which userWordsRead tests
    // by itself.
    for (const QString& w : words)
        settings.userWords.push_back(w.toStdString());
    const ChosenReading chosen = chooseReading({leading, tesseract}, settings);
    QCOMPARE(QString::fromStdString(chosen.text), kept);
    QStringList offered;
    for (const std::string& o : chosen.others)
        offered << QString::fromStdString(o);
    QCOMPARE(offered, others);
}

namespace {

// A line's box from its left, top, width and height; `turned`: read from
// the right (a label upside down), its corners wound the other way.
letravo::ocrtool::TextLine lineAt(const QString& text, QRectF box, float certainty,
                                  bool turned = false) {
    letravo::ocrtool::TextLine l;
    l.text = text.toStdString();
    l.certainty = certainty;
    // Goes round from the top left: for the box at 100,100 of 60 by 20 these are (100,100),
    // (160,100), (160,120) and (100,120). Later points borrow from earlier ones, so their order
    // matters.
    const cv::Point2f a(float(box.left()), float(box.top())), b(float(box.right()), a.y),
        c(b.x, float(box.bottom())), d(a.x, c.y);
    // The turned box has the same four points but starts at the bottom right, so its first edge
    // runs from right to left, the way the text reads.
    l.corners = turned ? letravo::ocrtool::Quad{c, d, a, b} : letravo::ocrtool::Quad{a, b, c, d};
    return l;
}

} // namespace

void TestOcrChoose::repeatedLinesDropped_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QRectF>("firstBox");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QRectF>("secondBox");
    QTest::addColumn<bool>("turned"); // the second read from the right
    QTest::addColumn<QStringList>("kept");
    const QRectF label(100, 100, 60, 20);
    // The second box spans 130 to 158 by 101 to 119, wholly inside the label's 100 to 160 by 100
    // to 120, and its text is the end of the label's.
    QTest::newRow("a piece read again")
        << "@303" << label << "03" << QRectF(130, 101, 28, 18) << false << QStringList{"@303"};
    // The piece comes first and has the higher certainty, 0.9 against 0.5, and is still the one to
    // go: for a piece, the longer text counts and not the certainty.
    QTest::newRow("a piece, first of the two")
        << "3" << QRectF(101, 102, 12, 16) << "3185" << label << false << QStringList{"3185"};
    QTest::newRow("a piece of a line turned over")
        << "@303" << label << "03" << QRectF(130, 101, 28, 18) << true << QStringList{"@303"};
    // The boxes share 30 of their 60 pixels of width. Neither lies inside the other, so it is the
    // equal text that makes them one label.
    QTest::newRow("one label read twice, overlapping in half")
        << "浴室" << label << "浴室" << QRectF(130, 100, 60, 20) << false << QStringList{"浴室"};
    // Half of the small box, 10 of its 20 pixels, lies on the label, the same share as in the row
    // above; but 床 is no part of FL+450, so both are kept.
    QTest::newRow("a line half over another") << "床" << QRectF(90, 100, 20, 20) << "FL+450"
                                              << label << false << QStringList{"床", "FL+450"};
    // The label ends at 160 and its neighbour starts at 165, so nothing overlaps.
    QTest::newRow("neighbours side by side")
        << "AW-2" << label << "休憩室" << QRectF(165, 100, 60, 20) << false
        << QStringList{"AW-2", "休憩室"};
    // Equal text alone is no repeat: 40 pixels lie between the two boxes, and a drawing may well
    // have the same dimension twice.
    QTest::newRow("the same text apart") << "910" << label << "910" << QRectF(200, 100, 60, 20)
                                         << false << QStringList{"910", "910"};
}

void TestOcrChoose::repeatedLinesDropped() {
    QFETCH(QString, first);
    QFETCH(QRectF, firstBox);
    QFETCH(QString, second);
    QFETCH(QRectF, secondBox);
    QFETCH(bool, turned);
    QFETCH(QStringList, kept);
    // the first the surer where both read the same
    const std::vector<letravo::ocrtool::TextLine> lines = letravo::ocrtool::withoutRepeatedLines(
        {lineAt(first, firstBox, 0.9f), lineAt(second, secondBox, 0.5f, turned)});
    QStringList texts;
    for (const letravo::ocrtool::TextLine& l : lines)
        texts << QString::fromStdString(l.text);
    QCOMPARE(texts, kept);
}

void TestOcrChoose::columnEndMarksDropped_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a stroke of the last character read as a bracket")
        << QStringLiteral("手洗い)") << QStringLiteral("手洗い");
    // The opening bracket is the full-width one and the colon an ASCII one, so both kinds have to
    // be known as marks.
    QTest::newRow("marks at both ends, full-width too")
        << QStringLiteral("（物入:") << QStringLiteral("物入");
    QTest::newRow("a mark inside stays") << QStringLiteral("居=間") << QStringLiteral("居=間");
    // The v may be a stroke too, but nothing tells it from a real letter, so only marks are taken
    // off.
    QTest::newRow("letters and digits at the ends stay")
        << QStringLiteral("車庫v") << QStringLiteral("車庫v");
    // The full-width ２ lies in the same Unicode block as the full-width bracket and must not be
    // taken for a mark. It also stays full-width here, unlike in recogniserText.
    QTest::newRow("full-width digits stay") << QStringLiteral("２階") << QStringLiteral("２階");
    // Trimming from both ends has to stop when the text runs out, and gives an empty text.
    QTest::newRow("marks alone leave nothing") << QStringLiteral("):") << QString();
}

// A column's reading loses the marks a line's end or a stroke made at its
// ends, and nothing else.
void TestOcrChoose::columnEndMarksDropped() {
    QFETCH(QString, read);
    QFETCH(QString, kept);
    QCOMPARE(QString::fromStdString(letravo::ocrtool::columnWithoutEndMarks(read.toStdString())),
             kept);
}

// Creates the application object, which Qt needs before text can be drawn with fonts, as
// drawingSignsRead does.
QTEST_MAIN(TestOcrChoose)
#include "tst_ocrchoose.moc"
