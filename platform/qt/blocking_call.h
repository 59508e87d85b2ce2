#pragma once
// The blocking-call pump: a network call blocks, but the window must keep painting and
// its unguarded buttons must stay clickable meanwhile. RunBlocking() runs the call on a
// worker thread while the calling (UI) thread spins a local QEventLoop, and hands the
// result back - or rethrows the call's exception - on the calling thread.
//
// The call must not touch widgets (it runs on the worker); it talks to the window only
// through thread-safe means: a CancelFlag that its progress callback checks, atomics, or
// queued signals. A window cancels by setting the flag (for example from a close button,
// which keeps working because events are processed). Besides, every call carries a cancel
// flag of its own that its transfers check (net::ThreadCancelScope): a window's close
// cancels the call it waits for with CancelCurrentBlockingCall(), and an application-wide
// exit() cancels every call, so the program ends instead of waiting on.
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace orufax::platform {

// Cancels the transfers of the innermost call this thread waits for: the call whose wait
// delivers the event being handled, which is the call that the window handling the event
// (its close button, say) is waiting for.
void CancelCurrentBlockingCall();
// Cancels every call this thread waits for.
void CancelBlockingCalls();

// Runs `work` on a worker thread and processes the calling thread's events until it
// ends. An exception from `work` is rethrown here.
void RunBlockingVoid(const std::function<void()>& work);

template <typename F>
auto RunBlocking(F&& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        RunBlockingVoid([&work] { work(); });
    } else {
        std::optional<R> result;
        RunBlockingVoid([&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

}  // namespace orufax::platform
