#pragma once

#include "automation/textjustification.h"
#include "cad/cadpoint.h"
#include "cad/windowhandle.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

// The CAD's automation as the program uses it: the running CAD's application
// object, its current drawing and the few objects reached from there. Every
// operation is one synchronous call into the CAD; a call that fails throws
// CadError. The objects are owned by the caller and are only proxies: letting
// one go tells the CAD nothing.

// A failed automation call. `name` tells the kind of failure in the CAD's own
// terms (for instance a D-Bus error name); `what()` is the CAD's message.
class CadError : public std::runtime_error {
public:
    explicit CadError(const QString& message, const QString& name = {});

    const QString& name() const { return m_name; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_name;
};

// The value of a system variable as the CAD gives it: an integer, a real, a
// point or a text, or nothing at all.
class CadValue {
public:
    CadValue() = default;
    CadValue(qint32 value) : m_value(value) {}
    CadValue(double value) : m_value(value) {}
    CadValue(const CadPoint& value) : m_value(value) {}
    CadValue(const QString& value) : m_value(value) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInteger() const { return std::holds_alternative<qint32>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isPoint() const { return std::holds_alternative<CadPoint>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }

    // An integer or a real as a double; anything else throws CadError.
    double toDouble() const;
    // An integer; a real is rounded to the nearest integer, halves to even,
    // as the automation's variant conversion does. Anything else, or a real
    // outside the 32-bit range, throws CadError.
    qint32 toInt() const;
    // A point; anything else throws CadError.
    CadPoint toPoint() const;
    // A text; anything else throws CadError.
    QString toText() const;

    friend bool operator==(const CadValue&, const CadValue&) = default;

private:
    std::variant<std::monostate, qint32, double, CadPoint, QString> m_value;
};

// Codes the CAD's automation uses.
namespace cadcode {
// Window states of the CAD's main window.
inline constexpr qint32 windowNormal = 1;
inline constexpr qint32 windowMinimised = 2;
inline constexpr qint32 windowMaximised = 3;
inline constexpr qint32 justifyLeft = justification::left;
inline constexpr qint32 justifyMiddleLeft = justification::middleLeft;
} // namespace cadcode

class CadTextEntity {
public:
    virtual ~CadTextEntity() = default;
    virtual void setTextJustification(qint32 code) = 0;
    virtual void setTextAlignPoint(const CadPoint& point) = 0;
    virtual void setTextWidthFactor(double factor) = 0;
    virtual void setTextRotation(double radians) = 0;
    virtual void setEntityLayer(const QString& layerName) = 0;
    // The CAD's own name of the text, which stays with it as long as it is
    // in the drawing; nothing from a CAD that names no entities.
    virtual std::optional<QString> entityHandle() { return std::nullopt; }
};

class CadLayer {
public:
    virtual ~CadLayer() = default;
    virtual QString layerName() = 0;
    // `colour` is a CAD colour index, 1 to 255.
    virtual void setLayerColour(qint32 colour) = 0;
};

class CadLayerTable {
public:
    virtual ~CadLayerTable() = default;
    virtual qint32 layerCount() = 0;
    // `index` counts from 0.
    virtual std::unique_ptr<CadLayer> layerAt(qint32 index) = 0;
    virtual std::unique_ptr<CadLayer> addLayer(const QString& name) = 0;
};

class CadEntitySpace {
public:
    virtual ~CadEntitySpace() = default;
    virtual std::unique_ptr<CadTextEntity>
    addTextEntity(const QString& text, const CadPoint& insertionPoint, double height) = 0;
};

// The CAD's command line prompts. Each waits until the user has picked a
// point in the CAD, for as long as that takes; the user cancelling the prompt
// makes the call fail. A prompt that gives no point returns nothing.
class CadPointInput {
public:
    virtual ~CadPointInput() = default;
    // With a base point the CAD draws a rubber-band line from it.
    virtual std::optional<CadPoint> promptPoint(const std::optional<CadPoint>& basePoint,
                                                const QString& prompt) = 0;
    // The CAD draws a rubber-band rectangle from the base point; the result
    // is the opposite corner.
    virtual std::optional<CadPoint> promptCorner(const CadPoint& basePoint,
                                                 const QString& prompt) = 0;
};

class CadDocument {
public:
    virtual ~CadDocument() = default;
    virtual std::unique_ptr<CadEntitySpace> entitySpace() = 0;
    virtual std::unique_ptr<CadLayerTable> layerTable() = 0;
    virtual std::unique_ptr<CadPointInput> pointInput() = 0;
    // Names are matched without regard to case ("viewsize", "VIEWSIZE").
    virtual CadValue readSystemVariable(const QString& name) = 0;
    virtual void writeSystemVariable(const QString& name, qint32 value) = 0;
    // Runs `text` as if typed on the CAD's command line: a carriage return
    // ends a command, U+001B cancels.
    virtual void sendCommandText(const QString& text) = 0;
    // The window that holds the drawing's view.
    virtual WindowHandle getDocWindowHandle() = 0;
    // Where the drawing view lies within that window, in its pixels, for a
    // CAD whose view is no window of its own; nothing for a CAD whose view
    // is the drawing window's first child's next sibling.
    virtual std::optional<QRect> drawingViewInWindow() { return std::nullopt; }
    // Deletes the entities that `handles` name (entityHandle) and returns how
    // many it deleted; a handle the drawing no longer has is passed over.
    // Nothing from a CAD that cannot delete entities.
    virtual std::optional<qint32> deleteEntities(const QStringList& handles) {
        Q_UNUSED(handles);
        return std::nullopt;
    }
};

// The running CAD.
class CadApplication {
public:
    virtual ~CadApplication() = default;
    virtual std::unique_ptr<CadDocument> currentDocument() = 0;
    // cadcode::windowNormal, windowMinimised or windowMaximised.
    virtual qint32 getAppWindowState() = 0;
    virtual void setAppWindowState(qint32 state) = 0;
    virtual WindowHandle getAppWindowHandle() = 0;
    // The view then shows the window between the two corners, in drawing units.
    virtual void zoomToCorners(const CadPoint& lowerLeft, const CadPoint& upperRight) = 0;
};
