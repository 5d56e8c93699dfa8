#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

class LetravoBridgePlugin;
class Document_Interface;

// LETRAVO's automation interfaces (those of the stand-in CAD that LibreCAD
// can serve, described in bridge.xml) on the session bus as
// org.letravo.LibreCad.
//
// Texts are collected and go into the drawing together, in one execComm, as
// soon as no text call has come for a moment or a call needs the drawing:
// each execComm costs LibreCAD a full repaint, which made one per text
// take a minute for a thousand. A text is therefore refused changes once it
// is in the drawing.
//
// While a call runs with the drawing (a pick can take minutes) or LibreCAD
// shows a modal dialog, every call is answered "busy, retry later"; the
// main window then carries the mark by which LETRAVO sees a CAD that takes
// no input.
class BridgeServer : public QDBusVirtualObject {
public:
    explicit BridgeServer(LetravoBridgePlugin& plugin);
    ~BridgeServer() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PendingText {
        QString text;
        QPointF insertion;
        std::optional<QPointF> alignment;
        double height = 0;
        double radians = 0;
        int justification = 0;
        QString layer; // empty: the active layer
        bool inDrawing = false;
    };

    QList<QVariant> dispatch(const QDBusMessage& message);
    QList<QVariant> withDrawing(const std::function<QList<QVariant>(Document_Interface&)>& work);
    void flushTexts();
    void placeTexts(Document_Interface& doc);
    PendingText& text(const QString& path);
    void markWindow(bool disabled);

    LetravoBridgePlugin& m_plugin;
    QDBusConnection m_bus;
    bool m_serving = false;
    bool m_inDrawing = false;
    std::map<int, PendingText> m_texts; // by the number in their object path
    int m_nextText = 0;
    QTimer m_flushTimer;
};
