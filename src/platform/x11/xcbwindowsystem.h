#pragma once

#include "cad/windowsystem.h"

#include <QByteArray>
#include <QHash>

struct xcb_connection_t;
struct xcb_screen_t;

// The window services on X11, over a connection of its own to the X server
// of $DISPLAY (or `displayName`), so that they work whatever Qt platform the
// program runs on. Window handles are X11 window ids.
//
// Top-level windows are the windows that the window manager manages (those
// with WM_STATE Normal or Iconic, found inside its frames), or without a
// window manager the viewable children of the root window. Their titles are
// read from _NET_WM_NAME (UTF-8), else from a WM_NAME in Latin-1 or UTF-8.
// X11 has no disabled windows: a window counts as disabled while it carries
// the property kWindowDisabledProperty with a value other than 0, which the
// stand-in CAD sets on its main window while a modal dialog is open.
class XcbWindowSystem final : public WindowSystem {
public:
    explicit XcbWindowSystem(const char* displayName = nullptr);
    ~XcbWindowSystem() override;
    XcbWindowSystem(const XcbWindowSystem&) = delete;
    XcbWindowSystem& operator=(const XcbWindowSystem&) = delete;

    // False when the X server could not be reached; every service then gives nothing.
    bool isConnected() const { return m_screen != nullptr; }

    WindowHandle findTopLevelWindow(const QString& title) override;
    bool isWindowEnabled(WindowHandle window) override;
    WindowHandle firstChild(WindowHandle window) override;
    WindowHandle nextSibling(WindowHandle window) override;
    std::optional<QRect> windowRect(WindowHandle window) override;
    void setForegroundWindow(WindowHandle window) override;
    WindowHandle foregroundWindow() override;
    void drawScreenLines(const QList<QPoint>& polyline, const QColor& colour,
                         int penWidth) override;
    bool pressEscapeKey() override;
    bool releaseEscapeKey() override;
    QImage copyScreen(const QRect& rect) override;

    // Sets or clears the disabled mark of a window.
    void setWindowDisabledMark(WindowHandle window, bool disabled);
    // The root window's size in pixels.
    QSize screenSize() const;

private:
    quint32 atom(const char* name);
    QList<quint32> children(quint32 window);
    quint32 parentOf(quint32 window);
    std::optional<quint32> wmState(quint32 window);
    bool isViewable(quint32 window);
    QString titleOf(quint32 window);
    bool windowManagerSupports(const char* atomName);
    void collectTopLevels(quint32 window, QList<quint32>& found, int depth);
    bool sendKey(quint32 keysym, bool press);
    quint32 pixelOf(const QColor& colour);

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    QHash<QByteArray, quint32> m_atoms;
};

// The property that marks a window as disabled (type CARDINAL, format 32).
inline constexpr char kWindowDisabledProperty[] = "_LETRAVO_WINDOW_DISABLED";
