// An endpoints file of any bytes: refused with a message that names the file and the line,
// or read into values that every user of them can take: each host entry gives a host and
// a port, and the values written back as a file read to the same values.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/endpoints.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
using namespace orufax::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Endpoints parsed = Endpoints::BuiltIn();
    try {
        parsed = Endpoints::Parse(text, "fuzz.endpoints");
    } catch (const EndpointsError& e) {
        const std::string_view m = e.what();
        Check(m.find("fuzz.endpoints, line ") != std::string_view::npos,
              "a refusal names the file and the line");
        return 0;
    }
    std::string file;
    for (std::size_t i = 0; i < kEndpointCount; ++i) {
        const auto endpoint = static_cast<Endpoint>(i);
        const std::string& value = parsed.Value(endpoint);
        Check(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos,
              "a value is one line");
        if (IsHostEndpoint(endpoint)) {
            const HostPort hp = parsed.Host(endpoint);  // a logic_error here is a crash
            Check(!hp.host.empty() && hp.port >= 1 && hp.port <= 65535, "a host and a usable port");
        }
        file += std::string(EndpointName(endpoint)) + "=" + value + "\n";
    }
    Endpoints again = Endpoints::BuiltIn();
    try {
        again = Endpoints::Parse(file, "again");
    } catch (const EndpointsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Check(false, "the values read are accepted again");
    }
    for (std::size_t i = 0; i < kEndpointCount; ++i) {
        const auto endpoint = static_cast<Endpoint>(i);
        Check(again.Value(endpoint) == parsed.Value(endpoint), "the values read are read again unchanged");
        if (IsHostEndpoint(endpoint)) {
            Check(again.Host(endpoint).host == parsed.Host(endpoint).host, "the same host");
            Check(again.Host(endpoint).port == parsed.Host(endpoint).port, "the same port");
        }
    }
    return 0;
}
