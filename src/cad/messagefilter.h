#pragma once

#include <QtGlobal>

// The filter that decides, for the thread that makes automation calls, what
// happens while a call into the CAD is outstanding or has been rejected. The
// methods and their codes are those of the automation's message filter, so
// that a filter written for one transport serves every other.
class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;

    // The answer to a call that comes in while the thread waits.
    virtual quint32 HandleInComingCall(quint32 dwCallType, quintptr htaskCaller,
                                       quint32 dwTickCount, const void* lpInterfaceInfo) = 0;
    // The CAD rejected a call: a delay in milliseconds after which the same
    // call is made again, or a negative number to let the call fail.
    // `dwTickCount` is the time since the call was first made, in ms.
    virtual qint32 RetryRejectedCall(quintptr htaskCallee, quint32 dwTickCount,
                                     quint32 dwRejectType) = 0;
    // User input arrived while a call waits: whether it is dispatched.
    virtual quint32 MessagePending(quintptr htaskCallee, quint32 dwTickCount,
                                   quint32 dwPendingType) = 0;
};

namespace messagefilter {
inline constexpr quint32 serverCallIsHandled = 0;  // SERVERCALL_ISHANDLED
inline constexpr quint32 serverCallRejected = 1;   // SERVERCALL_REJECTED
inline constexpr quint32 serverCallRetryLater = 2; // SERVERCALL_RETRYLATER
inline constexpr quint32 pendingWaitNoProcess = 1; // PENDINGMSG_WAITNOPROCESS
inline constexpr qint32 retryDelayMs = 1000;
inline constexpr qint32 cancelCall = -1;
} // namespace messagefilter

// Makes `filter` the calling thread's message filter (none when null) and
// gives the filter it replaces.
IMessageFilter* registerMessageFilter(IMessageFilter* filter);
// The calling thread's message filter, or null.
IMessageFilter* registeredMessageFilter();

// The program's message filter: a CAD that answers "busy, retry later" has
// the same call made again every second, without limit; any other rejection
// fails the call. User input waits until the call returns.
//
// The main window owns the one instance, registers it as the last step of
// its creation and revokes it as the last step of its destruction.
class TMessageFilter final : public IMessageFilter {
public:
    TMessageFilter() = default; // the filter's Create: FoldFilter stays empty
    // A filter still registered is revoked first, so that no call can reach
    // a filter that is gone.
    ~TMessageFilter() override;
    TMessageFilter(const TMessageFilter&) = delete;
    TMessageFilter& operator=(const TMessageFilter&) = delete;

    void RegisterFilter();
    void RevokeFilter();

    quint32 HandleInComingCall(quint32 dwCallType, quintptr htaskCaller, quint32 dwTickCount,
                               const void* lpInterfaceInfo) override;
    qint32 RetryRejectedCall(quintptr htaskCallee, quint32 dwTickCount,
                             quint32 dwRejectType) override;
    quint32 MessagePending(quintptr htaskCallee, quint32 dwTickCount,
                           quint32 dwPendingType) override;

    bool isRegistered() const { return m_registered; }

private:
    IMessageFilter* FoldFilter = nullptr; // the filter registered before this one
    bool m_registered = false;
};
