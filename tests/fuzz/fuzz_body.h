#pragma once
// Runs one conversion body on fuzz input, as the converter would after reading a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/shell/textrules.h"

namespace orufax::fuzz {

// Aborts (a crash for the fuzzer, a failure for the replay) when `ok` is false.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

template <typename Body>
void RunBody(std::string_view bytes, Body body) {
    const std::vector<std::string> lines = SplitLines(bytes);
    convert::DestDirectory directory({"A|1", "b|2"});
    convert::ConversionContext ctx;
    ctx.sourceName = "fuzz";
    for (const auto& l : lines) ctx.input.emplace_back(l);
    ctx.directory = &directory;
    try {
        body(ctx);
    } catch (const convert::ConversionError&) {
        return;  // a rejected document: fine
    }
    const std::string& out = ctx.output.Bytes();
    Check(out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0), "output ends with CR LF");
    Check(SplitLines(out).size() >= ctx.output.Count(), "line count");
    const auto& dir = directory.Lines();
    for (std::size_t i = 1; i < dir.size(); ++i) Check(CompareLines(dir[i - 1], dir[i]) < 0, "directory sorted, no repeats");
}

}  // namespace orufax::fuzz
