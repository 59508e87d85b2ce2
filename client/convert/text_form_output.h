#pragma once
// The text form's job text, noted line by line while the document is read and written
// from the document's bytes afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/convert/converter.h"
#include "client/convert/field_writer.h"
#include "client/convert/large_buffer.h"
#include "client/convert/submission_format.h"

namespace orufax::convert {

// The lines of every job's text as they go out (quoted input lines and page breaks), one
// after another: for each, where its input line stands in the document. A run of lines of
// a job is a range of them. They are written from the document's own bytes when the
// output is, rather than laid out once more beside the document: that copy was as large
// as the document and cost as much again in memory.
class JobText {
public:
    // `document`: the bytes every line added is a view into.
    explicit JobText(std::string_view document) : document_(document.data()) {
        if (document.size() >= kPageBreakLine) throw std::length_error("a text job file of 4 GB or more");
        // A guess that errs high (lines of text jobs run past 24 bytes): a regrowth copies
        // every entry, while reserved pages that are never written cost nothing.
        lines_.reserve(document.size() / 24 + 16);
    }

    // Adds the next line: input line `line` in double quotes, or a page break.
    void AddQuoted(std::string_view line) {
        lines_.push_back(
            {static_cast<std::uint32_t>(line.data() - document_), static_cast<std::uint32_t>(line.size())});
    }
    void AddPageBreak() { lines_.push_back({0, kPageBreakLine}); }
    std::size_t Lines() const { return lines_.size(); }

    // Writes lines [from, to) to `out`.
    void Write(OutputLines& out, std::size_t from, std::size_t to) const {
        for (std::size_t t = from; t < to; ++t) {
            const Line& l = lines_[t];
            if (l.size == kPageBreakLine) {
                out.Add(kPageBreak);
                continue;
            }
            char* at = out.Room(l.size + 4);
            at[0] = '"';
            CopyLine(at + 1, document_ + l.at, l.size);
            at[1 + l.size] = '"';
            out.EndLine(at + 2 + l.size);
        }
    }

private:
    // A line's size never reaches it, since the document is smaller.
    static constexpr std::uint32_t kPageBreakLine = UINT32_MAX;
    struct Line {
        std::uint32_t at, size;  // where in the document
    };
    const char* document_;
    LargeVector<Line> lines_;
};

}  // namespace orufax::convert
