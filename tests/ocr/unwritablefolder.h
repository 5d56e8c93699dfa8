#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>

// Makes an existing folder refuse new files for the life of the object:
// permissions first, and the immutable attribute where permissions do not
// bind (tests run as root in CI). isUnwritable() says whether it worked, so a
// test can skip on a file system that offers neither.
class UnwritableFolder {
public:
    explicit UnwritableFolder(QString path) : m_path(std::move(path)) {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (canCreateFile())
            m_immutable = QProcess::execute("chattr", {"+i", m_path}) == 0;
        m_unwritable = !canCreateFile();
    }
    ~UnwritableFolder() {
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_path});
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool isUnwritable() const { return m_unwritable; }

private:
    bool canCreateFile() const {
        QFile probe(QDir(m_path).filePath(".probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.remove();
        return true;
    }

    QString m_path;
    bool m_immutable = false;
    bool m_unwritable = false;
};
