// Text form: dot-command text job files into text jobs, one job per destination fax
// number, in three passes (items, one block per destination, grouping by number).
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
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
#include "client/convert/sort_keys.h"
#include "client/convert/text_form_lines.h"
#include "client/convert/text_form_output.h"
#include "client/core/textrules.h"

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
        case 1:
            return kCodeSalesSlip;
        case 2:
            return kCodeInvoice;
        case 3:
            return kCodePersonalSettlement;
        case 4:
            return kCodeIncentive;
        case 5:
            return kCodeVat;
        case 6:
            return kCodeTransactions;
        default:
            return {};
    }
}

// Which of the texts that the line rules look for a line holds, without a search per text.
// Every text but two holds one of the bytes ":.,<", which are rare in the text of a fax
// (and never a trail byte of valid CP949), so most lines are passed over by looking for
// those four bytes alone, sixteen at a time (ForEachTextFormLine). Where one turns up,
// only the texts that hold it at that spot are compared, and a match counts only where a character starts, as
// with FindText: the bytes just before a candidate that could be lead bytes are counted back to one that
// cannot be; an even count means the candidate starts a character. The two texts without such a byte, "│" and
// "책임자", only matter on a line that holds "주소 : ", and are searched for there.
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

private:
    static constexpr std::string_view kAnchors = kTextFormAnchors;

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
            if (n - at >= t.text.size() && p[at] == static_cast<unsigned char>(t.text[0]) &&
                std::memcmp(p + at, t.text.data(), t.text.size()) == 0 && StartsCharacter(p, at))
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

// An item of pass 1. Its text: page break "<pppp>"; job end "<nnnn>"; text item the
// input line in double quotes. (A destination item, "dacom," + number, goes straight to
// the fold's accumulator: see ReadLine.)
struct Item {
    enum class Kind : std::uint8_t { PageBreak, JobEnd, Text } kind;
    bool hasDacom;          // its text contains "dacom,"
    bool hasJobEnd;         // its text contains "<nnnn>"
    std::string_view text;  // Text: the input line
};

struct Entry {
    std::uint32_t keyAt, keyLength;  // the sort key of N + "|" + S + "|" + L, in the key store
    std::uint32_t number;            // index of N
    std::uint32_t firstBlock;        // the block that holds line `first`
    long first, last;
};

// The digits of a destination line once every "TO:FAX/82" in it reads "0": the same as
// DigitsOnly(ReplaceAll(line, "TO:FAX/82", "0")), without building the replaced line.
// Into `digits` (whose room is kept from one destination to the next).
void FaxDigits(std::string_view line, std::string& digits) {
    digits.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = FindText(line, kFaxPrefix, start);
        for (char c : line.substr(start, at == npos ? npos : at - start))
            if (c >= '0' && c <= '9') digits.push_back(c);
        if (at == npos) return;
        digits.push_back('0');
        start = at + kFaxPrefix.size();
    }
}

struct Walked;

// One conversion of a text-form document: the passes, over what they share.
//
// Passes 1 and 2 turn lines into items and fold the items, in their order, into one
// block per destination. Each item goes into the fold as soon as it is made, rather than
// half a million of them being kept for a second walk.
//
// The lines of pass 3 are, block after block: the destination piece, the items of the
// job's text, the job end. They are not laid out one by one: a block keeps its piece, the
// span of the job's text in `jobText_` (shared by every piece of the job) and the index of
// its first line, and pass 3 reads the lines through the blocks. Pass 3 groups the blocks'
// lines by fax number into entries, and the output is written from the sorted entries,
// its job text straight from the document's lines.
class TextFormConversion {
public:
    explicit TextFormConversion(ConversionContext& ctx)
        : ctx_(ctx),
          input_(WholeDocument(ctx)),
          pool_(memory_.Resource()),
          jobText_(input_.InMemory()),
          pieces_(pool_),
          blocks_(pool_),
          numbers_(pool_),
          entries_(pool_),
          keys_(pool_),
          order_(pool_) {}

    void Run(int folderTab) {
        ReadItems();
        TakeSubject(folderTab);
        GroupByNumber();
        WriteJobs();
    }

private:
    struct Block {
        std::uint32_t pieceAt, pieceSize;  // in `pieces_`
        std::uint32_t textBegin, textEnd;  // into `jobText_`
        std::uint32_t textStretch;         // the stretch of `jobText_` where its text starts
        std::size_t firstLine;
    };
    std::string_view Piece(const Block& b) const {
        return std::string_view(pieces_).substr(b.pieceAt, b.pieceSize);
    }

    // The job text and the pieces refer to the document's lines, so all of it stays in
    // memory until the output is written.
    static DocumentReader& WholeDocument(const ConversionContext& ctx) {
        if (!ctx.input->WholeInMemory())
            throw std::logic_error("the text form needs the whole document in memory");
        return *ctx.input;
    }

    // ---- Passes 1 and 2 ------------------------------------------------------------------
    void ReadItems();
    void Take(const Walked& walked, std::size_t stretchStart, std::size_t firstLine, std::string_view before,
              std::string& currentFax, bool& previousWasDestination);
    // One line of the document, with the marks it holds.
    void ReadLine(std::string_view line, std::uint32_t marks, std::size_t i, std::string_view previous,
                  std::string& currentFax, bool& previousWasDestination);
    void ItemText(const Item& item, std::string& out) const;
    void Fold(const Item& item);
    void TextItem(std::string_view line, bool hasDacom, bool hasJobEnd) {
        Fold({Item::Kind::Text, hasDacom, hasJobEnd, line});
    }

    void TakeSubject(int folderTab) {
        if (!lastSubject_) return;
        std::string subject = RemoveAll(RemoveAll(RemoveAll(*lastSubject_, "SUBJECT:"), "\""), " ");
        ctx_.typeCode = std::string(TypeCodeFor(folderTab, subject));
        ctx_.subject = std::move(subject);
    }

    // ---- Pass 3: group by fax number ------------------------------------------------------
    void GroupByNumber();
    void AddEntry(std::uint32_t number, long first, std::uint32_t firstBlock, long last);

    // ---- The output -----------------------------------------------------------------------
    void WriteJobs();
    void WriteEntries(OutputLines& out, std::size_t from, std::size_t to) const;

    ConversionContext& ctx_;
    DocumentReader& input_;
    ConversionMemory memory_;
    std::pmr::memory_resource* const pool_;

    // Passes 1 and 2. A destination item goes into the fold as it is made, so only the
    // pieces of finished jobs are kept, one after another in one text: tens of thousands
    // of destinations as strings of their own, in arrays grown by doubling, took more
    // working memory than the rest of the conversion.
    std::string accumulator_;
    JobText jobText_;
    std::pmr::string pieces_;
    std::pmr::vector<Block> blocks_;
    std::size_t lineCount_ = 0;
    std::uint32_t jobTextBegin_ = 0;
    std::uint32_t jobTextStretch_ = 0;
    std::optional<std::string_view> lastSubject_;  // only the last subject line counts

    // Pass 3.
    std::pmr::vector<std::pmr::string> numbers_;  // N of each destination line met
    std::pmr::vector<Entry> entries_;
    std::pmr::string keys_;  // the entries' sort keys, one after another
    std::pmr::vector<std::uint32_t> order_;
};

void TextFormConversion::ItemText(const Item& item, std::string& out) const {
    switch (item.kind) {
        case Item::Kind::PageBreak:
            out.append(kPageBreak);
            break;
        case Item::Kind::JobEnd:
            out.append(kJobEnd);
            break;
        case Item::Kind::Text:
            out.push_back('"');
            out.append(item.text);
            out.push_back('"');
            break;
    }
}

void TextFormConversion::Fold(const Item& item) {
    if (item.hasDacom) {
        accumulator_.push_back('|');
        ItemText(item, accumulator_);
    } else if (item.hasJobEnd) {
        const auto jobTextEnd = static_cast<std::uint32_t>(jobText_.Lines());
        // Each piece between two "|" (SplitAt without a list of them for every job).
        for (std::size_t start = 0, bar = 0; bar != npos; start = bar + 1) {
            bar = FindText(accumulator_, "|", start);
            const std::string_view piece =
                std::string_view(accumulator_).substr(start, bar == npos ? npos : bar - start);
            if (piece.empty()) continue;
            std::size_t digits = 0;
            for (char c : piece) digits += (c >= '0' && c <= '9');
            if (digits < 9) continue;
            if (pieces_.size() + piece.size() > UINT32_MAX)
                throw std::length_error("too many jobs in one document");
            blocks_.push_back({static_cast<std::uint32_t>(pieces_.size()),
                               static_cast<std::uint32_t>(piece.size()), jobTextBegin_, jobTextEnd,
                               jobTextStretch_, lineCount_});
            pieces_.append(piece);
            lineCount_ += 2 + (jobTextEnd - jobTextBegin_);
        }
        accumulator_.clear();
        jobTextBegin_ = jobTextEnd;
        jobTextStretch_ = static_cast<std::uint32_t>(jobText_.Stretches());
    } else if (item.kind == Item::Kind::Text) {
        jobText_.AddQuoted(item.text);
    } else {
        jobText_.AddPageBreak();  // the only other kind of item without either mark
    }
}

// What a walk over a stretch of the document found, for pass 1 to take in order: runs of
// lines without any mark, which go straight into the job text, and the lines with marks.
// Cutting the lines and looking for the marks is most of pass 1's work; done this way it
// can be done for two stretches at once, and a run of plain lines is taken in one step.
struct Walked {
    struct Event {
        std::uint32_t at, size;  // the line; for a run, from its first line to the end of its last
        std::uint32_t marks;     // 0 for a run
        std::uint32_t count;     // a run's lines; a line's number in the stretch
    };
    LargeVector<Event> events;
    std::size_t lines = 0;
    std::string_view last;  // the stretch's last line
};

Walked Walk(std::string_view document, std::size_t from, std::size_t to) {
    static const LineScanner scanner;
    Walked w;
    // A guess that errs high (a fax's text has a line with marks or a run of plain lines
    // for every few lines, of tens of bytes each): only the pages written are taken.
    w.events.reserve((to - from) / 16 + 16);
    const char* const base = document.data();
    auto offset = [&](std::string_view bytes) { return static_cast<std::uint32_t>(bytes.data() - base); };
    bool previousPlain = false;
    // `count` plain lines from `lines`: one run with the plain lines just before them.
    auto addPlain = [&](std::string_view lines, std::size_t count) {
        const std::uint32_t end = offset(lines) + static_cast<std::uint32_t>(lines.size());
        if (previousPlain) {
            Walked::Event& run = w.events.back();
            run.size = end - run.at;
            run.count += static_cast<std::uint32_t>(count);
        } else {
            w.events.push_back({offset(lines), end - offset(lines), 0, static_cast<std::uint32_t>(count)});
        }
        previousPlain = true;
        w.lines += count;
    };
    std::string_view lastAnchored;
    ForEachTextFormLine(document.substr(from, to - from), addPlain, [&](std::string_view line) {
        lastAnchored = line;
        const std::uint32_t marks = scanner.Marks(line);
        if (marks == 0) return addPlain(line, 1);  // an anchor byte, but none of the texts
        w.events.push_back({offset(line), static_cast<std::uint32_t>(line.size()), marks,
                            static_cast<std::uint32_t>(w.lines)});
        previousPlain = false;
        ++w.lines;
    });
    // The stretch's last line: the last one with marks, or the last of the run that ends it.
    if (!w.events.empty() && w.events.back().marks == 0) {
        const Walked::Event& run = w.events.back();
        std::size_t start = run.at + run.size;
        while (start > run.at && base[start - 1] != '\r' && base[start - 1] != '\n') --start;
        w.last = document.substr(start, run.at + run.size - start);
    } else {
        w.last = lastAnchored;
    }
    return w;
}

void TextFormConversion::ReadItems() {
    const std::string_view document = input_.InMemory();
    // A large document is cut into stretches, each just after a line feed: there a line
    // starts afresh, so the stretches give, one after the other, the lines of a single walk.
    std::vector<std::size_t> cuts{0};
    if (document.size() >= ctx_.tuning.readInHalvesFrom && ctx_.tuning.TwoThreads()) {
        const std::size_t step = std::max<std::size_t>(ctx_.tuning.textFormWalkStretch, 1);
        for (std::size_t next = step; next < document.size();) {
            const std::size_t lf = document.find('\n', next);
            if (lf == npos || lf + 1 >= document.size()) break;
            cuts.push_back(lf + 1);
            next = lf + 1 + step;
        }
    }
    cuts.push_back(document.size());
    const std::size_t count = cuts.size() - 1;

    // Both threads walk the next stretch that no one walks yet; this one takes the
    // stretches in their order, and walks one further on while the next to take is
    // still being walked.
    struct Stretch {
        Walked walked;
        std::exception_ptr error;
        bool ready = false;
    };
    std::vector<Stretch> stretches(count);
    std::mutex mutex;
    std::condition_variable walked;
    std::atomic<std::size_t> unclaimed{0};
    auto walkNext = [&]() -> bool {
        const std::size_t k = unclaimed.fetch_add(1);
        if (k >= count) return false;
        Walked w;
        std::exception_ptr error;
        try {
            w = Walk(document, cuts[k], cuts[k + 1]);
        } catch (...) {
            error = std::current_exception();  // rethrown by the taker
        }
        {
            std::lock_guard lock(mutex);
            stretches[k].walked = std::move(w);
            stretches[k].error = error;
            stretches[k].ready = true;
        }
        walked.notify_all();
        return true;
    };
    std::future<void> helper;
    // However the taking ends, the helper stops at its next stretch and is waited for
    // before what it walks into goes.
    struct StopHelper {
        std::atomic<std::size_t>& unclaimed;
        std::future<void>& helper;
        std::size_t count;
        ~StopHelper() {
            unclaimed.store(count);
            if (helper.valid()) helper.wait();
        }
    } stop{unclaimed, helper, count};
    if (count > 1)
        helper = std::async(std::launch::async, [&] {
            while (walkNext()) continue;
        });

    std::string currentFax;
    bool previousWasDestination = false;
    std::size_t firstLine = 0;
    std::string_view before;
    for (std::size_t k = 0; k < count; ++k) {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (stretches[k].ready) break;
            }
            if (!walkNext()) {
                std::unique_lock lock(mutex);
                walked.wait(lock, [&] { return stretches[k].ready; });
                break;
            }
        }
        Stretch& s = stretches[k];
        if (s.error) std::rethrow_exception(s.error);
        Take(s.walked, cuts[k], firstLine, before, currentFax, previousWasDestination);
        firstLine += s.walked.lines;
        before = s.walked.last;
        s.walked = Walked();  // its events are done with
    }
    if (ctx_.directoryComplete) ctx_.directoryComplete();  // only pass 1 adds to it
}

// The line before the line at `at`, which is not the first of its stretch (from
// `stretchStart`): back over the break that ends it (CR LF, or one CR or LF), then to the
// break before it or the stretch's start.
std::string_view LineBefore(std::string_view document, std::size_t stretchStart, std::size_t at) {
    const std::size_t end = at >= 2 && document[at - 2] == '\r' && document[at - 1] == '\n' ? at - 2 : at - 1;
    std::size_t start = end;
    while (start > stretchStart && document[start - 1] != '\r' && document[start - 1] != '\n') --start;
    return document.substr(start, end - start);
}

// The lines of a stretch from `stretchStart`, whose first line is the document's line
// `firstLine`, after the line `before` (if any).
// How many events ahead of the one taken its line is asked for (see Take).
constexpr std::size_t kLineAhead = 4;

void TextFormConversion::Take(const Walked& walked, std::size_t stretchStart, std::size_t firstLine,
                              std::string_view before, std::string& currentFax,
                              bool& previousWasDestination) {
    const std::string_view document = input_.InMemory();
    const std::size_t count = walked.events.size();
    for (std::size_t k = 0; k < count; ++k) {
        // The lines with marks are read here, long after another thread walked them and
        // far apart: each is asked for a few events ahead, the line before it with it.
        if (k + kLineAhead < count) {
            const Walked::Event& ahead = walked.events[k + kLineAhead];
            if (ahead.marks != 0) {
                __builtin_prefetch(document.data() + ahead.at);
                __builtin_prefetch(document.data() + ahead.at - std::min<std::size_t>(ahead.at, 64));
            }
        }
        const Walked::Event& e = walked.events[k];
        if (e.marks == 0) {
            jobText_.AddQuotedLines(e.at, e.count, e.at + e.size);
            previousWasDestination = false;
            continue;
        }
        // Only a date line looks at the line before it: found again then, not noted for
        // every line.
        const std::string_view previous = !(e.marks & kDate) ? std::string_view()
                                          : e.count == 0     ? before
                                                             : LineBefore(document, stretchStart, e.at);
        ReadLine(document.substr(e.at, e.size), e.marks, firstLine + e.count, previous, currentFax,
                 previousWasDestination);
    }
}

void TextFormConversion::ReadLine(std::string_view line, std::uint32_t marks, std::size_t i,
                                  std::string_view previous, std::string& currentFax,
                                  bool& previousWasDestination) {
    if (marks == 0) {
        // Most lines: text without any of the marks, which goes straight into the job
        // text (what the fold does with such an item).
        jobText_.AddQuoted(line);
        previousWasDestination = false;
        return;
    }
    const KoreanTexts& k = Ko();
    const bool hasDacom = marks & kHasDacom, hasJobEnd = marks & kHasJobEnd;
    bool isDestination = false;
    if (marks & (kStart | kService | kTextMode)) {
        // dropped
    } else if (marks & kFax) {
        FaxDigits(line, currentFax);
        if (StartsWith(currentFax, "00")) currentFax.erase(0, 1);
        // The destination item "dacom," + number, as the fold takes an item that holds
        // "dacom,", without a string of its own for each one.
        accumulator_.push_back('|');
        accumulator_.append(kDacom);
        accumulator_.append(currentFax);
        isDestination = true;
    } else if (marks & kSubject) {
        lastSubject_ = line;
    } else if (marks & kFormFeed) {
        Fold({Item::Kind::PageBreak, false, false, {}});
    } else if (marks & kEnd) {
        Fold({Item::Kind::JobEnd, false, true, {}});
    } else if (marks & kDate) {
        if (i == 0)
            throw ConversionError(
                ctx_.At(i) + "a date line (\"" + DisplayText(k.dateMark) +
                "\") stands first in the file: there is no line before it to name the destination");
        // A destination line before it names the destination as it reads with its
        // fax prefix replaced.
        std::string replaced;
        if (previousWasDestination) replaced = ReplaceAll(previous, kFaxPrefix, "0");
        ctx_.directory->Add(TrimView(previousWasDestination ? std::string_view(replaced) : previous),
                            currentFax);
        TextItem(line, hasDacom, hasJobEnd);
    } else if (const std::size_t bar = (marks & kAddress) ? FindText(line, k.tableBar) : npos; bar != npos) {
        // The second cell runs from the first bar to the second or to the end; it
        // counts unless it is an empty remainder after a final bar.
        const std::size_t from = bar + k.tableBar.size();
        const std::size_t next = FindText(line, k.tableBar, from);
        if (next != npos || from < line.size())
            ctx_.directory->Add(TrimView(line.substr(from, next == npos ? npos : next - from)), currentFax);
        if (ContainsText(line, k.manager)) TextItem(line, hasDacom, hasJobEnd);
    } else {
        TextItem(line, hasDacom, hasJobEnd);
    }
    previousWasDestination = isDestination;
}

// An entry: "N|first|last" of the lines from `first` to `last`, its sort key kept in keys_.
void TextFormConversion::AddEntry(std::uint32_t number, long first, std::uint32_t firstBlock, long last) {
    const std::size_t at = keys_.size();
    const std::string_view name = numbers_[number];
    // "|" + first + "|" + last
    char tail[48];  // a long takes at most 20 characters
    tail[0] = '|';
    char* end = std::to_chars(tail + 1, tail + 22, first).ptr;
    *end = '|';
    end = std::to_chars(end + 1, tail + sizeof tail, last).ptr;
    const auto n = static_cast<std::size_t>(end - tail);
    keys_.resize(at + name.size() + n);
    WriteSortKey(keys_.data() + at, name);
    WriteSortKey(keys_.data() + at + name.size(), std::string_view(tail, n));
    entries_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(keys_.size() - at), number,
                        firstBlock, first, last});
}

void TextFormConversion::GroupByNumber() {
    // The items of a job's text never contain "dacom," or "<nnnn>" (they would have gone
    // to the accumulator or ended the job), so only the pieces are looked at.
    std::pmr::vector<std::uint8_t> pieceMarks(blocks_.size(), pool_);
    // Each entry's sort key is its number (at most its piece) and two line numbers.
    std::size_t keyBytes = 0;
    for (std::size_t p = 0; p < blocks_.size(); ++p) {
        const std::string_view piece = Piece(blocks_[p]);
        pieceMarks[p] = static_cast<std::uint8_t>((ContainsText(piece, kDacom) ? 1 : 0) |
                                                  (ContainsText(piece, kJobEnd) ? 2 : 0));
        keyBytes += 2 * (piece.size() + 42);
    }
    keys_.reserve(keyBytes);

    numbers_.reserve(blocks_.size() + 1);
    entries_.reserve(blocks_.size() + 16);
    std::uint32_t number = 0;
    numbers_.emplace_back();  // N before any destination line: empty
    long first = 0;
    std::uint32_t firstBlock = 0;
    for (std::uint32_t bi = 0; bi < blocks_.size(); ++bi) {
        const Block& b = blocks_[bi];
        const long at = static_cast<long>(b.firstLine);
        if (pieceMarks[bi] & 1) {
            numbers_.emplace_back(RemoveAll(Piece(b), kDacom));
            number = static_cast<std::uint32_t>(numbers_.size() - 1);
            first = at + 1;
            firstBlock = bi;
        }
        if (pieceMarks[bi] & 2) AddEntry(number, first, firstBlock, at - 1);
        AddEntry(number, first, firstBlock,
                 at + static_cast<long>(b.textEnd - b.textBegin));  // at its job end
    }
    if (keys_.size() > UINT32_MAX) throw std::length_error("too many jobs in one document");
    // The entry list is a sorted line list: equal entries dropped, the first one stays.
    // Sorted by their keys (the order of CompareLines), equal keys by their place.
    order_.reserve(entries_.size());
    SortUniqueByKeys(order_, entries_.size(), [&](std::size_t k) {
        return std::string_view(keys_).substr(entries_[k].keyAt, entries_[k].keyLength);
    });
}

void TextFormConversion::WriteJobs() {
    OutputLines& out = ctx_.output;
    if (order_.empty()) return;
    ctx_.completed = true;
    // Entries of a large document are written in parts, two at a time by two threads,
    // each part into memory of its own, and the parts go to the file in their order:
    // writing the lines out is the larger half of the text form's work.
    std::vector<std::size_t> parts{0};
    if (ctx_.tuning.TwoThreads()) {
        std::size_t lines = 0;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const Entry& e = entries_[order_[i]];
            lines += 2 + (e.first <= e.last ? static_cast<std::size_t>(e.last - e.first) + 1 : 0);
            if (lines >= ctx_.tuning.textFormPartLines && i + 1 < order_.size()) {
                parts.push_back(i + 1);
                lines = 0;
            }
        }
    }
    parts.push_back(order_.size());
    if (parts.size() == 2) {
        WriteEntries(out, 0, order_.size());
    } else {
        struct Part {
            std::unique_ptr<OutputLines> lines;
            std::future<void> writing;
        };
        std::deque<Part> inHand;  // at most two, waited for in their order
        auto takeFirst = [&] {
            inHand.front().writing.get();
            out.AddLines(inHand.front().lines->Bytes());
            inHand.pop_front();
        };
        try {
            for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                if (inHand.size() == 2) takeFirst();
                Part part{std::make_unique<OutputLines>(), {}};
                part.writing =
                    std::async(std::launch::async, [this, lines = part.lines.get(), from = parts[p],
                                                    to = parts[p + 1]] { WriteEntries(*lines, from, to); });
                inHand.push_back(std::move(part));
            }
            while (!inHand.empty()) takeFirst();
        } catch (...) {
            for (Part& part : inHand)
                if (part.writing.valid()) part.writing.wait();
            throw;
        }
    }
    // Straight to the file: a buffer of its own for one line would have been a huge page
    // cleared by the system for nothing.
    out.AddLines("<nnnn>\r\n");
}

// How many entries ahead of the one written each step of the way to its job text is
// asked for (see WriteEntries).
constexpr std::size_t kEntryAhead = 24, kBlockAhead = 16, kStretchAhead = 8, kTextAhead = 4;

// Entries [from, to) of the sorted list, as the output gives them.
void TextFormConversion::WriteEntries(OutputLines& out, std::size_t from, std::size_t to) const {
    // The number of the job last opened.
    const std::pmr::string* previous = from == 0 ? nullptr : &numbers_[entries_[order_[from - 1]].number];
    // The entries go in the order of their fax numbers, so each one's job text is
    // somewhere else in the document: the notes that lead to it are asked for some
    // entries ahead, one step of the chain (entry, block, stretch, text) at a time, so
    // that each is at hand by the time the next step needs it.
    auto prefetch = [&](std::size_t i) {
        if (i + kEntryAhead < to) __builtin_prefetch(&entries_[order_[i + kEntryAhead]]);
        if (i + kBlockAhead < to) {
            const Entry& f = entries_[order_[i + kBlockAhead]];
            __builtin_prefetch(&blocks_[f.firstBlock]);
            __builtin_prefetch(numbers_[f.number].data());
        }
        if (i + kStretchAhead < to)
            jobText_.Prefetch(blocks_[entries_[order_[i + kStretchAhead]].firstBlock].textStretch, false);
        if (i + kTextAhead < to)
            jobText_.Prefetch(blocks_[entries_[order_[i + kTextAhead]].firstBlock].textStretch, true);
    };
    for (std::size_t i = from; i < to; ++i) {
        prefetch(i);
        const Entry& e = entries_[order_[i]];
        const std::pmr::string& n = numbers_[e.number];
        if (previous && n == *previous) {
            out.Add(kPageBreak);
        } else {
            if (previous) out.Add(kJobEnd);  // the very first job end is removed
            // "dacom," + N + "," + N
            char* at = out.Room(kDacom.size() + 2 * n.size() + 3);
            std::memcpy(at, kDacom.data(), kDacom.size());
            at += kDacom.size();
            CopyLine(at, n.data(), n.size());
            at[n.size()] = ',';
            CopyLine(at + n.size() + 1, n.data(), n.size());
            out.EndLine(at + 2 * n.size() + 1);
        }
        previous = &n;
        if (e.first <= e.last) {
            // The block that holds line `first`, then line after line, on into the
            // following blocks if the range runs on.
            auto b = blocks_.begin() + e.firstBlock;
            std::size_t offset = static_cast<std::size_t>(e.first) - b->firstLine;
            for (std::size_t left = static_cast<std::size_t>(e.last - e.first) + 1; left > 0;) {
                const std::size_t size = b->textEnd - b->textBegin;
                if (offset == 0) {
                    out.Add(Piece(*b));
                    ++offset;
                    --left;
                } else if (offset <= size) {
                    // As many of the job's text lines as the range takes.
                    const std::size_t n = std::min(size - offset + 1, left);
                    const std::size_t at = b->textBegin + offset - 1;
                    jobText_.Write(out, at, at + n, b->textStretch);
                    offset += n;
                    left -= n;
                } else {
                    out.Add(kJobEnd);
                    --left;
                    ++b;
                    offset = 0;
                }
            }
        }
    }
}

}  // namespace

void ConvertTextForm(ConversionContext& ctx, int folderTab) { TextFormConversion(ctx).Run(folderTab); }

}  // namespace orufax::convert
