#pragma once
// Runs one conversion body on fuzz input, as the converter would after reading a file,
// and the plain forms of the shared text rules that the targets compare with: written
// here, straight from the rules and slowly, character by character, so that a fault of
// the tuned code does not hide behind the same fault in its check.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/document_reader.h"
#include "client/convert/text_form_lines.h"
#include "client/core/textrules.h"

namespace orufax::fuzz {

// Aborts (a crash for the fuzzer, a failure for the replay) when `ok` is false.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

namespace ref {

constexpr std::size_t npos = std::string_view::npos;

inline bool Lead(char c) {
    return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE;
}
inline bool Blank(char c) {
    return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32;
}
// A lead byte takes the byte after it along, when there is one.
inline std::size_t Step(std::string_view t, std::size_t i) { return Lead(t[i]) && i + 1 < t.size() ? 2 : 1; }

// Lines end at CR LF, a lone LF or a lone CR; a break at the very end starts no line.
inline std::vector<std::string> Lines(std::string_view b) {
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r' || b[i] == '\n') {
            out.push_back(line);
            line.clear();
            if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
        } else {
            line.push_back(b[i]);
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// The text form's walk, line by line, as the line rule reads them: `anchored` tells the
// lines handed on alone, which hold an anchor byte. A run of plain lines runs from its
// first line's start to its last line's end, so every break in it starts a further line,
// one at its very end too (a CR added after it is a break of its own, whatever precedes).
// A run whose lines do not number `count` comes back as one line that no rule gives.
template <class Visit>
void WalkTextFormLines(std::string_view bytes, Visit&& visit) {
    convert::ForEachTextFormLine(
        bytes,
        [&](std::string_view lines, std::size_t count) {
            const std::vector<std::string> each = Lines(std::string(lines) + "\r");
            if (each.size() != count)
                return visit("<a run of " + std::to_string(count) + " lines that holds " +
                                 std::to_string(each.size()) + ">",
                             false);
            for (const std::string& line : each) visit(line, false);
        },
        [&](std::string_view line) { visit(std::string(line), true); });
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The first occurrence of `n` that starts where a character starts, walking from `from`
// (a character start).
inline std::size_t Find(std::string_view t, std::string_view n, std::size_t from = 0) {
    for (std::size_t i = from; i + n.size() <= t.size(); i += Step(t, i))
        if (t.substr(i, n.size()) == n) return i;
    return npos;
}
inline bool Contains(std::string_view t, std::string_view n) { return Find(t, n) != npos; }

inline std::string ReplaceAll(std::string_view t, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t.substr(i, what.size()) == what) {
            out += with;
            i += what.size();
        } else {
            const std::size_t n = Step(t, i);
            out += t.substr(i, n);
            i += n;
        }
    }
    return out;
}

inline std::vector<std::string> SplitAt(std::string_view t, std::string_view sep) {
    std::vector<std::string> out;
    std::string piece;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t.substr(i, sep.size()) == sep) {
            out.push_back(piece);
            piece.clear();
            i += sep.size();
        } else {
            const std::size_t n = Step(t, i);
            piece += t.substr(i, n);
            i += n;
        }
    }
    out.push_back(piece);
    return out;
}

inline std::string Trim(std::string_view t) {
    while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
    return std::string(t);
}

inline std::string Digits(std::string_view t) {
    std::string out;
    for (char c : t)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// The delimited-text rule, step by step as it is written.
inline std::vector<std::string> Split(std::string_view t, char delimiter) {
    std::vector<std::string> fields;
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < t.size() && Blank(t[p])) ++p;
    };
    skipBlanks();
    while (p < t.size()) {
        std::string field;
        if (t[p] == '"') {
            ++p;
            for (;;) {
                if (p == t.size()) break;  // no closing quote: to the end
                if (t[p] == '"' && p + 1 < t.size() && t[p + 1] == '"') {
                    field += '"';
                    p += 2;
                } else if (t[p] == '"') {
                    ++p;
                    break;
                } else {
                    const std::size_t n = Step(t, p);
                    field += t.substr(p, n);
                    p += n;
                }
            }
        } else {
            while (p < t.size() && t[p] != delimiter && !Blank(t[p])) {
                const std::size_t n = Step(t, p);
                field += t.substr(p, n);
                p += n;
            }
        }
        fields.push_back(field);
        skipBlanks();
        if (p < t.size() && t[p] == delimiter) {
            if (p == t.size() - 1) fields.push_back("");
            ++p;
            skipBlanks();
        }
    }
    return fields;
}

// The order of sorted line lists: character by character; an ASCII letter folded to one
// case; blanks, controls and punctuation before digits, digits before letters, letters
// before the rest, which compare by their bytes (a double-byte character by its lead
// byte, then by its trail byte unfolded); a line that is a prefix of the other first.
inline int Compare(std::string_view a, std::string_view b) {
    auto rank = [](unsigned char c) {
        if (c >= '0' && c <= '9') return 0x100 + c;
        if (c >= 'A' && c <= 'Z') return 0x200 + c + 32;
        if (c >= 'a' && c <= 'z') return 0x200 + c;
        if (c >= 0x80) return 0x300 + c;
        return static_cast<int>(c);
    };
    std::size_t i = 0;
    while (i < a.size() && i < b.size()) {
        const std::size_t na = Step(a, i), nb = Step(b, i);
        const int ra = rank(static_cast<unsigned char>(a[i])), rb = rank(static_cast<unsigned char>(b[i]));
        if (ra != rb) return ra < rb ? -1 : 1;
        if (na != nb) return na < nb ? -1 : 1;  // the same lead byte, alone at the end of one line
        if (na == 2 && a[i + 1] != b[i + 1])
            return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]) ? -1 : 1;
        i += na;
    }
    if (a.size() == b.size()) return 0;
    return i < a.size() ? 1 : -1;
}

// A sorted line list: each line inserted in its place unless an equal one is there.
inline void Insert(std::vector<std::string>& list, const std::string& line) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int c = Compare(line, list[k]);
        if (c == 0) return;
        if (c < 0) {
            list.insert(list.begin() + static_cast<long>(k), line);
            return;
        }
    }
    list.push_back(line);
}

}  // namespace ref

// What a body made of one document; nullopt when it rejected the document.
struct BodyResult {
    std::string output;
    std::vector<std::string> directory;
    std::string typeCode;
    bool completed = false;
    std::optional<std::string> subject;
};

// The directory every run starts with.
inline std::vector<std::string> InitialDirectory() { return {"A|1", "b|2"}; }

// Reads the document as the converter does, then runs the body on its lines: from
// memory all at once when `whole` (the text form), otherwise handed over a few bytes at a
// time, as a file is read, so that lines stand across the blocks. Either way the lines
// are checked against the line rule first.
template <typename Body>
std::optional<BodyResult> RunBody(std::string_view bytes, Body body, bool whole = false) {
    const std::vector<std::string> want = ref::Lines(bytes);
    const std::size_t block = 1 + bytes.size() % 7;
    {
        convert::DocumentReader lines =
            whole ? convert::DocumentReader(bytes) : convert::DocumentReader(bytes, block);
        std::size_t count = 0;
        for (std::string_view line; lines.Next(line); ++count)
            Check(count < want.size() && line == want[count], "the document's lines follow the line rule");
        Check(count == want.size(), "the document's lines follow the line rule");
    }
    if (whole) {
        // The text form's own walk: the same lines, and a line is anchored exactly when it
        // holds one of the anchor bytes.
        std::size_t count = 0;
        ref::WalkTextFormLines(bytes, [&](const std::string& line, bool anchored) {
            Check(count < want.size() && line == want[count], "the text form's lines follow the line rule");
            Check(anchored == (line.find_first_of(convert::kTextFormAnchors) != std::string_view::npos),
                  "a line is anchored when it holds an anchor byte");
            ++count;
        });
        Check(count == want.size(), "the text form's lines follow the line rule");
    }

    convert::DocumentReader reader =
        whole ? convert::DocumentReader(bytes) : convert::DocumentReader(bytes, block);
    convert::DestDirectory directory(InitialDirectory());
    convert::ConversionContext ctx;
    ctx.sourceName = "fuzz";
    // Now and then as a large document is converted: the text form walks it in
    // stretches by two threads and writes its output in parts.
    if (bytes.size() % 4 == 1)
        ctx.tuning = {
            .readInHalvesFrom = 1, .textFormWalkStretch = 16, .textFormPartLines = 2, .processors = 2};
    ctx.input = &reader;
    ctx.directory = &directory;
    try {
        body(ctx);
    } catch (const convert::ConversionError&) {
        return std::nullopt;
    }
    BodyResult r;
    r.output = ctx.output.Bytes();
    r.directory = directory.Lines();
    r.typeCode = ctx.typeCode;
    r.completed = ctx.completed;
    r.subject = ctx.subject;
    return r;
}

}  // namespace orufax::fuzz
