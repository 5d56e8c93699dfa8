/*
 * Holds a drawing in memory, with its layers, texts and underlay image, and works out its extents.
 * Layers and texts are addressed by their index in the lists; texts also carry a handle, which
 * stays the same when indexes shift. A caller adds a text with addText and then adjusts it through
 * the setters, using the index it got back. Values that are refused throw CadRefusal before
 * anything is stored, so the drawing stays as it was. m_settledRevision counts changes to content
 * other than the last text.
 */
#include "drawing.h"

#include "automation/layername.h"
#include "cadbus/cadbusprotocol.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

void requireFinite(double value, const QString& what) {
    if (!std::isfinite(value))
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"The %1 must be a finite number."_s.arg(what)};
}

// A line break or a control character, which a TEXT entity (one line of the
// drawing) cannot hold: a break splits the string's group in the saved file,
// and a control character is no part of a line of text. A tab is: the
// program passes a user's tab through unchanged.
bool breaksTheLine(QChar c) {
    // Covers the control ranges on both sides of ASCII's printable characters, which include
    // U+0085, and Unicode's line and paragraph separators. U+0009 passes, U+000A does not.
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

} // namespace

// Codes 6 to 14 form a grid of three by three: the first number is (code - 6) % 3, the second 3 -
// (code - 6) / 3. Code 10 gives 4 % 3 = 1 and 3 - 1 = 2. Codes 3 and 5 give nothing, which
// setJustification turns into a refusal.
std::optional<std::pair<int, int>> justification::parts(int code) {
    switch (code) {
    case 0:
        return std::pair{0, 0};
    case 1:
        return std::pair{1, 0};
    case 2:
        return std::pair{2, 0};
    case 4:
        return std::pair{4, 0};
    case 6:
        return std::pair{0, 3};
    case 7:
        return std::pair{1, 3};
    case 8:
        return std::pair{2, 3};
    case 9:
        return std::pair{0, 2};
    case 10:
        return std::pair{1, 2};
    case 11:
        return std::pair{2, 2};
    case 12:
        return std::pair{0, 1};
    case 13:
        return std::pair{1, 1};
    case 14:
        return std::pair{2, 1};
    default:
        return std::nullopt;
    }
}

Drawing::Drawing() {
    m_layers.append(Layer{u"0"_s, 7});
}

void Drawing::setUnderlay(const QImage& image, const QPointF& origin, double scale) {
    // The conversion drops any transparency. A null image stays null, which removes the underlay
    // from underlayRect and extents.
    m_underlay = image.convertToFormat(QImage::Format_RGB32);
    ++m_settledRevision;
    m_origin = origin;
    m_scale = scale;
}

QRectF Drawing::underlayRect() const {
    if (m_underlay.isNull())
        return {};
    // An image of 200 by 100 pixels at (10, 20) with scale 0.5 reaches to (110, 70).
    return QRectF(m_origin.x(), m_origin.y(), m_underlay.width() * m_scale,
                  m_underlay.height() * m_scale);
}

std::optional<int> Drawing::findLayer(const QString& name) const {
    const QString wanted = asciiUpper(name);
    for (int i = 0; i < m_layers.size(); ++i)
        if (asciiUpper(m_layers[i].name) == wanted)
            return i;
    return std::nullopt;
}

int Drawing::addLayer(const QString& name) {
    static const QString forbidden = u"<>/\\\":;?*|,=`"_s;
    if (name.trimmed().isEmpty())
        throw CadRefusal{cadbus::errorInvalidArgument, u"A layer needs a name."_s};
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            throw CadRefusal{cadbus::errorInvalidArgument,
                             u"The layer name \"%1\" contains the character \"%2\", which layer "
                             u"names cannot hold."_s.arg(name, c)};
    // A name that differs only in what asciiUpper evens out is the same layer: its index comes
    // back, and its spelling and colour stay.
    if (const std::optional<int> existing = findLayer(name))
        return *existing;
    m_layers.append(Layer{name, 7});
    return static_cast<int>(m_layers.size() - 1);
}

// The index is not checked, so it has to come from findLayer or addLayer.
void Drawing::setLayerColour(int index, int colour) {
    if (colour < 1 || colour > 255)
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"A layer colour is a colour index from 1 to 255, not %1."_s.arg(colour)};
    m_layers[index].colour = colour;
    ++m_settledRevision;
}

int Drawing::addText(const QString& text, const QPointF& insertionPoint, double z, double height) {
    requireFinite(insertionPoint.x(), u"insertion point's X"_s);
    requireFinite(insertionPoint.y(), u"insertion point's Y"_s);
    requireFinite(z, u"insertion point's Z"_s);
    requireFinite(height, u"text height"_s);
    // NaN would pass this comparison, which is why requireFinite runs first.
    if (height <= 0)
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"A text height must be greater than 0, not %1."_s.arg(height)};
    if (text.size() > kMaxTextLength)
        throw CadRefusal{
            cadbus::errorInvalidArgument,
            u"A text holds at most %1 characters, not %2."_s.arg(kMaxTextLength).arg(text.size())};
    for (QChar c : text)
        if (breaksTheLine(c))
            throw CadRefusal{
                // The character is shown by its code in four hex digits, as it would not be
                // visible itself: a line feed reads U+000A.
                cadbus::errorInvalidArgument,
                u"A text is one line: it cannot hold U+%1, a line break or a control character."_s
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'))};
    TextEntity entity;
    entity.text = text;
    entity.insertionPoint = insertionPoint;
    entity.alignPoint = insertionPoint;
    entity.z = z;
    entity.height = height;
    // Handles count upwards and are not given out again after a deletion, so an old handle cannot
    // hit a newer text.
    entity.handle = ++m_lastHandle;
    m_texts.append(entity);
    return static_cast<int>(m_texts.size() - 1);
}

// Handles that match no text are ignored. Deleting shifts the texts behind, so indexes taken
// earlier may no longer fit.
int Drawing::deleteTexts(const QList<quint64>& handles) {
    const qsizetype before = m_texts.size();
    m_texts.removeIf([&](const TextEntity& t) { return handles.contains(t.handle); });
    const int deleted = int(before - m_texts.size());
    if (deleted > 0)
        ++m_settledRevision;
    return deleted;
}

// With three texts, index 2 leaves the counter alone and 0 or 1 raises it, so setting up a text
// just added does not count as a change to the rest. The setters check their values before calling
// this, or a refused call would raise the counter too.
TextEntity& Drawing::textAt(int index) {
    if (index != m_texts.size() - 1)
        ++m_settledRevision;
    return m_texts[index];
}

void Drawing::setJustification(int text, int code) {
    if (!justification::parts(code))
        throw CadRefusal{
            cadbus::errorInvalidArgument,
            u"The justification %1 is not supported; use 0 to 2, 4 or 6 to 14."_s.arg(code)};
    textAt(text).justification = code;
}

void Drawing::setAlignPoint(int text, const QPointF& point) {
    requireFinite(point.x(), u"alignment point's X"_s);
    requireFinite(point.y(), u"alignment point's Y"_s);
    textAt(text).alignPoint = point;
}

void Drawing::setWidthFactor(int text, double factor) {
    requireFinite(factor, u"width factor"_s);
    if (factor <= 0)
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"A width factor must be greater than 0, not %1."_s.arg(factor)};
    textAt(text).widthFactor = factor;
}

void Drawing::setRotation(int text, double radians) {
    requireFinite(radians, u"rotation"_s);
    textAt(text).rotation = radians;
}

void Drawing::setTextLayer(int text, const QString& layer) {
    const std::optional<int> index = findLayer(layer);
    if (!index)
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"The drawing has no layer \"%1\"."_s.arg(layer)};
    // Stores the layer's own spelling: asking for "walls" when the layer is "Walls" stores
    // "Walls".
    textAt(text).layer = m_layers[*index].name;
}

QRectF Drawing::extents() const {
    // Built from corners, since QRectF drops rectangles of no size when uniting.
    std::optional<QPointF> low, high;
    const auto include = [&](const QPointF& p) {
        // The first point becomes both corners. Anchors at (0, 5) and (10, 5) give a rectangle 10
        // wide and 0 high that still holds both.
        low = low ? QPointF(std::min(low->x(), p.x()), std::min(low->y(), p.y())) : p;
        high = high ? QPointF(std::max(high->x(), p.x()), std::max(high->y(), p.y())) : p;
    };
    if (!m_underlay.isNull()) {
        include(underlayRect().topLeft());
        include(underlayRect().bottomRight());
    }
    for (const TextEntity& t : m_texts)
        include(t.anchor());
    // Without an underlay or texts the result is a null rectangle, for which CadSession shows a
    // square from -50 to 50.
    if (!low)
        return {};
    return QRectF(*low, *high);
}
