// Association form: fixed-column records of the wholesale-market association's program
// (sales slips, comprehensive invoices, settlement statements) into form jobs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/cp949_text.h"
#include "client/convert/field_writer.h"
#include "client/convert/korean_texts.h"
#include "client/core/textrules.h"

namespace orufax::convert {

namespace {

enum class Kind {
    Raw,        // the bytes as they are
    Text,       // the bytes, trimmed
    Amount,     // trimmed, a signed 32-bit integer, written "#,##0"
    SlipNumber  // text with every "판매원표 번호 : " removed before trimming
};

struct Field {
    const char* name;
    int from, to;  // 1-based byte range, both ends included
    Kind kind;
};

// A field's bytes; a record shorter than the range gives the part that exists.
std::string_view Bytes(std::string_view rec, int from, int to) {
    const std::size_t f = static_cast<std::size_t>(from);
    if (f > rec.size()) return {};
    const std::size_t t = std::min(rec.size(), static_cast<std::size_t>(to));
    return rec.substr(f - 1, t - f + 1);
}

// ---- record layouts -------------------------------------------------------------------

constexpr Field kHeading1[] = {{"F1", 24, 35, Kind::Text},
                               {"F2", 36, 55, Kind::Text},
                               {"F3", 56, 70, Kind::Text},
                               {"F4", 71, 85, Kind::Text}};
constexpr Field kHeading23[] = {{"F1", 24, 35, Kind::Text},   {"F2", 36, 55, Kind::Text},
                                {"F3", 56, 85, Kind::Text},   {"F4", 86, 145, Kind::Text},
                                {"F5", 146, 160, Kind::Text}, {"F6", 161, 180, Kind::Text},
                                {"F7", 181, 210, Kind::Text}};

constexpr Field kAddressee1[] = {{"S1", 86, 119, Kind::Text},    {"S2", 120, 179, Kind::Text},
                                 {"S3", 180, 194, Kind::Text},   {"S4", 195, 204, Kind::Text},
                                 {"A1", 265, 274, Kind::Amount}, {"A2", 275, 284, Kind::Amount},
                                 {"A3", 285, 294, Kind::Amount}};
constexpr Field kAddressee2[] = {{"S1", 26, 37, Kind::Text},   {"S2", 38, 77, Kind::Text},
                                 {"S3", 78, 107, Kind::Text},  {"S4", 108, 167, Kind::Text},
                                 {"S5", 168, 182, Kind::Text}, {"S6", 183, 202, Kind::Text},
                                 {"S7", 203, 232, Kind::Text}, {"S8", 233, 262, Kind::SlipNumber}};
constexpr Field kAddressee3[] = {
    {"S1", 26, 37, Kind::Text},     {"S2", 38, 77, Kind::Text},     {"S3", 78, 107, Kind::Text},
    {"S4", 108, 167, Kind::Text},   {"S5", 168, 182, Kind::Text},   {"S6", 183, 212, Kind::Text},
    {"S7", 213, 242, Kind::Text},   {"A1", 326, 335, Kind::Amount}, {"A2", 336, 345, Kind::Amount},
    {"A3", 346, 355, Kind::Amount}, {"A4", 356, 365, Kind::Amount}, {"A5", 366, 375, Kind::Amount},
    {"A6", 406, 415, Kind::Amount}, {"A7", 416, 425, Kind::Amount}, {"S8", 426, 435, Kind::Text},
    {"S9", 436, 445, Kind::Text},   {"S10", 451, 470, Kind::Text}};

// The first field of the detail lines of types 1 and 2 (K) is written raw and unquoted.
constexpr Field kDetail1[] = {
    {"K", 3, 7, Kind::Raw},         {"C1", 8, 57, Kind::Text},      {"C2", 58, 87, Kind::Text},
    {"C3", 88, 107, Kind::Text},    {"C4", 108, 127, Kind::Text},   {"C5", 128, 137, Kind::Text},
    {"A1", 138, 147, Kind::Amount}, {"A2", 148, 157, Kind::Amount}, {"A3", 158, 170, Kind::Amount},
    {"C6", 171, 173, Kind::Text},   {"C7", 181, 200, Kind::Text}};
constexpr Field kDetail2[] = {{"K", 3, 7, Kind::Raw},         {"C1", 8, 57, Kind::Text},
                              {"C2", 58, 87, Kind::Text},     {"A1", 88, 97, Kind::Amount},
                              {"A2", 98, 110, Kind::Amount},  {"A3", 111, 120, Kind::Amount},
                              {"A4", 121, 130, Kind::Amount}, {"A5", 141, 150, Kind::Amount},
                              {"A6", 151, 160, Kind::Amount}, {"A7", 161, 170, Kind::Amount}};
constexpr Field kDetail3[] = {{"C1", 32, 61, Kind::Text},     {"C2", 62, 81, Kind::Text},
                              {"C3", 82, 96, Kind::Text},     {"C4", 97, 112, Kind::Text},
                              {"A1", 113, 122, Kind::Amount}, {"A2", 123, 132, Kind::Amount},
                              {"A3", 133, 145, Kind::Amount}, {"C5", 146, 148, Kind::Text}};

constexpr Field kTotal1[] = {{"A1", 3, 12, Kind::Amount}, {"A2", 13, 25, Kind::Amount}};
constexpr Field kTotal2[] = {{"A1", 3, 12, Kind::Amount},  {"A2", 13, 25, Kind::Amount},
                             {"A3", 26, 35, Kind::Amount}, {"A4", 36, 45, Kind::Amount},
                             {"A5", 56, 65, Kind::Amount}, {"A6", 66, 75, Kind::Amount},
                             {"A7", 76, 85, Kind::Amount}};
constexpr Field kTotal3[] = {{"A1", 3, 11, Kind::Amount}, {"A2", 12, 24, Kind::Amount}};

struct Layout {
    const char* document;  // for messages
    const char* formHeader;
    std::span<const Field> heading, addressee, detail, total;
    const char* nameField;  // the addressee field that names the destination
};

const Layout kLayouts[3] = {
    {"sales slip", "form_wonpyo,", kHeading1, kAddressee1, kDetail1, kTotal1, "S1"},
    {"comprehensive invoice", "form_jonghap,", kHeading23, kAddressee2, kDetail2, kTotal2, "S2"},
    {"settlement statement", "form_jungsan,", kHeading23, kAddressee3, kDetail3, kTotal3, "S2"},
};

// ---- one conversion ---------------------------------------------------------------------

// Room for one output line of `fields` fields of a record of `size` bytes: a text or raw
// field gives at most its bytes, an amount at most 14; each field adds two quotes and a
// comma; 64 bytes cover the constant texts of the line and its CR LF, and the slack that
// a field's write may use after it.
constexpr std::size_t LineRoom(std::size_t size, std::size_t fields) {
    return size + fields * (3 + 14) + 64 + RecordFields::kSlack;
}

class Converter {
public:
    Converter(ConversionContext& ctx, int type) : ctx_(ctx), type_(type), layout_(kLayouts[type - 1]) {
        while (std::string_view(layout_.addressee[nameField_].name) != layout_.nameField) ++nameField_;
    }

    void Run() {
        // One record at a time, as the reader gives them: the state carried between them
        // is held in copies of its own.
        for (std::string_view rec; ctx_.input->Next(rec);) {
            rec_ = rec;
            const bool h1 = StartsWith(rec_, "###H1");
            const bool h2 = !h1 && StartsWith(rec_, "H2");
            const bool d1 = !h1 && !h2 && StartsWith(rec_, "D1");
            const bool t1 = !h1 && !h2 && !d1 && StartsWith(rec_, "T1");
            const bool t2 = !h1 && !h2 && !d1 && !t1 && StartsWith(rec_, "T2");
            const bool t0 = !h1 && !h2 && !d1 && !t1 && !t2 && StartsWith(rec_, "T0");

            // 1. Count.
            if ((type_ == 1 && (d1 || t1)) || (type_ == 2 && (d1 || t1 || t2)) || (type_ == 3 && (d1 || t0)))
                ++counter_;

            // 2. The record.
            if (h1 || h2 || d1 || t1 || t2 || t0) fields_.Load(rec_);
            if (h1) {
                Heading();
            } else if (h2) {
                Addressee();
            } else if (d1) {
                Detail();
            } else if (t1 && type_ != 3) {
                Total(false);
            } else if (t2 && type_ != 3) {
                Total(true);
                counter_ = 0;
            } else if (t0 && type_ == 3) {
                SettlementTotal();
            }

            // 3. Page repeat.
            if (type_ != 3) {
                if (counter_ == 20) {
                    counter_ = 0;
                    RepeatHeading();
                }
            } else if (counter_ == 10) {
                counter_ = 0;
                if (repeat_) RepeatHeading();
            }
        }
        if (type_ == 3) ctx_.output.Add(kJobEnd);
        ctx_.completed = true;
    }

private:
    std::string RecordName(const char* kind) const {
        return std::string(layout_.document) + " " + kind + " record \"" +
               std::string(rec_.substr(0, rec_[0] == '#' ? 5 : 2)) + "\"";
    }

    [[noreturn]] void AmountError(const Field& f, std::string_view raw, const char* kind) const {
        std::string what = ctx_.At(ctx_.input->Count() - 1) + RecordName(kind) + ": amount " + f.name +
                           " (bytes " + std::to_string(f.from) + "-" + std::to_string(f.to) + ") ";
        if (static_cast<std::size_t>(f.from) > rec_.size())
            what += "is missing: the record is only " + std::to_string(rec_.size()) + " bytes long";
        else if (TrimView(raw).empty())
            what += "is empty: found \"" + DisplayText(raw) + "\"" +
                    (static_cast<std::size_t>(f.to) > rec_.size()
                         ? " (the record is only " + std::to_string(rec_.size()) + " bytes long)"
                         : std::string());
        else
            what += "is not a whole number in the signed 32-bit range: found \"" + DisplayText(raw) + "\"";
        throw ConversionError(what);
    }

    // Writes the field's value as the output writes it (without quotes) at `to`; returns
    // the end of what it wrote.
    char* Value(char* to, const Field& f, const char* kind) const {
        const auto from = static_cast<std::size_t>(f.from - 1), end = static_cast<std::size_t>(f.to);
        switch (f.kind) {
            case Kind::Raw:
                return fields_.WriteRaw(to, from, end);
            case Kind::Text:
                return fields_.WriteText(to, from, end);
            case Kind::SlipNumber: {
                const std::string text = RemoveAll(Bytes(rec_, f.from, f.to), Ko().slipNumber);
                const std::string_view trimmed = TrimView(text);
                CopyLine(to, trimmed.data(), trimmed.size());
                return to + trimmed.size();
            }
            case Kind::Amount:
                if (char* written = fields_.WriteAmount(to, from, end)) return written;
                AmountError(f, Bytes(rec_, f.from, f.to), kind);
        }
        return to;
    }

    // "," + Q(value) for each field, or for the first one value alone when `bareFirst`.
    char* Fields(char* to, std::span<const Field> fields, bool bareFirst, const char* kind) const {
        bool first = true;
        for (const Field& f : fields) {
            if (first && bareFirst) {
                to = Value(to, f, kind);
            } else {
                if (!first) *to++ = ',';
                *to++ = '"';
                to = Value(to, f, kind);
                *to++ = '"';
            }
            first = false;
        }
        return to;
    }

    static char* Put(char* to, std::string_view text) {
        if (!text.empty())
            std::memcpy(to, text.data(), text.size());  // a field past the record's end has no bytes
        return to + text.size();
    }

    // The heading and addressee lines are kept for the page repeats; they come once a
    // document, so they are built in a string of their own.
    template <class Build>
    static std::string BuildLine(std::size_t room, Build&& build) {
        std::string line(room, '\0');
        line.resize(static_cast<std::size_t>(build(line.data()) - line.data()));
        return line;
    }

    void Heading() {
        heading_ = BuildLine(LineRoom(rec_.size(), layout_.heading.size()), [&](char* to) {
            const KoreanTexts& k = Ko();
            to = Put(Put(to, Bytes(rec_, 14, 17)), k.year);
            to = Put(Put(to, Bytes(rec_, 18, 19)), k.month);
            to = Put(Put(to, Bytes(rec_, 20, 21)), k.day);
            for (const Field& f : layout_.heading) {
                to = Put(to, ",\"");
                to = Value(to, f, "heading");
                *to++ = '"';
            }
            return to;
        });
    }

    void Addressee() {
        const std::string_view fax = fields_.Trimmed(2, 17);
        std::size_t nameAt = 0, nameSize = 0;  // where the destination's name is in the line
        std::string line = BuildLine(LineRoom(rec_.size(), layout_.addressee.size()), [&](char* to) {
            const char* const start = to;
            to = Put(to, fax);
            to = Put(to, ",\"");
            to = Put(to, Bytes(rec_, 18, 21));
            *to++ = '-';
            to = Put(to, Bytes(rec_, 22, 23));
            *to++ = '-';
            to = Put(to, Bytes(rec_, 24, 25));
            *to++ = '"';
            for (const Field& f : layout_.addressee) {
                to = Put(to, ",\"");
                char* const value = to;
                to = Value(to, f, "addressee");
                if (&f == &layout_.addressee[nameField_]) {
                    nameAt = static_cast<std::size_t>(value - start);
                    nameSize = static_cast<std::size_t>(to - value);
                }
                *to++ = '"';
            }
            return to;
        });
        std::string header(layout_.formHeader);
        header.append(fax).push_back(',');
        header.append(fax);
        addressee_ = std::move(line);
        ctx_.directory->Add(std::string_view(addressee_).substr(nameAt, nameSize), fax);

        OutputLines& out = ctx_.output;
        if (type_ != 3) {
            out.Add(header);
            out.Add(heading_);
            out.Add(addressee_);
        } else {
            if (previousHeader_.empty()) {
                out.Add(header);
            } else if (previousHeader_ != header) {
                out.Add(kJobEnd);
                out.Add(header);
            }
            repeat_ = true;
            previousHeader_ = std::move(header);
            out.Add(heading_);
            out.Add(addressee_);
        }
    }

    void Detail() {
        OutputLines& out = ctx_.output;
        char* to = out.Room(LineRoom(rec_.size(), layout_.detail.size()));
        out.EndLine(Fields(to, layout_.detail, type_ != 3, "detail"));
    }

    // Types 1 and 2: "T1" (and "T2" with a job end after it).
    void Total(bool final) {
        const KoreanTexts& k = Ko();
        OutputLines& out = ctx_.output;
        const char* kind = final ? "total" : (type_ == 1 ? "subtotal" : "total");
        char* to = out.Room(LineRoom(rec_.size(), layout_.total.size()));
        if (type_ == 1) {
            *to++ = ',';
            to = Put(to, final ? k.total : k.subtotal);
            to = Put(to, ",,,,,\"");
            to = Value(to, layout_.total[0], kind);
            to = Put(to, "\",,\"");
            to = Value(to, layout_.total[1], kind);
            to = Put(to, "\",,");
        } else {
            *to++ = ',';
            to = Put(to, k.total);
            to = Put(to, ",,");
            to = Fields(to, layout_.total, false, kind);
        }
        out.EndLine(to);
        if (final) out.Add(kJobEnd);
    }

    // Type 3: "T0", then filler lines up to 10 counted lines.
    void SettlementTotal() {
        const KoreanTexts& k = Ko();
        OutputLines& out = ctx_.output;
        char* to = out.Room(LineRoom(rec_.size(), layout_.total.size()));
        to = Put(to, k.total);
        to = Put(to, ",,,,\"");
        to = Value(to, layout_.total[0], "total");
        to = Put(to, "\",,\"");
        to = Value(to, layout_.total[1], "total");
        to = Put(to, "\",");
        out.EndLine(to);
        if (counter_ <= 9)
            for (int i = counter_; i < 10; ++i) out.Add(",,,,,,,");
        counter_ = 10;
        repeat_ = false;
    }

    void RepeatHeading() {
        ctx_.output.Add(heading_);
        ctx_.output.Add(addressee_);
    }

    ConversionContext& ctx_;
    const int type_;
    const Layout& layout_;
    std::string_view rec_;
    RecordFields fields_;        // of rec_, when it is a record with fields
    std::size_t nameField_ = 0;  // which of the addressee's fields names the destination
    std::string heading_, addressee_, previousHeader_;
    int counter_ = 0;
    bool repeat_ = false;
};

}  // namespace

void ConvertAssociationForm(ConversionContext& ctx, int documentType) {
    if (documentType < 1 || documentType > 3) return;
    Converter(ctx, documentType).Run();
}

}  // namespace orufax::convert
