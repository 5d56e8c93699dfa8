/*
 * Runs runOcr and checkOcrFiles against a real temporary folder, with a small shell script where
 * the OCR tool belongs. Before each test, and before each data row, init makes a new folder
 * holding source.png and empties the memo; a test then puts its script there, calls run() and
 * compares the returned lines and the memo. An empty optional means there is nothing to load, and
 * the memo says why, while a result that exists but cannot be read comes as an exception. The
 * scripts name their files without a path, so they depend on being started in the program folder.
 */
#include "ocr/ocrrun.h"
#include "ocrformat/ocrfiles.h"
#include "platform/qtprocessrunner.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

class TestOcrRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void checkOcrFilesListsWhatIsMissing_data();
    void checkOcrFilesListsWhatIsMissing();
    void runWithoutImageStartsNothing();
    void goodRunLoadsTheResult_data();
    void goodRunLoadsTheResult();
    void toolGetsTheImageInTheProgramFolder();
    void failedStartIsReportedWithItsCode();
    void noResultIsReported_data();
    void noResultIsReported();
    void toolThatFailedIsReportedAndNotLoaded_data();
    void toolThatFailedIsReportedAndNotLoaded();
    void stoppedRunIsNotLoadedNorReportedAsFailure_data();
    void stoppedRunIsNotLoadedNorReportedAsFailure();
    void unreadableResultThrows();

private:
    // The OCR tool as a shell script in the program folder.
    void writeTool(const QByteArray& body) {
        const QString path = m_folder + u"letravo-ocr"_s;
        QVERIFY(writeFileBytes(path, "#!/bin/sh\n" + body));
        // The execute bit lets the system start the script, and the read bit is needed too,
        // because /bin/sh opens the file itself to read the commands.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    std::optional<QStringList> run() { return runOcr(m_runner, m_folder, m_memoWriter); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QStringList m_memo;
    // Writes through this into m_memo, so what a test compares is every line since init cleared
    // the list, in the order it was written.
    MemoWriter m_memoWriter = [this](const QString& line) { m_memo << line; };
    QtProcessRunner m_runner;
};

void TestOcrRun::init() {
    // The new folder replaces the one of the row before, which is deleted with its QTemporaryDir.
    // Files such as result.txt, seen or under-way therefore cannot leak from one row into the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The closing slash is part of the value: file names are appended to it directly, here and in
    // the tests.
    m_folder = m_dir->path() + u'/';
    m_memo.clear();
    QVERIFY(writeFileBytes(m_folder + u"source.png"_s, "png"));
}

void TestOcrRun::checkOcrFilesListsWhatIsMissing_data() {
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("box");
    QTest::newRow("all there") << QStringList{} << u""_s;
    QTest::newRow("one model missing") << QStringList{u"letravo-ocr-rec.onnx"_s}
                                       << u"・letravo-ocr-rec.onnx\nファイルが不足しています。"_s;
    // Names must stand in the order of ocrFiles, since both the memo lines and the bullets are
    // compared in sequence.
    QTest::newRow("two missing, in the order checked")
        << QStringList{u"letravo-ocr"_s, u"eng.traineddata"_s}
        << u"・letravo-ocr\n・eng.traineddata\nファイルが不足しています。"_s;
}

void TestOcrRun::checkOcrFilesListsWhatIsMissing() {
    QFETCH(QStringList, missing);
    QFETCH(QString, box);
    // Creates each required file except those the row calls missing. One byte of content is
    // enough, as only presence is tested here. The size is passed along because a string_view need
    // not end in a NUL.
    for (std::string_view file : letravo::ocr::ocrFiles) {
        const QString name = QString::fromUtf8(file.data(), qsizetype(file.size()));
        if (!missing.contains(name))
            QVERIFY(writeFileBytes(m_folder + name, "x"));
    }
    QStringList boxes;
    const bool complete =
        checkOcrFiles(m_folder, m_memoWriter, [&](const QString& text) { boxes << text; });
    QCOMPARE(complete, missing.isEmpty());
    QStringList memo;
    for (const QString& name : missing)
        memo << name + u" が見つかりません."_s;
    QCOMPARE(m_memo, memo);
    // However many files are missing, the user gets a single box that lists them together; with
    // none missing no box is shown at all.
    QCOMPARE(boxes, box.isEmpty() ? QStringList{} : QStringList{box});
}

void TestOcrRun::runWithoutImageStartsNothing() {
    writeTool("touch started\n");
    QVERIFY(QFile::remove(m_folder + u"source.png"_s));
    QVERIFY(!run());
    QCOMPARE(m_memo, QStringList{u"PNG ファイルが見つかりません."_s});
    // The script would have left this file behind, so its absence shows that the image is checked
    // before the tool is started.
    QVERIFY(!QFile::exists(m_folder + u"started"_s));
}

void TestOcrRun::goodRunLoadsTheResult_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text =
        u"1: 洋室 6.0帖, (1,2), (3,4), (5,6), (7,8)\r\n2: WC, (0,0), (9,0), (9,5), (0,5)\r\n"_s;
    // The length is given because the bytes are data, not text. Each unit follows low byte first:
    // 洋, U+6D0B, becomes 0B 6D. Both rows must end in the same two lines, without a trace of the
    // mark or of the CR.
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : text)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-8 without a byte-order mark, LF")
        << u"1: 洋室 6.0帖, (1,2), (3,4), (5,6), (7,8)\n2: WC, (0,0), (9,0), (9,5), (0,5)\n"_s
               .toUtf8();
    QTest::newRow("UTF-16 LE with a byte-order mark, CR LF") << utf16le;
}

void TestOcrRun::goodRunLoadsTheResult() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFileBytes(m_folder + u"result.bytes"_s, bytes));
    // What a tool says on stderr on the way to a good end is no failure.
    writeTool("echo 'models loaded in 30 ms' >&2\ncp result.bytes result.txt\n");
    const std::optional<QStringList> lines = run();
    QVERIFY(lines);
    QCOMPARE(*lines, (QStringList{u"1: 洋室 6.0帖, (1,2), (3,4), (5,6), (7,8)"_s,
                                  u"2: WC, (0,0), (9,0), (9,5), (0,5)"_s}));
    QCOMPARE(m_memo, (QStringList{u"OCR を起動中 ..."_s, u"OCR 結果を読み込み中 ..."_s}));
}

void TestOcrRun::toolGetsTheImageInTheProgramFolder() {
    writeTool("printf '%s\\n' \"$(pwd)\" \"$@\" > result.txt\n");
    const std::optional<QStringList> lines = run();
    QVERIFY(lines);
    // The script prints its working directory and then one line for each argument. Exactly two
    // lines thus prove that the image path is the sole argument. pwd gives no closing slash, hence
    // m_dir->path() and not m_folder for the first.
    QCOMPARE(*lines, (QStringList{m_dir->path(), m_folder + u"source.png"_s}));
}

void TestOcrRun::failedStartIsReportedWithItsCode() {
    // No tool in the folder: the system says ENOENT, 2.
    QVERIFY(!run());
    // A failed start does not end the run early: the result file is still looked for, which adds
    // the third line.
    QCOMPARE(m_memo, (QStringList{u"OCR を起動中 ..."_s, u"letravo-ocr の起動に失敗しました. 2"_s,
                                  u"OCR 結果ファイル(result.txt) が見つかりません."_s}));
}

void TestOcrRun::noResultIsReported_data() {
    QTest::addColumn<bool>("earlierResult");
    QTest::newRow("the tool wrote nothing") << false;
    QTest::newRow("an earlier result is not taken for this one") << true;
}

void TestOcrRun::noResultIsReported() {
    QFETCH(bool, earlierResult);
    if (earlierResult) {
        QVERIFY(writeFileBytes(m_folder + u"result.txt"_s, "1: old, (0,0), (1,0), (1,1), (0,1)\n"));
        QVERIFY(writeFileBytes(m_folder + u"result.conf"_s, "0.5\n"));
    }
    // What the tool found when it started shows whether the earlier files were gone by then.
    writeTool("ls > seen\n");
    QVERIFY(!run());
    QCOMPARE(m_memo, (QStringList{u"OCR を起動中 ..."_s,
                                  u"OCR 結果ファイル(result.txt) が見つかりません."_s}));
    const QByteArray seen = readFileBytes(m_folder + u"seen"_s);
    QVERIFY(seen.contains("source.png"));
    QVERIFY(!seen.contains("result"));
}

void TestOcrRun::toolThatFailedIsReportedAndNotLoaded_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("memo");
    const QString started = u"OCR を起動中 ..."_s;
    const QString noResult = u"OCR 結果ファイル(result.txt) が見つかりません."_s;
    const QString notRead =
        u"letravo-ocr が異常終了したため, OCR 結果ファイル(result.txt) を読み込みません."_s;
    // The doubled backslash leaves \n for the shell's printf to turn into a line break.
    const QByteArray writeResult = "printf '1: A, (0,0), (1,0), (1,1), (0,1)\\n' > result.txt\n";
    QTest::newRow("exit 1 with a message, no result")
        << QByteArray("echo 'letravo-ocr: cannot read source.png' >&2\nexit 1\n")
        << QStringList{started, noResult, u"letravo-ocr が終了コード 1 で終了しました."_s,
                       u"エラー出力: letravo-ocr: cannot read source.png"_s};
    QTest::newRow("exit 2 without a word, no result")
        << QByteArray("exit 2\n")
        << QStringList{started, noResult, u"letravo-ocr が終了コード 2 で終了しました."_s};
    // The memo first says what became of the result, then how the tool ended, then what it wrote
    // to stderr, if anything. A result that looks complete is still refused after a crash or a
    // nonzero exit code. The ulimit keeps the crash from leaving a core file.
    QTest::newRow("a result, then a crash")
        << writeResult + "echo 'half done' >&2\nulimit -c 0\nkill -SEGV $$\n"
        << QStringList{started, notRead, u"letravo-ocr がシグナル 11 (SIGSEGV) で終了しました."_s,
                       u"エラー出力: half done"_s};
    QTest::newRow("a result, then exit 1")
        << writeResult + "echo 'letravo-ocr: out of memory' >&2\nexit 1\n"
        << QStringList{started, notRead, u"letravo-ocr が終了コード 1 で終了しました."_s,
                       u"エラー出力: letravo-ocr: out of memory"_s};
}

void TestOcrRun::toolThatFailedIsReportedAndNotLoaded() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, memo);
    writeTool(body);
    QVERIFY(!run());
    QCOMPARE(m_memo, memo);
}

void TestOcrRun::stoppedRunIsNotLoadedNorReportedAsFailure_data() {
    QTest::addColumn<bool>("resultFirst");
    QTest::addColumn<QStringList>("memo");
    QTest::newRow("stopped before a result")
        << false
        << QStringList{u"OCR を起動中 ..."_s, u"OCR 結果ファイル(result.txt) が見つかりません."_s};
    // A stop is asked for by the user, so neither row expects a line about a signal or an exit
    // code.
    QTest::newRow("stopped after a result")
        << true
        << QStringList{u"OCR を起動中 ..."_s,
                       u"OCR を中止したため, OCR 結果ファイル(result.txt) を読み込みません."_s};
}

void TestOcrRun::stoppedRunIsNotLoadedNorReportedAsFailure() {
    QFETCH(bool, resultFirst);
    QFETCH(QStringList, memo);
    // The tool would run for an hour; the program stops it once it is under
    // way, as a closing window does. exec: the stopped process is the sleeping one.
    writeTool((resultFirst ? "printf '1: A, (0,0), (1,0), (1,1), (0,1)\\n' > result.txt\n" : "") +
              QByteArray("touch under-way\nexec sleep 3600\n"));
    QTimer poll;
    // The timer fires while run() is still waiting, which works only as long as the runner keeps
    // an event loop going. It goes on firing every 20 ms, so stopWaiting may be called more than
    // once for one run.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(m_folder + u"under-way"_s))
            m_runner.stopWaiting();
    });
    poll.start(20);
    QVERIFY(!run());
    QCOMPARE(m_memo, memo);
}

void TestOcrRun::unreadableResultThrows() {
    // A folder by that name exists but cannot be read as a file, even by root, whom file
    // permissions would not stop.
    writeTool("mkdir result.txt\n");
    try {
        run();
        QFAIL("a result that cannot be read went by");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(m_folder + u"result.txt"_s));
    }
    QCOMPARE(m_memo.last(), u"OCR 結果を読み込み中 ..."_s);
}

QTEST_MAIN(TestOcrRun)
#include "tst_ocrrun.moc"
