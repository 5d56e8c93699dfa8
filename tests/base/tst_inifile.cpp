/*
 * Runs IniFile over real files and compares the values it returns, or the exact bytes it leaves on
 * disk. Most tests write a starting file, build an IniFile on its path, call it, then read the
 * file back as raw bytes, so that line ends, spelling and encoding count too. Rows of a
 * data-driven test reuse one file name, so each row writes its file anew before the object is
 * built. Expected values are literals, so a change in the written layout shows up here as a failed
 * comparison.
 */
#include "base/codepage.h"
#include "base/inifile.h"
#include "readonlyfolder.h"
#include "testfiles.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test. A slot ending in _data is no test of its own: it
// supplies the rows for the slot it is named after, so the two names must stay paired.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void lineBreaksNeverReachTheFile_data();
    void lineBreaksNeverReachTheFile();
    void writesCodePage932();
    void unicodeFileStaysUnicode_data();
    void unicodeFileStaysUnicode();
    void missingFileIsCreatedOnFirstWrite();
    void failedWriteKeepsTheFile();

private:
    // Lives as long as the test object and is deleted with its contents. Tests that use it pick
    // different file names, so none depends on what another left behind.
    QTemporaryDir m_dir;
};

void TestIniFile::reading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<missing>" when there is no value
    // Duplicates are deliberate: Left stands twice in the first [Form], and [Form] itself comes
    // twice. Left must therefore give 12 and not 99, and Top, which is only in the second [Form],
    // must not be found.
    const QByteArray base = "; comment=1\r\n[Form]\r\nLeft = 12 \r\nEmpty=\r\n"
                            "Quoted=\" a b \"\r\nSingle='x'\r\nHalf=\"x\r\nLeft=99\r\n"
                            "[Deg]\r\nStep=5\r\n[Form]\r\nTop=7\r\n";
    QTest::newRow("blanks trimmed") << base << u"Form"_s << u"Left"_s << u"12"_s;
    QTest::newRow("letter case of names") << base << u"FORM"_s << u"left"_s << u"12"_s;
    // Only an absent value turns into "<missing>" in the test, so an empty expected text proves
    // that the key was found.
    QTest::newRow("empty value is not missing") << base << u"Form"_s << u"Empty"_s << u""_s;
    QTest::newRow("double quotes removed") << base << u"Form"_s << u"Quoted"_s << u" a b "_s;
    QTest::newRow("single quotes removed") << base << u"Form"_s << u"Single"_s << u"x"_s;
    QTest::newRow("unmatched quote kept") << base << u"Form"_s << u"Half"_s << u"\"x"_s;
    QTest::newRow("other section") << base << u"Deg"_s << u"Step"_s << u"5"_s;
    QTest::newRow("key of another section") << base << u"Deg"_s << u"Left"_s << u"<missing>"_s;
    QTest::newRow("second section of a name is not read")
        << base << u"Form"_s << u"Top"_s << u"<missing>"_s;
    // The first line holds an equals sign before any section. Taken for a key, it would be ";
    // comment" in the section with the empty name, which is what this row asks for.
    QTest::newRow("comment is no key") << base << u""_s << u"; comment"_s << u"<missing>"_s;
    QTest::newRow("LF line ends") << QByteArray("[a]\nk=v\n") << u"a"_s << u"k"_s << u"v"_s;
    QTest::newRow("no final line end") << QByteArray("[a]\r\nk=v") << u"a"_s << u"k"_s << u"v"_s;
    QTest::newRow("Japanese value")
        << cp932::encode(u"[a]\r\nk=洋室\r\n") << u"a"_s << u"k"_s << u"洋室"_s;
}

void TestIniFile::reading() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(u"read.ini"_s);
    QVERIFY(writeFileBytes(path, file));
    const IniFile ini(path);
    QCOMPARE(ini.value(section, key).value_or(u"<missing>"_s), expected);
}

void TestIniFile::writing_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");
    // The key matches whatever its letter case. Its line is rebuilt from the file's own spelling
    // without the blanks, so " LEFT = 1" becomes "LEFT=v", while the section line stays as it was.
    QTest::newRow("replaced in place, spelling kept")
        << QByteArray("[form]\r\n; note\r\n LEFT = 1\r\nTop=2\r\n") << u"Form"_s << u"Left"_s
        << QByteArray("[form]\r\n; note\r\nLEFT=v\r\nTop=2\r\n");
    QTest::newRow("first of duplicate keys replaced")
        << QByteArray("[a]\r\nk=1\r\nk=2\r\n") << u"a"_s << u"k"_s
        << QByteArray("[a]\r\nk=v\r\nk=2\r\n");
    // The new line goes after the last key and before the blank line, so the gap between the
    // sections is kept.
    QTest::newRow("missing key at the end of its section")
        << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n") << u"a"_s << u"k"_s
        << QByteArray("[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n");
    // Added lines end in CR LF even in a file of LF lines, whose own line ends are not converted.
    QTest::newRow("missing section at the end of the file")
        << QByteArray("[a]\nx=1\n") << u"b"_s << u"k"_s << QByteArray("[a]\nx=1\n[b]\r\nk=v\r\n");
    // The unfinished last line must get its line end first; otherwise the two would run together
    // as "x=1k=v".
    QTest::newRow("last line without line end")
        << QByteArray("[a]\r\nx=1") << u"a"_s << u"k"_s << QByteArray("[a]\r\nx=1\r\nk=v\r\n");
    // FF FE stands in the middle of the file here, so it is no byte order mark, and both bytes
    // must come out unchanged although a later line is rewritten.
    QTest::newRow("other lines kept byte for byte")
        << QByteArray("junk line\n[a]  \r\n;c=1\r\n\xff\xfe=odd\r\nk = old\r\n") << u"A"_s << u"K"_s
        << QByteArray("junk line\n[a]  \r\n;c=1\r\n\xff\xfe=odd\r\nk=v\r\n");
}

void TestIniFile::writing() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(u"write.ini"_s);
    QVERIFY(writeFileBytes(path, before));
    IniFile ini(path);
    ini.writeString(section, key, u"v"_s);
    QCOMPARE(readFileBytes(path), after);
    // A new object has to read the value from disk, so this cannot pass on what the first one
    // holds in memory.
    QCOMPARE(IniFile(path).value(section, key), std::optional<QString>(u"v"_s));
}

void TestIniFile::lineBreaksNeverReachTheFile_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a pasted section after LF") << u"7\n[Form]\nLeft=-30000"_s << u"7"_s;
    QTest::newRow("CR LF") << u"7\r\n[Form]\r\nLeft=-30000"_s << u"7"_s;
    QTest::newRow("CR alone") << u"7\r[Form]"_s << u"7"_s;
    // Nothing stands before the break, so the key stays in the file with an empty value.
    QTest::newRow("a break first") << u"\nLeft=-30000"_s << u""_s;
}

// A value pasted with line breaks would write lines of its own: sections and
// keys that later writes and reads would take for the real ones. What stands
// before the first break is what the user typed into the one-line box.
void TestIniFile::lineBreaksNeverReachTheFile() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    const QString path = m_dir.filePath(u"breaks.ini"_s);
    QVERIFY(writeFileBytes(path, "[Form]\r\nLeft=1\r\n[Deg]\r\nStep=90\r\n[XY]\r\nStep=0.5\r\n"));
    IniFile ini(path);
    ini.writeString(u"Deg"_s, u"Step"_s, value);
    // A second write through the same object would also bring out pasted lines that it had kept in
    // memory.
    ini.writeString(u"Form"_s, u"Left"_s, u"2"_s);
    QCOMPARE(readFileBytes(path),
             "[Form]\r\nLeft=2\r\n[Deg]\r\nStep=" + stored.toLatin1() + "\r\n[XY]\r\nStep=0.5\r\n");
}

void TestIniFile::unicodeFileStaysUnicode_data() {
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("UTF-16 LE") << false;
    QTest::newRow("UTF-16 BE") << true;
}

void TestIniFile::unicodeFileStaysUnicode() {
    QFETCH(bool, bigEndian);
    const auto utf16 = [&](const QString& text) {
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        // The encoder adds no byte order mark by default, so the mark is put in front by hand, in
        // the matching byte order.
        return QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) +
               QByteArray(encoder.encode(text));
    };
    const QString path = m_dir.filePath(u"unicode.ini"_s);
    QVERIFY(writeFileBytes(path, utf16(u"; 設定\r\n[Form]\r\nLeft=12\r\n[Deg]\r\nStep=5\r\n"_s)));
    IniFile ini(path);
    QCOMPARE(ini.readInteger(u"Form"_s, u"Left"_s, 0), 12);
    QCOMPARE(ini.readString(u"Deg"_s, u"Step"_s, u"90"_s), u"5"_s);
    ini.writeString(u"Deg"_s, u"Step"_s, u"15"_s);
    ini.writeString(u"Name"_s, u"Title"_s, u"図面 ①"_s); // beyond code page 932's reach too
    QCOMPARE(
        readFileBytes(path),
        utf16(u"; 設定\r\n[Form]\r\nLeft=12\r\n[Deg]\r\nStep=15\r\n[Name]\r\nTitle=図面 ①\r\n"_s));
    QCOMPARE(IniFile(path).readString(u"Name"_s, u"Title"_s, {}), u"図面 ①"_s);
}

void TestIniFile::writesCodePage932() {
    const QString path = m_dir.filePath(u"cp932.ini"_s);
    // With no file there is no byte order mark to follow, and the new file is written in code page
    // 932.
    QFile::remove(path);
    IniFile ini(path);
    ini.writeString(u"TargetCAD"_s, u"Name"_s, u"図面€"_s);
    // 図 is 0x907D and 面 is 0x96CA; the euro sign has no code there and becomes a question mark.
    QCOMPARE(readFileBytes(path), QByteArray("[TargetCAD]\r\nName=\x90\x7D\x96\xCA?\r\n"));
}

void TestIniFile::missingFileIsCreatedOnFirstWrite() {
    const QString path = m_dir.filePath(u"new.ini"_s);
    QFile::remove(path);
    IniFile ini(path);
    // Reading a default must not store it: 42 does not appear in the bytes compared below.
    QCOMPARE(ini.readInteger(u"Form"_s, u"Left"_s, 42), 42);
    ini.writeInteger(u"Form"_s, u"Left"_s, -8);
    ini.writeBool(u"Zoom"_s, u"Center"_s, true);
    QCOMPARE(readFileBytes(path), QByteArray("[Form]\r\nLeft=-8\r\n[Zoom]\r\nCenter=1\r\n"));
}

void TestIniFile::failedWriteKeepsTheFile() {
    // A folder of its own, so that making it read-only cannot disturb the files of the other
    // tests.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"locked.ini"_s);
    QVERIFY(writeFileBytes(path, "[Form]\r\nLeft=1\r\n"));
    IniFile ini(path);
    {
        // The inner block ends the guard's life before the last write, which needs a writable
        // folder again.
        ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.active())
            QSKIP("cannot make a folder read-only here");
        try {
            ini.writeInteger(u"Form"_s, u"Left"_s, 2);
            QFAIL("the write into a read-only folder succeeded");
        } catch (const IniWriteError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), path + u" に書き込めません"_s);
        }
    }
    QCOMPARE(readFileBytes(path), QByteArray("[Form]\r\nLeft=1\r\n"));
    // The object still holds the file as it is on disk, so a later write works from it.
    ini.writeInteger(u"Form"_s, u"Top"_s, 3);
    // Left is still 1: had the object kept the refused 2, this write would have carried it into
    // the file.
    QCOMPARE(readFileBytes(path), QByteArray("[Form]\r\nLeft=1\r\nTop=3\r\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
