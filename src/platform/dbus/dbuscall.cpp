/*
 * Makes a D-Bus call and waits for its answer, repeating it while the other side says it is busy.
 * One time budget, measured from the first attempt, covers every wait and pause in the loop, so
 * retries do not extend the limit. The outcome is a reply or a CadError. The flags in cadwait are
 * shared with other calls: a timeout here sets the no-answer flag, and later calls then fail
 * before sending.
 */
#include "platform/dbus/dbuscall.h"

#include "cad/cadautomation.h"
#include "cad/messagefilter.h"
#include "cadbus/cadbusprotocol.h"

#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void failUnanswered() {
    throw CadError(u"The CAD does not answer."_s, QString::fromLatin1(cadwait::noAnswerError));
}

[[noreturn]] void failAbandoned() {
    throw CadError(u"The call to the CAD was given up: the program is closing."_s,
                   QString::fromLatin1(cadwait::abandonedError));
}

// What is left of `timeoutMs` after `elapsed`; withoutLimit stays so.
int remainingMs(int timeoutMs, qint64 elapsed) {
    if (timeoutMs < 0)
        return cadwait::withoutLimit;
    // Clamped at 0, because a call 50 ms over its limit would give -50, and a negative number
    // means no limit.
    return int(std::max<qint64>(0, timeoutMs - elapsed));
}

} // namespace

QDBusMessage callWithRetry(const std::function<QDBusPendingCall()>& send, int timeoutMs) {
    QElapsedTimer sinceFirstCall;
    sinceFirstCall.start();
    for (;;) {
        // Tested before each send, retries included, so nothing more goes out once either flag is
        // set.
        if (cadwait::isAbandoned())
            failAbandoned();
        if (cadwait::hasNoAnswer())
            failUnanswered();

        QDBusPendingCall pending = send();
        QDBusPendingCallWatcher watcher(pending);
        const cadwait::Outcome outcome =
            cadwait::waitUntil([&] { return watcher.isFinished(); },
                               [&](QEventLoop& loop) {
                                   QObject::connect(&watcher, &QDBusPendingCallWatcher::finished,
                                                    &loop, &QEventLoop::quit);
                               },
                               remainingMs(timeoutMs, sinceFirstCall.elapsed()));
        if (outcome == cadwait::Outcome::Abandoned)
            failAbandoned();
        if (outcome == cadwait::Outcome::TimedOut) {
            cadwait::setNoAnswer();
            failUnanswered();
        }

        const QDBusMessage reply = watcher.reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            return reply;
        if (reply.type() != QDBusMessage::ErrorMessage)
            throw CadError(u"The CAD did not answer the call."_s);
        if (reply.errorName() != QLatin1StringView(cadbus::errorRetryLater))
            throw CadError(reply.errorMessage(), reply.errorName());

        // The filter gets the time since the first attempt, so it can judge the whole wait and not
        // just the latest refusal.
        IMessageFilter* filter = registeredMessageFilter();
        const qint32 delay =
            filter ? filter->RetryRejectedCall(0, static_cast<quint32>(sinceFirstCall.elapsed()),
                                               messagefilter::serverCallRetryLater)
                   : messagefilter::cancelCall;
        if (delay < 0)
            throw CadError(u"The CAD is busy: "_s + reply.errorMessage(), reply.errorName());
        // With a limit of 1000 ms and 900 gone, 100 are left; a delay of 100 then fails now
        // instead of after a useless pause.
        const int left = remainingMs(timeoutMs, sinceFirstCall.elapsed());
        if (left == 0 || (left > 0 && delay >= left)) {
            // Busy until the limit: as good as no answer.
            cadwait::setNoAnswer();
            failUnanswered();
        }
        if (delay > 0 && !cadwait::pause(delay))
            failAbandoned();
    }
}

// The answer is wrapped as a finished pending call, so both overloads share the same retry rules.
QDBusMessage callWithRetry(const std::function<QDBusMessage()>& send, int timeoutMs) {
    return callWithRetry(std::function<QDBusPendingCall()>(
                             [&send] { return QDBusPendingCall::fromCompletedCall(send()); }),
                         timeoutMs);
}
