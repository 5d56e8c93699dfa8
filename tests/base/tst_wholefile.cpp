/*
 * Checks that writeWholeFile either replaces a file completely or leaves its earlier content
 * alone, with no other file in the folder in both cases. The failure test is driven by a table:
 * `where` picks the way in which the write is made to fail, and the same checks at the end serve
 * each row.
 */
#include "base/wholefile.h"
#include "fullfilesystem.h"
#include "readonlyfolder.h"
#include "testfiles.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestWholeFile : public QObject {
    Q_OBJECT
private slots:
    void writesTheBytesAndNothingElse();
    void failureKeepsTheEarlierFile_data();
    void failureKeepsTheEarlierFile();
};

void TestWholeFile::writesTheBytesAndNothingElse() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"letravo.ini"_s);
    // The earlier content is longer than the new, so a write that did not cut the file off would
    // leave a tail after the five bytes of "new\r\n".
    QVERIFY(writeFileBytes(path, "earlier, and longer than what replaces it"));
    QString error;
    QVERIFY(writeWholeFile(path, QByteArray("new\r\n"), &error));
    QCOMPARE(readFileBytes(path), QByteArray("new\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"letravo.ini"_s});
}

void TestWholeFile::failureKeepsTheEarlierFile_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("full disk, a small write that stays in the buffer")
        << u"full disk"_s << QByteArray("Left=30\r\n");
    QTest::newRow("full disk, a large write") << u"full disk"_s << QByteArray(100000, 'x');
    QTest::newRow("read-only folder") << u"read-only folder"_s << QByteArray("Left=30\r\n");
    QTest::newRow("the writer gives up") << u"writer fails"_s << QByteArray("half");
}

void TestWholeFile::failureKeepsTheEarlierFile() {
    QFETCH(QString, where);
    QFETCH(QByteArray, bytes);
    const QByteArray earlier = "[Form]\r\nLeft=1\r\n";
    FullFilesystem disk;
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    if (where == u"full disk"_s) {
        if (!disk.active())
            QSKIP("no small file system can be mounted here (needs root)");
        folder = disk.folder();
    }
    const QString path = folder + u"letravo.ini"_s;
    QVERIFY(writeFileBytes(path, earlier));
    std::unique_ptr<ReadOnlyFolder> readOnly;
    // The disk is filled after the earlier file has been written, as that file needs room too.
    if (where == u"full disk"_s)
        QVERIFY(disk.fill());
    if (where == u"read-only folder"_s) {
        readOnly = std::make_unique<ReadOnlyFolder>(dir.path());
        if (!readOnly->active())
            QSKIP("cannot make a folder read-only here");
    }

    QString error;
    // The lambda writes the four bytes of "half" and then reports failure, as 4 < 0 is false. The
    // write is thus given up after data has gone into the device.
    const bool written =
        where == u"writer fails"_s
            ? writeWholeFile(
                  path, [&](QIODevice& file) { return file.write(bytes) < 0; }, &error)
            : writeWholeFile(path, bytes, &error);
    readOnly.reset();
    QVERIFY(!written);
    // A writer that gives up by itself need not leave a message; failures of the file system must.
    QVERIFY(where == u"writer fails"_s || !error.isEmpty());
    QCOMPARE(readFileBytes(path), earlier);
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList{u"letravo.ini"_s}); // no temporary file left behind
}

QTEST_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
