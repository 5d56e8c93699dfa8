#include "ocr/earlierresult.h"

#include "ocr/ocrrun.h"

#include <QFile>

namespace {
const QStringList& resultFiles() {
    static const QStringList files{ocrFilePath({}, letravo::ocr::sourceImageFile),
                                   ocrFilePath({}, letravo::ocr::resultFile),
                                   ocrFilePath({}, letravo::ocr::confidenceFile),
                                   ocrFilePath({}, letravo::ocr::alternativesFile)};
    return files;
}
} // namespace

EarlierResultFiles::EarlierResultFiles(const QString& programFolder) : m_folder(programFolder) {
    for (const QString& file : resultFiles()) {
        const QString kept = m_folder + keptName(file);
        QFile::remove(kept); // left by a program that ended mid-cut
        if (QFile::rename(m_folder + file, kept))
            m_kept << file;
        else
            QFile::remove(m_folder + file); // it must not pass for the cut's own
    }
}

EarlierResultFiles::~EarlierResultFiles() {
    for (const QString& file : std::as_const(m_kept)) {
        const QString kept = m_folder + keptName(file);
        if (m_dropped) {
            QFile::remove(kept);
            continue;
        }
        QFile::remove(m_folder + file);
        QFile::rename(kept, m_folder + file);
    }
    if (m_dropped)
        return;
    // A file the earlier result did not have is not left from the cut either.
    for (const QString& file : resultFiles())
        if (!m_kept.contains(file))
            QFile::remove(m_folder + file);
}

void EarlierResultFiles::drop() {
    m_dropped = true;
}
