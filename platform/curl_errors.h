#pragma once
// The one place where libcurl's result codes (and HTTP statuses) become our failures: the
// FTP client, the HTTP client and the installer download all ask here which kind of
// failure a code is and which Korean sentence the user reads for it; each adds its own
// technical detail (host, file, what libcurl and the server said).
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "platform/net_error.h"

namespace orufax::net {

enum class CurlProtocol { Ftp, Http };

struct CurlFailure {
    NetErrorKind kind;
    std::string summary;  // the Korean sentence (netmsg)
    // The transfer broke half-way (kind Remote): told apart from a refusal in the detail.
    bool broken = false;
};

// What a failed transfer's code means. A time-out names `readTimeout` in its sentence.
// A reply that is not the protocol's means, for FTP, that the host is no FTP server (it
// cannot be reached as one); for HTTP it is the server's failure.
CurlFailure ClassifyCurlCode(CURLcode code, CurlProtocol protocol, std::chrono::milliseconds readTimeout);

// Whether an HTTP status is a success (2xx); any other status, redirects included, is a
// failure of kind HttpStatus with the sentence netmsg::HttpStatus(status).
inline bool HttpStatusOk(long status) { return status >= 200 && status <= 299; }

}  // namespace orufax::net
