#pragma once
// Shared set-up of the network tests: one sandbox per test suite, its endpoints read
// through the client's own endpoints parser, and the sandbox's fault knobs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/endpoints.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "tests/support/sandbox_process.h"

namespace orufax::test {

class SandboxSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Every test starts and ends with the sandbox's start values of the knobs.
    void SetUp() override;
    void TearDown() override;

    static SandboxProcess& sandbox() { return *sandbox_; }
    static const net::Endpoints& endpoints() { return *endpoints_; }
    static std::string BaseUrl(net::Endpoint endpoint) {
        return "http://" + endpoints().Host(endpoint).Authority();
    }
    // POSTs a form such as "stall_before.web=3" to the sandbox's control endpoint.
    static void SetKnobs(const std::string& form);
    static net::FtpOptions DemoFtp(net::Endpoint host, bool passive = true);
    // A well-formed submission file with one destination per fax number given.
    static std::string SubmissionFile(const std::vector<std::string>& fax_numbers);

    // Extra command-line arguments for the sandbox of a suite (accounts, knobs).
    static std::vector<std::string>& sandbox_args();

private:
    static std::unique_ptr<SandboxProcess> sandbox_;
    static std::unique_ptr<net::Endpoints> endpoints_;
};

}  // namespace orufax::test
