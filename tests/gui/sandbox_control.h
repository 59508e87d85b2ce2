#pragma once
// The sandbox's control endpoint as the window tests use it: GET a view, or POST one
// "name=value" form field (a knob, a reset).
#include <string>

#include "platform/http_client.h"
#include "tests/support/sandbox_process.h"

namespace orufax::test {

inline std::string SandboxControl(const SandboxProcess& sandbox, const std::string& path,
                                  const std::string& form = {}) {
    net::HttpClient http;
    const std::string url = "http://" + sandbox.Value("SandboxControl") + path;
    if (form.empty()) return http.Get(url).body;
    const auto eq = form.find('=');
    return http.PostForm(url, {{form.substr(0, eq), form.substr(eq + 1)}}).body;
}

}  // namespace orufax::test
