#pragma once

#include <QString>

// Makes a folder read-only for this process for the object's life. Tests run
// as root in CI, and root writes through permission bits; while the object
// lives the process also gives up the capability that lets it do so, so the
// folder is as read-only to the test as it is to a user.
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
    bool m_active = false;
    bool m_droppedCapability = false;
};
