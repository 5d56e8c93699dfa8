#include "ocr/ocrrun.h"

#include "ocr/ocrfiles.h"
#include "ocr/textlines.h"
#include "platform/processrunner.h"

#include <QFile>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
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
    const QString image = programFolder + QString::fromUtf16(kSourceImageFile);
    if (!QFile::exists(image)) {
        memo(u"PNG ファイルが見つかりません."_s);
        return std::nullopt;
    }
    memo(u"OCR を起動中 ..."_s);
    const QString result = programFolder + QString::fromUtf16(kOcrResultFile);
    QFile::remove(result);
    QFile::remove(programFolder + QString::fromUtf16(kOcrConfidenceFile));

    const QString tool = toQString(letravo::ocr::ocrToolFile);
    quint32 errorCode = 0;
    if (!processes.runProcess(programFolder + tool, image, {}, true, false, true, errorCode))
        memo(tool + u" の起動に失敗しました. "_s + QString::number(errorCode));
    // The tool has ended; the pause lets a file system that reports late catch up.
    QThread::msleep(100);

    if (!QFile::exists(result)) {
        memo(u"OCR 結果ファイル(result.txt) が見つかりません."_s);
        return std::nullopt;
    }
    memo(u"OCR 結果を読み込み中 ..."_s);
    return loadTextLines(result);
}
