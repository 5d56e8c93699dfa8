#include "app/programlock.h"

#include <QLockFile>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

ProgramFolderLock::ProgramFolderLock(const QString& programFolder)
    : m_lock(std::make_unique<QLockFile>(programFolder + QString::fromUtf16(kProgramLockFile))) {
    // A LETRAVO runs for days: only a dead holder makes a lock stale, never
    // its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return;
    if (m_lock->error() != QLockFile::LockFailedError)
        return; // no lock can be made here; nothing to share it with either
    m_ours = false;
    QString hostname;
    QString application;
    m_lock->getLockInfo(&m_holder, &hostname, &application);
}

ProgramFolderLock::~ProgramFolderLock() = default;

QString ProgramFolderLock::heldMessage(const QString& programFolder, qint64 holder) {
    const QString process = holder > 0 ? u" (プロセス %1)"_s.arg(holder) : QString();
    return u"このフォルダの LETRAVO はすでに起動しています%1。\n%2\n\n"
           u"同じフォルダの LETRAVO を 2 つ動かすと、切り取り画像と OCR 結果、設定が"
           u"混ざります。起動中の LETRAVO を使ってください。"_s.arg(process, programFolder);
}

bool isProgramFolderWritable(const QString& programFolder) {
    // Trying tells what permission bits alone do not (a read-only mount,
    // an ACL).
    QTemporaryFile probe(programFolder + u".letravo-write-check-XXXXXX"_s);
    return probe.open();
}

QString unwritableFolderMessage(const QString& programFolder) {
    return u"LETRAVO のフォルダに書き込めません。\n%1\n\n"
           u"LETRAVO は切り取り画像、OCR 結果、設定などをこのフォルダに書きます。"
           u"自分のホームにインストールしてください:\n"
           u"    bash scripts/install.sh    (~/.local/bin/letravo)"_s.arg(programFolder);
}
