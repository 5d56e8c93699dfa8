#pragma once

#include <QDBusMessage>
#include <functional>

// Makes one automation call the way the program's message filter wants it:
// `send` makes the call and waits for its answer. While the CAD answers
// "busy, retry later", the thread's message filter (if any) is asked and the
// same call is made again after the delay it gives; without a filter, or when
// the filter gives up, the call fails. Any other error fails the call at once.
// Returns the reply; throws CadError for a failed call.
QDBusMessage callWithRetry(const std::function<QDBusMessage()>& send);
