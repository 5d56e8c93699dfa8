#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) on a temporary folder, for tests of
// what a writer does when the disk is full. Mounting needs root (CI runs as
// root); active() is false where it cannot be had, and the test must then
// claim nothing about a full disk.
class FullFilesystem {
public:
    FullFilesystem();
    ~FullFilesystem();
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    bool active() const { return m_mounted; }
    // The folder, with a trailing "/".
    QString folder() const { return m_dir.path() + u'/'; }
    // Takes every byte that is left, so that the next write fails; the files
    // already there stay as they are.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
