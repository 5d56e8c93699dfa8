#pragma once

#include "cad/cadwait.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <functional>

// Makes one automation call the way the program's message filter wants it:
// `send` makes the call and hands back its pending answer, which is waited
// for with cadwait::waitUntil (the window stays closable, user input waits).
// While the CAD answers "busy, retry later", the thread's message filter (if
// any) is asked and the same call is made again after the delay it gives;
// without a filter, or when the filter gives up, the call fails. Any other
// error fails the call at once.
//
// A call that has no answer within `timeoutMs` (cadwait::withoutLimit for a
// prompt, which waits for the user), busy retries included, fails with
// cadwait's no-answer error, and so does every call after it until
// cadwait::clearNoAnswer(). Once the waits are abandoned every call fails at
// once. Returns the reply; throws CadError for a failed call.
QDBusMessage callWithRetry(const std::function<QDBusPendingCall()>& send,
                           int timeoutMs = cadwait::noAnswerAfterMs);
// The same for a call whose answer is already there.
QDBusMessage callWithRetry(const std::function<QDBusMessage()>& send,
                           int timeoutMs = cadwait::noAnswerAfterMs);
