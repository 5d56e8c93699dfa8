/*
 * FakeApplication hands out a FakeDocument, which hands out the entity space, layer table and
 * point input, and these hand out texts and layers. Each of them is a thin wrapper around a
 * reference to one FakeCadState, so wrappers made at different times see the same variables,
 * layers and texts. A test sets up the state, runs the routine and then reads the state and its
 * log. The operations pass through FakeCadState::call before they change the state, so one that is
 * made to fail leaves it as it was. FakeWindowSystem stands apart, with its own data and log.
 */
#pragma once

// In-process fakes of the CAD's automation and of the window services, for
// tests of the routines that drive them. Every call is written to a shared
// log ("readSystemVariable VIEWSIZE", "zoomToCorners -80,-30,0 100,70,0"),
// and any operation can be made to fail by its name, or one call of it by its
// whole log line ("writeSystemVariable osmode 16384").

#include "cad/cadautomation.h"
#include "cad/cadwait.h"
#include "cad/windowsystem.h"

#include <QMap>
#include <QMetaType>
#include <QPainter>
#include <QStringList>
#include <deque>
#include <functional>

Q_DECLARE_METATYPE(CadPoint)
Q_DECLARE_METATYPE(CadValue)

inline QString pointText(const CadPoint& p) {
    // Numbers are written with six significant digits: -80.0 gives "-80", but 1234567.0 gives
    // "1.23457e+06". Points that differ only beyond that look the same in the log.
    return QStringLiteral("%1,%2,%3").arg(p.x).arg(p.y).arg(p.z);
}

// What the fake CAD knows, together with the switches by which a test steers it. The fakes keep a
// reference to it, so it must outlive them. By default there is one layer, "0", and no system
// variable, so reading a variable that the test has not set throws.
struct FakeCadState {
    QStringList log;
    // Entries are not used up: each call that matches one throws until the test takes it out.
    QStringList failing;               // operations that throw CadError
    // Matched by the operation's name alone, not by the whole log line as `failing` also is.
    QStringList unanswered;            // operations the CAD gives no answer to in time
    // A test must enter the names in upper case, as reads look for name.toUpper(); a key "osmode"
    // would not be found.
    QMap<QString, CadValue> variables; // by upper-case name
    qint32 windowState = cadcode::windowNormal;
    WindowHandle appWindow = 0x100;
    WindowHandle docWindow = 0x200;
    // Where a CAD whose view is no window of its own says the view lies.
    std::optional<QRect> viewInWindow;
    // Taken from the front, one for each promptPoint or promptCorner. A prompt that finds none
    // left fails too.
    std::deque<std::optional<CadPoint>> promptAnswers; // an empty answer fails the prompt
    QStringList layers{QStringLiteral("0")};
    QMap<QString, qint32> layerColours;
    // The handles of the texts in the drawing, given out as "T1", "T2", ...;
    // without `namesEntities` the CAD names none and cannot delete.
    bool namesEntities = true;
    QStringList texts;
    // Counts up and is not set back by a deletion, so handles are not reused: after T1 and T2, the
    // next text is T3 even if T2 has been deleted.
    int lastHandle = 0;
    // Hears each operation as it is called, before it answers.
    std::function<void(const QString& operation)> onOperation;

    // The line is logged before anything can throw, so failed calls appear in the log as well. The
    // hook runs next and the two lists are looked up after it, so a hook may add the operation to
    // `failing` and make this very call fail.
    void call(const QString& operation, const QString& arguments = {}) {
        const QString line = arguments.isEmpty() ? operation : operation + u' ' + arguments;
        log.append(line);
        if (onOperation)
            onOperation(operation);
        if (failing.contains(operation) || failing.contains(line))
            throw CadError(QStringLiteral("%1 failed").arg(operation));
        // Comes after `failing`: an operation in both lists throws the plain error, without the
        // no-answer mark or the error name that goes with it.
        if (unanswered.contains(operation)) {
            // As a call waited for in vain leaves it.
            cadwait::setNoAnswer();
            throw CadError(QStringLiteral("no answer to %1").arg(operation),
                           QString::fromLatin1(cadwait::noAnswerError));
        }
    }
};

// Keeps nothing but its handle. What is set on the text goes to the log, so tests check
// justification, position, rotation and layer there.
class FakeTextEntity final : public CadTextEntity {
public:
    explicit FakeTextEntity(FakeCadState& s) : m(s) {}
    void setTextJustification(qint32 code) override {
        m.call(QStringLiteral("setTextJustification"), QString::number(code));
    }
    void setTextAlignPoint(const CadPoint& p) override {
        m.call(QStringLiteral("setTextAlignPoint"), pointText(p));
    }
    void setTextWidthFactor(double f) override {
        m.call(QStringLiteral("setTextWidthFactor"), QString::number(f));
    }
    void setTextRotation(double r) override {
        // Seventeen significant digits tell any two doubles apart, so the log holds the exact
        // angle: 1.5 stays "1.5", while 0.1 becomes "0.10000000000000001".
        m.call(QStringLiteral("setTextRotation"), QString::number(r, 'g', 17));
    }
    void setEntityLayer(const QString& layer) override {
        m.call(QStringLiteral("setEntityLayer"), layer);
    }
    std::optional<QString> entityHandle() override {
        // Returns before call(), so a CAD that names no entities shows no such call in the log.
        if (!m.namesEntities)
            return std::nullopt;
        m.call(QStringLiteral("entityHandle"), m_handle);
        return m_handle;
    }
    void setHandle(const QString& handle) { m_handle = handle; }

private:
    FakeCadState& m;
    QString m_handle;
};

class FakeLayer final : public CadLayer {
public:
    // The index is not checked: for one outside the list, value() gives an empty layer name
    // instead of an error.
    FakeLayer(FakeCadState& s, int index) : m(s), m_index(index) {}
    QString layerName() override {
        m.call(QStringLiteral("layerName"), QString::number(m_index));
        return m.layers.value(m_index);
    }
    void setLayerColour(qint32 colour) override {
        m.call(QStringLiteral("setLayerColour"), QString::number(colour));
        // Stored under the layer's name, so several FakeLayer objects for one layer share the
        // entry.
        m.layerColours[m.layers.value(m_index)] = colour;
    }

private:
    FakeCadState& m;
    int m_index;
};

class FakeLayerTable final : public CadLayerTable {
public:
    explicit FakeLayerTable(FakeCadState& s) : m(s) {}
    qint32 layerCount() override {
        m.call(QStringLiteral("layerCount"));
        return static_cast<qint32>(m.layers.size());
    }
    std::unique_ptr<CadLayer> layerAt(qint32 index) override {
        m.call(QStringLiteral("layerAt"), QString::number(index));
        return std::make_unique<FakeLayer>(m, index);
    }
    std::unique_ptr<CadLayer> addLayer(const QString& name) override {
        m.call(QStringLiteral("addLayer"), name);
        // The name is not looked for first, so adding a layer that exists gives a second entry.
        // The new layer is the last one: with "0" alone in the list, adding "A" returns index 1.
        m.layers.append(name);
        return std::make_unique<FakeLayer>(m, static_cast<int>(m.layers.size() - 1));
    }

private:
    FakeCadState& m;
};

class FakeEntitySpace final : public CadEntitySpace {
public:
    explicit FakeEntitySpace(FakeCadState& s) : m(s) {}
    std::unique_ptr<CadTextEntity> addTextEntity(const QString& text, const CadPoint& p,
                                                 double height) override {
        // Text "A" at 1,2,0 with height 2.5 is logged as "addTextEntity A 1,2,0 2.5".
        m.call(QStringLiteral("addTextEntity"),
               QStringLiteral("%1 %2 %3").arg(text, pointText(p)).arg(height));
        auto entity = std::make_unique<FakeTextEntity>(m);
        // The number is raised here and read again on the next line, so the entity and `texts` get
        // the same handle. Handles are given out even without `namesEntities`; entityHandle then
        // holds them back.
        entity->setHandle(QStringLiteral("T%1").arg(++m.lastHandle));
        m.texts.append(QStringLiteral("T%1").arg(m.lastHandle));
        return entity;
    }

private:
    FakeCadState& m;
};

class FakePointInput final : public CadPointInput {
public:
    explicit FakePointInput(FakeCadState& s) : m(s) {}
    std::optional<CadPoint> promptPoint(const std::optional<CadPoint>& base,
                                        const QString& prompt) override {
        m.call(QStringLiteral("promptPoint"),
               (base ? pointText(*base) : QStringLiteral("-")) + u' ' + prompt);
        return answer();
    }
    std::optional<CadPoint> promptCorner(const CadPoint& base, const QString& prompt) override {
        m.call(QStringLiteral("promptCorner"), pointText(base) + u' ' + prompt);
        return answer();
    }

private:
    // The returned optional always holds a point, since both ways of having none throw. An empty
    // answer is used up before it throws: with {nullopt, P} the first prompt fails and the second
    // gives P.
    std::optional<CadPoint> answer() {
        if (m.promptAnswers.empty())
            throw CadError(QStringLiteral("cancelled"));
        // Copied, because pop_front ends the life of the element that front() refers to.
        const std::optional<CadPoint> a = m.promptAnswers.front();
        m.promptAnswers.pop_front();
        if (!a)
            throw CadError(QStringLiteral("cancelled"));
        return a;
    }
    FakeCadState& m;
};

class FakeDocument final : public CadDocument {
public:
    explicit FakeDocument(FakeCadState& s) : m(s) {}
    std::unique_ptr<CadEntitySpace> entitySpace() override {
        m.call(QStringLiteral("entitySpace"));
        return std::make_unique<FakeEntitySpace>(m);
    }
    std::unique_ptr<CadLayerTable> layerTable() override {
        m.call(QStringLiteral("layerTable"));
        return std::make_unique<FakeLayerTable>(m);
    }
    std::unique_ptr<CadPointInput> pointInput() override {
        m.call(QStringLiteral("pointInput"));
        return std::make_unique<FakePointInput>(m);
    }
    CadValue readSystemVariable(const QString& name) override {
        m.call(QStringLiteral("readSystemVariable"), name);
        // The lookup ignores case but the log keeps the caller's spelling, so a whole line in
        // `failing` must spell the name as the caller does.
        const auto it = m.variables.constFind(name.toUpper());
        if (it == m.variables.constEnd())
            throw CadError(QStringLiteral("unknown variable"));
        return *it;
    }
    void writeSystemVariable(const QString& name, qint32 value) override {
        m.call(QStringLiteral("writeSystemVariable"), name + u' ' + QString::number(value));
        // A refused write has thrown by now and leaves the earlier value. A variable that was not
        // there before is created.
        m.variables[name.toUpper()] = CadValue(value);
    }
    void sendCommandText(const QString& text) override {
        m.call(QStringLiteral("sendCommandText"), text);
    }
    WindowHandle getDocWindowHandle() override {
        m.call(QStringLiteral("getDocWindowHandle"));
        return m.docWindow;
    }
    std::optional<QRect> drawingViewInWindow() override {
        // Logged only if the test has given a rectangle, so a CAD whose view is a window of its
        // own leaves no trace of the question.
        if (m.viewInWindow)
            m.call(QStringLiteral("drawingViewInWindow"));
        return m.viewInWindow;
    }
    std::optional<qint32> deleteEntities(const QStringList& handles) override {
        if (!m.namesEntities)
            return std::nullopt;
        m.call(QStringLiteral("deleteEntities"), handles.join(u','));
        // Counts the handles found, not those asked for: with T1 and T2 in the drawing, deleting
        // T1 and T9 gives 1. A handle listed twice counts once, as the first removeAll has already
        // taken it out.
        qint32 deleted = 0;
        for (const QString& handle : handles)
            deleted += m.texts.removeAll(handle) > 0 ? 1 : 0;
        return deleted;
    }

private:
    FakeCadState& m;
};

class FakeApplication final : public CadApplication {
public:
    explicit FakeApplication(FakeCadState& s) : m(s) {}
    std::unique_ptr<CadDocument> currentDocument() override {
        m.call(QStringLiteral("currentDocument"));
        return std::make_unique<FakeDocument>(m);
    }
    qint32 getAppWindowState() override {
        m.call(QStringLiteral("getAppWindowState"));
        return m.windowState;
    }
    void setAppWindowState(qint32 state) override {
        m.call(QStringLiteral("setAppWindowState"), QString::number(state));
        m.windowState = state;
    }
    WindowHandle getAppWindowHandle() override {
        m.call(QStringLiteral("getAppWindowHandle"));
        return m.appWindow;
    }
    void zoomToCorners(const CadPoint& lowerLeft, const CadPoint& upperRight) override {
        m.call(QStringLiteral("zoomToCorners"),
               pointText(lowerLeft) + u' ' + pointText(upperRight));
    }

private:
    FakeCadState& m;
};

// Windows as a tree: each window's children listed from the top of the stack.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        QString title;
        QRect rect;
        bool enabled = true;
        QList<WindowHandle> children;
    };
    struct Lines {
        QList<QPoint> polyline;
        QColor colour;
        int width;
    };

    // Handles in `topLevels` and `children` should have an entry here. One without an entry has no
    // title and no children, counts as disabled and has no rectangle.
    QMap<WindowHandle, Window> windows;
    QList<WindowHandle> topLevels;
    // Separate from FakeCadState::log, so the order between a CAD call and a window call cannot be
    // read from the two.
    QStringList log;
    QList<Lines> drawn;
    WindowHandle foreground = 0;
    // The window manager may give the focus to other windows than asked for.
    bool grantsForeground = true;
    // What copyScreen reads from; white where it does not reach.
    QImage screen;
    QList<QRect> copied;

    WindowHandle findTopLevelWindow(const QString& title) override {
        log.append(QStringLiteral("findTopLevelWindow ") + title);
        // The whole title must match, case included, and the first match in the list wins; 0 means
        // that there is none.
        for (WindowHandle w : std::as_const(topLevels))
            if (windows.value(w).title == title)
                return w;
        return 0;
    }
    bool isWindowEnabled(WindowHandle window) override {
        log.append(QStringLiteral("isWindowEnabled %1").arg(window));
        return windows.contains(window) && windows[window].enabled;
    }
    WindowHandle firstChild(WindowHandle window) override {
        const QList<WindowHandle> kids = windows.value(window).children;
        return kids.isEmpty() ? 0 : kids.first();
    }
    WindowHandle nextSibling(WindowHandle window) override {
        // A window does not know its parent, so the child lists of all windows are searched. The
        // last child gives 0, and so does a window in no list, such as a top-level one.
        for (const Window& w : std::as_const(windows)) {
            const qsizetype i = w.children.indexOf(window);
            if (i >= 0)
                return i + 1 < w.children.size() ? w.children[i + 1] : 0;
        }
        return 0;
    }
    std::optional<QRect> windowRect(WindowHandle window) override {
        if (!windows.contains(window))
            return std::nullopt;
        return windows[window].rect;
    }
    void setForegroundWindow(WindowHandle window) override {
        log.append(QStringLiteral("setForegroundWindow %1").arg(window));
        // The request is in the log even when it is not granted; `foreground` then stays as it
        // was.
        if (grantsForeground)
            foreground = window;
    }
    WindowHandle foregroundWindow() override { return foreground; }
    void drawScreenLines(const QList<QPoint>& polyline, const QColor& colour,
                         int penWidth) override {
        drawn.append({polyline, colour, penWidth});
    }
    bool pressEscapeKey() override {
        log.append(QStringLiteral("pressEscapeKey"));
        return true;
    }
    bool releaseEscapeKey() override {
        log.append(QStringLiteral("releaseEscapeKey"));
        return true;
    }
    QImage copyScreen(const QRect& rect) override {
        log.append(QStringLiteral("copyScreen %1,%2 %3x%4")
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height()));
        copied.append(rect);
        // A new QImage has undefined content, hence the fill. The part `rect` of `screen` is then
        // painted at the image's origin: for a rectangle at 10,20 the screen's pixel 10,20 becomes
        // pixel 0,0.
        QImage image(rect.size(), QImage::Format_RGB888);
        image.fill(Qt::white);
        if (!screen.isNull()) {
            QPainter painter(&image);
            painter.drawImage(QPoint(0, 0), screen, rect);
        }
        return image;
    }
};
