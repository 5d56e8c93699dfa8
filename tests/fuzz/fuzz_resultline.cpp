// The OCR result lines, "N: text, (x1, y1), (x2, y2), (x3, y3), (x4, y4)",
// as the line parser and the result reader take them: the lines of
// result.txt as decodeTextLines gives them, or raw UTF-16 lines with lone
// surrogates and control characters, or well-formed lines made around the
// input's text with corners from the input.
#include "base/codepage.h"
#include "base/numbertext.h"
#include "fuzzcheck.h"
#include "ocr/resultreader.h"
#include "ocrformat/resultline.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

using numbertext::decimalSeparator;
using numbertext::parseDecimal;

namespace {

// Capture transforms of real cuts, and the degenerate one of no capture.
const CaptureTransform kTransforms[] = {
    {0.1, 100, 50, 640, 480},
    {1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
    {2.5e-3, -1.25e5, 3.4e5, 3840, 2160},
};

QStringList rawLines(const uint8_t* data, size_t size) {
    const QString text = fuzzcheck::rawUnits(data, size);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Characters, not UTF-16 units: a pair beyond the Basic Multilingual Plane is one.
qsizetype characterCount(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return n;
}

std::optional<double> number(QStringView cell) {
    return parseDecimal(cell, decimalSeparator());
}

void checkLineParser(const QString& line) {
    const qsizetype p = coordinatePartStart(line);
    if (line.count(u'(') < 4) {
        FUZZ_CHECK(p == 0);
    } else {
        FUZZ_CHECK(p >= 1 && p <= line.size());
        FUZZ_CHECK(line[p - 1] == u'(');
        FUZZ_CHECK(QStringView(line).sliced(p - 1).count(u'(') == 4);
    }
    const std::optional<LineCorners> corners = lineCorners(line);
    FUZZ_CHECK(corners.has_value() ==
               (p != 0 && readLineCorners(QStringView(line).sliced(p - 1)).has_value()));

    // The whole line read as a coordinate part: eight fields once brackets
    // and blanks are gone, or nothing.
    QString kept;
    for (QChar c : line) {
        if (c != u'(' && c != u')' && c != u' ')
            kept += c;
    }
    const QStringList fields = kept.split(u',');
    const std::optional<LineCorners> any = readLineCorners(line);
    FUZZ_CHECK(any.has_value() == (fields.size() == 8));
    if (!any)
        return;
    for (size_t i = 0; i < 8; ++i) {
        FUZZ_CHECK(std::isfinite(any->value[i]));
        // A whole number in decimal is the same number to both readings.
        const QString& f = fields[qsizetype(i)];
        if (any->whole[i] != 0 && !f.contains(u'$') && !f.contains(u'x', Qt::CaseInsensitive))
            FUZZ_CHECK(any->value[i] == any->whole[i]);
    }
}

// Widths as a monospaced font gives them, 10 pixels a character.
struct Columns {
    int numberWidth = 64;
    int textWidth;
    int startTextWidth;
    bool numberSet = false;
    GridColumnWidths callbacks() {
        return {[](const QString& s) { return int(s.size()) * 10; },
                [this](int c) { return c == ResultTable::Text ? textWidth : numberWidth; },
                [this](int c, int w) {
                    FUZZ_CHECK(c == ResultTable::Number || c == ResultTable::Text);
                    if (c == ResultTable::Number) {
                        numberSet = true;
                        numberWidth = w;
                    } else {
                        FUZZ_CHECK(w > textWidth);
                        textWidth = w;
                    }
                }};
    }
};

struct Point {
    double x, y;
};

bool near(double cell, double expected, double absolute) {
    return std::fabs(cell - expected) <= absolute + std::fabs(expected) * 1e-13;
}

// The row's geometry against the corners it came from: the corners listed
// from the text's reading start, the base point midway along its first
// side, the height 0.8 of that side, the angle towards the far side.
void checkGeometry(const ResultTable::Row& row, const LineCorners& c, const CaptureTransform& t) {
    const QStringList pixels = row[ResultTable::PixelCorners].split(u',');
    FUZZ_CHECK(pixels.size() == 8);
    bool listedFromFirst = true, listedFromSecond = true;
    for (int j = 0; j < 8; ++j) {
        const std::optional<int> v = numbertext::parseInteger(pixels[j]);
        FUZZ_CHECK(v && QString::number(*v) == pixels[j]);
        listedFromFirst = listedFromFirst && *v == c.whole[size_t(j)];
        listedFromSecond = listedFromSecond && *v == c.whole[size_t((j + 2) % 8)];
    }
    std::array<Point, 4> p;
    for (size_t k = 0; k < 4; ++k)
        p[k] = {t.leftX + c.value[2 * k] * t.scale, t.topY - c.value[2 * k + 1] * t.scale};
    const auto distance = [](Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    const bool vertical = characterCount(row[ResultTable::Text]) >= 2 &&
                          distance(p[0], p[3]) >= 1.4 * distance(p[0], p[1]);
    FUZZ_CHECK(vertical ? listedFromSecond : listedFromFirst);
    std::array<Point, 4> listed;
    for (size_t k = 0; k < 4; ++k)
        listed[k] = p[vertical ? (k + 1) % 4 : k];

    const QStringList drawing = row[ResultTable::DrawingCorners].split(u',');
    FUZZ_CHECK(drawing.size() == 8);
    std::array<double, 8> cells{};
    for (int j = 0; j < 8; ++j) {
        const std::optional<double> v = number(drawing[j]);
        if (v)
            cells[size_t(j)] = *v;
    }
    double largest = 0;
    for (double v : c.value)
        largest = std::max(largest, std::fabs(v));
    // Beyond the size of any screen the arithmetic may overflow; the
    // numbers are checked where a capture could have produced them.
    if (largest > 1e7)
        return;
    for (size_t k = 0; k < 4; ++k) {
        FUZZ_CHECK(number(drawing[2 * k]).has_value() && number(drawing[2 * k + 1]).has_value());
        FUZZ_CHECK(near(cells[2 * k], listed[k].x, 0.0005001));
        FUZZ_CHECK(near(cells[2 * k + 1], listed[k].y, 0.0005001));
    }
    const Point base{(listed[0].x + listed[3].x) / 2, (listed[0].y + listed[3].y) / 2};
    const Point end{(listed[1].x + listed[2].x) / 2, (listed[1].y + listed[2].y) / 2};
    const std::optional<double> x = number(row[ResultTable::X].trimmed());
    const std::optional<double> y = number(row[ResultTable::Y].trimmed());
    const std::optional<double> height = number(row[ResultTable::Height].trimmed());
    const std::optional<double> angle = number(row[ResultTable::Angle].trimmed());
    FUZZ_CHECK(x && y && height && angle);
    FUZZ_CHECK(near(*x, base.x, 0.0005001) && near(*y, base.y, 0.0005001));
    FUZZ_CHECK(near(*height, 0.8 * distance(listed[0], listed[3]), 0.05001));
    FUZZ_CHECK(*angle >= 0 && *angle < 360);
    const double run = distance(base, end);
    if (run > 0.01) {
        double expected = std::atan2(end.y - base.y, end.x - base.x) * 180 / std::numbers::pi;
        if (expected < 0)
            expected += 360;
        // A direction within 0.00001 units of an axis snaps to it.
        const double tolerance = 0.05001 + std::atan(2e-5 / run) * 180 / std::numbers::pi;
        const double off = std::fabs(*angle - expected);
        FUZZ_CHECK(std::min(off, 360 - off) <= tolerance);
    }
}

struct Reading {
    ResultTable grid;
    Columns columns;
};

// Reads the lines into a grid that held rows of an earlier fill.
void checkReader(const QStringList& lines, const CaptureTransform& t, bool validText,
                 int earlierRows, Reading& r) {
    r.grid.setRowCount(earlierRows);
    for (int row = 1; row <= earlierRows; ++row)
        r.grid.row(row).fill(QStringLiteral("old"));
    r.columns.textWidth = r.columns.startTextWidth = 40 + 30 * earlierRows;
    const QString copy = fuzzcheck::scratchFolder().filePath(QStringLiteral("letravo.tsv"));
    {
        QFile f(copy);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("earlier");
    }

    const int n = readResultSL(lines, t, r.grid, copy, r.columns.callbacks());
    FUZZ_CHECK(n == lines.size());
    QFile f(copy);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    const QByteArray copyBytes = f.readAll();
    if (lines.isEmpty()) {
        // Nothing read: the rows stay, only aligned; no copy is written.
        FUZZ_CHECK(r.grid.rowCount() == earlierRows);
        FUZZ_CHECK(copyBytes == "earlier");
        FUZZ_CHECK(!r.columns.numberSet && r.columns.textWidth == r.columns.startTextWidth);
        return;
    }
    FUZZ_CHECK(r.grid.rowCount() == n);
    FUZZ_CHECK(r.columns.numberSet && r.columns.numberWidth == 70);

    int widest = r.columns.startTextWidth;
    for (int i = 0; i < n; ++i) {
        const QString& line = lines[i];
        const ResultTable::Row& row = r.grid.row(i + 1);
        FUZZ_CHECK(row[ResultTable::Number] == numbertext::padLeft(QString::number(i + 1), 5));
        const qsizetype p = coordinatePartStart(line);
        if (p == 0) {
            for (int c = ResultTable::Text; c < ResultTable::ColumnCount; ++c)
                FUZZ_CHECK(row[size_t(c)].isEmpty());
            continue;
        }
        // The text stands before the coordinate part and its ", ", less a
        // character cut in two there.
        const QString& text = row[ResultTable::Text];
        QStringView head = QStringView(line).first(std::max<qsizetype>(p - 3, 0));
        if (!head.isEmpty() && head.back().isHighSurrogate() && line[head.size()].isLowSurrogate())
            head.chop(1);
        FUZZ_CHECK(head.endsWith(text));
        if (validText && fuzzcheck::hasLoneSurrogate(text)) {
            fuzzcheck::note(QStringLiteral("line"), line);
            fuzzcheck::note(QStringLiteral("text"), text);
            FUZZ_CHECK(!"a whole line's text holds whole characters");
        }
        widest = std::max(widest, int(text.size() + 4) * 10);

        const std::optional<LineCorners> corners = readLineCorners(QStringView(line).sliced(p - 1));
        if (!corners) {
            for (int c = ResultTable::Height; c < ResultTable::ColumnCount; ++c)
                FUZZ_CHECK(row[size_t(c)].isEmpty());
            continue;
        }
        checkGeometry(row, *corners, t);
    }
    FUZZ_CHECK(r.columns.textWidth == widest);

    // The numeric columns are right-aligned to one width each.
    for (int c = ResultTable::Height; c <= ResultTable::Y; ++c) {
        qsizetype width = -1;
        for (int i = 1; i <= n; ++i) {
            const QString& cell = r.grid.cell(i, c);
            if (numbertext::isBlank(cell))
                continue;
            if (width < 0)
                width = cell.size();
            FUZZ_CHECK(cell.size() == width && width >= 8);
        }
    }

    // The result copy: the transform, then one CR LF line per row.
    const QList<QByteArray> copyLines = copyBytes.split('\n');
    FUZZ_CHECK(copyLines.size() == n + 2 && copyLines.back().isEmpty());
    for (int i = 0; i <= n; ++i) {
        const QByteArray& l = copyLines[i];
        FUZZ_CHECK(l.endsWith('\r') && l.count('\r') == 1);
        if (i == 0)
            continue;
        const ResultTable::Row& row = r.grid.row(i);
        FUZZ_CHECK(l.chopped(1) ==
                   cp932::encode(row[ResultTable::Text] + u'\t' + row[ResultTable::PixelCorners] +
                                     u'\t' + row[ResultTable::DrawingCorners],
                                 '?'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data, --size;
    const CaptureTransform& t = kTransforms[(mode >> 2) % std::size(kTransforms)];
    const int earlierRows = (mode >> 4) % 4 * 3;
    const bool generated = mode & 2;
    std::array<int, 8> corners{};
    if (generated) {
        if (size < sizeof corners)
            return 0;
        std::memcpy(corners.data(), data, sizeof corners);
        data += sizeof corners;
        size -= sizeof corners;
    }
    const bool raw = mode & 1;
    QStringList lines =
        raw ? rawLines(data, size) : decodeTextLines(QByteArrayView(data, qsizetype(size)));

    if (!generated) {
        for (const QString& line : lines)
            checkLineParser(line);
        Reading r;
        checkReader(lines, t, !raw, earlierRows, r);
        return 0;
    }

    // Each line's text in a line of the tool's form: the text comes back
    // whole, whatever brackets, commas or colons it holds, and the corners
    // exactly.
    QString coordinates;
    for (size_t k = 0; k < 4; ++k) {
        coordinates += QStringLiteral(", (%1, %2)").arg(corners[2 * k]).arg(corners[2 * k + 1]);
    }
    const QStringList texts = lines;
    for (int i = 0; i < lines.size(); ++i)
        lines[i] = QString::number(i + 1) + QStringLiteral(": ") + texts[i] + coordinates;
    for (const QString& line : lines) {
        checkLineParser(line);
        const std::optional<LineCorners> c = lineCorners(line);
        FUZZ_CHECK(c.has_value());
        for (size_t j = 0; j < 8; ++j)
            FUZZ_CHECK(c->whole[j] == corners[j] && c->value[j] == corners[j]);
    }
    Reading r;
    checkReader(lines, t, !raw, earlierRows, r);
    for (int i = 0; i < lines.size(); ++i) {
        if (r.grid.cell(i + 1, ResultTable::Text) != texts[i]) {
            fuzzcheck::note(QStringLiteral("text"), texts[i]);
            fuzzcheck::note(QStringLiteral("read"), r.grid.cell(i + 1, ResultTable::Text));
        }
        FUZZ_CHECK(r.grid.cell(i + 1, ResultTable::Text) == texts[i]);
    }
    return 0;
}
