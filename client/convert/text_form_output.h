#pragma once
// The text form's output, built in large blocks: its job text, laid out line by line
// while the document is read and written afterwards in parts, and the writer that hands
// the submission file's lines to the output a block at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/convert/converter.h"
#include "client/convert/large_buffer.h"
#include "client/convert/submission_format.h"
#include "client/convert/tuning.h"

namespace orufax::convert {

// Copies `n` bytes in a few fixed-size moves (overlapping where `n` is not a multiple of
// their size) rather than a call per line; it neither reads nor writes past the `n` bytes.
inline void CopyLine(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        std::size_t k = 0;
        for (; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
        if (k < n) std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// The lines of every job's text as they go out (quoted input lines and page breaks, each
// with its CR LF), one after another: a run of lines of a job is one stretch of bytes.
// Laid out while the items are made (where each line starts, and what it holds), and
// written afterwards, in parts that can be written at once.
class JobText {
public:
    // `lines`: at most this many lines will be laid out.
    explicit JobText(std::size_t lines)
        : capacity_(lines),
          starts_(LargeAllocator<std::size_t>().allocate(lines + 1)),
          sources_(LargeAllocator<std::uint32_t>().allocate(lines + 1)) {}
    JobText(const JobText&) = delete;
    JobText& operator=(const JobText&) = delete;
    ~JobText() {
        if (data_) LargeAllocator<char>().deallocate(data_, size_ + 1);
        LargeAllocator<std::size_t>().deallocate(starts_, capacity_ + 1);
        LargeAllocator<std::uint32_t>().deallocate(sources_, capacity_ + 1);
    }

    // Lays out the next line: input line `line` (its index `source`), or a page break.
    void AddQuoted(std::string_view line, std::uint32_t source) { Add(source, line.size() + 4); }
    void AddPageBreak() { Add(kPageBreakLine, kPageBreak.size() + 2); }
    std::size_t Lines() const { return lines_; }

    // After the last line: takes the memory for all of them.
    void Close() {
        starts_[lines_] = size_;
        data_ = LargeAllocator<char>().allocate(size_ + 1);
    }
    // Writes lines [from, to) of `input`; parts that do not overlap may be written at once.
    void Write(const LargeVector<std::string_view>& input, std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to; ++t) {
            char* at = data_ + starts_[t];
            if (sources_[t] == kPageBreakLine) {
                std::memcpy(at, kPageBreak.data(), kPageBreak.size());
                std::memcpy(at + kPageBreak.size(), "\r\n", 2);
                continue;
            }
            const std::string_view line = input[sources_[t]];
            at[0] = '"';
            CopyLine(at + 1, line.data(), line.size());
            std::memcpy(at + 1 + line.size(), "\"\r\n", 3);
        }
    }
    // Lines [from, to), once written.
    std::string_view View(std::size_t from, std::size_t to) const {
        return {data_ + starts_[from], starts_[to] - starts_[from]};
    }

private:
    static constexpr std::uint32_t kPageBreakLine = UINT32_MAX;
    // Every input line makes at most one line here, so the arrays taken at the start
    // hold them all without growing; the check only guards that.
    void Add(std::uint32_t source, std::size_t size) {
        if (lines_ == capacity_) throw std::logic_error("job text has more lines than the document");
        starts_[lines_] = size_;
        sources_[lines_] = source;
        ++lines_;
        size_ += size;
    }
    std::size_t capacity_;
    std::size_t* starts_;
    std::uint32_t* sources_;
    std::size_t lines_ = 0;
    std::size_t size_ = 0;
    char* data_ = nullptr;
};

// The output lines, gathered in a block of their own and handed to the output a block at
// a time: half a million short lines each appended to a string with its capacity checks
// and a library copy cost more than everything else the text form does. A full block is
// written out by a second thread while the next one fills (copying tens of megabytes
// into the file is a good part of the work); one write at a time, in order.
class LineWriter {
public:
    // `block`: the bytes gathered before they go to the output (at most kBlockLimit).
    LineWriter(OutputLines& out, std::size_t block)
        : out_(out), block_(block < kBlockLimit ? block : kBlockLimit) {
        for (char*& b : buffers_) b = LargeAllocator<char>().allocate(kBuffer);
    }
    ~LineWriter() {
        if (writing_.valid()) writing_.wait();  // its error, if any, is dropped with the output
        for (char* b : buffers_) LargeAllocator<char>().deallocate(b, kBuffer);
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void Line(std::string_view line) {
        char* to = Room(line.size() + 2);
        if (!to) return Long("", line, "");
        CopyLine(to, line.data(), line.size());
        std::memcpy(to + line.size(), "\r\n", 2);
        Done(line.size() + 2);
    }
    // `count` whole lines, each already ended by CR LF.
    void Lines(std::string_view lines, std::size_t count) {
        if (used_ + lines.size() > block_) {
            Flush(true);
            if (lines.size() > block_ / 2) {
                Wait();
                return out_.AddLines(lines, count);
            }
        }
        std::memcpy(Buffer() + used_, lines.data(), lines.size());
        used_ += lines.size();
        lines_ += count;
    }
    // prefix + n + "," + n
    void Header(std::string_view prefix, std::string_view n) {
        const std::size_t size = prefix.size() + 2 * n.size() + 3;
        char* to = Room(size);
        if (!to) return Long(prefix, n, std::string(",") + std::string(n));
        std::memcpy(to, prefix.data(), prefix.size());
        to += prefix.size();
        CopyLine(to, n.data(), n.size());
        to[n.size()] = ',';
        CopyLine(to + n.size() + 1, n.data(), n.size());
        std::memcpy(to + 2 * n.size() + 1, "\r\n", 2);
        Done(size);
    }
    // Everything written; throws what a write threw.
    void Finish() {
        Flush(false);
        Wait();
    }

private:
    // Each buffer is one huge page (a fresh megabyte of small pages costs 256 page
    // faults), with room for the sixteen bytes CopyLine may run over.
    static constexpr std::size_t kBuffer = ConversionTuning::kTextFormBuffer;
    static constexpr std::size_t kBlockLimit = ConversionTuning::kTextFormBlockLimit;

    char* Buffer() { return buffers_[current_]; }
    // Where `n` bytes can be written, or nullptr for a line longer than a block.
    char* Room(std::size_t n) {
        if (used_ + n > block_) {
            Flush(true);
            if (n > block_) return nullptr;
        }
        return Buffer() + used_;
    }
    void Done(std::size_t n) {
        used_ += n;
        ++lines_;
    }
    void Flush(bool inBackground) {
        if (used_ == 0) return;
        Wait();
        const std::string_view block(Buffer(), used_);
        const std::size_t lines = lines_;
        if (inBackground)
            writing_ = std::async(std::launch::async, [this, block, lines] { out_.AddLines(block, lines); });
        else
            out_.AddLines(block, lines);
        current_ ^= 1;
        used_ = 0;
        lines_ = 0;
    }
    void Wait() {
        if (writing_.valid()) writing_.get();
    }
    // A line longer than a block goes to the output the ordinary way.
    void Long(std::string_view a, std::string_view b, std::string_view c) {
        Wait();
        std::string& to = out_.Buffer();
        to.append(a).append(b).append(c);
        out_.EndLine();
    }

    OutputLines& out_;
    const std::size_t block_;
    char* buffers_[2];
    int current_ = 0;
    std::size_t used_ = 0;
    std::size_t lines_ = 0;
    std::future<void> writing_;  // the block being written, if any
};

}  // namespace orufax::convert
