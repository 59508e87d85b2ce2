/*
 * Checks the endpoint table: the built-in entries, how Parse lays Name=value text over them, how a
 * bad line fails with an error naming the file and line, and how the active table comes from the
 * ORUFAX_ENDPOINTS variable or a file given explicitly. Host entries hold a host and a port. The
 * others (URLs, phone, key) are plain values, and Host() on one of them throws std::logic_error.
 */
#include "platform/endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::Endpoint;
using net::Endpoints;
using net::EndpointsError;

// FTP hosts are expected on port 21 and the HTTP hosts on port 80.
TEST(Endpoints, BuiltInTableHasEveryEntryWithItsServicePort) {
    const auto table = Endpoints::BuiltIn();
    EXPECT_EQ(table.Host(Endpoint::FaxSubmitHost).port, 21u);
    EXPECT_EQ(table.Host(Endpoint::FaxReportHost).port, 21u);
    for (auto e :
         {Endpoint::FaxWebHost, Endpoint::FaxLinkageHost, Endpoint::SmsGatewayHost, Endpoint::DownloadHost})
        EXPECT_EQ(table.Host(e).port, 80u) << net::EndpointName(e);
    EXPECT_EQ(table.Value(Endpoint::HomePageUrl).rfind("http://", 0), 0u);
    EXPECT_FALSE(table.Value(Endpoint::SupportPhone).empty());
    // Asking Host() of a value-only entry is a misuse by the caller, so it is a std::logic_error,
    // not an EndpointsError.
    EXPECT_THROW(table.Host(Endpoint::SupportPhone), std::logic_error);
    EXPECT_EQ(table.Value(Endpoint::UpdateSigningKey).size(), 64u);
    EXPECT_THROW(table.Host(Endpoint::UpdateSigningKey), std::logic_error);
}

TEST(Endpoints, FileOverridesTheNamedEntries) {
    // The text mixes CRLF and LF line ends, a comment, a blank line, blanks around name and value,
    // a bracketed IPv6 address and the sandbox-only names, and all of it is accepted. The short
    // SandboxSigningKey passes, because only UpdateSigningKey is held to the 64-digit rule.
    const auto table = Endpoints::Parse(
        "# written by the sandbox\r\n"
        "\r\n"
        "FaxSubmitHost=127.0.0.1:2121\r\n"
        "  FaxWebHost = web.example.test  \r\n"
        "SmsGatewayHost=[::1]:8080\n"
        "HomePageUrl=http://127.0.0.1:8080/home\n"
        "SupportPhone=02-555-0100\n"
        "SandboxControl=127.0.0.1:9\n"
        "SandboxSigningKey=cc3b\n"
        "UpdateSigningKey=CC3BF2C367016E170851B16F51CD4FF1B4D7E366B9B900545431F46125F1E748\n"
        "DownloadHost=localhost",  // no line end at the end
        "endpoints");
    EXPECT_EQ(table.Host(Endpoint::FaxSubmitHost).host, "127.0.0.1");
    EXPECT_EQ(table.Host(Endpoint::FaxSubmitHost).port, 2121u);
    EXPECT_EQ(table.Host(Endpoint::FaxWebHost).host, "web.example.test");
    // A host given without ":port" takes the entry's service port, 80 for FaxWebHost.
    EXPECT_EQ(table.Host(Endpoint::FaxWebHost).port, 80u);
    // The stored host has no brackets, and Authority() puts them back in front of the port.
    EXPECT_EQ(table.Host(Endpoint::SmsGatewayHost).host, "::1");
    EXPECT_EQ(table.Host(Endpoint::SmsGatewayHost).Authority(), "[::1]:8080");
    EXPECT_EQ(table.Host(Endpoint::DownloadHost).Authority(), "localhost:80");
    EXPECT_EQ(table.Value(Endpoint::HomePageUrl), "http://127.0.0.1:8080/home");
    EXPECT_EQ(table.Value(Endpoint::SupportPhone), "02-555-0100");
    EXPECT_EQ(table.Value(Endpoint::UpdateSigningKey),
              "CC3BF2C367016E170851B16F51CD4FF1B4D7E366B9B900545431F46125F1E748");
    // Entries the file leaves out keep the built-in value.
    EXPECT_EQ(table.Value(Endpoint::FaxReportHost), Endpoints::BuiltIn().Value(Endpoint::FaxReportHost));
}

TEST(Endpoints, BadLinesAreErrorsNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;  // part of the message
        int line = 2;
    } cases[] = {
        {"FaxHost=127.0.0.1", "unknown name \"FaxHost\""},
        {"FaxSubmitHost 127.0.0.1", "expected Name=value"},
        {"FaxSubmitHost=", "the host is missing"},
        {"FaxSubmitHost=127.0.0.1:", "port after \":\" is missing"},
        {"FaxSubmitHost=127.0.0.1:0", "from 1 to 65535"},
        {"FaxSubmitHost=127.0.0.1:65536", "from 1 to 65535"},
        {"FaxSubmitHost=127.0.0.1:99999999999", "from 1 to 65535"},
        {"FaxSubmitHost=127.0.0.1:21x", "from 1 to 65535"},
        {"FaxSubmitHost=ftp://127.0.0.1", "bad value"},
        {"FaxSubmitHost=a b", "bad value"},
        {"FaxSubmitHost=[::1", "closing"},
        {"FaxWebHost=127.0.0.1/path", "bad value"},
        {"HomePageUrl=www.example.test", "http:// or https://"},
        {"HomePageUrl=http://", "names no host"},
        {"RemoteSupportUrl=http://a b/", "blanks"},
        {"SupportPhone=", "empty"},
        {"SupportPhone=02\x01", "control character"},
        {"UpdateSigningKey=cc3b", "64 hexadecimal digits"},
        {"UpdateSigningKey=cc3bf2c367016e170851b16f51cd4ff1b4d7e366b9b900545431f46125f1e74g",
         "64 hexadecimal digits"},
        {"UpdateSigningKey=", "64 hexadecimal digits"},
        {"FaxWebHost=a\nFaxWebHost=b", "second time", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The second argument only labels the messages. Parse reads no file here.
            Endpoints::Parse(std::string("# comment\n") + c.text, "/etc/orufax/endpoints");
            ADD_FAILURE() << "accepted";
        } catch (const EndpointsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("/etc/orufax/endpoints"), std::string::npos) << message;
            EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
    }
}

// The environment variable names the file; a bad or missing file is an error at every
// use, never a silent fall back to the built-in addresses.
TEST(Endpoints, ActiveTableComesFromTheEnvironmentOrAnExplicitFile) {
    TempDir dir;
    WriteBytes(dir / "good", "FaxReportHost=127.0.0.1:2100\n");
    WriteBytes(dir / "other", "FaxReportHost=127.0.0.1:2200\n");
    // setenv and unsetenv are POSIX calls. The variable must hold the path before
    // ActiveEndpoints() is first asked.
    ASSERT_EQ(setenv("ORUFAX_ENDPOINTS", (dir / "good").c_str(), 1), 0);
    EXPECT_EQ(net::ActiveEndpoints().Host(Endpoint::FaxReportHost).port, 2100u);
    // An explicit file takes precedence over the environment variable, as the port moving from
    // 2100 to 2200 shows.
    net::UseEndpointsFile(dir / "other");
    EXPECT_EQ(net::ActiveEndpoints().Host(Endpoint::FaxReportHost).port, 2200u);
    try {
        // A missing file fails at once with an EndpointsError whose message holds the full path.
        net::UseEndpointsFile(dir / "missing");
        FAIL();
    } catch (const EndpointsError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "missing").string()), std::string::npos);
    }
    // A failed switch keeps the table in use.
    EXPECT_EQ(net::ActiveEndpoints().Host(Endpoint::FaxReportHost).port, 2200u);
    // Clears the variable so that later tests in the same process see no override from it.
    unsetenv("ORUFAX_ENDPOINTS");
}

}  // namespace
}  // namespace orufax::test
