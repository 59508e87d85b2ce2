#pragma once
// The web session of one report window with the fax service: the login that leaves the
// session cookies in the window's cookie store, the live detail report and the resend.
// Requests go through the main window's shared HTTP client; the login's address carries
// the password because the service demands it, so no address of these requests ever
// reaches a message (errors name the host and path only).
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/settings.h"
#include "client/reports/live_report.h"
#include "client/reports/web_service.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"

namespace orufax::net {

class FaxWebSession {
public:
    explicit FaxWebSession(HttpClient& shared) : http_(shared) {}
    // The shared client outlives the window: it must not keep a store that is gone.
    ~FaxWebSession();
    FaxWebSession(const FaxWebSession&) = delete;
    FaxWebSession& operator=(const FaxWebSession&) = delete;

    // Logs in with the session's cookie store; true when the service set the session
    // cookies. A success replaces the program-wide account number; a failure keeps it, and
    // login_failure() says what went wrong.
    bool Login(std::string_view host, std::string_view user, std::string_view password);
    // Why the last Login() returned false: the request's failure (host, path, cause) or
    // the answer without the session cookies. Empty after a success.
    const std::string& login_failure() const { return login_failure_; }
    // The store now holds the cookies of a login.
    bool LoggedIn() const;
    // The account number of the last successful login in this program run.
    static std::string AccountNumber();

    // The live detail report's text of `job`, read with `readTimeout`, which stays on the
    // shared client. Throws NetError naming the host and path.
    std::string LiveReport(std::string_view host, std::string_view job,
                           std::chrono::milliseconds readTimeout);
    // The resend answer's body. Throws NetError naming the host and path.
    std::string Resend(std::string_view host, std::string_view job);

    CookieStore& cookies() { return cookies_; }

private:
    std::string Get(const std::string& url);

    HttpClient& http_;
    CookieStore cookies_;
    std::string login_failure_;
};

// The session's requests to the web host, as the report operations ask for them. The
// host is looked up for each request (`host` may throw; that counts as a failed request).
class FaxWebRequests final : public reports::FaxWebService {
public:
    FaxWebRequests(FaxWebSession& session, std::function<std::string()> host)
        : session_(session), host_(std::move(host)) {}
    bool LoggedIn() const override { return session_.LoggedIn(); }
    std::string Resend(const std::string& job) override { return session_.Resend(host_(), job); }
    std::string LiveReport(const std::string& job, std::chrono::milliseconds readTimeout) override {
        return session_.LiveReport(host_(), job, readTimeout);
    }

private:
    FaxWebSession& session_;
    std::function<std::string()> host_;
};

// The live report's connection to `FaxSubmitHost`: the account of `ID` and `PW`, passive
// per `PassiveSend`, the submission host's read time-out.
FtpOptions SubmitHostOptions(const Endpoints& endpoints, const Settings& settings);

// The submission host's name list over the FTP client: `FaxSubmitHost`, the account of
// `ID` and `PW`, passive per `PassiveSend`.
class FtpSubmissionNames final : public reports::SubmissionNames {
public:
    explicit FtpSubmissionNames(const FtpOptions& options) : client_(options) {}
    void Connect() override { client_.Connect(); }
    std::vector<std::string> NameList(const std::string& pattern) override {
        return client_.NameList(pattern);
    }
    void Disconnect() override { client_.Disconnect(); }

private:
    FtpClient client_;
};

// The job number that the submission host gives an uploaded submission file: the name
// list of its ".xip." names. Throws NetError when the host cannot be reached.
std::string FindLiveJobNumber(FtpClient& submitHost, std::string_view submissionName);

}  // namespace orufax::net
