#pragma once
// Small CP949 documents for the conversion tests, written in the source as UTF-8.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/convert/converter.h"
#include "client/convert/dest_directory.h"
#include "client/core/textrules.h"
#include "tests/support/test_support.h"

namespace orufax::test {

// A fixed-column record of `length` bytes: spaces, with each UTF-8 value converted to
// CP949 and placed at its 1-based byte position. A value may run past `length`.
inline std::string Rec(std::size_t length,
                       std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
    std::string r(length, ' ');
    for (const auto& [pos, utf8] : fields) {
        std::string v = K(utf8);
        if (r.size() < pos - 1 + v.size()) r.resize(pos - 1 + v.size(), ' ');
        r.replace(pos - 1, v.size(), v);
    }
    return r;
}

// Lines as a document file (CR LF after each).
inline std::string Doc(const std::vector<std::string>& lines) { return JoinLines(lines); }

// CP949 lines from UTF-8 lines.
inline std::vector<std::string> KLines(std::initializer_list<std::string_view> utf8) {
    std::vector<std::string> out;
    for (auto l : utf8) out.push_back(K(l));
    return out;
}

// Runs one conversion body on lines in memory, as the converter does.
struct BodyRun {
    std::vector<std::string> output;  // the output lines
    std::string bytes;                // the output as written
    std::vector<std::string> directory;
    std::string typeCode;
    bool completed = false;
    std::optional<std::string> subject;
};

// The lines are read as the converter reads them: all at once from memory (as the text
// form needs them), or, with `block`, handed over that many bytes at a time as a file is
// read (a line may then stand across two blocks).
template <typename Body>
BodyRun RunBody(const std::vector<std::string>& lines, Body body, std::vector<std::string> directory = {},
                std::string typeCode = "", std::size_t block = 0) {
    const std::string bytes = JoinLines(lines);
    convert::DocumentReader reader =
        block ? convert::DocumentReader(bytes, block) : convert::DocumentReader(bytes);
    convert::DestDirectory dir(std::move(directory));
    convert::ConversionContext ctx;
    ctx.sourceName = "doc.txt";
    ctx.input = &reader;
    ctx.directory = &dir;
    ctx.typeCode = std::move(typeCode);
    body(ctx);
    BodyRun run;
    run.bytes = ctx.output.Bytes();
    run.output = SplitLines(run.bytes);
    run.directory = dir.Lines();
    run.typeCode = ctx.typeCode;
    run.completed = ctx.completed;
    run.subject = ctx.subject;
    return run;
}

}  // namespace orufax::test
