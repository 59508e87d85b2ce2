#include "platform/qt/blocking_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/transfer_progress.h"

namespace orufax::platform {

namespace {

// The cancel flags of the calls this thread waits for, outermost first: each call's
// wait runs inside the wait of the call before it.
thread_local std::vector<net::CancelFlag*> t_calls;

struct CallEntry {
    explicit CallEntry(net::CancelFlag& flag) { t_calls.push_back(&flag); }
    ~CallEntry() { t_calls.pop_back(); }
    CallEntry(const CallEntry&) = delete;
    CallEntry& operator=(const CallEntry&) = delete;
};

}  // namespace

void CancelCurrentBlockingCall() {
    if (!t_calls.empty()) t_calls.back()->Cancel();
}

void CancelBlockingCalls() {
    for (net::CancelFlag* flag : t_calls) flag->Cancel();
}

void RunBlockingVoid(const std::function<void()>& work) {
    net::CancelFlag cancel;
    CallEntry entry(cancel);
    // Without an application there is no event loop to keep alive; run in place.
    if (!QCoreApplication::instance()) {
        net::ThreadCancelScope scope(cancel);
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            net::ThreadCancelScope scope(cancel);
            work();
        } catch (...) {
            // Carried to the calling thread and rethrown there.
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop is also left by an application-wide exit(): the program is ending, so every
    // call it waits for is cancelled. The call still has to end before its result (and the
    // objects it uses) go away; its transfers see the flag within a second.
    while (!done.load(std::memory_order_acquire)) {
        loop.exec();
        if (!done.load(std::memory_order_acquire)) {
            CancelBlockingCalls();
            // An ending application's loops return at once: wait without spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orufax::platform
