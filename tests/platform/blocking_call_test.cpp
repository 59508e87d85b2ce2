// The blocking-call pump: the UI thread keeps handling events while a call blocks.
#include "platform/qt/blocking_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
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

// The program ends (an exit() of the application, as the main window's close asks for)
// while a call waits for a server that answers after a minute: the call is cancelled and
// returns within a second or so, instead of keeping an invisible program alive.
TEST_F(BlockingCallNetwork, AnApplicationExitCancelsTheCallItWaitsFor) {
    App();
    SetKnobs("stall_before.download=60");
    net::HttpClient http;
    QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    const std::string url = BaseUrl(net::Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    const auto start = std::chrono::steady_clock::now();
    try {
        RunBlocking([&] { return http.Get(url); });
        ADD_FAILURE() << "not cancelled";
    } catch (const net::NetError& e) {
        EXPECT_EQ(e.kind(), net::NetErrorKind::Cancelled) << e.what();
        EXPECT_EQ(e.summary(), "전송을 취소했습니다.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The application's own loop starts afresh, as it would in a program that goes on.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

// A window's close cancels the call that window waits for: the innermost one, whose wait
// delivers the close. A call further out (the main window's, under a modal window) goes on.
TEST_F(BlockingCallNetwork, CancellingTheCurrentCallLeavesTheOuterCallAlone) {
    App();
    SetKnobs("stall_before.download=3&stall_before.web=60");
    net::HttpClient outer_http;
    net::HttpClient inner_http;
    const std::string outer_url =
        BaseUrl(net::Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    const std::string inner_url = BaseUrl(net::Endpoint::FaxWebHost) + "/home";
    std::optional<net::NetErrorKind> inner_failure;
    QTimer::singleShot(100, [&] {
        QTimer::singleShot(400, [] { platform::CancelCurrentBlockingCall(); });
        try {
            RunBlocking([&] { return inner_http.Get(inner_url); });
        } catch (const net::NetError& e) {
            inner_failure = e.kind();
        }
    });
    const std::string body = RunBlocking([&] { return outer_http.Get(outer_url).body; });
    EXPECT_EQ(body, "2015101601\r\n");
    EXPECT_EQ(inner_failure, net::NetErrorKind::Cancelled);
}

}  // namespace
}  // namespace orufax::test
