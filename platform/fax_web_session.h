#pragma once
// The web session of one report window with the fax service: the login that leaves the
// session cookies in the window's cookie store, the live detail report and the resend.
// Requests go through the main window's shared HTTP client; the login's address carries
// the password because the service demands it, so no address of these requests ever
// reaches a message (errors name the host and path only).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
    // cookies. A success replaces the program-wide account number; a failure keeps it.
    bool Login(std::string_view host, std::string_view user, std::string_view password);
    // The store now holds the cookies of a login.
    bool LoggedIn() const;
    // The account number of the last successful login in this program run.
    static std::string AccountNumber();

    // The live detail report's text of `job`, read with a 30000 ms read time-out that
    // stays on the shared client; nullopt when the request failed.
    std::optional<std::string> LiveReport(std::string_view host, std::string_view job);
    // The resend answer's body; nullopt when the request failed.
    std::optional<std::string> Resend(std::string_view host, std::string_view job);

    CookieStore& cookies() { return cookies_; }

private:
    std::optional<std::string> Get(const std::string& url);

    HttpClient& http_;
    CookieStore cookies_;
};

// The job number that the submission host gives an uploaded submission file: the name
// list of its ".xip." names. Throws NetError when the host cannot be reached.
std::string FindLiveJobNumber(FtpClient& submitHost, std::string_view submissionName);

}  // namespace orufax::net
