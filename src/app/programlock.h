#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One LETRAVO per program folder. Two of them would share source.png,
// result.txt and the settings file: one's OCR run read the other's capture
// and showed its texts at the wrong coordinates, and the settings of
// whoever closed first were lost. The lock is a file in the folder that
// names the holding process; the lock of a process that is gone counts for
// nothing, however old.
class ProgramFolderLock {
public:
    explicit ProgramFolderLock(const QString& programFolder);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // False when another LETRAVO holds the folder. A folder where no lock
    // can be made (read-only) is not held by anyone: true.
    bool isOurs() const { return m_ours; }
    // The process that holds the folder, when another does; 0 if unknown.
    qint64 holder() const { return m_holder; }

    // What the program says before it ends, when another one holds the folder.
    static QString heldMessage(const QString& programFolder, qint64 holder);

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_ours = true;
    qint64 m_holder = 0;
};

inline constexpr char16_t kProgramLockFile[] = u"letravo.lock";

// Whether the program can write its files into `programFolder`: a
// system-wide install (/usr/local) is the administrator's, not the user's.
bool isProgramFolderWritable(const QString& programFolder);
// What the program says at start when it cannot: every file it writes lies
// in its folder, so it asks for an install of the user's own.
QString unwritableFolderMessage(const QString& programFolder);
