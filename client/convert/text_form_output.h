#pragma once
// The text form's job text, noted while the document is read and written from the
// document's bytes afterwards.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/convert/converter.h"
#include "client/convert/field_writer.h"
#include "client/convert/large_buffer.h"
#include "client/convert/submission_format.h"
#include "client/core/textrules.h"

namespace orufax::convert {

// The lines of every job's text as they go out (quoted input lines and page breaks), one
// after another, numbered from 0; a run of lines of a job is a range of those numbers.
// They are written from the document's own bytes when the output is, rather than laid
// out once more beside the document: that copy was as large as the document. Nor is
// each line noted: the lines of a job's text are mostly the document's lines one after
// another, so only where such a stretch starts is kept, and its lines are found again by
// the line rule when they are written. A document of millions of short lines held an
// entry per line as large as its text.
class JobText {
public:
    // `document`: the bytes every line added is a view into.
    explicit JobText(std::string_view document) : document_(document) {
        if (document.size() >= kBreakRun) throw std::length_error("a text job file of 4 GB or more");
    }

    // Adds the next line: input line `line` in double quotes, or a page break.
    void AddQuoted(std::string_view line) {
        const auto at = static_cast<std::uint32_t>(line.data() - document_.data());
        if (runs_.empty() || runs_.back().at == kBreakRun || !Follows(at))
            runs_.push_back({static_cast<std::uint32_t>(lines_), at, 0});
        ++runs_.back().count;
        end_ = at + static_cast<std::uint32_t>(line.size());
        ++lines_;
    }
    // Adds `count` lines, the document's lines one after another from `at`; the last ends
    // at `end`.
    void AddQuotedLines(std::uint32_t at, std::uint32_t count, std::uint32_t end) {
        if (runs_.empty() || runs_.back().at == kBreakRun || !Follows(at))
            runs_.push_back({static_cast<std::uint32_t>(lines_), at, 0});
        runs_.back().count += count;
        end_ = end;
        lines_ += count;
    }
    void AddPageBreak() {
        runs_.push_back({static_cast<std::uint32_t>(lines_), kBreakRun, 1});
        ++lines_;
    }
    std::size_t Lines() const { return lines_; }
    // The stretches so far: the next line added after a line that is not part of the job
    // text (every job ends at one) starts stretch number Stretches().
    std::size_t Stretches() const { return runs_.size(); }

    // Asks for the note of stretch `stretch` to be brought into the cache, and with
    // `text`, its first lines as well (which needs the note at hand: ask for it first).
    void Prefetch(std::size_t stretch, bool text) const {
        if (stretch >= runs_.size()) return;
        const Run& run = runs_[stretch];
        if (!text) {
            __builtin_prefetch(&run);
        } else if (run.at != kBreakRun) {
            for (std::size_t k = 0; k < kPrefetchedBytes && run.at + k < document_.size(); k += 64)
                __builtin_prefetch(document_.data() + run.at + k);
        }
    }

    // Writes lines [from, to) to `out`; line `from` is in stretch `stretch` or after it.
    // (Looked for from the start, the stretch cost a cache miss per step.)
    void Write(OutputLines& out, std::size_t from, std::size_t to, std::size_t stretch) const {
        if (from >= to) return;
        auto run = runs_.begin() + static_cast<std::ptrdiff_t>(stretch);
        while (run->first + run->count <= from) ++run;
        for (std::size_t t = from; t < to; ++run) {
            if (run->at == kBreakRun) {
                out.Add(kPageBreak);
                ++t;
                continue;
            }
            std::size_t at = run->at;
            for (std::size_t skip = t - run->first; skip > 0; --skip) at = NextLine(at);
            const std::size_t end = std::min<std::size_t>(to, run->first + run->count);
            WriteLines(out, at, end - t);
            t = end;
        }
    }

private:
    static constexpr std::uint32_t kBreakRun = UINT32_MAX;  // the stretch is a page break
    static constexpr std::size_t kPrefetchedBytes = 512;
    static constexpr std::size_t kBatch = std::size_t(64) << 10;
    struct Run {
        std::uint32_t first;  // the number of its first line
        std::uint32_t at;     // where that line starts in the document, or kBreakRun
        std::uint32_t count;  // its lines
    };

    // Writes `count` lines, the document's lines one after another from the one that
    // starts at `at`, each in double quotes. They are laid out in the output's room many
    // at a time, the room asked for once for each batch of them rather than for every
    // line: the asking and the ending of each line of a few tens of bytes was a good part
    // of the writing.
    void WriteLines(OutputLines& out, std::size_t at, std::size_t count) const {
        const char* const doc = document_.data();
        const std::size_t n = document_.size();
        char* begin = nullptr;  // the batch: lines from `begin` on, each ended by CR LF
        char* o = nullptr;
        char* limit = nullptr;
        for (; count > 0; --count) {
            const std::size_t size = LineSize(at);
            // Each line takes its bytes, two quotes, CR LF and up to sixteen bytes of no
            // meaning that the next line covers.
            if (static_cast<std::size_t>(limit - o) < size + 4 + 16) {
                if (o != begin) out.EndLine(o - 2);
                const std::size_t room = std::max(kBatch, size + 4 + 16);
                begin = o = out.Room(room);
                limit = begin + room;
            }
            o[0] = '"';
            if (n - at >= size + 16) {
                for (std::size_t k = 0; k < size; k += 16) std::memcpy(o + 1 + k, doc + at + k, 16);
            } else {
                CopyLine(o + 1, doc + at, size);
            }
            o[1 + size] = '"';
            o[2 + size] = '\r';
            o[3 + size] = '\n';
            o += size + 4;
            at = After(at + size);
        }
        if (o != begin) out.EndLine(o - 2);
    }

    // The length of the line that starts at `at`.
    std::size_t LineSize(std::size_t at) const {
        const char* const p = document_.data() + at;
        const std::size_t n = document_.size();
#if defined(__SSE2__)
        // Lines of a fax's text are short: the end is found sixteen bytes a step without a
        // call. Near the end of the document the bytes are taken one at a time.
        if (n - at >= 64) {
            const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
            for (std::size_t k = 0; k < 64; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
                const auto breaks = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
                if (breaks) return k + static_cast<std::size_t>(std::countr_zero(breaks));
            }
            return NextLineBreak(document_.data(), at + 64, n) - at;
        }
#endif
        return NextLineBreak(document_.data(), at, n) - at;
    }

    // Where the line after the break at `lineEnd` starts.
    // Never past the document's end: a document seen in place may lose its line breaks
    // between the walk and the writing (another program writing to it; that conversion
    // is thrown away), and its lines must still be looked for within its bytes.
    std::size_t After(std::size_t lineEnd) const {
        const bool crLf =
            lineEnd + 1 < document_.size() && document_[lineEnd] == '\r' && document_[lineEnd + 1] == '\n';
        return std::min(lineEnd + (crLf ? 2 : 1), document_.size());
    }
    std::size_t NextLine(std::size_t at) const {
        return After(NextLineBreak(document_.data(), at, document_.size()));
    }
    // Whether a line starting at `at` is the document's next line after the one added last.
    bool Follows(std::size_t at) const { return at == After(end_); }

    std::string_view document_;
    std::vector<Run> runs_;
    std::size_t lines_ = 0;
    std::uint32_t end_ = 0;  // where the line added last ends
};

}  // namespace orufax::convert
