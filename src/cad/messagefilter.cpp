/*
 * Keeps one current filter per thread, on which TMessageFilter objects stack: registering saves
 * the filter it displaces and revoking puts that one back. Nested filters must therefore be
 * revoked in reverse order, on the thread that registered them. The callbacks answer from
 * constants.
 */
#include "cad/messagefilter.h"

namespace {
// Per thread, as the automation keeps one filter per calling thread.
thread_local IMessageFilter* t_filter = nullptr;
} // namespace

IMessageFilter* registerMessageFilter(IMessageFilter* filter) {
    IMessageFilter* previous = t_filter;
    t_filter = filter;
    return previous;
}

IMessageFilter* registeredMessageFilter() {
    return t_filter;
}

TMessageFilter::~TMessageFilter() {
    // Revoking while another filter is current would displace that one, so only the current filter
    // revokes itself here.
    if (m_registered && registeredMessageFilter() == this)
        RevokeFilter();
}

void TMessageFilter::RegisterFilter() {
    FoldFilter = nullptr;
    FoldFilter = registerMessageFilter(this);
    m_registered = true;
}

void TMessageFilter::RevokeFilter() {
    if (!m_registered)
        return; // a second revoke would put back a filter that is long gone
    registerMessageFilter(FoldFilter);
    m_registered = false;
}

quint32 TMessageFilter::HandleInComingCall(quint32, quintptr, quint32, const void*) {
    return messagefilter::serverCallIsHandled;
}

qint32 TMessageFilter::RetryRejectedCall(quintptr, quint32, quint32 dwRejectType) {
    // Only a "retry later" rejection is retried, after the delay; every other type cancels the
    // call.
    return dwRejectType == messagefilter::serverCallRetryLater ? messagefilter::retryDelayMs
                                                               : messagefilter::cancelCall;
}

quint32 TMessageFilter::MessagePending(quintptr, quint32, quint32) {
    return messagefilter::pendingWaitNoProcess;
}
