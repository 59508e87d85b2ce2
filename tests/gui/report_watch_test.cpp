// The report watch of the window program, against the sandbox and a notification service
// of the test's own on a private session bus: what the service is sent (title, body,
// action), a click on the notice opening the report window on the job, the caption where
// no service runs, and the rounds that must not run or must end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/reports/failure_watch.h"
#include "client/reports/qt_failure_watch.h"
#include "client/reports/qt_report_models.h"
#include "client/reports/report_window.h"
#include "client/reports/watch_dialog.h"
#include "client/reports/watch_settings.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"
#include "platform/qt/desktop_notifier.h"
#include "tests/gui/sandbox_control.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// org.freedesktop.Notifications as a desktop provides it, recording every notice.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Each Notice records one Notify call: every argument except the replaced id.
    struct Notice {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    std::vector<Notice> notices;
    // The default capabilities lack "body-markup", so bodies are sent as plain text unless a test
    // adds it.
    QStringList capabilities{"actions", "body"};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        notices.push_back({app, icon, summary, body, actions, hints, timeout});
        // Ids start at 41 for the first notice, which is why Click(41, ...) aims at it and 77
        // matches none.
        return static_cast<uint>(notices.size()) + 40;
    }
    void CloseNotification(uint) {}
};

// A bus of the test's own configuration: no service folder, so that no notification
// service installed on the machine is started for it.
std::string BusConfig(const TempDir& dir) {
    // The bus listens on a unix socket in dir, authenticates with EXTERNAL, and allows any send,
    // eavesdropping and ownership of any name. It has no service folder, so nothing can be
    // activated on it.
    const auto file = dir / "bus.conf";
    WriteBytes(file,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
                   dir.path().string() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                   "eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                   "</busconfig>\n");
    return file.string();
}

// A session bus of the test's own (dbus-daemon), with or without the service on it.
struct PrivateBus {
    TempDir dir;
    // Members are initialised in declaration order. dir must exist before the daemon reads its
    // config there, the daemon must print its address before address is read, and address must be
    // set before the two connections.
    ReadyProcess daemon{
        {"/usr/bin/dbus-daemon", "--config-file=" + BusConfig(dir), "--nofork", "--print-address"}, "unix:"};
    QString address = QString::fromStdString(daemon.ready_line()).trimmed();
    FakeNotifications service;
    // Two connections under names derived from the address make the service and the client
    // separate peers on the bus.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(address, "fake-notifications-" + address);
    QDBusConnection clientBus = QDBusConnection::connectToBus(address, "watch-client-" + address);

    explicit PrivateBus(bool withService) {
        // Without the service, nothing owns the notifications name, which is the no-service case.
        if (!withService) return;
        serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                  QDBusConnection::ExportAllSlots);
        serviceBus.registerService("org.freedesktop.Notifications");
    }
    ~PrivateBus() {
        // The disconnect names match the ones used to connect.
        QDBusConnection::disconnectFromBus("fake-notifications-" + address);
        QDBusConnection::disconnectFromBus("watch-client-" + address);
    }
    // What the desktop does when the notice or its action is clicked.
    void Click(uint id, const QString& action) {
        // The signal goes out from the service's connection with the notice id and the action key,
        // as a desktop sends it on a click.
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << action;
        serviceBus.send(signal);
    }
};

// One sandbox process serves the whole suite and is reset at the start of each test. The harness
// is created last, after the account, report folder and destination list are in place.
class ReportWatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sandbox = new SandboxProcess(); }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
    }

    void SetUp() override {
        // The reset clears knobs such as the stall set by an earlier test.
        SandboxControl(*sandbox, "/knobs/reset", "x=1");
        net::UseEndpointsFile(sandbox->endpoints_file());
        h.shell.settings.ID = "demo";
        h.shell.settings.PW = "demo1234";
        std::filesystem::create_directories(ReportFolder(h.shell.workDir));
        // The two destinations end in 0 (delivered) and 9 (not a fax), which gives the names the
        // notice body lists.
        WriteBytes(DestInfoPath(h.shell.workDir), K("대박상회|0212345670\r\n부산 도매|0512345679\r\n"));
        // Removing the mailbox state keeps reports of earlier tests out of this one.
        std::filesystem::remove_all(sandbox->state_dir() / "mailbox");
        h.Create();
    }

    // Uploads a submission file of one job a destination (the last digit of a fax number
    // decides its outcome: 0-5 delivered, 6 busy, 9 not a fax) and registers it.
    void Submit(const std::string& name, std::initializer_list<const char*> faxes) {
        std::string bytes;
        for (const char* f : faxes)
            bytes += std::string("form_jonghap,") + f + "," + f + "\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n";
        net::FtpOptions o;
        o.host = sandbox->Host("FaxSubmitHost");
        o.port = sandbox->Port("FaxSubmitHost");
        o.user = "demo";
        o.password = "demo1234";
        net::FtpClient ftp(o);
        ftp.Connect();
        WriteBytes(h.dir / name, bytes);
        ftp.Store(h.dir / name, name);
        ftp.Disconnect();
        // The register line carries the number of destinations, that is, of records in the file.
        AddRegisterLine(RegisterPath(h.shell.workDir, "demo"),
                        SubmissionLine(name, static_cast<int>(faxes.size())));
    }

    // The watch as the program wires it to its main window.
    std::unique_ptr<FailureWatch> Watch(reports::DesktopNotifier& notifier) {
        // The three Host callbacks ask whether the report window is open, open it on a job, and
        // show the unseen count. The main window keeps the returned watch through SetFailureWatch,
        // so each new watch replaces it there.
        auto w = std::make_unique<FailureWatch>(
            h.shell, notifier,
            FailureWatch::Host{[this] { return h.main->ReportWindowOpen(); },
                               [this](const std::string& job) { h.main->OpenReportWindow(job); },
                               [this](std::size_t unseen) { h.main->ShowUnseenFailures(unseen); }});
        h.main->SetFailureWatch(w.get());
        return w;
    }

    // Runs a round and waits for its end.
    static void Round(FailureWatch& watch) {
        bool ended = false;
        // The handler is connected before RunRound so that a round ending quickly is still seen.
        // An ASSERT failure here returns only from this helper.
        auto c = QObject::connect(&watch, &FailureWatch::RoundEnded, [&] { ended = true; });
        ASSERT_TRUE(watch.RunRound());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000)) << "the round did not end";
        QObject::disconnect(c);
        QTest::qWait(50);  // the notifier's answers
    }

    static SandboxProcess* sandbox;
    ShellHarness h;
};

SandboxProcess* ReportWatch::sandbox = nullptr;

}  // namespace

TEST_F(ReportWatch, TheNoticeTheServiceIsSentAndWhatItsClickOpens) {
    PrivateBus bus(true);
    platform::DBusDesktopNotifier notifier(bus.clientBus);
    auto watch = Watch(notifier);
    // The first job sends to the 0 and the 9 destination, so it has exactly one failure.
    Submit("WP_151016143001.csv", {"0212345670", "0512345679"});
    // A later job of the same day, all delivered: first in the list, not in the notice.
    Submit("WP_151016143011.csv", {"0212345670"});
    Round(*watch);

    // Only the failed destination of the first job is notified, so the summary counts 1 and the
    // body names the 9 destination.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.service.notices.empty(); }, 5000));
    ASSERT_EQ(bus.service.notices.size(), 1u);
    const auto& n = bus.service.notices[0];
    EXPECT_EQ(n.app.toStdString(), "OruFax");
    EXPECT_EQ(n.icon.toStdString(), "kr.co.solvane.OruFax");
    EXPECT_EQ(n.summary.toStdString(), "팩스 전송 실패 1곳");
    EXPECT_EQ(n.body.toStdString(), "판매원표 2015/10/16 14:30 부산 도매");
    EXPECT_EQ(n.actions.join("|").toStdString(), "default|결과리포트보기|report|결과리포트보기");
    EXPECT_EQ(n.hints.value("desktop-entry").toString().toStdString(), "kr.co.solvane.OruFax");
    // A timeout of 0 keeps the notice until it is dismissed.
    EXPECT_EQ(n.timeout, 0) << "a failure stays on the desktop until it is seen";
    EXPECT_EQ(h.main->windowTitle().toStdString(), TOruFaxMainForm::kCaption)
        << "a notice was shown: the caption stays";

    // Nothing new: no second notice.
    Round(*watch);
    EXPECT_EQ(bus.service.notices.size(), 1u);

    // Its action opens the report window on the job's day, with its destinations shown.
    const std::string job = SplitLines(ReadBytes(RegisterPath(h.shell.workDir, "demo")))[0].substr(0, 8);
    std::string shownJob, shownDay, selectedKey;
    int detailRows = -1;
    QTimer probe;
    // The timer polls the active modal widget every 50 ms. Once the report form is visible and no
    // longer busy, it reads the job, day, selected row and detail count, then rejects the form so
    // its modal loop returns.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TOruFaxReportForm*>(QApplication::activeModalWidget());
        if (!form || form->Busy() || !form->isVisible()) return;
        probe.stop();
        shownJob = form->Label_JobNumber->text().toStdString();
        shownDay = (form->CB_Year->currentText() + "/" + form->CB_Month->currentText() + "/" +
                    form->CB_Day->currentText())
                       .toStdString();
        const auto rows = form->ASGrid_ReportList->selectionModel()->selectedRows();
        if (!rows.empty())
            selectedKey = form->jobList()->rows()[static_cast<std::size_t>(rows[0].row())].cells[7];
        detailRows = static_cast<int>(form->detail()->rows().size());
        static_cast<QDialog*>(form)->reject();
    });
    probe.start(50);
    // Id 41 is the one Notify returned for the only notice.
    bus.Click(41, "report");
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailRows >= 0; }, 30000)) << "no report window opened";
    EXPECT_EQ(shownJob, job);
    EXPECT_EQ(shownDay, "2015/10/16");
    EXPECT_EQ(selectedKey, job);
    // Two detail rows are the two destinations of the first job.
    EXPECT_EQ(detailRows, 2);
    EXPECT_FALSE(h.main->ReportWindowOpen());
}

// When the service advertises body-markup, <, > and & in the body are sent as entities.
TEST_F(ReportWatch, NamesThatLookLikeMarkupAreEscapedForAServiceThatReadsIt) {
    PrivateBus bus(true);
    bus.service.capabilities << "body-markup";
    platform::DBusDesktopNotifier notifier(bus.clientBus);
    bool shown = false;
    int opened = 0;
    notifier.Show(
        {"팩스 전송 실패 1곳", "판매원표 2015/10/16 14:30 <b>A&B</b>", "결과리포트보기"},
        [&](bool s) { shown = s; }, [&] { ++opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    EXPECT_EQ(bus.service.notices[0].body.toStdString(),
              "판매원표 2015/10/16 14:30 &lt;b&gt;A&amp;B&lt;/b&gt;");
    // A click on the notice itself opens as its action does; another notice's does not.
    bus.Click(41, "default");
    // 77 is no notice's id, so the count must still be 1 after another 100 ms.
    bus.Click(77, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(opened, 1);
}

// With no notification service, the unseen count goes into the caption instead. Numbers ending 0,
// 9 and 6 give two failures (not a fax, busy); the next job's 9 makes three.
TEST_F(ReportWatch, WithoutANotificationServiceTheCaptionCountsUntilTheReportWindowOpens) {
    PrivateBus bus(false);
    platform::DBusDesktopNotifier notifier(bus.clientBus);
    auto watch = Watch(notifier);
    Submit("WP_151016143002.csv", {"0212345670", "0512345679", "0311234566"});
    Round(*watch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Unseen() == 2; }, 10000));
    EXPECT_EQ(h.main->windowTitle().toStdString(), "OruFax 2015.10.16.01 — 실패 2");
    Submit("WP_151016143003.csv", {"0512345679"});
    Round(*watch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->Unseen() == 3; }, 10000));
    EXPECT_EQ(h.main->windowTitle().toStdString(), "OruFax 2015.10.16.01 — 실패 3");
    // The watch must not fall back to a message box when no service exists.
    if (!h.dialogs.boxes.empty()) ADD_FAILURE() << "the watch showed a box: " << h.dialogs.boxes[0].text;

    // The program started again: the caption counts them still.
    watch.reset();
    h.main->ShowUnseenFailures(0);
    watch = Watch(notifier);
    watch->Start();
    EXPECT_EQ(h.main->windowTitle().toStdString(), "OruFax 2015.10.16.01 — 실패 3");

    // JvMM_FaxReportClick blocks in the modal report form until this timer rejects it. Opening the
    // window marks the failures seen: the caption loses its suffix and Unseen drops to 0.
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TOruFaxReportForm*>(QApplication::activeModalWidget()))
            if (!form->Busy()) static_cast<QDialog*>(form)->reject();
    });
    close.start(50);
    h.main->JvMM_FaxReportClick();
    EXPECT_EQ(h.main->windowTitle().toStdString(), "OruFax 2015.10.16.01");
    EXPECT_EQ(watch->Unseen(), 0u);
    // Seen: a later start counts none.
    watch.reset();
    // A new watch after the failures were seen counts none.
    watch = Watch(notifier);
    watch->Start();
    EXPECT_EQ(h.main->windowTitle().toStdString(), "OruFax 2015.10.16.01");
    EXPECT_EQ(watch->Unseen(), 0u);
}

// A round is refused while the report window is open or the password is empty. Stop ends a round
// stuck on a slow mailbox within 5 seconds and sends no notice, and a stopped watch refuses new
// rounds.
TEST_F(ReportWatch, NoRoundBesideTheReportWindowOrWithoutAnAccountAndAClosedProgramEndsOne) {
    PrivateBus bus(true);
    platform::DBusDesktopNotifier notifier(bus.clientBus);
    auto watch = Watch(notifier);
    bool refused = true;
    QTimer probe;
    // RunRound is tried from inside the report window's modal loop, while the window is still
    // open.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TOruFaxReportForm*>(QApplication::activeModalWidget());
        if (!form) return;
        probe.stop();
        refused = !watch->RunRound();
        static_cast<QDialog*>(form)->reject();
    });
    probe.start(50);
    h.main->OpenReportWindow();
    EXPECT_TRUE(refused) << "a round ran while the report window was open";

    h.shell.settings.PW.clear();
    EXPECT_FALSE(watch->RunRound());
    h.shell.settings.PW = "demo1234";

    // A mailbox that answers slowly: the program's end cancels the round it waits for.
    Submit("WP_151016143004.csv", {"0512345679"});
    // The sandbox knob makes the mailbox answer the report request slowly.
    SandboxControl(*sandbox, "/knobs", "stall_before.report=20");
    ASSERT_TRUE(watch->RunRound());
    // The wait lets the round get under way before Stop is measured.
    QTest::qWait(300);
    const auto start = std::chrono::steady_clock::now();
    watch->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(watch->RoundRunning());
    QTest::qWait(100);
    EXPECT_TRUE(bus.service.notices.empty());
    EXPECT_FALSE(watch->RunRound()) << "a stopped watch started a round";
}

TEST_F(ReportWatch, TheIntervalIsTheStoredValueSetInTheFaxMenu) {
    PrivateBus bus(true);
    platform::DBusDesktopNotifier notifier(bus.clientBus);
    auto watch = Watch(notifier);
    watch->Start();
    EXPECT_TRUE(watch->TimerActive());
    // Start schedules the first round one minute later, whatever the stored interval.
    EXPECT_EQ(watch->TimerInterval(), std::chrono::minutes(1)) << "the first round a minute after the start";

    auto* menu = Find<QMenu>(h.main.get(), "JvMM_Fax");
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->objectName().toStdString(), "JvMM_FaxSend");
    EXPECT_EQ(actions[2]->objectName().toStdString(), "JvMM_FaxReport");
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->objectName().toStdString(), "JvMM_FaxWatch");
    EXPECT_EQ(actions[4]->text().toStdString(), "결과 알림 설정...");
    // The menu and dialog pictures are saved only when ORUFAX_SCREENSHOT_DIR is set.
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR")) {
        menu->popup(h.main->mapToGlobal(QPoint(0, 0)));
        QTest::qWait(100);
        menu->grab().save(QString(dir) + "/watch_menu.png");
        menu->hide();
    }

    // The menu item's window: the stored values, changed and saved.
    QTimer edit;
    // trigger() below blocks in the modal dialog. This timer checks the values the dialog opens
    // with, sets new ones and saves, which ends the dialog.
    QObject::connect(&edit, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TOruFaxWatchForm*>(QApplication::activeModalWidget());
        if (!form) return;
        edit.stop();
        EXPECT_EQ(form->windowTitle().toStdString(), "결과 알림 설정");
        EXPECT_EQ(form->Edt_WatchMinutes->value(), 10);
        EXPECT_EQ(form->Edt_LateHours->value(), 2);
        form->Edt_WatchMinutes->setValue(25);
        form->Edt_LateHours->setValue(4);
        if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR"))
            form->grab().save(QString(dir) + "/watch_dialog.png");
        form->Btn_SaveClick();
    });
    edit.start(20);
    actions[4]->trigger();
    const auto stored = reports::ReadWatchSettings(h.store);
    EXPECT_EQ(stored.minutes, 25);
    EXPECT_EQ(stored.lateHours, 4);
    EXPECT_EQ(watch->TimerInterval(), std::chrono::minutes(25));
    // After the save, the settings key holds exactly two values, the watch's own.
    EXPECT_EQ(h.store.ReadKey(kSettingsKey)->size(), 2u) << "only the watch's own values were written";

    reports::StoreWatchSettings(h.store, {0, 4});
    watch->Reschedule();
    // Storing 0 minutes and rescheduling leaves the timer stopped.
    EXPECT_FALSE(watch->TimerActive()) << "an interval of 0 turns the watch off";
}

#include "report_watch_test.moc"
