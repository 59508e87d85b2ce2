#include "client/convert/document_lines.h"

#include <bit>
#include <future>
#include <stdexcept>

#include "client/convert/cp949_scan.h"

namespace orufax::convert {

namespace {

// Cuts lines at CR, LF or CR LF as the breaks come, in order, and notes whether a mark
// byte stood in the line.
class LineCutter {
public:
    LineCutter(std::string_view bytes, std::string_view markBytes, std::size_t expected, DocumentLines& out)
        : base_(bytes.data()), n_(bytes.size()), out_(out), marking_(!markBytes.empty()) {
        for (char c : markBytes) isMark_[static_cast<unsigned char>(c)] = true;
        // Fax text lines run past 32 bytes: a guess that errs high saves regrowth, and
        // the reserved pages that are never written cost nothing.
        out_.lines.reserve(expected / 32 + 16);
        if (marking_) out_.marked.reserve(expected / 32 + 16);
    }

    // A line break at `pos` (CR or LF) and whether a mark byte came before it in the line.
    void Break(std::size_t pos, bool marked) {
        marked_ = marked_ || marked;
        if (base_[pos] == '\n' && pos == crAt_ + 1) {
            // The LF of a CR LF: the CR ended the line already.
            start_ = pos + 1;
            crAt_ = kNone;
            return;
        }
        Emit(pos);
        start_ = pos + 1;
        crAt_ = base_[pos] == '\r' ? pos : kNone;
    }
    void Mark() { marked_ = true; }

    // The bytes from `from` to the end, one at a time.
    void Rest(std::size_t from) {
        for (std::size_t i = from; i < n_; ++i) {
            const auto c = static_cast<unsigned char>(base_[i]);
            if (c == '\r' || c == '\n')
                Break(i, false);
            else if (isMark_[c])
                marked_ = true;
        }
        if (start_ < n_) Emit(n_);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-2);  // kNone + 1 is no position

    void Emit(std::size_t end) {
        out_.lines.emplace_back(base_ + start_, end - start_);
        if (marking_) out_.marked.push_back(marked_ ? 1 : 0);
        marked_ = false;
    }

    const char* base_;
    std::size_t n_;
    DocumentLines& out_;
    bool marking_;
    bool isMark_[256] = {};
    std::size_t start_ = 0;
    std::size_t crAt_ = kNone;
    bool marked_ = false;
};

// One stretch of the document, on its own; `expected` is the size of all the bytes whose
// lines will end up in the result, for its reservation.
DocumentLines ReadPart(std::string_view bytes, std::string_view markBytes, std::size_t expected) {
    DocumentLines out;
    LineCutter cutter(bytes, markBytes, expected, out);
    const char* p = bytes.data();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    __m128i marks[4];
    for (std::size_t k = 0; k < 4; ++k)
        marks[k] = _mm_set1_epi8(markBytes.empty() ? '\n' : markBytes[k < markBytes.size() ? k : 0]);
    const bool marking = !markBytes.empty();
    auto block = [&](std::size_t i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        unsigned marked = 0;
        if (marking)
            marked = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, marks[0]), _mm_cmpeq_epi8(v, marks[1])),
                             _mm_or_si128(_mm_cmpeq_epi8(v, marks[2]), _mm_cmpeq_epi8(v, marks[3])))));
        for (; breaks; breaks &= breaks - 1) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(breaks));
            const unsigned before = (1u << bit) - 1;
            cutter.Break(i + bit, (marked & before) != 0);
            marked &= ~(before | (1u << bit));
        }
        if (marked) cutter.Mark();
    };
#else
    auto block = [](std::size_t) {};
#endif
    out.invalidAt = ScanCp949(bytes, block, [&](std::size_t from) { cutter.Rest(from); });
    return out;
}

}  // namespace

DocumentLines ReadDocumentLines(std::string_view bytes, std::string_view markBytes,
                                const ConversionTuning& tuning) {
    if (markBytes.size() > 4) throw std::logic_error("more than four mark bytes");
    for (char c : markBytes)
        if (static_cast<unsigned char>(c) >= 'A')
            throw std::logic_error("a mark byte that could be a trail byte");
    DocumentLines out;
    // A large document is read as two halves at once, cut just after a line feed: a line
    // feed is never part of a double-byte character (a lead byte before it is an error
    // that the first half finds where a single walk would), and after it a line starts
    // afresh, so the two halves give, one after the other, the lines of a single walk.
    const std::size_t lf = bytes.size() >= tuning.readInHalvesFrom && tuning.TwoThreads()
                               ? bytes.find('\n', bytes.size() / 2)
                               : std::string_view::npos;
    if (lf != std::string_view::npos && lf + 1 < bytes.size()) {
        const std::size_t split = lf + 1;
        auto second = std::async(std::launch::async, [&] {
            return ReadPart(bytes.substr(split), markBytes, bytes.size() - split);
        });
        out = ReadPart(bytes.substr(0, split), markBytes, bytes.size());
        DocumentLines rest = second.get();
        if (out.invalidAt == std::string_view::npos && rest.invalidAt != std::string_view::npos)
            out.invalidAt = split + rest.invalidAt;
        out.lines.insert(out.lines.end(), rest.lines.begin(), rest.lines.end());
        out.marked.insert(out.marked.end(), rest.marked.begin(), rest.marked.end());
    } else {
        out = ReadPart(bytes, markBytes, bytes.size());
    }
    if (out.invalidAt != std::string_view::npos) {
        // Bytes that are not CP949 end the fast walk, not the document: its lines are cut
        // again, one byte at a time, by the line rule alone (a line break is a line break
        // even after a lead byte without its trail byte). Valid documents never come here.
        const std::size_t invalidAt = out.invalidAt;
        out = DocumentLines{};
        LineCutter cutter(bytes, markBytes, bytes.size(), out);
        cutter.Rest(0);
        out.invalidAt = invalidAt;
    }
    return out;
}

}  // namespace orufax::convert
