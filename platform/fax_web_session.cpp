/*
 * Sends one report window's requests to the fax web host through the shared HTTP client, using the
 * window's own cookie store. It also keeps the account number of the latest successful login for
 * the whole run. Login judges success by the cookies it leaves, and LiveReport builds its address
 * from that account number. The FTP helpers build submission-host options and adapt an FtpClient
 * to the report code's name-list interface.
 */
#include "platform/fax_web_session.h"

#include <mutex>

#include "client/reports/web_session.h"

namespace orufax::net {

namespace {

// Guards g_account, which all sessions share: Login writes it and LiveReport reads it.
std::mutex g_accountMutex;
std::string g_account;  // kept for the whole program run, not per window

std::vector<std::string> CookieTexts(const CookieStore& store) {
    std::vector<std::string> texts;
    for (const auto& c : store.Cookies()) texts.push_back(c.name + "=" + c.value);
    return texts;
}

}  // namespace

// Detaches the store only if the shared client still points at this session's store; a store that
// another window set later is left alone.
FaxWebSession::~FaxWebSession() {
    if (http_.cookie_store() == &cookies_) http_.SetCookieStore(nullptr);
}

std::string FaxWebSession::Get(const std::string& url) {
    // Set on every request because another window may have put its own store on the shared client
    // since this session's last request.
    http_.SetCookieStore(&cookies_);
    try {
        HttpResponse r = http_.Get(url);
        // Closed after success and failure alike, so no connection stays open between requests.
        http_.CloseConnection();
        return std::move(r.body);
    } catch (const NetError&) {
        // A failed request, an error status and a redirect all fail the same way; the
        // error names the host and path, never the query (the login's holds the password).
        http_.CloseConnection();
        throw;
    }
}

bool FaxWebSession::Login(std::string_view host, std::string_view user, std::string_view password) {
    login_failure_.clear();
    try {
        Get(reports::LoginUrl(host, user, password));
    } catch (const NetError& e) {
        login_failure_ = e.what();
        return false;
    }
    // Success is judged by the cookies, not by the status: an answer without the session cookies
    // counts as refused credentials.
    const auto texts = CookieTexts(cookies_);
    if (!reports::IsLoggedIn(texts)) {
        login_failure_ = "the web host " + std::string(host) +
                         " answered the login without the session cookies (user name or password refused)";
        return false;
    }
    std::lock_guard lock(g_accountMutex);
    g_account = reports::AccountNumber(texts);
    return true;
}

bool FaxWebSession::LoggedIn() const { return reports::IsLoggedIn(CookieTexts(cookies_)); }

std::string FaxWebSession::AccountNumber() {
    std::lock_guard lock(g_accountMutex);
    return g_account;
}

std::string FaxWebSession::LiveReport(std::string_view host, std::string_view job,
                                      std::chrono::milliseconds readTimeout) {
    // The time-out stays on the shared client, so Resend and later requests use it too.
    http_.SetReadTimeout(readTimeout);
    return Get(reports::LiveReportUrl(host, AccountNumber(), job));
}

std::string FaxWebSession::Resend(std::string_view host, std::string_view job) {
    return Get(reports::ResendUrl(host, job));
}

FtpOptions SubmitHostOptions(const Endpoints& endpoints, const Settings& settings) {
    FtpOptions o;
    const auto hp = endpoints.Host(Endpoint::FaxSubmitHost);
    o.host = hp.host;
    o.port = hp.port;
    o.user = settings.ID;
    o.password = settings.PW;
    o.passive = settings.PassiveSend;
    o.read_timeout = reports::kSubmitHostReadTimeout;
    return o;
}

std::string FindLiveJobNumber(FtpClient& submitHost, std::string_view submissionName) {
    // A local adapter over a borrowed FtpClient, unlike FtpSubmissionNames, which owns its client.
    struct Names final : reports::SubmissionNames {
        FtpClient& ftp;
        explicit Names(FtpClient& f) : ftp(f) {}
        void Connect() override { ftp.Connect(); }
        std::vector<std::string> NameList(const std::string& pattern) override {
            return ftp.NameList(pattern);
        }
        void Disconnect() override { ftp.Disconnect(); }
    } names(submitHost);
    return reports::FindLiveJobNumber(names, submissionName);
}

}  // namespace orufax::net
