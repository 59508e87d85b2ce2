/*
 * Implements the sandbox fixture base. Each suite starts one sandbox process with the arguments in
 * sandbox_args and loads its endpoints file; both are held in static members shared by all of the
 * suite's tests. SetUp fails each test when there is no sandbox, and TearDown posts a knob reset
 * to the control address.
 */
#include "tests/platform/net_test_env.h"

#include "tests/support/test_support.h"

namespace orufax::test {

std::unique_ptr<SandboxProcess> SandboxSuite::sandbox_;
std::unique_ptr<net::Endpoints> SandboxSuite::endpoints_;

std::vector<std::string>& SandboxSuite::sandbox_args() {
    static std::vector<std::string> args;
    return args;
}

void SandboxSuite::SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(sandbox_args());
    endpoints_ = std::make_unique<net::Endpoints>(net::Endpoints::LoadFile(sandbox_->endpoints_file()));
}

void SandboxSuite::TearDownTestSuite() {
    // The endpoints are freed before the sandbox process.
    endpoints_.reset();
    sandbox_.reset();
}

void SandboxSuite::SetUp() { ASSERT_TRUE(sandbox_) << "the sandbox did not start"; }

void SandboxSuite::TearDown() {
    if (!sandbox_) return;
    net::HttpClient http;
    http.PostForm("http://" + sandbox_->Value("SandboxControl") + "/knobs/reset", {});
}

void SandboxSuite::SetKnobs(const std::string& form) {
    net::HttpClient http;
    std::vector<net::FormField> fields;
    std::size_t start = 0;
    while (start < form.size()) {
        auto end = form.find('&', start);
        if (end == std::string::npos) end = form.size();
        std::string pair = form.substr(start, end - start);
        auto eq = pair.find('=');
        // A pair without '=' gets an empty value, as "redirect_installer=" does.
        fields.push_back({pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1)});
        // A trailing '&' ends the loop without adding an empty field.
        start = end + 1;
    }
    http.PostForm("http://" + sandbox_->Value("SandboxControl") + "/knobs", fields);
}

net::FtpOptions SandboxSuite::DemoFtp(net::Endpoint host, bool passive) {
    net::FtpOptions options;
    auto hp = endpoints().Host(host);
    options.host = hp.host;
    options.port = hp.port;
    options.user = "demo";
    options.password = "demo1234";
    options.passive = passive;
    options.read_timeout = std::chrono::milliseconds(15000);
    return options;
}

std::string SandboxSuite::SubmissionFile(const std::vector<std::string>& fax_numbers) {
    std::string text;
    int n = 0;
    for (const auto& fax : fax_numbers) {
        ++n;
        // Each fax number gives three CRLF lines, and n numbers the names from 1.
        text += "form_wonpyo," + fax + "," + K("상회") + std::to_string(n) + "\r\n";
        text += K("품목 사과 10상자") + "\r\n";
        text += "<nnnn>\r\n";
    }
    return text;
}

}  // namespace orufax::test
