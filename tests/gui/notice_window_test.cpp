// The notice window built in-process, and OruFax's start step that writes Notice out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <cstdlib>

#include "client/shell/notice_launcher.h"
#include "notice/lf_notice_unit.h"
#include "notice/lf_var.h"
#include "notice/notice_rules.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::notice;
using orufax::test::ReadBytes;
using orufax::test::TempDir;

namespace {

// Puts the program-wide values the way the start leaves them.
struct NoticeGlobals {
    // The form reads the program-wide values set here, so each case builds its own guard before
    // its form. ProgramFolder points at this temporary folder, where the day flag is written.
    TempDir folder;
    explicit NoticeGlobals(std::string description, bool forced = false) {
        NoticeInfo = std::move(description);
        // Nothing listens on port 9 of the loopback: the page load fails at once.
        BaseURL = "http://127.0.0.1:9/Download/LumoFAX/Notice/";
        ForcedMode = forced;
        ProgramFolder = folder.path();
    }
    // This is the day flag the form writes on close when its box is ticked and the mode is not
    // forced.
    std::filesystem::path Flag() const { return folder / "notice_chk.ini"; }
};

void CloseByCloseBox(QWidget& w) {
    // What the window system sends when the close box (or Alt+F4) is used.
    QCloseEvent event;
    // The event goes to the QWindow rather than through QWidget::close(), as a window-system close
    // does. windowHandle() is null until the widget has a native window, so the form must already
    // be shown.
    QCoreApplication::sendEvent(w.windowHandle(), &event);
}

}  // namespace

// This checks the caption, the font, the window flags, and the three children found by object name
// with their texts and fixed sizes. The day box starts unticked.
TEST(NoticeWindow, CaptionControlsAndStyle) {
    NoticeGlobals g("Y|notice.html|500|300");
    TLF_Notice_Form form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("루모팩스 공지사항"));
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_EQ(form.font().pixelSize(), 11);
    Qt::WindowFlags f = form.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::Tool)) << "no button in the task bar";
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));

    // The children are looked up by object name, so renaming them breaks these lookups.
    auto* view = form.findChild<QWebEngineView*>("WebBrowser1");
    auto* button = form.findChild<QPushButton*>("btn_close");
    auto* box = form.findChild<QCheckBox*>("cbx_close");
    ASSERT_TRUE(view && button && box);
    EXPECT_EQ(button->text(), QString::fromUtf8("닫기"));
    EXPECT_EQ(button->size(), QSize(75, 25));
    EXPECT_EQ(box->text(), QString::fromUtf8("오늘하루 열지 않음"));
    EXPECT_EQ(box->size(), QSize(129, 17));
    EXPECT_FALSE(box->isChecked());
}

// The view size comes from the width and height fields plus 5 and 4 pixels: 500|300 gives 505x304.
// A width that is not a number ("wide"), or the forced case with no description, falls back to
// 569x409. A trailing CRLF is ignored. Quotes around the page name are dropped, a space becomes
// %20, and non-ASCII names are percent-encoded as UTF-8.
TEST(NoticeWindow, SizedFromTheDescriptionWithControlsAtTheBottom) {
    struct Case {
        std::string description;
        bool forced;
        QSize view;
        QString url;
    } cases[] = {
        {"Y|notice.html|500|300",
         false,
         {505, 304},
         "http://127.0.0.1:9/Download/LumoFAX/Notice/notice.html"},
        {"Y|notice.html|500|300\r\n",
         false,
         {505, 304},
         "http://127.0.0.1:9/Download/LumoFAX/Notice/notice.html"},
        {"Y|\"new notice.html\"|200|100",
         false,
         {205, 104},
         "http://127.0.0.1:9/Download/LumoFAX/Notice/new%20notice.html"},
        {orufax::test::K("Y|공지.html|300|200"),
         false,
         {305, 204},
         "http://127.0.0.1:9/Download/LumoFAX/Notice/%EA%B3%B5%EC%A7%80.html"},
        {"Y|notice.html|wide|300",
         false,
         {569, 409},
         "http://127.0.0.1:9/Download/LumoFAX/Notice/notice.html"},
        // An empty page field: the notice folder itself, at the size given.
        {"Y||500|300", false, {505, 304}, "http://127.0.0.1:9/Download/LumoFAX/Notice/"},
        // Forced after a failed fetch: the designed size and an empty view.
        {"", true, {569, 409}, ""},
    };
    // Each case shows its form and waits until it is exposed, because frame geometry and the
    // bottom layout are only final once the window is on screen.
    for (const auto& c : cases) {
        NoticeGlobals g(c.description, c.forced);
        TLF_Notice_Form form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.WebBrowser1->geometry(), QRect(QPoint(0, 0), c.view)) << c.description;
        // The outer size, frame and caption included.
        EXPECT_EQ(form.frameGeometry().size(), QSize(c.view.width(), c.view.height() + 70)) << c.description;
        EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
        // A QRect's right() and bottom() are width-1 and height-1, so the close button ends 8
        // pixels inside the right and bottom edges. The check box sits 8 pixels from the left,
        // below the view.
        EXPECT_EQ(form.btn_close->geometry().right(), form.width() - 1 - 8) << c.description;
        EXPECT_EQ(form.btn_close->geometry().bottom(), form.height() - 1 - 8) << c.description;
        EXPECT_EQ(form.cbx_close->x(), 8) << c.description;
        EXPECT_GT(form.cbx_close->y(), form.WebBrowser1->geometry().bottom()) << c.description;
        // The load to port 9 fails, so the URL the page was asked for is what gets compared.
        EXPECT_EQ(form.WebBrowser1->page()->requestedUrl().toEncoded().toStdString(), c.url.toStdString())
            << c.description;
        // Unticking before close keeps this case from writing a day flag into its folder.
        form.cbx_close->setChecked(false);
        form.close();
    }
}

// Every way of closing hides the window and emits closed. The flag file appears only when the box
// is ticked and the mode is not forced; it is then empty, and DayRuleAllows refuses it at the
// current time.
TEST(NoticeWindow, ClosingWritesTheDayFlagOnlyWhenTickedAndNotForced) {
    enum How { Button, CloseBox, Program };
    struct Case {
        const char* name;
        How how;
        bool ticked;
        bool forced;
        bool flag;
    } cases[] = {
        {"button, ticked", Button, true, false, true},
        {"close box, ticked", CloseBox, true, false, true},
        {"close(), ticked", Program, true, false, true},
        {"button, not ticked", Button, false, false, false},
        {"close box, not ticked", CloseBox, false, false, false},
        {"button, ticked, forced", Button, true, true, false},
        {"close box, ticked, forced", CloseBox, true, true, false},
    };
    for (const auto& c : cases) {
        NoticeGlobals g("Y|notice.html|500|300", c.forced);
        TLF_Notice_Form form;
        bool closedSignal = false;
        QObject::connect(&form, &TLF_Notice_Form::closed, [&] { closedSignal = true; });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // A real mouse click is used so the box goes through its click path rather than
        // setChecked.
        if (c.ticked) QTest::mouseClick(form.cbx_close, Qt::LeftButton);
        ASSERT_EQ(form.cbx_close->isChecked(), c.ticked) << c.name;
        switch (c.how) {
            case Button:
                QTest::mouseClick(form.btn_close, Qt::LeftButton);
                break;
            case CloseBox:
                CloseByCloseBox(form);
                break;
            case Program:
                form.close();
                break;
        }
        EXPECT_FALSE(form.isVisible()) << c.name << ": the window always closes";
        EXPECT_TRUE(closedSignal) << c.name;
        EXPECT_EQ(std::filesystem::exists(g.Flag()), c.flag) << c.name;
        if (c.flag) {
            EXPECT_EQ(ReadBytes(g.Flag()), "") << c.name;
            // A flag written just now must make the day rule refuse another opening at the current
            // time.
            EXPECT_FALSE(DayRuleAllows(g.Flag(), NowSeconds())) << c.name << ": the flag is fresh";
        }
    }
}

namespace {

// One HTTP listener on the loopback that answers every request with `body` and keeps the
// request lines it saw: the sign that a started Notice ran and asked for its description.
class OneShotHttp {
public:
    // Binding with a zero sin_port lets the kernel choose a free loopback port, and getsockname
    // reads it back. listen() runs in the constructor, so a client that connects before Serve is
    // called waits in the backlog of 4.
    explicit OneShotHttp(std::string body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~OneShotHttp() { ::close(fd_); }
    unsigned port() const { return port_; }

    // The first request line, or "" when none came within `seconds`.
    std::string Serve(int seconds) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) != 1) return {};
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return {};
        std::string request;
        char buf[4096];
        // Reading stops at the end of the headers, or when a poll times out or a read returns 0 or
        // less; a request body is not read.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, seconds * 1000) != 1) break;
            ssize_t got = ::read(c, buf, sizeof buf);
            if (got <= 0) break;
            request.append(buf, static_cast<std::size_t>(got));
        }
        // Content-Length is body_'s size and the connection is closed afterwards, so the client
        // knows where the answer ends.
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                             "\r\nConnection: close\r\n\r\n" + body_;
        ssize_t put = ::write(c, answer.data(), answer.size());
        (void)put;
        ::close(c);
        // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" this returns "GET /a HTTP/1.1". With no CRLF at
        // all, find gives npos and the whole text is returned.
        return request.substr(0, request.find("\r\n"));
    }

private:
    int fd_ = -1;
    unsigned port_ = 0;
    std::string body_;
};

struct CurrentDirectory {
    // The default member initialiser runs before the constructor body, so the old directory is
    // captured before the change. The destructor restores it even when an ASSERT leaves the scope
    // early.
    std::filesystem::path old = std::filesystem::current_path();
    explicit CurrentDirectory(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~CurrentDirectory() { std::filesystem::current_path(old); }
};

}  // namespace

// The embedded Notice must be byte-identical to the built one. Writing it replaces an older file
// in the target folder, leaves the current directory empty, and the started program must request
// its description from the listener.
TEST(OruFaxStart, WritesAnIdenticalCopyOfTheBuiltNoticeAndStartsIt) {
    const std::filesystem::path built = std::filesystem::path(ORUFAX_BINARY_DIR) / "notice" / "Notice";
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    ASSERT_EQ(EmbeddedNoticeProgram(), ReadBytes(built)) << "the embedded program is the built one";

    TempDir dir;
    // The started Notice asks this listener for its description; "N" lets it end.
    OneShotHttp server("N|notice.html|500|300\r\n");
    // The endpoints file sends DownloadHost to the listener's port. Both variables are set before
    // the start so the started process inherits them, and they are removed afterwards.
    orufax::test::WriteBytes(dir / "endpoints",
                             "DownloadHost=127.0.0.1:" + std::to_string(server.port()) + "\n");
    ::setenv("ORUFAX_ENDPOINTS", (dir / "endpoints").c_str(), 1);
    ::setenv("ORUFAX_REGISTRY", (dir / "registry.reg").c_str(), 1);
    // A Notice of an earlier start: the new one replaces it.
    orufax::test::WriteBytes(dir / "Notice", "older Notice");

    // Started from another current directory, which must stay untouched.
    TempDir elsewhere;
    NoticeLaunchResult r;
    {
        // The block limits the changed current directory to the start call itself.
        CurrentDirectory here(elsewhere.path());
        r = WriteAndStartEmbeddedNotice(dir.path());
    }
    ::unsetenv("ORUFAX_ENDPOINTS");
    ::unsetenv("ORUFAX_REGISTRY");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.path, dir / "Notice");
    EXPECT_EQ(ReadBytes(dir / "Notice"), ReadBytes(built));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()))
        << "something was written into the current directory";
    // Serve is called only after the start. The listening socket already queues an earlier
    // connection, and up to 120 seconds are allowed for one to arrive.
    EXPECT_EQ(server.Serve(120), "GET /Download/LumoFAX/Notice/NoticeInfo.ini HTTP/1.1")
        << "the started Notice did not fetch its description";
}
