#include "client/update/qt_update_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <climits>
#include <system_error>

#include "client/shell/qt_main_window.h"
#include "client/update/update_rules.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "platform/installer_download.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

namespace {

// The installer download gives up when the server sends nothing for this long; the user
// can stop it earlier with the cancel button.
constexpr std::chrono::milliseconds kDownloadReadTimeout{30000};

std::string DownloadUrl(const net::Endpoints& endpoints, std::string_view path) {
    return "http://" + endpoints.Host(net::Endpoint::DownloadHost).Authority() + std::string(path);
}

}  // namespace

TOruFaxUpdateForm::TOruFaxUpdateForm(ShellContext& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
    setObjectName("TOruFaxUpdateForm");
    setWindowTitle("업데이트");
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(244, 74);
    QFont small("MS Sans Serif");
    small.setPixelSize(11);
    setFont(small);

    Label1 = new QLabel("업데이트 된 파일을 내려받는 중입니다.", this);
    Label1->setObjectName("Label1");
    QFont gulim("굴림");
    gulim.setPixelSize(12);
    Label1->setFont(gulim);
    Label1->setGeometry(8, 5, 230, 16);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(4, 25, 237, 16);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    Edt_Cancel = new QPushButton("업데이트 취소", this);
    Edt_Cancel->setObjectName("Edt_Cancel");
    Edt_Cancel->setGeometry(69, 46, 106, 23);
    Edt_Cancel->setAutoDefault(false);
    connect(Edt_Cancel, &QPushButton::clicked, this, [this] { Edt_CancelClick(); });

    start_ = [](const net::VerifiedInstaller& installer, const std::filesystem::path& folder) {
        return installer.Start(folder);
    };
    requestEnd_ = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    std::error_code ec;
    startFolder_ = std::filesystem::current_path(ec);
}

void TOruFaxUpdateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not over the main window.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    // Its first activation starts the download: ask for the focus, which a window manager
    // would give a new modal window anyway.
    activateWindow();
}

void TOruFaxUpdateForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activationDone_) {
        // Runs at most once per run, however often the window is activated again.
        activationDone_ = true;
        FormActivate();
    }
}

void TOruFaxUpdateForm::closeEvent(QCloseEvent* event) {
    // During the download a close only asks: the download goes on (a cancel stops it; the
    // download's own deadline ends it at the latest), and the window stays open for the
    // outcome.
    if (downloading_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TOruFaxUpdateForm::reject() {
    if (downloading_) return;
    QDialog::reject();
}

void TOruFaxUpdateForm::Edt_CancelClick() {
    cancel_.Cancel();
    close();
}

void TOruFaxUpdateForm::QueueProgress(std::uint64_t done, std::uint64_t total) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    // One update waiting at a time: the transfer reports far more often than a bar needs.
    if (!progressQueued_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { ShowProgress(); }, Qt::QueuedConnection);
}

void TOruFaxUpdateForm::ShowProgress() {
    progressQueued_.store(false);
    std::uint64_t total = total_.load(std::memory_order_relaxed);
    std::uint64_t done = done_.load(std::memory_order_relaxed);
    // A progress bar counts in int: a very large file is shown in coarser steps.
    while (total > static_cast<std::uint64_t>(INT_MAX) || done > static_cast<std::uint64_t>(INT_MAX)) {
        total >>= 1;
        done >>= 1;
    }
    ProgressBar->setMaximum(static_cast<int>(total));
    ProgressBar->setValue(static_cast<int>(done));
}

void TOruFaxUpdateForm::FormActivate() {
    cancel_.Reset();
    const std::filesystem::path file = shell_.workDir / std::string(update::kInstallerFileName);
    std::optional<net::VerifiedInstaller> installer;
    downloading_ = true;
    try {
        if (!offer_) throw net::SignatureError("no checked release to download");
        const net::Endpoints endpoints = net::ActiveEndpoints();
        const net::InstallerSource source{DownloadUrl(endpoints, update::kInstallerPath),
                                          DownloadUrl(endpoints, update::kSignaturePath),
                                          endpoints.Value(net::Endpoint::UpdateSigningKey), *offer_};
        const net::ProgressFn progress = [this](std::uint64_t done, std::uint64_t total) {
            QueueProgress(done, total);
            return true;
        };
        installer.emplace(platform::RunBlocking([&] {
            return net::DownloadVerifiedInstaller(source, file, cancel_, progress, kDownloadReadTimeout);
        }));
    } catch (const Error&) {
        // A transfer failure, a cancel, an installer that is not the signed release and a
        // working folder that cannot be written all end in the one failure box below.
        installer.reset();
    }
    downloading_ = false;
    if (installer) {
        // A failure to start the installer is not shown: the program ends either way.
        (void)start_(*installer, startFolder_);
        requestEnd_();
        accept();
        return;
    }
    shell_.dialogs->Show(update::msg::DownloadStopped());
    std::error_code ec;
    std::filesystem::remove(file, ec);
    Edt_Cancel->setText("닫 기");
}

void RunUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm) {
    net::HttpClient& http = mainForm.IdHTTP1();
    http.SetReadTimeout(std::chrono::milliseconds(update::kVersionCheckTimeoutMs));
    const std::filesystem::path workDir = mainForm.shell().workDir;
    std::error_code ec;
    std::filesystem::remove(workDir / std::string(update::kInstallerFileName), ec);
    // So are the temporary files of a download that was killed before it could clean up.
    const std::string partial = "." + std::string(update::kInstallerFileName) + ".";
    for (std::filesystem::directory_iterator it(workDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == partial.size() + 6 && name.rfind(partial, 0) == 0)
            std::filesystem::remove(it->path(), ec);
    }

    std::optional<std::int32_t> server;
    const auto current = update::VersionFromCaption(mainForm.windowTitle().toStdString());
    std::optional<update::UpdateManifest> manifest;
    try {
        const net::Endpoints endpoints = net::ActiveEndpoints();
        const std::string url = DownloadUrl(endpoints, update::kVersionFilePath);
        const std::string body =
            platform::RunBlocking([&] { return http.Get(url, {}, update::kVersionFileLimit).body; });
        server = update::ParseVersionFile(body);
        if (!server || !current || !update::ShouldOffer(*current, *server)) return;
        // The plain version file only says that there may be news; the signed manifest
        // says which release it is.
        const net::ManifestSource source{DownloadUrl(endpoints, update::kManifestPath),
                                         DownloadUrl(endpoints, update::kManifestSignaturePath),
                                         endpoints.Value(net::Endpoint::UpdateSigningKey)};
        const net::CancelFlag never;
        manifest = platform::RunBlocking(
            [&] { return net::FetchVerifiedManifest(source, never, http.read_timeout()); });
    } catch (const Error&) {
        return;  // the check fails silently: the user simply sees no offer
    }
    if (!update::ShouldOfferRelease(*current, *server, *manifest)) return;
    if (mainForm.shell().dialogs->Show(update::msg::UpdateFound()) == MsgResult::Ok) {
        updateForm.SetOffer(manifest);
        updateForm.exec();
    }
}

void InstallUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm) {
    updateForm.SetEndRequest([&mainForm] { mainForm.RequestEnd(); });
    mainForm.SetFirstActivationHook([&mainForm, &updateForm] { RunUpdateCheck(mainForm, updateForm); });
}

}  // namespace orufax
