#include "ocr/ocrrun.h"

#include "ocr/processrunner.h"
#include "ocrformat/ocrfiles.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// How the tool ended, when not normally, and the last thing it said.
void memoToolEnding(const QString& tool, const ProcessOutcome& outcome, const MemoWriter& memo) {
    if (outcome.ending == ProcessOutcome::Ending::Exited) {
        memo(tool + u" が終了コード "_s + QString::number(outcome.exitCode) +
             u" で終了しました."_s);
    } else {
        QString signal = QString::number(outcome.signal);
        if (!outcome.signalName.isEmpty())
            signal += u" ("_s + outcome.signalName + u')';
        memo(tool + u" がシグナル "_s + signal + u" で終了しました."_s);
    }
    if (!outcome.lastErrorLine.isEmpty())
        memo(u"エラー出力: "_s + outcome.lastErrorLine);
}
} // namespace

bool checkOcrFiles(const QString& programFolder, const MemoWriter& memo,
                   const MessageBox& showMessage) {
    QString message;
    for (std::string_view file : letravo::ocr::ocrFiles) {
        const QString name = toQString(file);
        if (QFile::exists(programFolder + name))
            continue;
        message += u"・"_s + name + u'\n';
        memo(name + u" が見つかりません."_s);
    }
    if (message.isEmpty())
        return true;
    showMessage(message + u"ファイルが不足しています。"_s);
    return false;
}

std::optional<QStringList> runOcr(ProcessRunner& processes, const QString& programFolder,
                                  const MemoWriter& memo) {
    const QString image = ocrFilePath(programFolder, letravo::ocr::sourceImageFile);
    if (!QFile::exists(image)) {
        memo(u"PNG ファイルが見つかりません."_s);
        return std::nullopt;
    }
    memo(u"OCR を起動中 ..."_s);
    const QString result = ocrFilePath(programFolder, letravo::ocr::resultFile);
    QFile::remove(result);
    QFile::remove(ocrFilePath(programFolder, letravo::ocr::confidenceFile));
    QFile::remove(ocrFilePath(programFolder, letravo::ocr::alternativesFile));

    const QString tool = toQString(letravo::ocr::ocrToolFile);
    quint32 errorCode = 0;
    ProcessOutcome outcome;
    if (processes.runProcess(programFolder + tool, image, {},
                             ProcessStart{.wait = true, .startMinimised = true}, errorCode))
        outcome = processes.lastOutcome();
    else
        memo(tool + u" の起動に失敗しました. "_s + QString::number(errorCode));
    // The tool has ended; the pause lets a file system that reports late catch up.
    QThread::msleep(100);

    // A run that the closing program stopped is nobody's failure: it is not
    // loaded, and nothing is said of how the tool ended.
    const bool stopped = outcome.ending == ProcessOutcome::Ending::Stopped;
    const bool failed = !outcome.endedNormally() && !stopped;
    if (!QFile::exists(result)) {
        memo(u"OCR 結果ファイル(result.txt) が見つかりません."_s);
        if (failed)
            memoToolEnding(tool, outcome, memo);
        return std::nullopt;
    }
    // What a tool leaves before it fails may be a part of the result, or a
    // wrong one.
    if (stopped) {
        memo(u"OCR を中止したため, OCR 結果ファイル(result.txt) を読み込みません."_s);
        return std::nullopt;
    }
    if (failed) {
        memo(tool + u" が異常終了したため, OCR 結果ファイル(result.txt) を読み込みません."_s);
        memoToolEnding(tool, outcome, memo);
        return std::nullopt;
    }
    memo(u"OCR 結果を読み込み中 ..."_s);
    return loadTextLines(result);
}
