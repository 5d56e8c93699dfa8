#include "platform/dbus/dbuscall.h"

#include "cad/cadautomation.h"
#include "cad/messagefilter.h"
#include "platform/dbus/cadbusprotocol.h"

#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

QDBusMessage callWithRetry(const std::function<QDBusMessage()>& send) {
    QElapsedTimer sinceFirstCall;
    sinceFirstCall.start();
    for (;;) {
        const QDBusMessage reply = send();
        if (reply.type() == QDBusMessage::ReplyMessage)
            return reply;
        if (reply.type() != QDBusMessage::ErrorMessage)
            throw CadError(u"The CAD did not answer the call."_s);
        if (reply.errorName() != QLatin1StringView(cadbus::errorRetryLater))
            throw CadError(reply.errorMessage(), reply.errorName());

        IMessageFilter* filter = registeredMessageFilter();
        const qint32 delay =
            filter ? filter->RetryRejectedCall(0, static_cast<quint32>(sinceFirstCall.elapsed()),
                                               messagefilter::serverCallRetryLater)
                   : messagefilter::cancelCall;
        if (delay < 0)
            throw CadError(u"The CAD is busy: "_s + reply.errorMessage(), reply.errorName());
        // A plain sleep: like the wait of the call itself, it lets no user
        // input through to the program's windows.
        if (delay > 0)
            QThread::msleep(static_cast<unsigned long>(delay));
    }
}
