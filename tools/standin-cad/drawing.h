#pragma once

#include "automation/textjustification.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

// A refused request: the automation error it becomes (a D-Bus error name)
// and the message the user reads.
struct CadRefusal {
    const char* errorName;
    QString message;
};

struct Layer {
    QString name;
    int colour = 7; // CAD colour index, 1 to 255
};

namespace justification {
// The horizontal (0 left, 1 center, 2 right, 4 middle) and vertical
// (0 baseline, 1 bottom, 2 middle, 3 top) parts of a code, as DXF groups 72
// and 73 hold them; nothing for an unsupported code.
std::optional<std::pair<int, int>> parts(int code);
} // namespace justification

struct TextEntity {
    QString text;
    QPointF insertionPoint;
    QPointF alignPoint; // where a justification other than left puts the text
    double z = 0.0;
    double height = 1.0;
    double rotation = 0.0; // radians, counter-clockwise
    double widthFactor = 1.0;
    int justification = justification::left;
    QString layer = QStringLiteral("0");
    // The drawing's own name of the text: given when it is added, never given
    // again in the drawing's life, so it names this text or none.
    quint64 handle = 0;

    QPointF anchor() const {
        return justification == justification::left ? insertionPoint : alignPoint;
    }
};

// The drawing: a raster underlay placed in drawing units, the layers and the
// TEXT entities. Layer names compare without regard to the case of a to z.
// The longest string a TEXT entity holds. A CAD's TEXT is one line of a
// drawing; a longer string is a caller's mistake, refused before it costs
// memory and every repaint.
inline constexpr qsizetype kMaxTextLength = 4096;

class Drawing {
public:
    Drawing();

    // The underlay's lower-left corner lies at `origin`; each image pixel is
    // `scale` drawing units wide and high.
    void setUnderlay(const QImage& image, const QPointF& origin, double scale);
    const QImage& underlay() const { return m_underlay; }
    QRectF underlayRect() const; // in drawing units, y up: bottom-left at origin
    double underlayScale() const { return m_scale; }

    const QList<Layer>& layers() const { return m_layers; }
    std::optional<int> findLayer(const QString& name) const;
    // An existing layer of that name is given back, as the CAD's Add does.
    int addLayer(const QString& name);
    void setLayerColour(int index, int colour);

    const QList<TextEntity>& texts() const { return m_texts; }
    // A text is one line: a string with a line break or a control character
    // (but the tab) is refused, as is one beyond kMaxTextLength.
    int addText(const QString& text, const QPointF& insertionPoint, double z, double height);
    void setJustification(int text, int code);
    void setAlignPoint(int text, const QPointF& point);
    void setWidthFactor(int text, double factor);
    void setRotation(int text, double radians);
    void setTextLayer(int text, const QString& layer);
    // Deletes the texts whose handles are listed; a handle of no text is
    // passed over. Returns how many were deleted. The texts after them move
    // up: a text's index is no name that lasts.
    int deleteTexts(const QList<quint64>& handles);

    // The underlay and the texts' anchor points; empty for an empty drawing.
    QRectF extents() const;

    // Grows with every change to what lies under the newest text: the
    // underlay, a layer's colour, any text but the newest. The automation
    // adds a text and then sets it up call by call, so a picture of all
    // texts but the newest mostly stays right (see DrawingPainter).
    quint64 settledRevision() const { return m_settledRevision; }

private:
    TextEntity& textAt(int index);

    quint64 m_settledRevision = 0;

    QImage m_underlay;
    QPointF m_origin;
    double m_scale = 1.0;
    QList<Layer> m_layers;
    QList<TextEntity> m_texts;
    quint64 m_lastHandle = 0;
};
