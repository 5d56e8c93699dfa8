#include "cad/cadwait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Holds the input that the window system delivers to the program's windows
// while a call waits. It watches the windows, not the widgets: a window
// hands its input on to the widget under the mouse or with the focus, so a
// held event posted back to its window reaches the widget it was meant for.
// A close request is no input and passes.
class InputHold final : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Held& held : m_held) {
            if (held.receiver)
                QCoreApplication::postEvent(held.receiver, held.event.release());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType() || !isUserInput(event->type()))
            return false;
        m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> m_held;
};

struct WaitState {
    std::vector<QEventLoop*> loops; // innermost last
    std::unique_ptr<InputHold> hold;
    bool abandoned = false;
    bool noAnswer = false;
};

WaitState& state() {
    thread_local WaitState s;
    return s;
}

} // namespace

namespace cadwait {

Outcome waitUntil(const std::function<bool()>& isDone, const std::function<void(QEventLoop&)>& arm,
                  int timeoutMs) {
    WaitState& s = state();
    if (s.abandoned)
        return Outcome::Abandoned;
    if (isDone())
        return Outcome::Done;

    QEventLoop loop;
    bool timedOut = false;
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        // A coarse timer may fire 5% early: a busy retry must wait its second.
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        limit.start(timeoutMs);
    }
    if (arm)
        arm(loop);

    const bool outermost = s.loops.empty();
    // Only the application's thread has windows whose input to hold.
    QCoreApplication* app = QCoreApplication::instance();
    if (outermost && app && app->thread() == QThread::currentThread())
        s.hold = std::make_unique<InputHold>();
    s.loops.push_back(&loop);
    Outcome outcome = Outcome::Done;
    for (;;) {
        if (s.abandoned) {
            outcome = Outcome::Abandoned;
            break;
        }
        if (isDone())
            break;
        if (timedOut) {
            outcome = Outcome::TimedOut;
            break;
        }
        loop.exec();
    }
    s.loops.pop_back();
    if (outermost)
        s.hold.reset(); // the held input goes to its windows now
    return outcome;
}

bool pause(int ms) {
    return waitUntil([] { return false; }, {}, ms) != Outcome::Abandoned;
}

bool isWaiting() {
    return !state().loops.empty();
}

void abandon() {
    WaitState& s = state();
    s.abandoned = true;
    for (QEventLoop* loop : s.loops)
        loop->quit();
}

bool isAbandoned() {
    return state().abandoned;
}

void resetAbandoned() {
    state().abandoned = false;
}

void setNoAnswer() {
    state().noAnswer = true;
}

bool hasNoAnswer() {
    return state().noAnswer;
}

void clearNoAnswer() {
    state().noAnswer = false;
}

} // namespace cadwait
