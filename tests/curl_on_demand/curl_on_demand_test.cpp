// A program built as the window program is: libcurl is not loaded at start but with the
// first call. The FTP and HTTP tests of the platform run in the same program, through it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/curl_handle.h"

namespace {

bool LibcurlLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("/libcurl") != std::string::npos;
}

TEST(CurlOnDemand, LibcurlComesWithTheFirstCall) {
    ASSERT_FALSE(LibcurlLoaded()) << "this program must not load libcurl at start";
    orufax::net::CurlEasy easy;
    EXPECT_TRUE(LibcurlLoaded());
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
}

}  // namespace
