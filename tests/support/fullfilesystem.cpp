/*
 * Mounts a 256 KiB tmpfs over a temporary folder, fills it on request until a write is refused,
 * and unmounts it at the end.
 */
#include "fullfilesystem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

FullFilesystem::FullFilesystem() {
    if (!m_dir.isValid())
        return;
    m_mounted =
        ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=256k") == 0;
}

FullFilesystem::~FullFilesystem() {
    // Runs before m_dir's destructor deletes the folder, which fails on a mount point; MNT_DETACH
    // succeeds even with files open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool FullFilesystem::fill() {
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(folder() + QStringLiteral(".filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    bool full = false;
    // Whole blocks first, then single bytes into the last partly used page.
    for (size_t size : {sizeof block, size_t(1)}) {
        while (true) {
            const ssize_t n = ::write(fd, block, size);
            if (n < 0) {
                // The single-byte pass overwrites the first pass's answer, so its error decides.
                full = errno == ENOSPC;
                break;
            }
        }
    }
    ::close(fd);
    return full;
}
