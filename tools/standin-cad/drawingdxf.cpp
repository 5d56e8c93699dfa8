#include "drawingdxf.h"

#include "base/codepage.h"
#include "base/wholefile.h"
#include "drawing.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

class DxfOut {
public:
    void group(int code, const QByteArray& value) {
        m_bytes += QByteArray::number(code).rightJustified(3, ' ');
        m_bytes += "\r\n";
        m_bytes += value;
        m_bytes += "\r\n";
    }
    void text(int code, const QString& value) { group(code, encode(value)); }
    void number(int code, double value) {
        // Shortest text that reads back as the same double; DXF wants ".".
        QByteArray n = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        if (n == "-0")
            n = "0";
        if (!n.contains('.') && !n.contains('e'))
            n += ".0";
        group(code, n);
    }
    void integer(int code, int value) {
        group(code, QByteArray::number(value).rightJustified(6, ' '));
    }
    // The entry's handle: the next number, in hex, as DXF holds handles.
    void handle() { group(5, QByteArray::number(++m_lastHandle, 16).toUpper()); }
    // The $HANDSEED of a file whose entries this wrote: above every handle.
    QByteArray handleSeed() const { return QByteArray::number(m_lastHandle + 1, 16).toUpper(); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    static QByteArray encode(const QString& value) {
        QByteArray out;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            if (c.isSurrogate()) {
                // \U+ takes four hex digits: readers make a lone surrogate
                // of each half of a pair, so a character beyond the BMP (and a
                // stray half) has no escape and becomes one "?".
                if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate())
                    ++i;
                out += '?';
                continue;
            }
            const QByteArray encoded = cp932::encode(QStringView(&c, 1), '\0');
            if (!encoded.contains('\0'))
                out += encoded;
            else
                out +=
                    "\\U+" + QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
        }
        return out;
    }

    QByteArray m_bytes;
    quint64 m_lastHandle = 0;
};

} // namespace

QByteArray drawingToDxf(const Drawing& drawing) {
    // Every table entry and entity has its handle, unique in the file: some
    // readers (FreeCAD) refuse a layer without one. The header comes last,
    // once $HANDSEED is known.
    DxfOut dxf;
    dxf.text(0, u"SECTION"_s);
    dxf.text(2, u"TABLES"_s);
    dxf.text(0, u"TABLE"_s);
    dxf.text(2, u"LTYPE"_s);
    dxf.integer(70, 1);
    dxf.text(0, u"LTYPE"_s);
    dxf.handle();
    dxf.text(2, u"CONTINUOUS"_s);
    dxf.integer(70, 0);
    dxf.text(3, u"Solid line"_s);
    dxf.integer(72, 65);
    dxf.integer(73, 0);
    dxf.number(40, 0.0);
    dxf.text(0, u"ENDTAB"_s);
    dxf.text(0, u"TABLE"_s);
    dxf.text(2, u"LAYER"_s);
    dxf.integer(70, static_cast<int>(drawing.layers().size()));
    for (const Layer& layer : drawing.layers()) {
        dxf.text(0, u"LAYER"_s);
        dxf.handle();
        dxf.text(2, layer.name);
        dxf.integer(70, 0);
        dxf.integer(62, layer.colour);
        dxf.text(6, u"CONTINUOUS"_s);
    }
    dxf.text(0, u"ENDTAB"_s);
    dxf.text(0, u"TABLE"_s);
    dxf.text(2, u"STYLE"_s);
    dxf.integer(70, 1);
    dxf.text(0, u"STYLE"_s);
    dxf.handle();
    dxf.text(2, u"STANDARD"_s);
    dxf.integer(70, 0);
    dxf.number(40, 0.0);
    dxf.number(41, 1.0);
    dxf.number(50, 0.0);
    dxf.integer(71, 0);
    dxf.number(42, 2.5);
    dxf.text(3, u"txt"_s);
    dxf.text(4, u""_s);
    dxf.text(0, u"ENDTAB"_s);
    dxf.text(0, u"ENDSEC"_s);

    dxf.text(0, u"SECTION"_s);
    dxf.text(2, u"ENTITIES"_s);
    for (const TextEntity& t : drawing.texts()) {
        const auto [horizontal, vertical] =
            justification::parts(t.justification).value_or(std::pair{0, 0});
        dxf.text(0, u"TEXT"_s);
        dxf.handle();
        dxf.text(8, t.layer);
        dxf.number(10, t.insertionPoint.x());
        dxf.number(20, t.insertionPoint.y());
        dxf.number(30, t.z);
        dxf.number(40, t.height);
        dxf.text(1, t.text);
        dxf.number(50, t.rotation * 180.0 / M_PI);
        dxf.number(41, t.widthFactor);
        dxf.text(7, u"STANDARD"_s);
        if (horizontal != 0)
            dxf.integer(72, horizontal);
        if (t.justification != justification::left) {
            dxf.number(11, t.alignPoint.x());
            dxf.number(21, t.alignPoint.y());
            dxf.number(31, t.z);
        }
        if (vertical != 0)
            dxf.integer(73, vertical);
    }
    dxf.text(0, u"ENDSEC"_s);
    dxf.text(0, u"EOF"_s);

    DxfOut header;
    header.text(0, u"SECTION"_s);
    header.text(2, u"HEADER"_s);
    header.text(9, u"$ACADVER"_s);
    header.text(1, u"AC1009"_s);
    header.text(9, u"$DWGCODEPAGE"_s);
    header.text(3, u"ANSI_932"_s);
    header.text(9, u"$HANDLING"_s);
    header.integer(70, 1);
    header.text(9, u"$HANDSEED"_s);
    header.group(5, dxf.handleSeed());
    header.text(0, u"ENDSEC"_s);
    return header.bytes() + dxf.bytes();
}

QString saveDrawingDxf(const Drawing& drawing, const QString& path) {
    // Saving renames a new file into the path's place: over a device (such as
    // /dev/null), a FIFO or a folder that would replace it by a file.
    if (const QFileInfo existing(path); existing.exists() && !existing.isFile())
        return u"cannot write %1: it is not a regular file"_s.arg(path);
    QString error;
    if (!writeWholeFile(path, drawingToDxf(drawing), &error))
        return u"cannot write %1: %2"_s.arg(path, error);
    return {};
}
