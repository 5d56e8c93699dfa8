// One LETRAVO per program folder: a second start on a folder in use is
// refused, a lock its holder left by dying is not.
#include "app/programlock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProgramLock : public QObject {
    Q_OBJECT
private slots:
    void secondLockOnAFolderIsRefused();
    void lockOfADeadProcessIsTaken();
};

void TestProgramLock::secondLockOnAFolderIsRefused() {
    QTemporaryDir folder;
    const QString path = folder.path() + u'/';
    {
        const ProgramFolderLock first(path);
        QVERIFY(first.isOurs());
        const ProgramFolderLock second(path);
        QVERIFY(!second.isOurs());
        QCOMPARE(second.holder(), QCoreApplication::applicationPid());
        QVERIFY(ProgramFolderLock::heldMessage(path, second.holder())
                    .contains(QString::number(QCoreApplication::applicationPid())));
        // Another folder is another program.
        QTemporaryDir other;
        QVERIFY(ProgramFolderLock(other.path() + u'/').isOurs());
    }
    // The first one's end frees the folder.
    QVERIFY(ProgramFolderLock(path).isOurs());
}

void TestProgramLock::lockOfADeadProcessIsTaken() {
    QTemporaryDir folder;
    const QString path = folder.path() + u'/';
    // A process that has ended: its number names no process now.
    QProcess gone;
    gone.start(u"true"_s, {});
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    QFile lock(path + QString::fromUtf16(kProgramLockFile));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nletravo\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();
    QVERIFY(ProgramFolderLock(path).isOurs());
}

QTEST_GUILESS_MAIN(TestProgramLock)
#include "tst_programlock.moc"
