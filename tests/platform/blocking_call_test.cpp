// The blocking-call pump: the UI thread keeps handling events while a call blocks.
#include "platform/qt/blocking_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/http_client.h"
#include "platform/transfer_progress.h"
#include "tests/platform/net_test_env.h"

namespace orufax::test {
namespace {

using platform::RunBlocking;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// The call waits for ticks that only the UI thread's event processing can produce: it
// can only end if events are handled while it blocks.
TEST(BlockingCall, UiThreadHandlesEventsWhileTheCallBlocks) {
    App();
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id worker;
    int result = RunBlocking([&] {
        worker = std::this_thread::get_id();
        while (ticks.load() < 5) std::this_thread::yield();
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker, ui);
    EXPECT_GE(ticks.load(), 5);
}

TEST(BlockingCall, ExceptionsArriveOnTheCallingThreadWithTheirType) {
    App();
    EXPECT_THROW(RunBlocking([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    try {
        RunBlocking([] { throw net::NetError(net::NetErrorKind::Login, "refused"); });
        FAIL();
    } catch (const net::NetError& e) {
        EXPECT_EQ(e.kind(), net::NetErrorKind::Login);
        EXPECT_STREQ(e.what(), "refused");
    }
    std::string text = RunBlocking([] { return std::string("moved"); });
    EXPECT_EQ(text, "moved");
    bool ran = false;
    RunBlocking([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A cancel button (here a timer on the UI thread) sets the flag; the running transfer's
// progress callback sees it and the call ends with Cancelled.
class BlockingCallNetwork : public SandboxSuite {};

TEST_F(BlockingCallNetwork, CancelFromTheUiThreadEndsAStalledTransfer) {
    App();
    SetKnobs("stall_before.download=60");
    net::HttpClient http;  // no read time-out: only the cancel can end the wait
    net::CancelFlag cancel;
    QTimer::singleShot(300, [&] { cancel.Cancel(); });
    const std::string url = BaseUrl(net::Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    try {
        RunBlocking([&] { return http.Get(url, net::CancellableProgress(cancel)); });
        FAIL() << "not cancelled";
    } catch (const net::NetError& e) {
        EXPECT_EQ(e.kind(), net::NetErrorKind::Cancelled) << e.what();
    }
    EXPECT_TRUE(cancel.cancelled());
}

}  // namespace
}  // namespace orufax::test
