#include "platform/qt/blocking_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <thread>

namespace orufax::platform {

void RunBlockingVoid(const std::function<void()>& work) {
    // Without an application there is no event loop to keep alive; run in place.
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // Carried to the calling thread and rethrown there.
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop can also be left by an application-wide exit(); the call still has to end
    // before its result (and the objects it uses) go away.
    while (!done.load(std::memory_order_acquire)) loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orufax::platform
