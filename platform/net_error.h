#pragma once
// The one error type of the FTP and HTTP clients. Its message says which host, which
// file or path, and what failed, so a window or orufax-cli can show it as it is. It never
// carries a password or a URL's query (where the web host's login puts the password).
#include <stdexcept>
#include <string>

namespace orufax::net {

enum class NetErrorKind {
    Connect,      // the host could not be reached (name, refusal, connect time-out)
    Login,        // the server refused the user name or password
    Timeout,      // no data for the read time-out
    Cancelled,    // the progress callback asked to stop
    HttpStatus,   // an answer with a status outside 2xx (redirects included)
    Remote,       // the server refused or broke the operation (missing file, dropped transfer)
    LocalFile,    // a local file could not be read or written
    BadRequest,   // a value that cannot be sent safely (a line break in a name, ...)
};

class NetError : public std::runtime_error {
public:
    NetError(NetErrorKind kind, const std::string& message, long http_status = 0)
        : std::runtime_error(message), kind_(kind), http_status_(http_status) {}
    NetErrorKind kind() const { return kind_; }
    // The HTTP status when kind() is HttpStatus, else 0.
    long http_status() const { return http_status_; }

private:
    NetErrorKind kind_;
    long http_status_;
};

}  // namespace orufax::net
