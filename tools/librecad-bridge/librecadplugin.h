#pragma once

// LibreCAD 2.2.0's plugin interface as this bridge uses it, declared here
// from the interface's documented shape: LibreCAD calls these classes through
// their virtual tables, so the order and the types of the virtual functions
// are what must match LibreCAD 2.2.0, not the names of what is never called.
// The interface changes between LibreCAD's releases; this is 2.2.0's.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtPlugin>
#include <vector>

class QWidget;

namespace DPI {
// 2.2.0 hands these values on unchanged to its own text data, whose
// vertical order is baseline, bottom, middle, top: 2 is the middle.
enum VAlign { VAlignTop, VAlignMiddle, VAlignBottom };
enum HAlign { HAlignLeft, HAlignCenter, HAlignRight };
enum ETYPE : int {};
enum LineWidth : int {};
enum LineType : int {};
} // namespace DPI

class Plug_VertexData {
public:
    QPointF point;
    double bulge;
};

class Plug_Entity {
public:
    virtual ~Plug_Entity() {}
    virtual void getData(QHash<int, QVariant>* data) = 0;
    virtual void updateData(QHash<int, QVariant>* data) = 0;
    virtual void getPolylineData(QList<Plug_VertexData>* data) = 0;
    virtual void updatePolylineData(QList<Plug_VertexData>* data) = 0;
    virtual void move(QPointF offset) = 0;
    virtual void moveRotate(QPointF const& offset, QPointF const& center, double angle) = 0;
    virtual void rotate(QPointF center, double angle) = 0;
    virtual void scale(QPointF center, QPointF factor) = 0;
    virtual QString intColor2str(int color) = 0;
};

// Valid only during the one execComm it is handed to.
class Document_Interface {
public:
    virtual ~Document_Interface() = default;
    virtual void updateView() = 0;
    virtual void addPoint(QPointF* start) = 0;
    virtual void addLine(QPointF* start, QPointF* end) = 0;
    // Puts a TEXT on the active layer; `angle` in radians.
    virtual void addText(QString txt, QString sty, QPointF* start, double height, double angle,
                         DPI::HAlign ha, DPI::VAlign va) = 0;
    virtual void addCircle(QPointF* start, qreal radius) = 0;
    virtual void addArc(QPointF* start, qreal radius, qreal a1, qreal a2) = 0;
    virtual void addEllipse(QPointF* start, QPointF* end, qreal ratio, qreal a1, qreal a2) = 0;
    virtual void addLines(std::vector<QPointF> const& points, bool closed = false) = 0;
    virtual void addPolyline(std::vector<Plug_VertexData> const& points, bool closed = false) = 0;
    virtual void addSplinePoints(std::vector<QPointF> const& points, bool closed = false) = 0;
    virtual void addImage(int handle, QPointF* start, QPointF* uvr, QPointF* vvr, int w, int h,
                          QString name, int br, int con, int fade) = 0;
    virtual void addInsert(QString name, QPointF ins, QPointF scale, qreal rot) = 0;
    virtual QString addBlockfromFromdisk(QString fullName) = 0;
    virtual void addEntity(Plug_Entity* handle) = 0;
    virtual Plug_Entity* newEntity(DPI::ETYPE type) = 0;
    virtual void removeEntity(Plug_Entity* ent) = 0;
    // Makes the layer the active one, adding it when the drawing has no
    // layer of exactly that name.
    virtual void setLayer(QString name) = 0;
    virtual QString getCurrentLayer() = 0;
    virtual QStringList getAllLayer() = 0;
    virtual QStringList getAllBlocks() = 0;
    virtual bool deleteLayer(QString name) = 0;
    virtual void getCurrentLayerProperties(int* c, DPI::LineWidth* w, DPI::LineType* t) = 0;
    // `c` is 0xRRGGBB.
    virtual void getCurrentLayerProperties(int* c, QString* w, QString* t) = 0;
    virtual void setCurrentLayerProperties(int c, DPI::LineWidth w, DPI::LineType t) = 0;
    virtual void setCurrentLayerProperties(int c, QString const& w, QString const& t) = 0;
    // Waits in an event loop of its own for a pick in the canvas; false
    // when the user cancelled (Escape, right click).
    virtual bool getPoint(QPointF* point, const QString& message = QString(),
                          QPointF* base = nullptr) = 0;
    virtual Plug_Entity* getEnt(const QString& message = QString()) = 0;
    virtual bool getSelect(QList<Plug_Entity*>* sel, const QString& message = QString()) = 0;
    virtual bool getAllEntities(QList<Plug_Entity*>* sel, bool visible = false) = 0;
    virtual bool getVariableInt(const QString& key, int* num) = 0;
    virtual bool getVariableDouble(const QString& key, double* num) = 0;
    virtual bool addVariable(const QString& key, int value, int code = 70) = 0;
    virtual bool addVariable(const QString& key, double value, int code = 40) = 0;
    virtual bool getInt(int* num, const QString& message = QString(),
                        const QString& title = QString()) = 0;
    virtual bool getReal(qreal* num, const QString& message = QString(),
                         const QString& title = QString()) = 0;
    virtual bool getString(QString* txt, const QString& message = QString(),
                           const QString& title = QString()) = 0;
    virtual QString realToStr(const qreal num, const int units = 0, const int prec = 0) = 0;
};

class PluginMenuLocation {
public:
    PluginMenuLocation(QString menuEntryPoint, QString menuEntryActionName)
        : menuEntryPoint(menuEntryPoint), menuEntryActionName(menuEntryActionName) {}
    QString menuEntryPoint;
    QString menuEntryActionName;
};

class PluginCapabilities {
public:
    QList<PluginMenuLocation> menuEntryPoints;
    QList<int> paintEventPriorities;
};

class QC_PluginInterface {
public:
    virtual ~QC_PluginInterface() {}
    virtual QString name() const = 0;
    virtual PluginCapabilities getCapabilities() const = 0;
    virtual void execComm(Document_Interface* doc, QWidget* parent, QString cmd) = 0;
};

#define LC_DocumentInterface_iid "org.librecad.PluginInterface/1.0"
Q_DECLARE_INTERFACE(QC_PluginInterface, LC_DocumentInterface_iid)
