#include "readonlyfolder.h"

#include <QFile>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool setEffectiveCapability(int capability, bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned word = unsigned(capability) / 32;
    const unsigned bit = 1u << (unsigned(capability) % 32);
    if (on)
        data[word].effective |= bit;
    else
        data[word].effective &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path)
    : m_path(path), m_permissions(QFile::permissions(path) &
                                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) {
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
        return;
    if (geteuid() == 0) {
        // A program root starts gets every capability back; with "no root"
        // set it gets none, and the folder holds for the tools a test runs.
        const int securebits = prctl(PR_GET_SECUREBITS);
        if (securebits < 0 || prctl(PR_SET_SECUREBITS, securebits | SECBIT_NOROOT) != 0)
            return;
        m_securebits = securebits;
        m_droppedCapability = setEffectiveCapability(CAP_DAC_OVERRIDE, false);
        if (!m_droppedCapability)
            return;
    }
    // Proof, not hope: the folder must now refuse a new file.
    QFile probe(path + QStringLiteral("/.probe"));
    m_active = !probe.open(QIODevice::WriteOnly);
    if (!m_active)
        probe.remove();
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (m_droppedCapability)
        setEffectiveCapability(CAP_DAC_OVERRIDE, true);
    if (m_securebits >= 0)
        prctl(PR_SET_SECUREBITS, m_securebits);
    QFile::setPermissions(m_path, m_permissions);
}
