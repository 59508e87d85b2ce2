// Cookies of any bytes as the web host sets them (one a line here): logged in only with
// two cookies or more and "uid=kr/" in the second in any letter case; the account number
// is the digits of the first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/reports/web_session.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> cookies;
    std::string one;
    for (char c : text) {
        if (c == '\n') {
            cookies.push_back(one);
            one.clear();
        } else {
            one.push_back(c);
        }
    }
    if (!one.empty()) cookies.push_back(one);

    bool logged = false;
    if (cookies.size() >= 2) {
        std::string folded = cookies[1];
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        logged = folded.find("uid=kr/") != std::string::npos;
    }
    Check(orufax::reports::IsLoggedIn(cookies) == logged, "logged in by the second cookie");
    Check(orufax::reports::AccountNumber(cookies) ==
              (cookies.empty() ? std::string() : orufax::fuzz::ref::Digits(cookies[0])),
          "the account number is the first cookie's digits");
    return 0;
}
