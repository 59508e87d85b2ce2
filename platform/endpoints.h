#pragma once
// The addresses of the outside services: built in, and overridden by an endpoints file
// (lines "Name=value", "#" comments) that the environment variable ORUFAX_ENDPOINTS or
// orufax-cli's "--endpoints FILE" names. The sandbox writes such a file when it starts.
#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/core/errors.h"

namespace orufax::net {

enum class Endpoint {
    FaxSubmitHost,
    FaxReportHost,
    FaxWebHost,
    FaxLinkageHost,
    SmsGatewayHost,
    DownloadHost,
    HomePageUrl,
    RemoteSupportUrl,
    SupportPhone,
    // Not an address: the Ed25519 public key (64 hex digits) that a downloaded installer's
    // signature must verify under.
    UpdateSigningKey,
};
inline constexpr std::size_t kEndpointCount = 10;

std::string_view EndpointName(Endpoint endpoint);
std::optional<Endpoint> EndpointByName(std::string_view name);
bool IsHostEndpoint(Endpoint endpoint);

struct HostPort {
    std::string host;
    unsigned port = 0;
    // "host" or "host:port" (IPv6 hosts in brackets), for URLs.
    std::string Authority() const;
};

// A bad endpoints file: the message names the file and the line.
class EndpointsError : public Error {
public:
    using Error::Error;
};

class Endpoints {
public:
    // The built-in table.
    static Endpoints BuiltIn();
    // The built-in table overridden by `text`; `source` names the file in messages.
    // Throws EndpointsError.
    static Endpoints Parse(std::string_view text, std::string_view source);
    // Reads and parses a file; throws EndpointsError (also when it cannot be read).
    static Endpoints LoadFile(const std::filesystem::path& file);

    // For the host entries: the host and its port (the entry's or the service's default:
    // 21 for the FTP hosts, 80 for the web hosts). Throws std::logic_error for the others.
    HostPort Host(Endpoint endpoint) const;
    // The value as written: "host[:port]", a URL, the phone text or the key in hex.
    const std::string& Value(Endpoint endpoint) const;

private:
    std::array<std::string, kEndpointCount> values_;
};

// The program's endpoints: the file named by UseEndpointsFile(), else by ORUFAX_ENDPOINTS,
// else the built-in table. Loaded on first use; a bad file throws EndpointsError on every
// use until it is fixed, so a wrong address is never used silently.
Endpoints ActiveEndpoints();
// For orufax-cli's "--endpoints FILE": loads `file` now and makes it the active table.
void UseEndpointsFile(const std::filesystem::path& file);

// The default port of a host entry.
unsigned DefaultPort(Endpoint endpoint);

}  // namespace orufax::net
