#include "platform/fax_web_session.h"

#include <mutex>

#include "client/reports/web_session.h"

namespace orufax::net {

namespace {

std::mutex g_accountMutex;
std::string g_account;  // kept for the whole program run, not per window

std::vector<std::string> CookieTexts(const CookieStore& store) {
    std::vector<std::string> texts;
    for (const auto& c : store.Cookies()) texts.push_back(c.name + "=" + c.value);
    return texts;
}

}  // namespace

FaxWebSession::~FaxWebSession() {
    if (http_.cookie_store() == &cookies_) http_.SetCookieStore(nullptr);
}

std::optional<std::string> FaxWebSession::Get(const std::string& url) {
    http_.SetCookieStore(&cookies_);
    try {
        HttpResponse r = http_.Get(url);
        http_.CloseConnection();
        return std::move(r.body);
    } catch (const NetError&) {
        // A failed request, an error status and a redirect all count as no answer; the
        // callers say what that means for the user.
        http_.CloseConnection();
        return std::nullopt;
    }
}

bool FaxWebSession::Login(std::string_view host, std::string_view user, std::string_view password) {
    if (!Get(reports::LoginUrl(host, user, password))) return false;
    const auto texts = CookieTexts(cookies_);
    if (!reports::IsLoggedIn(texts)) return false;
    std::lock_guard lock(g_accountMutex);
    g_account = reports::AccountNumber(texts);
    return true;
}

bool FaxWebSession::LoggedIn() const { return reports::IsLoggedIn(CookieTexts(cookies_)); }

std::string FaxWebSession::AccountNumber() {
    std::lock_guard lock(g_accountMutex);
    return g_account;
}

std::optional<std::string> FaxWebSession::LiveReport(std::string_view host, std::string_view job) {
    http_.SetReadTimeout(std::chrono::milliseconds(30000));
    return Get(reports::LiveReportUrl(host, AccountNumber(), job));
}

std::optional<std::string> FaxWebSession::Resend(std::string_view host, std::string_view job) {
    return Get(reports::ResendUrl(host, job));
}

std::string FindLiveJobNumber(FtpClient& submitHost, std::string_view submissionName) {
    const std::string base = reports::LiveReportBase(submissionName);
    submitHost.Connect();
    std::vector<std::string> names;
    try {
        names = submitHost.NameList(base + "*");
    } catch (...) {
        submitHost.Disconnect();
        throw;
    }
    submitHost.Disconnect();
    return reports::LiveJobNumber(names, base);
}

}  // namespace orufax::net
