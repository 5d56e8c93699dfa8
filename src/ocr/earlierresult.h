#pragma once

#include <QString>
#include <QStringList>

// The files of the result the grid shows, kept while a cut makes new ones.
// A cut deletes source.png, result.txt and result.conf before it captures,
// so that no earlier file is read as its own. If it then loads no result (the
// pick was cancelled, the CAD or the tool failed) the grid still shows the
// earlier rows, and their preview and erased-text images must still find the
// image and the lines they came from: those files come back.
class EarlierResultFiles {
public:
    // Moves the files aside, beside themselves in `programFolder`. Files that
    // are not there are not missed later.
    explicit EarlierResultFiles(const QString& programFolder);
    // Puts the earlier files back in place of whatever the cut left, unless
    // the cut loaded a result of its own (drop()).
    ~EarlierResultFiles();
    EarlierResultFiles(const EarlierResultFiles&) = delete;
    EarlierResultFiles& operator=(const EarlierResultFiles&) = delete;

    // The cut's own result stands: the earlier files are deleted.
    void drop();

    // The names the files wait under, for the tests.
    // Not "*.earlier": letravo-ocr keeps result.conf aside under that name
    // while it puts its files in place.
    static QString keptName(const QString& file) { return file + QStringLiteral(".before-cut"); }

private:
    QString m_folder;
    QStringList m_kept; // file names moved aside
    bool m_dropped = false;
};
