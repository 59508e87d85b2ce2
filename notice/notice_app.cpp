#include "notice/notice_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <optional>

#include "client/core/errors.h"
#include "client/core/program_info.h"
#include "client/core/registry.h"
#include "client/core/secrets.h"
#include "notice/lf_notice_unit.h"
#include "notice/lf_var.h"
#include "notice/notice_fetch.h"
#include "notice/notice_rules.h"
#include "platform/endpoints.h"
#include "platform/qt/korean_translations.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::notice {

namespace {

// The LumoFax key's values; an unreadable or malformed store counts as no settings, so a
// damaged store costs at most the proxy, never the program.
std::optional<RegValues> ReadLumoFaxKey(const std::filesystem::path& storePath) {
    try {
        RegFileStore store(storePath);
        return store.ReadKey(kLumoFaxKey);
    } catch (const RegistryError& e) {
        std::fprintf(stderr, "Notice: settings not read: %s\n", e.what());
        return std::nullopt;
    }
}

// A proxy password kept in the protected form is opened with the store's key; one that
// cannot be opened makes the proxy unusable rather than sending a wrong password.
void RevealProxyPassword(ProxyChoice& proxy, const std::filesystem::path& storePath) {
    if (proxy.kind != ProxyChoice::Kind::Proxy || !IsProtectedSecret(proxy.password)) return;
    try {
        SodiumSecrets secrets(KeyFileFor(storePath));
        proxy.password = secrets.Reveal(proxy.password);
    } catch (const SecretError& e) {
        std::fprintf(stderr, "Notice: proxy password not readable: %s\n", e.what());
        proxy.kind = ProxyChoice::Kind::Unusable;
    }
}

}  // namespace

int RunNotice(int argc, char** argv) {
    // The two questions about the program itself; every other first argument is the
    // forced mode's switch.
    switch (RequestedInfo(argc, argv)) {
        case InfoRequest::Version:
            std::fputs(VersionText("Notice").c_str(), stdout);
            return 0;
        case InfoRequest::Help:
            std::fputs(NoticeHelpText().c_str(), stdout);
            return 0;
        case InfoRequest::None:
            break;
    }
    // The first argument as given, before the toolkit takes its own options out.
    ForcedMode = IsForcedMode(argc, argv);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ProgramFolder = QCoreApplication::applicationDirPath().toStdString();

    try {
        const std::filesystem::path storePath = DefaultRegistryPath();
        std::optional<RegValues> values = ReadLumoFaxKey(storePath);
        const RegValues* key = values ? &*values : nullptr;
        BaseURL = BaseAddress(net::ActiveEndpoints().Host(net::Endpoint::DownloadHost).Authority());
        Proxy = ChooseProxy(key);
        RevealProxyPassword(Proxy, storePath);

        NoticeInfo = FetchDescription(BaseURL + std::string(kDescriptionFile), Proxy).value_or("");

        if (Decide(ForcedMode, NoticeInfo, DayFlagPath(), NowSeconds()) == Decision::End) return 0;
    } catch (const std::exception& e) {
        // Whatever went wrong before the window, the notice is only a courtesy; a fault of
        // the program is still named as one for whoever reads the log.
        std::fprintf(stderr, "Notice: %s%s\n", IsExpectedFailure(e) ? "" : "internal fault: ", e.what());
        return 0;
    }

    // Qt's own texts in Korean, as in OruFax; read only when a window is to be shown.
    // Without the file they stay English, which costs the notice nothing.
    platform::InstallKoreanQtTranslations(app);
    TLF_Notice_Form form;
    QObject::connect(&form, &TLF_Notice_Form::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}

}  // namespace orufax::notice
