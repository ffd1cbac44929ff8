/*
 * Keeps calls to a busy COM server going for a bounded time in two places. The message filter
 * answers COM's own retry questions through RetryRejectedCallAfter, and RetryWhileBusy repeats a
 * call whose busy HRESULT still comes back. ScopedMessageFilter registers a BusyMessageFilter on
 * the thread and puts the earlier filter back when destroyed. RetryWhileBusy takes its clock and
 * pause from one process-wide BusyWait, which is read and replaced under g_waitMutex.
 */
#include "platform/windows/com/BusyServer.h"

#include <algorithm>
#include <mutex>

namespace tavisk::platform::com {
namespace {

std::mutex g_waitMutex;

BusyWait SystemWait()
{
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds pause) { ::Sleep(static_cast<DWORD>(pause.count())); }};
}

BusyWait& Wait()
{
    // Made once, on first use; each read and write of it in this file holds g_waitMutex.
    static BusyWait wait = SystemWait();
    return wait;
}

} // namespace

bool IsBusyRejection(HRESULT result)
{
    return result == RPC_E_CALL_REJECTED || result == RPC_E_SERVERCALL_RETRYLATER;
}

DWORD RetryRejectedCallAfter(DWORD rejectType, DWORD elapsed)
{
    constexpr DWORD kGiveUp = static_cast<DWORD>(-1);
    if (rejectType != SERVERCALL_RETRYLATER)
        return kGiveUp;
    const auto bound = static_cast<DWORD>(kBusyRetryBound.count());
    const auto pause = static_cast<DWORD>(kBusyRetryPause.count());
    // With the 30000 ms bound and the 250 ms pause, 1000 ms elapsed gives 250 and 29850 ms gives
    // 150.
    if (elapsed >= bound)
        return kGiveUp;
    // The last pause ends at the bound. COM reads an answer below 100 as "at once".
    return std::max<DWORD>(std::min(pause, bound - elapsed), 100);
}

HRESULT STDMETHODCALLTYPE BusyMessageFilter::QueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
        *object = static_cast<IMessageFilter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE BusyMessageFilter::AddRef()
{
    return ::InterlockedIncrement(&m_references);
}

ULONG STDMETHODCALLTYPE BusyMessageFilter::Release()
{
    const ULONG left = ::InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return left;
}

DWORD STDMETHODCALLTYPE BusyMessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO)
{
    return SERVERCALL_ISHANDLED;
}

DWORD STDMETHODCALLTYPE BusyMessageFilter::RetryRejectedCall(HTASK, DWORD tickCount, DWORD rejectType)
{
    return RetryRejectedCallAfter(rejectType, tickCount);
}

DWORD STDMETHODCALLTYPE BusyMessageFilter::MessagePending(HTASK, DWORD, DWORD)
{
    return PENDINGMSG_WAITDEFPROCESS;
}

ScopedMessageFilter::ScopedMessageFilter() : m_filter(new BusyMessageFilter())
{
    // A failed registration leaves m_registered false, so the destructor skips the swap back.
    m_registered = SUCCEEDED(::CoRegisterMessageFilter(m_filter, &m_previous));
}

ScopedMessageFilter::~ScopedMessageFilter()
{
    if (m_registered) {
        // Putting the earlier filter back hands ours out again with a reference, which is dropped
        // here.
        IMessageFilter* ours = nullptr;
        ::CoRegisterMessageFilter(m_previous, &ours);
        if (ours != nullptr)
            ours->Release();
    }
    // The earlier filter's pointer that the first registration handed back is released once.
    if (m_previous != nullptr)
        m_previous->Release();
    // Drops the reference from new; the filter deletes itself when no other reference is left.
    m_filter->Release();
}

BusyWait CurrentBusyWait()
{
    std::lock_guard<std::mutex> lock(g_waitMutex);
    return Wait();
}

BusyWait ReplaceBusyWait(BusyWait wait)
{
    std::lock_guard<std::mutex> lock(g_waitMutex);
    BusyWait before = Wait();
    // A BusyWait missing either function brings back the steady clock and Sleep, so
    // ReplaceBusyWait({}) undoes a replacement.
    Wait() = wait.now && wait.pause ? std::move(wait) : SystemWait();
    return before;
}

HRESULT RetryWhileBusy(const std::function<HRESULT()>& call)
{
    HRESULT result = call();
    if (!IsBusyRejection(result))
        return result;
    // The clock is read only after a first busy answer, and this copy keeps the loop on one clock
    // and pause even if they are replaced meanwhile.
    const BusyWait wait = CurrentBusyWait();
    const auto start = wait.now();
    while (IsBusyRejection(result)) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(wait.now() - start);
        if (waited >= kBusyRetryBound)
            break;
        // The last pause is cut to what is left: after 29900 ms waited it lasts 100 ms.
        wait.pause(std::min(kBusyRetryPause, kBusyRetryBound - waited));
        result = call();
    }
    return result;
}

} // namespace tavisk::platform::com
