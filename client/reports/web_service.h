#pragma once
// The fax service's web interface as the report operations use it: a session that is
// logged in or not, and the two requests made after the login. platform/ implements it
// over the shared HTTP client and the session's cookie store; tests put in their own.
#include <chrono>
#include <functional>
#include <string>

namespace orufax::reports {

class FaxWebService {
public:
    virtual ~FaxWebService() = default;
    // The session's cookie store holds the cookies of a login.
    virtual bool LoggedIn() const = 0;
    // The answer bodies. Each throws std::exception (an orufax::Error) whose message names
    // the host, the request and what failed - never the address's query.
    virtual std::string Resend(const std::string& job) = 0;
    // `readTimeout` stays on the client for its later users.
    virtual std::string LiveReport(const std::string& job, std::chrono::milliseconds readTimeout) = 0;
};

// How a blocking call passes: directly when empty; a window pumps its events meanwhile.
using WebBlocking = std::function<void(const std::function<void()>&)>;

}  // namespace orufax::reports
