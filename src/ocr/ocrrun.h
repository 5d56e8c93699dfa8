#pragma once

#include "ocrformat/ocrfiles.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

class ProcessRunner;

// One of the files of ocr/ocrfiles.h in `programFolder` (with its trailing "/").
inline QString ocrFilePath(const QString& programFolder, std::string_view name) {
    return programFolder + QLatin1StringView(QByteArrayView(name));
}

// Where the OCR run writes its progress and failure lines: the memo.
using MemoWriter = std::function<void(const QString& line)>;
// A plain message box the user closes.
using MessageBox = std::function<void(const QString& text)>;

// True when every OCR file lies in `programFolder` (with its trailing "/").
// Otherwise each missing file gets the memo line "<name> が見つかりません.",
// the message box lists them ("・<name>" and a line feed each, then
// "ファイルが不足しています。") and the result is false once it is closed.
bool checkOcrFiles(const QString& programFolder, const MemoWriter& memo,
                   const MessageBox& showMessage);

// The OCR run on the captured image: runs the OCR tool on source.png of
// `programFolder` with the folder as its current folder, waiting with the
// window usable, and gives the lines of the result.txt it leaves (UTF-8, or
// as a byte-order mark says). Nothing, with the reason in the memo, when
// there is no source.png or no result.txt; a tool that cannot start is
// reported with the system's error number and the run goes on to look for
// its result. A tool that did not end normally (a non-zero exit, a signal)
// has its result.txt left unread; the memo tells how it ended and the last
// line it wrote to stderr. A run ended by ProcessRunner::stopWaiting is not
// read either, and its ending goes unsaid. result.txt and result.conf are
// deleted before the tool starts, so that an earlier result, or earlier
// confidences, are never taken for this run's. Throws std::runtime_error
// naming the file when result.txt exists but cannot be read.
std::optional<QStringList> runOcr(ProcessRunner& processes, const QString& programFolder,
                                  const MemoWriter& memo);
