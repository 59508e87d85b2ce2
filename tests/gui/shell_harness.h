#pragma once
// Builds the main window and the settings window the way the program does, on a
// temporary working folder and settings store, with recorded dialogs.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

#include "client/shell/config_dialog.h"
#include "client/shell/main_window.h"
#include "client/sms/qt_sms_page.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/qt_fax_page.h"
#include "client/submit/qt_fax_sending.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/test_support.h"

namespace orufax::test {

struct ShellHarness {
    TempDir dir;
    std::filesystem::path storePath = dir / "registry.reg";
    RegFileStore store{storePath, 500};
    SodiumSecrets secrets{KeyFileFor(storePath), false};
    RecordingDialogs dialogs;
    ShellContext shell;
    std::unique_ptr<TOruFaxMainForm> main;
    std::unique_ptr<TOruFaxConfigForm> config;

    ShellHarness() {
        shell.workDir = dir / "work";
        std::filesystem::create_directories(shell.workDir);
        shell.store = &store;
        shell.secrets = &secrets;
        shell.dialogs = &dialogs;
        shell.addresses = {"02-123-4567", "http://127.0.0.1:9/home", "http://127.0.0.1:9/support"};
    }

    void Create() {
        config.reset();  // a child of the old main window: goes first
        main = std::make_unique<TOruFaxMainForm>(shell);
        main->FormCreate();
        config = std::make_unique<TOruFaxConfigForm>(shell, *main, main.get());
        main->SetConfigForm([this] { return config.get(); });
    }

    // Whenever the settings window opens modally, `act` runs on it (it must close it).
    void OnConfigShown(std::function<void(TOruFaxConfigForm&)> act) {
        auto* timer = new QTimer(config.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, config.get(), [this, act, timer] {
            if (config->isVisible()) {
                timer->stop();
                act(*config);
                timer->deleteLater();
            }
        });
        timer->start();
    }

    void WriteStore(const std::string& body) {
        WriteBytes(
            storePath,
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvane Systems\\ORU]\n" +
                body);
    }
};

template <typename T>
T* Find(QWidget* root, const char* name) {
    return root->findChild<T*>(name);
}

}  // namespace orufax::test
