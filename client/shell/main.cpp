#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "client/core/errors.h"
#include "client/core/program_info.h"
#include "client/os/process.h"
#include "client/reports/qt_failure_watch.h"
#include "client/shell/notice_launcher.h"
#include "client/shell/qt_application.h"
#include "client/shell/qt_config_dialog.h"
#include "client/shell/qt_dialogs.h"
#include "client/shell/qt_main_window.h"
#include "client/sms/qt_callback_window.h"
#include "client/sms/qt_sms_page.h"
#include "client/update/qt_update_window.h"
#include "client/update/replacement.h"
#include "orufax_version.h"
#include "platform/endpoints.h"
#include "platform/qt/desktop_notifier.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"
#include "platform/user_folders.h"

int main(int argc, char** argv) {
    switch (orufax::RequestedInfo(argc, argv)) {
        case orufax::InfoRequest::Version:
            std::fputs(orufax::VersionText("OruFax").c_str(), stdout);
            return 0;
        case orufax::InfoRequest::Help:
            std::fputs(orufax::OruFaxHelpText().c_str(), stdout);
            return 0;
        case orufax::InfoRequest::None:
            break;
    }
    orufax::GuardedApplication app(argc, argv);
    orufax::PrepareApplication(app);
    QApplication::setApplicationVersion(ORUFAX_VERSION);
    // Ties the windows to the installed desktop entry (its icon and name in the panel).
    QGuiApplication::setDesktopFileName("kr.co.solvane.OruFax");

    auto storePath = orufax::DefaultRegistryPath();
    orufax::RegFileStore store(storePath);
    orufax::SodiumSecrets secrets(orufax::KeyFileFor(storePath));
    orufax::QtDialogs dialogs;
    app.SetDialogs(&dialogs);

    orufax::ShellContext shell;
    const orufax::WorkingFolderChoice workFolder =
        orufax::ResolveWorkingFolder(QCoreApplication::applicationDirPath().toStdString());
    shell.workDir = workFolder.folder;
    shell.store = &store;
    shell.secrets = &secrets;
    shell.dialogs = &dialogs;
    orufax::net::Endpoints endpoints = orufax::net::Endpoints::BuiltIn();
    std::string endpointsProblem;
    try {
        endpoints = orufax::net::ActiveEndpoints();
    } catch (const orufax::net::EndpointsError& e) {
        endpointsProblem = e.what();
    }
    using orufax::net::Endpoint;
    shell.addresses = {endpoints.Value(Endpoint::SupportPhone), endpoints.Value(Endpoint::HomePageUrl),
                       endpoints.Value(Endpoint::RemoteSupportUrl)};

    // Outlive the main window: joined at the end, long after Notice has started.
    orufax::StartGate noticeGate;
    std::jthread noticeStarter;
    orufax::TOruFaxMainForm mainForm(shell);
    if (!workFolder.problem.empty())
        mainForm.AddCreationStep([&](orufax::TOruFaxMainForm&) { throw orufax::Error(workFolder.problem); });
    mainForm.AddCreationStep([&shell, &noticeStarter, &noticeGate](orufax::TOruFaxMainForm&) {
        auto result = orufax::WriteAndStartEmbeddedNoticeAside(shell.workDir, noticeStarter, &noticeGate);
        // A Notice that was written but would not start is not the user's concern.
        if (result.outcome == orufax::NoticeLaunchResult::Outcome::WriteFailed)
            throw orufax::Error(result.message);
    });
    if (!endpointsProblem.empty())
        mainForm.AddCreationStep([&](orufax::TOruFaxMainForm&) { throw orufax::Error(endpointsProblem); });
    mainForm.AddLateCreationStep([](orufax::TOruFaxMainForm& form) {
        std::error_code ec;
        orufax::update::ReplacementHost host;
        host.runningProgram = QCoreApplication::applicationFilePath().toStdString();
        host.currentDir = std::filesystem::current_path(ec);
        host.wait = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
        host.start = orufax::os::StartProgramDetached;
        host.requestEnd = [&form] { form.RequestEnd(); };
        orufax::update::RunReplacementCheck(host);
    });
    mainForm.FormCreate();
    orufax::TOruFaxUpdateForm updateForm(shell, &mainForm);
    orufax::InstallUpdateCheck(mainForm, updateForm);
    // The settings and reply-number windows are made when they first open: neither is on
    // the screen at start, and building them there delays the main window. Declared after
    // the main window, they go before it, their parent.
    std::unique_ptr<orufax::TOruFaxConfigForm> configForm;
    std::unique_ptr<orufax::TOruFaxCallBackForm> callBackForm;
    mainForm.SetConfigForm([&] {
        if (!configForm) configForm = std::make_unique<orufax::TOruFaxConfigForm>(shell, mainForm, &mainForm);
        return configForm.get();
    });
    mainForm.SetCallBackForm([&] {
        if (!callBackForm) callBackForm = std::make_unique<orufax::TOruFaxCallBackForm>(shell, &mainForm);
        return callBackForm.get();
    });

    // Notice starts once the event loop runs: after the main window is shown, or while a
    // message that its showing brings up waits for the user.
    QTimer::singleShot(0, &app, [&noticeGate] { noticeGate.Open(); });
    mainForm.FormShow();
    mainForm.adjustSize();
    mainForm.show();
    // Centred once its frame is known; without a window manager a position given before
    // showing is not applied.
    mainForm.move(mainForm.screen()->availableGeometry().center() - mainForm.frameGeometry().center() +
                  mainForm.pos());
    // A shown program window takes the focus, as it would on the desktop it was made for;
    // without a window manager nothing else would give it, and the first activation (the
    // update check) waits for it.
    mainForm.activateWindow();
    // The report watch: rounds in the background; a notice on the desktop, or the count
    // in the caption where no notification service runs. Ended before the windows go.
    orufax::platform::DBusDesktopNotifier notifier;
    orufax::FailureWatch watch(shell, notifier,
                               {[&mainForm] { return mainForm.ReportWindowOpen(); },
                                [&mainForm](const std::string& job) {
                                    mainForm.showNormal();
                                    mainForm.raise();
                                    mainForm.activateWindow();
                                    mainForm.OpenReportWindow(job);
                                },
                                [&mainForm](std::size_t unseen) { mainForm.ShowUnseenFailures(unseen); }});
    mainForm.SetFailureWatch(&watch);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &watch, [&watch] { watch.Stop(); });
    // An end asked for during window creation comes once the window has been shown.
    if (mainForm.EndRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    else
        watch.Start();
    const int code = app.exec();
    mainForm.SetFailureWatch(nullptr);
    return code;
}
