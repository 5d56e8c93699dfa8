#pragma once

#include <QFileDevice>
#include <QString>

// Makes a folder read-only for this process, and the programs it starts, for
// the object's life. Tests run as root in CI, and root writes through
// permission bits; while the object lives the process also gives up the
// capability that lets it do so, and the programs it starts get none, so the
// folder is as read-only to the test and its tools as it is to a user.
// Nothing is left on the disk but permission bits, put back as they were:
// a test that dies mid-way leaves a folder that can still be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the folder could not be made read-only (the test must not
    // then claim anything about a failed write).
    bool active() const { return m_active; }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_active = false;
    bool m_droppedCapability = false;
    int m_securebits = -1; // the earlier ones, once changed
};
