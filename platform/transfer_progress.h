#pragma once
// Progress reporting and cancelling of a blocking transfer. The callback runs on the
// thread that performs the transfer (the pump's worker thread in the program), so it must
// only touch thread-safe state: a CancelFlag, an atomic counter, a queued signal.
#include <atomic>
#include <cstdint>
#include <functional>

namespace orufax::net {

// Called with the bytes moved so far in the current transfer (sent for an upload,
// received for a download) and the expected total (0 when unknown). Return false to
// cancel the transfer; it then fails with NetErrorKind::Cancelled.
using ProgressFn = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Set from any thread (a window's close or cancel button); checked by the progress
// callback of the running transfer.
class CancelFlag {
public:
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    void Reset() { cancelled_.store(false, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

// The cancel flag of the blocking call that runs on this thread, if any. Every transfer
// checks it beside its own progress callback, so closing a window or ending the program
// stops what it waits for without each caller passing a flag along.
inline thread_local const CancelFlag* tls_call_cancel = nullptr;

// Puts `flag` in charge of the transfers of the current thread for its lifetime.
class ThreadCancelScope {
public:
    explicit ThreadCancelScope(const CancelFlag& flag) : saved_(tls_call_cancel) { tls_call_cancel = &flag; }
    ~ThreadCancelScope() { tls_call_cancel = saved_; }
    ThreadCancelScope(const ThreadCancelScope&) = delete;
    ThreadCancelScope& operator=(const ThreadCancelScope&) = delete;

private:
    const CancelFlag* saved_;
};

inline bool ThreadCallCancelled() { return tls_call_cancel && tls_call_cancel->cancelled(); }

// A progress callback that stops the transfer once `flag` is set and otherwise passes
// the figures on to `inner` (which may be empty).
inline ProgressFn CancellableProgress(const CancelFlag& flag, ProgressFn inner = {}) {
    return [&flag, inner = std::move(inner)](std::uint64_t done, std::uint64_t total) {
        if (flag.cancelled()) return false;
        return inner ? inner(done, total) : true;
    };
}

}  // namespace orufax::net
