// Faults a user met, driven as the user met them: a sort before a keystroke
// in the edit box, a cut cancelled after a review, a CAD that stops while
// the texts go in, and the desktop ending the session.
#include "cutsession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

using e2e::CutSession;

const QString kGrid = u"OCR 結果"_s;
const QString kEditBox = u"OCR 文字編集"_s;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kEnd = 0xff57;
constexpr quint32 kEscape = 0xff1b;

QStringList texts(const e2e::AtspiTable& table) {
    const int column = table.column(u"文字列"_s);
    QStringList out;
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        out << table.text(r, column);
    return out;
}

QString editBoxText(CutSession& session) {
    return session.atspi(u"find"_s, kEditBox, {u"--role"_s, u"text"_s})[u"text"_s].toString();
}

void clickButton(CutSession& session, const QString& caption) {
    const QJsonObject button = session.atspi(u"find"_s, caption, {u"--role"_s, u"push button"_s});
    QVERIFY2(!button.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(button));
}

// A key typed into the edit box after a click into it, at the end of its text.
void typeAtTheEndOfTheEditBox(CutSession& session, quint32 keysym) {
    const QJsonObject edit = session.atspi(u"find"_s, kEditBox, {u"--role"_s, u"text"_s});
    QVERIFY2(!edit.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(edit));
    QVERIFY2(e2e::waitUntil([&] {
                 return session.atspi(u"find"_s, kEditBox, {u"--role"_s, u"text"_s})[u"states"_s]
                     .toArray()
                     .contains(u"focused"_s);
             }),
             "the edit box does not take the focus");
    QVERIFY(session.desk().key(kEnd));
    QVERIFY(session.desk().key(keysym));
}

bool iniWasWrittenAtTheEnd(const QString& path) {
    QFile file(path);
    // The test's own settings hold [Form] and [Zoom]; the program's end
    // writes every key, [Color] among them.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("[Color]");
}

} // namespace

class TestFaultsE2e : public QObject {
    Q_OBJECT
private slots:
    void keystrokeAfterASortChangesTheRowShown();
    void cancelledCutLeavesTheRowsInsertable();
    void windowClosesWhileTheCadIsStopped();
    void terminationWritesTheSettings();
};

void TestFaultsE2e::keystrokeAfterASortChangesTheRowShown() {
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());
    const e2e::AtspiTable before = session.table(kGrid);
    QVERIFY2(before.rowCount() >= 3, qPrintable(session.atspiError()));
    const QStringList read = texts(before);

    // Enter in the edit box (it has the focus after the cut) shows row 2.
    QVERIFY(session.desk().key(kReturn));
    QVERIFY2(e2e::waitUntil([&] { return editBoxText(session) == read[1]; }),
             qPrintable(editBoxText(session)));
    const QString shown = read[1];

    // A sort by the strings moves the rows; then one key in the edit box.
    session.desk().click(e2e::centreOf(before.headerCell(before.column(u"文字列"_s))));
    QStringList sorted = read;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY2(e2e::waitUntil([&] { return texts(session.table(kGrid)) == sorted; }),
             qPrintable(texts(session.table(kGrid)).join(u" | "_s)));
    E2E_STEP(typeAtTheEndOfTheEditBox(session, u'z'));

    // Exactly the row shown got the key; every other row is as it was.
    QStringList expected = sorted;
    expected[expected.indexOf(shown)] = shown + u"z"_s;
    QVERIFY2(e2e::waitUntil([&] { return texts(session.table(kGrid)) == expected; }),
             qPrintable(texts(session.table(kGrid)).join(u" | "_s)));
    QCOMPARE(editBoxText(session), shown + u"z"_s);
}

void TestFaultsE2e::cancelledCutLeavesTheRowsInsertable() {
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());
    const QStringList read = texts(session.table(kGrid));
    QVERIFY2(!read.isEmpty(), qPrintable(session.atspiError()));
    // Row 1, in the edit box after the cut, corrected.
    E2E_STEP(typeAtTheEndOfTheEditBox(session, u'x'));
    const QString corrected = read[0] + u"x"_s;
    QVERIFY2(e2e::waitUntil([&] { return texts(session.table(kGrid)).value(0) == corrected; }),
             qPrintable(texts(session.table(kGrid)).join(u" | "_s)));

    // "切り取り" by mistake, and Escape at the CAD's first prompt (the cut
    // has brought the CAD to the front, so the key goes to it).
    session.desk().click(session.cutButton());
    QVERIFY2(e2e::waitUntil([&] {
                 return session.cad().promptText() == u"切り取りコーナーの 1 点目を指示 : "_s;
             }),
             qPrintable(session.cad().promptText()));
    QVERIFY(session.desk().key(kEscape));
    const QJsonObject memo = session.atspi(
        u"find"_s, u"メッセージ"_s,
        {u"--role"_s, u"text"_s, u"--contains"_s, u"PNG ファイルが見つかりません."_s});
    QVERIFY2(!memo.isEmpty(), qPrintable(session.atspiError()));

    QStringList expected = read;
    expected[0] = corrected;
    QCOMPARE(texts(session.table(kGrid)), expected);
    const QJsonObject insert =
        session.atspi(u"find"_s, u"TEXT 挿入"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(insert[u"states"_s].toArray().contains(u"enabled"_s),
             qPrintable(QJsonDocument(insert).toJson(QJsonDocument::Compact)));
    session.desk().click(e2e::centreOf(insert));
    const QString tempDxf = session.folder() + u"/temp.dxf"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(tempDxf); }), "no temp.dxf");
    // ezdxf told nothing of the encoding: the file says its code page.
    const QJsonObject dxf = e2e::readDxfWithEzdxf(tempDxf);
    QVERIFY(!dxf.isEmpty());
    QStringList inserted;
    for (const QJsonValue text : dxf[u"texts"_s].toArray())
        inserted << text[u"text"_s].toString();
    QCOMPARE(inserted, expected);
}

void TestFaultsE2e::windowClosesWhileTheCadIsStopped() {
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());
    const QString ini = session.folder() + u"/letravo.ini"_s;
    QVERIFY(!iniWasWrittenAtTheEnd(ini));

    // The CAD stops (SIGSTOP) and "TEXT 挿入" waits for its answer.
    const qint64 cad = session.cad().processId();
    QVERIFY(cad > 0 && ::kill(pid_t(cad), SIGSTOP) == 0);
    clickButton(session, u"TEXT 挿入"_s);
    QTest::qWait(1000);
    session.desk().requestClose(session.letravoWindow());
    const std::optional<int> exit = session.waitForLetravoEnd(2000);
    ::kill(pid_t(cad), SIGCONT);
    QVERIFY2(exit.has_value(), "LETRAVO did not close within 2 s");
    QCOMPARE(*exit, 0);
    QVERIFY(iniWasWrittenAtTheEnd(ini));
}

void TestFaultsE2e::terminationWritesTheSettings() {
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    const QString ini = session.folder() + u"/letravo.ini"_s;
    QVERIFY(!iniWasWrittenAtTheEnd(ini));
    QVERIFY(::kill(pid_t(session.letravoProcessId()), SIGTERM) == 0);
    const std::optional<int> exit = session.waitForLetravoEnd(5000);
    QVERIFY2(exit.has_value(), "LETRAVO did not end normally on SIGTERM");
    QCOMPARE(*exit, 0);
    QVERIFY(iniWasWrittenAtTheEnd(ini));
}

QTEST_MAIN(TestFaultsE2e)
#include "tst_faults_e2e.moc"
