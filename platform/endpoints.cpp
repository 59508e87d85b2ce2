/*
 * Holds the table of outside service addresses and the parser that overrides it from a Name=value
 * file. Parse starts from BuiltIn, checks each line by the entry's kind (host and port, URL, phone
 * text or signing key) and stores the value as written. ActiveEndpoints keeps one shared,
 * immutable table behind a mutex, created on first use from ORUFAX_ENDPOINTS or the built-ins;
 * UseEndpointsFile swaps in another.
 */
#include "platform/endpoints.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"

namespace orufax::net {

namespace {

// One row of the table: the entry, its name in endpoints files and messages, and the built-in
// value.
struct EndpointInfo {
    Endpoint endpoint;
    std::string_view name;
    std::string_view built_in;
};

// The built-in addresses, in one place.
constexpr std::array<EndpointInfo, kEndpointCount> kTable = {{
    {Endpoint::FaxSubmitHost, "FaxSubmitHost", "fax.lumofax.co.kr"},
    {Endpoint::FaxReportHost, "FaxReportHost", "report.lumofax.co.kr"},
    {Endpoint::FaxWebHost, "FaxWebHost", "www.lumofax.co.kr"},
    {Endpoint::FaxLinkageHost, "FaxLinkageHost", "link.lumofax.co.kr"},
    {Endpoint::SmsGatewayHost, "SmsGatewayHost", "sms.qormobile.co.kr"},
    {Endpoint::DownloadHost, "DownloadHost", "down.solvane.co.kr"},
    {Endpoint::HomePageUrl, "HomePageUrl", "http://www.solvane.co.kr/"},
    {Endpoint::RemoteSupportUrl, "RemoteSupportUrl", "http://help.solvane.co.kr/"},
    {Endpoint::SupportPhone, "SupportPhone", "1588-4139"},
    {Endpoint::UpdateSigningKey, "UpdateSigningKey",
     "3700921157f116ebc887a5628bcf3ecbd99b38360f143bb8494f14de9c9d149f"},
}};

// The enum's value is the array slot; EndpointName reads kTable by this index, so the rows must
// stay in the enum's order.
std::size_t Index(Endpoint endpoint) { return static_cast<std::size_t>(endpoint); }

// Spaces and tabs around names and values (and the CR of a CR LF) only, not the blanks of
// the text rules: any other control character in a line is an error to be named.
std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // A trailing CR is dropped only at the end, so a file with CR LF line ends parses like one
    // with LF.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// "host", "host:port", "[v6]" or "[v6]:port". Returns an empty optional with `why` set
// when the value is not one of these.
std::optional<HostPort> ParseHostPort(std::string_view value, unsigned default_port, std::string& why) {
    HostPort result;
    std::string_view host = value;
    std::string_view port;
    // Bracket form: the text between '[' and the first ']' is the IPv6 host, so "[::1]:2121" gives
    // host "::1" and port "2121".
    if (!value.empty() && value.front() == '[') {
        auto close = value.find(']');
        if (close == std::string_view::npos) {
            why = "an IPv6 address needs its closing \"]\"";
            return std::nullopt;
        }
        host = value.substr(1, close - 1);
        std::string_view after = value.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                why = "only \":port\" may follow \"]\"";
                return std::nullopt;
            }
            port = after.substr(1);
            if (port.empty()) {
                why = "the port after \":\" is missing";
                return std::nullopt;
            }
        }
        for (char c : host)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                  c == '.')) {
                why = "\"" + std::string(host) + "\" is not an IPv6 address";
                return std::nullopt;
            }
    } else {
        // Splits at the first colon: "host:2121" gives host "host" and port "2121".
        auto colon = value.find(':');
        if (colon != std::string_view::npos) {
            host = value.substr(0, colon);
            port = value.substr(colon + 1);
            if (port.empty()) {
                why = "the port after \":\" is missing";
                return std::nullopt;
            }
        }
        for (char c : host)
            if (!IsHostChar(c)) {
                why =
                    "a host name holds only letters, digits, \"-\", \"_\" and \".\" (write host or "
                    "host:port)";
                return std::nullopt;
            }
    }
    if (host.empty()) {
        why = "the host is missing";
        return std::nullopt;
    }
    result.host = std::string(host);
    // Without a port the entry's default stays: "host" for FaxSubmitHost gives port 21.
    result.port = default_port;
    if (!port.empty()) {
        const auto number = ParseDecimal(port, 1, 65535, DecimalSign::Refused);
        if (!number) {
            why = "the port \"" + std::string(port) + "\" is not a number from 1 to 65535";
            return std::nullopt;
        }
        result.port = static_cast<unsigned>(*number);
    }
    return result;
}

bool ValidUrl(std::string_view value, std::string& why) {
    std::string_view rest;
    if (value.rfind("http://", 0) == 0)
        rest = value.substr(7);
    else if (value.rfind("https://", 0) == 0)
        rest = value.substr(8);
    else {
        why = "a URL starts with http:// or https://";
        return false;
    }
    if (rest.empty() || rest.front() == '/') {
        why = "the URL names no host";
        return false;
    }
    // Scans the whole value, scheme included, and refuses a space (0x20) as well, unlike
    // ValidText.
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) {
            why = "a URL holds no blanks or control characters";
            return false;
        }
    }
    return true;
}

bool ValidKey(std::string_view value, std::string& why) {
    bool hex = value.size() == 64;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) hex = false;
    if (!hex) why = "a signing key is 64 hexadecimal digits (an Ed25519 public key)";
    return hex;
}

bool ValidText(std::string_view value, std::string& why) {
    if (value.empty()) {
        why = "the value is empty";
        return false;
    }
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            why = "the text holds a control character";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view EndpointName(Endpoint endpoint) { return kTable[Index(endpoint)].name; }

std::optional<Endpoint> EndpointByName(std::string_view name) {
    for (const auto& info : kTable)
        if (info.name == name) return info.endpoint;
    return std::nullopt;
}

// The first six entries, whose values are host[:port]; the other four are URLs, text or a key.
bool IsHostEndpoint(Endpoint endpoint) {
    return endpoint != Endpoint::HomePageUrl && endpoint != Endpoint::RemoteSupportUrl &&
           endpoint != Endpoint::SupportPhone && endpoint != Endpoint::UpdateSigningKey;
}

// The two FTP entries get 21 and every other entry 80, including entries that are not hosts.
unsigned DefaultPort(Endpoint endpoint) {
    return endpoint == Endpoint::FaxSubmitHost || endpoint == Endpoint::FaxReportHost ? 21 : 80;
}

// A host with a colon can only be IPv6, so it is bracketed: host "::1" and port 21 give
// "[::1]:21". The port is always written.
std::string HostPort::Authority() const {
    std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return text + ":" + std::to_string(port);
}

Endpoints Endpoints::BuiltIn() {
    Endpoints endpoints;
    for (const auto& info : kTable) endpoints.values_[Index(info.endpoint)] = std::string(info.built_in);
    return endpoints;
}

// Entries absent from the text keep their built-in values; the first bad line throws, so a partly
// valid file is never returned.
Endpoints Endpoints::Parse(std::string_view text, std::string_view source) {
    Endpoints endpoints = BuiltIn();
    // Marks entries already given, so a second line for the same name is an error rather than an
    // override.
    std::array<bool, kEndpointCount> seen{};
    std::size_t line_number = 0;
    std::size_t start = 0;
    auto fail = [&](const std::string& what) -> EndpointsError {
        return EndpointsError("Endpoints file " + std::string(source) + ", line " +
                              std::to_string(line_number) + ": " + what);
    };
    // A UTF-8 byte order mark from an editor is not part of the first name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) start = 3;
    // Each pass takes one line, up to '\n' or the end of the text. After a final newline, start
    // equals text.size(), and the empty last line ends the loop through the break.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = TrimSpaces(text.substr(start, end - start));
        ++line_number;
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        // Only the first '=' splits, so a value may itself hold '=', as a URL query can.
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            throw fail("expected Name=value, found \"" + std::string(line) + "\"");
        std::string_view name = TrimSpaces(line.substr(0, eq));
        std::string_view value = TrimSpaces(line.substr(eq + 1));
        // The sandbox keeps values of its own in the same file.
        if (name.rfind("Sandbox", 0) == 0) {
            if (end == text.size()) break;
            continue;
        }
        auto endpoint = EndpointByName(name);
        if (!endpoint) {
            std::string known;
            for (const auto& info : kTable) known += (known.empty() ? "" : ", ") + std::string(info.name);
            throw fail("unknown name \"" + std::string(name) + "\" (known names: " + known + ")");
        }
        if (seen[Index(*endpoint)]) throw fail(std::string(name) + " is given a second time");
        seen[Index(*endpoint)] = true;
        std::string why;
        bool ok = false;
        // Each kind has its own check: hosts with ParseHostPort and their default port, the phone
        // with ValidText, the key with ValidKey, the two remaining URLs with ValidUrl.
        if (IsHostEndpoint(*endpoint))
            ok = ParseHostPort(value, DefaultPort(*endpoint), why).has_value();
        else if (*endpoint == Endpoint::SupportPhone)
            ok = ValidText(value, why);
        else if (*endpoint == Endpoint::UpdateSigningKey)
            ok = ValidKey(value, why);
        else
            ok = ValidUrl(value, why);
        if (!ok) throw fail("bad value \"" + std::string(value) + "\" for " + std::string(name) + ": " + why);
        // The trimmed text is stored as written, not the parsed HostPort; Host parses it again
        // when asked.
        endpoints.values_[Index(*endpoint)] = std::string(value);
        if (end == text.size()) break;
    }
    return endpoints;
}

Endpoints Endpoints::LoadFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadFileBytes(file);
    } catch (const FileError& e) {
        throw EndpointsError("Endpoints file " + file.string() + " cannot be read: " + e.what());
    }
    return Parse(text, file.string());
}

HostPort Endpoints::Host(Endpoint endpoint) const {
    // Asking a non-host entry for a host is a programming error, hence logic_error rather than
    // EndpointsError.
    if (!IsHostEndpoint(endpoint))
        throw std::logic_error(std::string(EndpointName(endpoint)) + " is not a host entry");
    std::string why;
    // File values have already passed ParseHostPort in Parse, so a failure here can only come from
    // the built-in table, which the message names.
    auto parsed = ParseHostPort(values_[Index(endpoint)], DefaultPort(endpoint), why);
    if (!parsed) throw std::logic_error("built-in " + std::string(EndpointName(endpoint)) + ": " + why);
    return *parsed;
}

const std::string& Endpoints::Value(Endpoint endpoint) const { return values_[Index(endpoint)]; }

namespace {

// Guards g_active itself; the table it points to is const and is replaced whole, never changed in
// place.
std::mutex g_active_mutex;
std::shared_ptr<const Endpoints> g_active;

}  // namespace

Endpoints ActiveEndpoints() {
    std::lock_guard lock(g_active_mutex);
    // If LoadFile throws, g_active stays empty, so every later call reads the file again and
    // throws again until it loads.
    if (!g_active) {
        const char* file = std::getenv("ORUFAX_ENDPOINTS");
        // An unset or empty ORUFAX_ENDPOINTS means the built-in table.
        if (file && *file)
            g_active = std::make_shared<const Endpoints>(Endpoints::LoadFile(file));
        else
            g_active = std::make_shared<const Endpoints>(Endpoints::BuiltIn());
    }
    return *g_active;
}

void UseEndpointsFile(const std::filesystem::path& file) {
    // The file is read and parsed before the lock is taken, and a throw leaves the current table
    // in place.
    auto loaded = std::make_shared<const Endpoints>(Endpoints::LoadFile(file));
    std::lock_guard lock(g_active_mutex);
    g_active = std::move(loaded);
}

}  // namespace orufax::net
