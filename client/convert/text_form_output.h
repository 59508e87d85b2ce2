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
// Nor is each line noted: the lines of a job's text are mostly the document's lines one
// after another, so only where such a stretch starts is kept, and its lines are found
// again by the line rule when they are needed.
//
// They go out in one of two ways. Formed (Lay, then Form): once every line is added, the
// text is laid out as it is written, stretch after stretch, and a job's lines go out as
// one copy of those bytes for each of its destinations; quoting the lines one by one for
// every destination, in the order of the fax numbers, jumped about the document and
// cost more than the rest of the conversion. Or line by line from the document's own
// bytes (the plain way, and the way of a range that was not formed).
class JobText {
public:
    // `document`: the bytes every line added is a view into.
    explicit JobText(std::string_view document) : document_(document) {
        if (document.size() >= kBreakRun) throw std::length_error("a text job file of 4 GB or more");
    }
    JobText(const JobText&) = delete;
    JobText& operator=(const JobText&) = delete;
    ~JobText() {
        if (formed_) UnmapLarge(formed_, formedMapped_);
    }

    // Adds the next line: input line `line` in double quotes, or a page break.
    void AddQuoted(std::string_view line) {
        const auto at = static_cast<std::uint32_t>(line.data() - document_.data());
        if (runs_.empty() || runs_.back().at == kBreakRun || !Follows(at))
            runs_.push_back({static_cast<std::uint32_t>(lines_), at, 0, 0});
        ++runs_.back().count;
        runs_.back().bytes += line.size() + kQuoting;
        end_ = at + static_cast<std::uint32_t>(line.size());
        ++lines_;
    }
    // Adds `count` lines, the document's lines one after another from `at`, `textBytes`
    // bytes without their line breaks; the last ends at `end`.
    void AddQuotedLines(std::uint32_t at, std::uint32_t count, std::uint32_t end, std::size_t textBytes) {
        if (runs_.empty() || runs_.back().at == kBreakRun || !Follows(at))
            runs_.push_back({static_cast<std::uint32_t>(lines_), at, 0, 0});
        runs_.back().count += count;
        runs_.back().bytes += textBytes + kQuoting * count;
        end_ = end;
        lines_ += count;
    }
    void AddPageBreak() {
        runs_.push_back({static_cast<std::uint32_t>(lines_), kBreakRun, 1, kPageBreak.size() + 2});
        ++lines_;
    }
    std::size_t Lines() const { return lines_; }
    // The stretches so far: the next line added after a line that is not part of the job
    // text (every job ends at one) starts stretch number Stretches().
    std::size_t Stretches() const { return runs_.size(); }

    // Makes room for the formed text of the stretches that hold lines [0, lines), and
    // returns how many stretches that is; Form fills it, in as many pieces as the caller
    // likes (two threads may each form their own). Throws std::bad_alloc.
    std::size_t Lay(std::size_t lines) {
        std::size_t count = 0;
        while (count < runs_.size() && runs_[count].first < lines) ++count;
        formedAt_.assign(count + 1, 0);
        for (std::size_t r = 0; r < count; ++r) formedAt_[r + 1] = formedAt_[r] + runs_[r].bytes;
        formedMapped_ = formedAt_[count] + kSpare;
        formed_ = static_cast<char*>(MapLarge(formedMapped_));
        if (!formed_) throw std::bad_alloc();
        formedRuns_ = count;
        return count;
    }
    // The stretch at which the formed bytes are cut in two halves of about the same size.
    std::size_t Middle() const {
        const std::size_t half = formedAt_[formedRuns_] / 2;
        return static_cast<std::size_t>(
            std::upper_bound(formedAt_.begin(), formedAt_.begin() + formedRuns_, half) - formedAt_.begin());
    }
    // Forms stretches [from, to) of those Lay made room for.
    void Form(std::size_t from, std::size_t to) {
        // Moves may run past a line's end only inside this piece: the next one may be
        // formed by another thread at the same time.
        char* const limit = formed_ + (to == formedRuns_ ? formedMapped_ : formedAt_[to]);
        for (std::size_t r = from; r < to; ++r) {
            const Run& run = runs_[r];
            char* o = formed_ + formedAt_[r];
            if (run.at == kBreakRun) {
                std::memcpy(o, kPageBreak.data(), kPageBreak.size());
                std::memcpy(o + kPageBreak.size(), "\r\n", 2);
                continue;
            }
            std::size_t at = run.at;
            for (std::uint32_t k = 0; k < run.count; ++k) {
                const std::size_t size = LineSize(at);
                o = Quote(o, at, size, limit);
                at = After(at + size);
            }
        }
    }

    // Writes lines [from, to) to `out`; line `from` is in stretch `stretch` or after it.
    // (Looked for from the start, the stretch cost a cache miss per step.)
    void Write(OutputLines& out, std::size_t from, std::size_t to, std::size_t stretch) const {
        if (from >= to) return;
        auto run = runs_.begin() + static_cast<std::ptrdiff_t>(stretch);
        while (run->first + run->count <= from) ++run;
        if (formed_) {
            auto last = run;
            while (last->first + last->count < to) ++last;
            const auto lastIndex = static_cast<std::size_t>(last - runs_.begin());
            if (lastIndex < formedRuns_) {
                const std::size_t begin = FormedLine(static_cast<std::size_t>(run - runs_.begin()), from);
                const std::size_t end = to == last->first + last->count ? formedAt_[lastIndex + 1]
                                                                        : FormedLine(lastIndex, to);
                out.AddBytes(std::string_view(formed_ + begin, end - begin));
                return;
            }
        }
        for (std::size_t t = from; t < to; ++run) {
            if (run->at == kBreakRun) {
                out.Add(kPageBreak);
                ++t;
                continue;
            }
            std::size_t at = run->at;
            for (std::size_t skip = t - run->first; skip > 0; --skip) at = NextLine(at);
            for (const std::size_t end = std::min<std::size_t>(to, run->first + run->count); t < end; ++t) {
                const std::size_t size = LineSize(at);
                char* o = out.Room(size + kQuoting + kSpare);
                out.EndLine(Quote(o, at, size, o + size + kQuoting + kSpare) - 2);
                at = After(at + size);
            }
        }
    }

private:
    static constexpr std::uint32_t kBreakRun = UINT32_MAX;  // the stretch is a page break
    static constexpr std::size_t kQuoting = 4;              // the quotes and CR LF around a line
    static constexpr std::size_t kSpare = 16;               // room for moves past a line's end
    struct Run {
        std::uint32_t first;  // the number of its first line
        std::uint32_t at;     // where that line starts in the document, or kBreakRun
        std::uint32_t count;  // its lines
        std::size_t bytes;    // its lines as they are written
    };

    // Where the line `line` of stretch `r` starts in the formed text: the formed lines of
    // a stretch each end at the only LF in them.
    std::size_t FormedLine(std::size_t r, std::size_t line) const {
        std::size_t at = formedAt_[r];
        for (std::size_t skip = line - runs_[r].first; skip > 0; --skip)
            at = static_cast<std::size_t>(
                     static_cast<const char*>(std::memchr(formed_ + at, '\n', formedAt_[r + 1] - at)) - formed_) +
                 1;
        return at;
    }

    // The length of the line that starts at `at`.
    std::size_t LineSize(std::size_t at) const {
        const char* const p = document_.data() + at;
        const std::size_t n = document_.size();
        // Lines of a fax's text are short: the end is found sixteen bytes a step without
        // a call. Near the end of the document the bytes are taken one at a time.
#if defined(__SSE2__)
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

    // Writes the line of `size` bytes at `at` in double quotes, CR LF after it, to `o`;
    // returns the end. The line is moved sixteen bytes a step, its bytes past the end
    // written over by what follows, where both the document and [o, limit) have room.
    char* Quote(char* o, std::size_t at, std::size_t size, char* limit) const {
        const char* const p = document_.data() + at;
        o[0] = '"';
        if (document_.size() - at >= size + kSpare && static_cast<std::size_t>(limit - o) >= size + 1 + kSpare) {
            for (std::size_t k = 0; k < size; k += 16) std::memcpy(o + 1 + k, p + k, 16);
        } else {
            CopyLine(o + 1, p, size);
        }
        std::memcpy(o + 1 + size, "\"\r\n", 3);
        return o + size + kQuoting;
    }

    // Where the line after the break at `lineEnd` starts.
    std::size_t After(std::size_t lineEnd) const {
        const bool crLf =
            lineEnd + 1 < document_.size() && document_[lineEnd] == '\r' && document_[lineEnd + 1] == '\n';
        return lineEnd + (crLf ? 2 : 1);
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

    // The formed text of stretches [0, formedRuns_), stretch r at formedAt_[r].
    char* formed_ = nullptr;
    std::size_t formedMapped_ = 0;
    std::size_t formedRuns_ = 0;
    std::vector<std::size_t> formedAt_;
};

}  // namespace orufax::convert
