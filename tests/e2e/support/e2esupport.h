#pragma once

// Helpers for end-to-end tests that run under run-e2e.sh: the programs of
// the build, a stand-in CAD per test, synthetic input and a look at the X
// server's windows. Everything works on $DISPLAY and the session bus that
// run-e2e.sh gives the test.

#include "ezdxfreader.h"

#include <QDBusMessage>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

struct xcb_connection_t;
struct xcb_screen_t;

namespace e2e {

// The program folder of the build: letravo, letravo-ocr, standin-cad.
QString programFolder();

// Lets the event loop run until `condition` holds; false if `timeoutMs` passed first.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// What Debian's ezdxf reads from a DXF file (tests/support/ezdxfreader.h).
using ::readDxfWithEzdxf;

// A standin-cad for one test. Stopped, as closing its window would stop it,
// when the object goes.
class StandinCad {
public:
    StandinCad() = default;
    ~StandinCad();
    StandinCad(const StandinCad&) = delete;
    StandinCad& operator=(const StandinCad&) = delete;

    // Starts standin-cad on the X server (whatever Qt platform the test
    // uses) and waits until it owns its bus name: its window is then shown
    // and drawn. False, with the reason in errorOutput(), if it did not come up.
    bool start(const QStringList& arguments = {}, int timeoutMs = 20000);
    // SIGTERM, which ends it normally (writing --save); its exit code, or
    // -1 if it had to be killed.
    int stop(int timeoutMs = 10000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    QString errorOutput();

    // One call on the bus, straight to the CAD's objects, with a reply
    // timeout (the program's own calls have none).
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}, int timeoutMs = 10000) const;
    // The hooks of the Testing interface.
    void answerBusy(quint32 count) const;
    void openModalDialog() const;
    QString promptText() const;
    // A system variable as the CAD gives it (int, double, QList<double>).
    QVariant variable(const QString& name) const;

private:
    QProcess m_process;
    QByteArray m_errors;
};

// Mouse and keyboard through XTest, and what the X server says about windows.
class X11Desk {
public:
    X11Desk();
    ~X11Desk();
    X11Desk(const X11Desk&) = delete;
    X11Desk& operator=(const X11Desk&) = delete;
    bool isConnected() const { return m_screen != nullptr; }

    void moveTo(const QPoint& screenPixel);
    // Returns once the server has handled the release, so that the next
    // motion cannot carry it away from `screenPixel`.
    void click(const QPoint& screenPixel, int button = 1);
    // Press and release of the key with this keysym (0xff1b Escape, 0xff0d Return).
    bool key(quint32 keysym);
    // The same while the key `modifier` is held (0xffe3 Control_L for Ctrl+S).
    bool keyWith(quint32 modifier, quint32 keysym);

    // Asks the window manager to close `window`, as its close button does
    // (_NET_CLOSE_WINDOW; the manager sends the window WM_DELETE_WINDOW).
    void requestClose(quint64 window);

    // ICCCM WM_STATE: 1 normal, 3 iconic; nothing when the window has none.
    std::optional<quint32> wmState(quint64 window);
    // The names of the atoms in _NET_WM_STATE ("_NET_WM_STATE_MAXIMIZED_VERT", ...).
    QStringList netWmState(quint64 window);

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

} // namespace e2e
