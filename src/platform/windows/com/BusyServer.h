#pragma once
// A PowerPoint that is busy (a dialog open, a save under way) rejects incoming
// calls with SERVERCALL_RETRYLATER. Such calls are tried again for a bounded
// time: by COM itself through the message filter of the calling thread, and by
// the Dispatch layer for a rejection that still reaches it. The clock and the
// pause are replaceable, so that the waiting is tested without real time.

#include <objidl.h>
#include <windows.h>

#include <chrono>
#include <functional>

namespace tavisk::platform::com {

// How long in all a call that a busy PowerPoint rejects is tried again before
// it fails, and the pause between two tries.
inline constexpr std::chrono::milliseconds kBusyRetryBound{30000};
inline constexpr std::chrono::milliseconds kBusyRetryPause{250};

// Whether an HRESULT says that the server rejected the call as busy.
bool IsBusyRejection(HRESULT result);

// The answer of the message filter to a call the server rejected, after
// `elapsed` milliseconds since the call was made: the pause in milliseconds
// before COM tries it again, or (DWORD)-1 to give up. Only a rejection as busy
// (SERVERCALL_RETRYLATER) is tried again, and only within kBusyRetryBound.
DWORD RetryRejectedCallAfter(DWORD rejectType, DWORD elapsed);

// The message filter of a thread that calls PowerPoint: retries busy
// rejections as RetryRejectedCallAfter says, lets the thread's messages be
// handled while it waits and takes every incoming call.
class BusyMessageFilter final : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                               LPINTERFACEINFO info) override;
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
    DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

private:
    ULONG m_references = 1;
};

// The filter registered on the calling thread (which must be a single-threaded
// apartment) for the lifetime of this object; the one before is put back.
class ScopedMessageFilter {
public:
    ScopedMessageFilter();
    ~ScopedMessageFilter();
    ScopedMessageFilter(const ScopedMessageFilter&) = delete;
    ScopedMessageFilter& operator=(const ScopedMessageFilter&) = delete;
    // Whether COM took the filter.
    bool registered() const { return m_registered; }

private:
    BusyMessageFilter* m_filter;
    IMessageFilter* m_previous = nullptr;
    bool m_registered = false;
};

// The clock and the pause of the Dispatch layer's retries.
struct BusyWait {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

// The clock and pause in use (the steady clock and Sleep unless replaced).
BusyWait CurrentBusyWait();
// Replaces them for every thread (tests); returns the ones before.
BusyWait ReplaceBusyWait(BusyWait wait);

// Makes `call` (giving an HRESULT) until it gives anything but a busy
// rejection or kBusyRetryBound has passed since the first try; gives the last result.
HRESULT RetryWhileBusy(const std::function<HRESULT()>& call);

} // namespace tavisk::platform::com
