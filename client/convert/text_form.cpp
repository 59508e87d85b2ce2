// Text form: dot-command text job files into text jobs, one job per destination fax
// number, in three passes (items, one block per destination, grouping by number).
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/cp949_text.h"
#include "client/convert/korean_texts.h"
#include "client/convert/text_form_output.h"
#include "client/shell/textrules.h"

namespace orufax::convert {

namespace {

constexpr std::string_view kDacom = "dacom,";
constexpr std::string_view kFaxPrefix = "TO:FAX/82";

std::string_view TypeCodeFor(int tab, std::string_view subject) {
    const KoreanTexts& k = Ko();
    switch (tab) {
        case 0:
            if (ContainsText(subject, k.salesSlip)) return kCodeSalesSlip;
            if (ContainsText(subject, k.invoice)) return kCodeInvoice;
            if (ContainsText(subject, k.settlement)) return kCodeSettlement;
            if (ContainsText(subject, k.producerPeriod)) return kCodeProducerPeriod;
            return kCodeNone;
        case 1: return kCodeSalesSlip;
        case 2: return kCodeInvoice;
        case 3: return kCodePersonalSettlement;
        case 4: return kCodeIncentive;
        case 5: return kCodeVat;
        case 6: return kCodeTransactions;
        default: return {};
    }
}

// Which of the texts that the line rules look for a line holds, without a search per text.
// Every text but two holds one of the bytes ":.,<", which are rare in the text of a fax
// (and never a trail byte of valid CP949), so most lines are passed over by looking for
// those four bytes alone, sixteen at a time. Where one turns up, only the texts that hold it at that spot are
// compared, and a match counts only where a character starts, as with FindText: the bytes
// just before a candidate that could be lead bytes are counted back to one that cannot be;
// an even count means the candidate starts a character. The two texts without such a byte,
// "│" and "책임자", only matter on a line that holds "주소 : ", and are searched for there.
enum Mark : std::uint32_t {
    kStart = 1u << 0,      // ".START"
    kService = 1u << 1,    // "SERVICE:"
    kTextMode = 1u << 2,   // "TEXT:"
    kFax = 1u << 3,        // "TO:FAX/82"
    kSubject = 1u << 4,    // "SUBJECT:"
    kFormFeed = 1u << 5,   // ".FF"
    kEnd = 1u << 6,        // ".END"
    kDate = 1u << 7,       // "일자 : "
    kAddress = 1u << 8,    // "주소 : "
    kHasDacom = 1u << 9,   // "dacom,"
    kHasJobEnd = 1u << 10  // "<nnnn>"
};

class LineScanner {
public:
    LineScanner() {
        const KoreanTexts& k = Ko();
        Add(kStart, ".START");
        Add(kService, "SERVICE:");
        Add(kTextMode, "TEXT:");
        Add(kFax, kFaxPrefix);
        Add(kSubject, "SUBJECT:");
        Add(kFormFeed, ".FF");
        Add(kEnd, ".END");
        Add(kDate, k.dateMark);
        Add(kAddress, k.addressMark);
        Add(kHasDacom, kDacom);
        Add(kHasJobEnd, kJobEnd);
    }

    std::uint32_t Marks(std::string_view line) const {
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        const std::size_t n = line.size();
        std::uint32_t found = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Each block of sixteen is loaded once and every anchor in it taken from the mask,
        // rather than the scan starting over after each one: lines of amounts hold many.
        for (; i + 16 <= n; i += 16)
            for (unsigned m = Anchors(p + i); m; m &= m - 1) Check(p, n, i + std::countr_zero(m), found);
        if (i < n && n >= 16) {
            // The last sixteen bytes of the line, of which those before `i` are looked at already.
            for (unsigned m = Anchors(p + n - 16) >> (i - (n - 16)); m; m &= m - 1)
                Check(p, n, i + std::countr_zero(m), found);
            return found;
        }
#endif
        for (; i < n; ++i)
            if (isAnchor_[p[i]]) Check(p, n, i, found);
        return found;
    }

    static constexpr std::string_view kAnchors = ":.,<";

private:
    struct Text {
        std::uint32_t mark;
        std::string text;
        unsigned char anchor;  // the first of ":.,<" in it
        std::size_t offset;    // where
    };

    void Add(std::uint32_t mark, std::string_view text) {
        const std::size_t offset = text.find_first_of(kAnchors);
        if (offset == std::string_view::npos) throw std::logic_error("a line mark without an anchor byte");
        const auto anchor = static_cast<unsigned char>(text[offset]);
        const std::size_t slot = kAnchors.find(static_cast<char>(anchor));
        Candidates& c = byAnchor_[slot];
        if (c.count == std::size(c.text)) throw std::logic_error("too many line marks on one anchor byte");
        c.text[c.count++] = static_cast<std::uint8_t>(texts_.size());
        texts_.push_back({mark, std::string(text), anchor, offset});
        isAnchor_[anchor] = true;
        anchorIndex_[anchor] = static_cast<std::uint8_t>(slot);
    }

#if defined(__SSE2__)
    // Which of the sixteen bytes at `at` are one of ":.,<", as a bit mask.
    static unsigned Anchors(const unsigned char* at) {
        const __m128i colon = _mm_set1_epi8(':'), dot = _mm_set1_epi8('.'), comma = _mm_set1_epi8(','),
                      less = _mm_set1_epi8('<');
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, dot)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, less)));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    }
#endif

    // Adds to `found` the marks of the texts that hold the anchor byte at `i` there.
    void Check(const unsigned char* p, std::size_t n, std::size_t i, std::uint32_t& found) const {
        // Only the texts anchored on this byte: "," is common in amounts, and looping
        // over every text for each one cost more than the rest of the scan.
        const Candidates& c = byAnchor_[anchorIndex_[p[i]]];
        for (std::uint8_t k = 0; k < c.count; ++k) {
            const Text& t = texts_[c.text[k]];
            if ((found & t.mark) || i < t.offset) continue;
            const std::size_t at = i - t.offset;
            if (n - at >= t.text.size() && std::memcmp(p + at, t.text.data(), t.text.size()) == 0 &&
                StartsCharacter(p, at))
                found |= t.mark;
        }
    }

    static bool StartsCharacter(const unsigned char* p, std::size_t at) {
        std::size_t leads = 0;
        while (leads < at && IsLeadByte(p[at - 1 - leads])) ++leads;
        return leads % 2 == 0;
    }

    // The texts that hold each anchor byte at their first anchor, by index into texts_.
    struct Candidates {
        std::uint8_t count = 0;
        std::uint8_t text[12];
    };

    std::vector<Text> texts_;
    Candidates byAnchor_[kAnchors.size()];
    std::uint8_t anchorIndex_[256] = {};
    bool isAnchor_[256] = {};
};

// An item of pass 1. Its text: destination "dacom," + number; page break "<pppp>"; job
// end "<nnnn>"; text item the input line in double quotes.
struct Item {
    enum class Kind : std::uint8_t { Destination, PageBreak, JobEnd, Text } kind;
    bool hasDacom;   // its text contains "dacom,"
    bool hasJobEnd;  // its text contains "<nnnn>"
    std::uint32_t ref;  // Destination: index into the numbers; Text: input line index
};

struct Entry {
    std::uint32_t keyAt, keyLength;  // the sort key of N + "|" + S + "|" + L, in the key store
    std::uint32_t number;            // index of N
    std::uint32_t firstBlock;        // the block that holds line `first`
    long first, last;
};

// The digits of a destination line once every "TO:FAX/82" in it reads "0": the same as
// DigitsOnly(ReplaceAll(line, "TO:FAX/82", "0")), without building the replaced line.
std::string FaxDigits(std::string_view line) {
    std::string digits;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = FindText(line, kFaxPrefix, start);
        for (char c : line.substr(start, at == npos ? npos : at - start))
            if (c >= '0' && c <= '9') digits.push_back(c);
        if (at == npos) return digits;
        digits.push_back('0');
        start = at + kFaxPrefix.size();
    }
}

}  // namespace

std::string_view TextFormMarkBytes() { return LineScanner::kAnchors; }

void ConvertTextForm(ConversionContext& ctx, int folderTab) {
    const KoreanTexts& k = Ko();
    const auto& input = ctx.input;

    // ---- Passes 1 and 2 ----------------------------------------------------------------
    // Pass 1 turns lines into items; pass 2 folds the items, in their order, into one
    // block per destination. Each item goes into the fold as soon as it is made, rather
    // than half a million of them being kept for a second walk.
    //
    // The lines of pass 3 are, block after block: the destination piece, the items of the
    // job's text, the job end. They are not laid out one by one: a block keeps its piece,
    // the span of the job's text in `text` (shared by every piece of the job) and the
    // index of its first line, and pass 3 reads the lines through the blocks.
    struct Block {
        std::uint32_t piece;
        std::uint32_t textBegin, textEnd;  // into `text`
        std::size_t firstLine;
    };
    ConversionMemory memory;
    std::pmr::memory_resource* const pool = memory.Resource();
    std::pmr::vector<std::pmr::string> destinations(pool);  // "dacom," + number
    std::string accumulator;
    if (input.size() >= UINT32_MAX) throw std::length_error("too many lines in one document");
    JobText jobText(input.size());
    std::pmr::vector<std::pmr::string> pieces(pool);
    std::pmr::vector<Block> blocks(pool);
    std::size_t lineCount = 0;
    std::uint32_t jobTextBegin = 0;

    auto itemText = [&](const Item& item, std::string& out) {
        switch (item.kind) {
            case Item::Kind::Destination: out.append(destinations[item.ref]); break;
            case Item::Kind::PageBreak: out.append(kPageBreak); break;
            case Item::Kind::JobEnd: out.append(kJobEnd); break;
            case Item::Kind::Text: {
                const std::string_view line = input[item.ref];
                out.push_back('"');
                out.append(line);
                out.push_back('"');
                break;
            }
        }
    };
    auto fold = [&](const Item& item) {
        if (item.hasDacom) {
            accumulator.push_back('|');
            itemText(item, accumulator);
        } else if (item.hasJobEnd) {
            const auto jobTextEnd = static_cast<std::uint32_t>(jobText.Lines());
            for (std::string_view piece : SplitAt(accumulator, "|")) {
                if (piece.empty()) continue;
                std::size_t digits = 0;
                for (char c : piece) digits += (c >= '0' && c <= '9');
                if (digits < 9) continue;
                pieces.emplace_back(piece);
                blocks.push_back({static_cast<std::uint32_t>(pieces.size() - 1), jobTextBegin, jobTextEnd, lineCount});
                lineCount += 2 + (jobTextEnd - jobTextBegin);
            }
            accumulator.clear();
            jobTextBegin = jobTextEnd;
        } else if (item.kind == Item::Kind::Text) {
            jobText.AddQuoted(input[item.ref], item.ref);
        } else {
            jobText.AddPageBreak();  // the only other kind of item without either mark
        }
    };
    auto textItem = [&](std::size_t i, bool hasDacom, bool hasJobEnd) {
        fold({Item::Kind::Text, hasDacom, hasJobEnd, static_cast<std::uint32_t>(i)});
    };

    std::string currentFax;
    bool previousWasDestination = false;
    std::size_t lastSubject = npos;  // only the last subject line counts
    static const LineScanner scanner;
    const bool premarked = ctx.marked.size() == input.size();
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::string_view line = input[i];
        const std::uint32_t marks = premarked && !ctx.marked[i] ? 0 : scanner.Marks(line);
        if (marks == 0) {
            // Most lines: text without any of the marks, which goes straight into the job
            // text (what the fold does with such an item).
            jobText.AddQuoted(line, static_cast<std::uint32_t>(i));
            previousWasDestination = false;
            continue;
        }
        const bool hasDacom = marks & kHasDacom, hasJobEnd = marks & kHasJobEnd;
        bool isDestination = false;
        if (marks & (kStart | kService | kTextMode)) {
            // dropped
        } else if (marks & kFax) {
            std::string digits = FaxDigits(line);
            if (StartsWith(digits, "00")) digits.erase(0, 1);
            destinations.emplace_back(kDacom).append(digits);
            currentFax = std::move(digits);
            fold({Item::Kind::Destination, true, false, static_cast<std::uint32_t>(destinations.size() - 1)});
            isDestination = true;
        } else if (marks & kSubject) {
            lastSubject = i;
        } else if (marks & kFormFeed) {
            fold({Item::Kind::PageBreak, false, false, 0});
        } else if (marks & kEnd) {
            fold({Item::Kind::JobEnd, false, true, 0});
        } else if (marks & kDate) {
            if (i == 0)
                throw ConversionError(ctx.At(i) + "a date line (\"" + DisplayText(k.dateMark) +
                                      "\") stands first in the file: there is no line before it to name the destination");
            // A destination line before it names the destination as it reads with its
            // fax prefix replaced.
            std::string replaced;
            if (previousWasDestination) replaced = ReplaceAll(input[i - 1], kFaxPrefix, "0");
            ctx.directory->Add(TrimView(previousWasDestination ? std::string_view(replaced) : input[i - 1]), currentFax);
            textItem(i, hasDacom, hasJobEnd);
        } else if (const std::size_t bar = (marks & kAddress) ? FindText(line, k.tableBar) : npos; bar != npos) {
            // The second cell runs from the first bar to the second or to the end; it
            // counts unless it is an empty remainder after a final bar.
            const std::size_t from = bar + k.tableBar.size();
            const std::size_t next = FindText(line, k.tableBar, from);
            if (next != npos || from < line.size())
                ctx.directory->Add(TrimView(line.substr(from, next == npos ? npos : next - from)), currentFax);
            if (ContainsText(line, k.manager)) textItem(i, hasDacom, hasJobEnd);
        } else {
            textItem(i, hasDacom, hasJobEnd);
        }
        previousWasDestination = isDestination;
    }
    jobText.Close();
    if (ctx.directoryComplete) ctx.directoryComplete();  // only pass 1 adds to it
    // The job text is written while the entries are made and sorted: its first half by a
    // second thread, the rest afterwards.
    const std::size_t textLines = jobText.Lines();
    const std::size_t firstHalf = textLines >= kWriteInHalvesFrom ? textLines / 2 : 0;
    std::future<void> writingFirstHalf;
    if (firstHalf > 0)
        writingFirstHalf = std::async(std::launch::async, [&] { jobText.Write(input, 0, firstHalf); });
    if (lastSubject != npos) {
        std::string subject = RemoveAll(RemoveAll(RemoveAll(input[lastSubject], "SUBJECT:"), "\""), " ");
        ctx.typeCode = std::string(TypeCodeFor(folderTab, subject));
        ctx.subject = std::move(subject);
    }

    // The items of a job's text never contain "dacom," or "<nnnn>" (they would have gone
    // to the accumulator or ended the job), so only the pieces are looked at.
    std::pmr::vector<std::uint8_t> pieceMarks(pieces.size(), pool);
    for (std::size_t p = 0; p < pieces.size(); ++p)
        pieceMarks[p] = static_cast<std::uint8_t>((ContainsText(pieces[p], kDacom) ? 1 : 0) |
                                                  (ContainsText(pieces[p], kJobEnd) ? 2 : 0));

    // ---- Pass 3: group by fax number -----------------------------------------------------
    std::pmr::vector<std::pmr::string> numbers(pool);  // N of each destination line met
    numbers.reserve(blocks.size() + 1);
    std::pmr::vector<Entry> entries(pool);
    entries.reserve(blocks.size() + 16);
    std::pmr::string keys(pool);  // the entries' sort keys, one after another
    {
        std::uint32_t number = 0;
        numbers.emplace_back();  // N before any destination line: empty
        long first = 0;
        std::uint32_t firstBlock = 0;
        char tail[48];
        auto addEntry = [&](long last) {
            const std::size_t at = keys.size();
            const std::string_view name = numbers[number];
            // "|" + first + "|" + last
            char* end = tail;
            *end++ = '|';
            end = std::to_chars(end, tail + sizeof tail, first).ptr;
            *end++ = '|';
            end = std::to_chars(end, tail + sizeof tail, last).ptr;
            const auto n = end - tail;
            keys.resize(at + name.size() + static_cast<std::size_t>(n));
            WriteSortKey(keys.data() + at, name);
            WriteSortKey(keys.data() + at + name.size(), std::string_view(tail, static_cast<std::size_t>(n)));
            entries.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(keys.size() - at), number,
                               firstBlock, first, last});
        };
        for (std::uint32_t bi = 0; bi < blocks.size(); ++bi) {
            const Block& b = blocks[bi];
            const long at = static_cast<long>(b.firstLine);
            if (pieceMarks[b.piece] & 1) {
                numbers.emplace_back(RemoveAll(pieces[b.piece], kDacom));
                number = static_cast<std::uint32_t>(numbers.size() - 1);
                first = at + 1;
                firstBlock = bi;
            }
            if (pieceMarks[b.piece] & 2) addEntry(at - 1);
            addEntry(at + static_cast<long>(b.textEnd - b.textBegin));  // at its job end
        }
    }
    if (keys.size() > UINT32_MAX) throw std::length_error("too many jobs in one document");
    // The entry list is a sorted line list: equal entries dropped, the first one stays.
    // Sorted by their keys (the order of CompareLines), equal keys by their place.
    std::pmr::vector<std::uint32_t> order(pool);
    order.reserve(entries.size());
    SortUniqueByKeys(order, entries.size(), [&](std::size_t k) {
        return std::string_view(keys).substr(entries[k].keyAt, entries[k].keyLength);
    });
    jobText.Write(input, firstHalf, textLines);
    if (writingFirstHalf.valid()) writingFirstHalf.get();

    LineWriter out(ctx.output);
    const std::pmr::string* previous = nullptr;  // the number of the job last opened
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Entry& e = entries[order[i]];
        const std::pmr::string& n = numbers[e.number];
        if (previous && n == *previous) {
            out.Line(kPageBreak);
        } else {
            if (previous) out.Line(kJobEnd);  // the very first job end is removed
            out.Header(kDacom, n);
        }
        previous = &n;
        if (e.first <= e.last) {
            // The block that holds line `first`, then line after line, on into the
            // following blocks if the range runs on.
            auto b = blocks.begin() + e.firstBlock;
            std::size_t offset = static_cast<std::size_t>(e.first) - b->firstLine;
            for (std::size_t left = static_cast<std::size_t>(e.last - e.first) + 1; left > 0;) {
                const std::size_t size = b->textEnd - b->textBegin;
                if (offset == 0) {
                    out.Line(pieces[b->piece]);
                    ++offset;
                    --left;
                } else if (offset <= size) {
                    // As many of the job's text lines as the range takes, in one piece.
                    const std::size_t n = std::min(size - offset + 1, left);
                    const std::size_t from = b->textBegin + offset - 1;
                    out.Lines(jobText.View(from, from + n), n);
                    offset += n;
                    left -= n;
                } else {
                    out.Line(kJobEnd);
                    --left;
                    ++b;
                    offset = 0;
                }
            }
        }
    }
    if (!order.empty()) {
        ctx.completed = true;
        out.Line(kJobEnd);
    }
    out.Finish();
}

}  // namespace orufax::convert
