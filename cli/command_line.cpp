/*
 * Turns an argument list into a Parsed record by the rules of one CommandLine declaration, and
 * builds the synopsis, the --help text and the usage error from that same declaration. Parse reads
 * the arguments once, keeping option texts and plain arguments. It then checks each declared
 * option in order (fallback, required, non-empty, typed value), then the exclusive groups, the
 * together groups and the plain-argument minimum. The first problem found ends parsing, with its
 * message in ParseOutcome::error. Synopsis feeds both HelpText and UsageError, so options appear
 * in declaration order in each.
 */
#include "cli/command_line.h"

#include <algorithm>

#include "cli/exit_codes.h"

namespace orufax::cli {

namespace {

// A whole decimal number: an optional sign, then digits only (no blanks, no "0x").
std::optional<long long> ParseDecimal(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    // A lone sign leaves nothing to read, so the next check rejects "+" and "-" as well as an
    // empty text.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    constexpr long long kLimit = std::numeric_limits<int>::max();
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Stopping just past int's maximum keeps value from overflowing during the loop; kLimit +
        // 1 still passes so that the magnitude of int's minimum can be read before the sign is
        // applied, and Typed's range check decides the rest.
        if (value > kLimit + 1) return std::nullopt;  // far outside every range we take
    }
    return negative ? -value : value;
}

// An option counts as bounded when either end differs from Option's defaults, the full int range;
// only then do its value name and its error show the range.
bool Bounded(const Option& o) {
    return o.low != std::numeric_limits<int>::min() || o.high != std::numeric_limits<int>::max();
}

// "a, b or c"
std::string Alternatives(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Example: {"a", "b", "c"} gives "a, b or c"; a single word gets no separator at all.
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

std::string Join(const std::vector<std::string>& words, const std::string& between) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? between : "") + words[i];
    return out;
}

// An explicit valueName wins; otherwise a choice shows its words joined by "|", a number its range
// such as "0..6", or "N" when it is unbounded.
std::string ValueName(const Option& o) {
    if (!o.valueName.empty()) return o.valueName;
    switch (o.kind) {
        case Option::Kind::Choice:
            return Join(o.choices, "|");
        case Option::Kind::Number:
            return Bounded(o) ? std::to_string(o.low) + ".." + std::to_string(o.high) : "N";
        case Option::Kind::Text:
            return "VALUE";
        case Option::Kind::Flag:
            return {};
    }
    return {};
}

// "--name VALUE", or "--name" for a flag.
std::string Spelled(const Option& o) {
    return o.kind == Option::Kind::Flag ? o.name : o.name + " " + ValueName(o);
}

// Linear search for the first option with exactly this name; nullptr when none matches.
const Option* Find(const std::vector<Option>& options, const std::string& name) {
    for (const auto& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// The typed value of `text` for `o`, or the usage error.
std::optional<int> Typed(const Option& o, const std::string& text, std::string& error) {
    // A choice's value is the index of its word in choices, so "text" among
    // association|text|service gives 1; the match is exact and case-sensitive.
    if (o.kind == Option::Kind::Choice) {
        auto it = std::find(o.choices.begin(), o.choices.end(), text);
        if (it != o.choices.end()) return static_cast<int>(it - o.choices.begin());
        error = o.name + " must be " + Alternatives(o.choices) + ", not \"" + text + "\"";
        return std::nullopt;
    }
    auto value = ParseDecimal(text);
    // The range is checked on the long long before the cast, so a value outside int never reaches
    // the narrowing.
    if (value && *value >= o.low && *value <= o.high) return static_cast<int>(*value);
    // Example: with low 0 and high 6, "9" gives "NAME must be 0 to 6, not "9""; an unbounded
    // number says "a whole number" instead.
    error = o.name + " must be " +
            (Bounded(o) ? std::to_string(o.low) + " to " + std::to_string(o.high)
                        : std::string("a whole number")) +
            ", not \"" + text + "\"";
    return std::nullopt;
}

}  // namespace

// A given value hides the fallback even when it is empty; fallbacks_ is filled only in Parse's
// second pass.
std::optional<std::string> Parsed::Text(const std::string& name) const {
    if (auto it = values_.find(name); it != values_.end()) return it->second;
    if (auto it = fallbacks_.find(name); it != fallbacks_.end()) return it->second;
    return std::nullopt;
}

// Gives 0 for an option with no typed value, which matches index 0 of a choice, so Given is needed
// to tell the two apart.
int Parsed::Number(const std::string& name) const {
    auto it = numbers_.find(name);
    return it == numbers_.end() ? 0 : it->second;
}

ParseOutcome Parse(const CommandLine& line, const Args& args) {
    ParseOutcome out;
    Parsed& p = out.parsed;
    const Positional& plain = line.positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Text that is shorter than two characters or does not begin with '-' is plain, so "-"
        // alone is plain, and so is every argument after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            p.arguments_.push_back(arg);
            // The count is checked as each plain argument arrives. With no positional name the
            // limit is 0, so the first one fails, and kMany leaves it practically unlimited.
            if (p.arguments_.size() > (plain.name.empty() ? 0 : plain.most)) {
                out.error = plain.name.empty() || plain.most == 0 ? "unexpected argument " + arg
                                                                  : "more than one " + plain.name;
                return out;
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --help returns before any later check, so other problems on the line go unreported;
        // after "--" it is caught by the first branch as a plain argument.
        if (arg == "--help") {
            out.help = true;
            return out;
        }
        std::string value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--x=a=b" gives the value "a=b" and "--x=" gives an empty
        // inline value.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        const Option* o = Find(line.options, arg);
        // Tolerated options are looked up only when no declared option matches; their value is
        // consumed but never stored, so Given reports them as absent.
        const bool tolerated = !o && (o = Find(line.tolerated, arg)) != nullptr;
        if (!o) {
            out.error = "unknown option " + arg;
            return out;
        }
        if (o->kind == Option::Kind::Flag) {
            if (inlineValue) {
                out.error = arg + " takes no value";
                return out;
            }
        } else if (!inlineValue) {
            // A value option takes the next argument whatever it looks like, so "--id --form"
            // makes "--form" the id.
            if (i + 1 >= args.size()) {
                out.error = arg + " needs a value";
                return out;
            }
            value = args[++i];
        }
        // A repeated option overwrites the earlier value, so the last one given wins.
        if (!tolerated) p.values_[arg] = value;
    }

    // Options are checked in declaration order, so the first failing option in the list gives the
    // error.
    for (const auto& o : line.options) {
        // Each option's fallback is registered just before its own checks, so Text below already
        // sees it.
        if (!o.fallback.empty()) p.fallbacks_[o.name] = o.fallback;
        const auto text = p.Text(o.name);
        // A required flag is satisfied by being given; a required text or number also needs a
        // non-empty value, given or from the fallback.
        if (o.required && (!text || (o.kind != Option::Kind::Flag && text->empty()))) {
            out.error = Spelled(o) + " is required";
            return out;
        }
        // nonEmpty applies only to a given value, so an empty fallback never trips it.
        if (o.nonEmpty && p.Given(o.name) && text && text->empty()) {
            out.error = Spelled(o) + " must not be empty";
            return out;
        }
        // Only Number and Choice options are typed, and one with a fallback is typed from it too,
        // so a bad fallback is reported like a bad argument.
        if (!text || (o.kind != Option::Kind::Number && o.kind != Option::Kind::Choice)) continue;
        // Typed writes its message straight into out.error, so returning on nullopt carries that
        // message.
        auto typed = Typed(o, *text, out.error);
        if (!typed) return out;
        p.numbers_[o.name] = *typed;
    }
    // An alternative counts as given when any of its names is; the first two given alternatives
    // name the conflict, e.g. "--passive and --passive-send/--passive-report exclude each other".
    for (const auto& alternatives : line.exclusive) {
        std::vector<std::string> given;
        for (const auto& names : alternatives)
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return p.Given(n); }))
                given.push_back(Join(names, "/"));
        if (given.size() > 1) {
            out.error = given[0] + " and " + given[1] + " exclude each other";
            return out;
        }
    }
    for (const auto& names : line.together) {
        const auto count =
            std::count_if(names.begin(), names.end(), [&](const std::string& n) { return p.Given(n); });
        // The group fails when some but not all of its names are given; fallbacks do not count,
        // because Given looks only at given values.
        if (count != 0 && count != static_cast<long>(names.size())) {
            out.error = Join(names, " and ") + " go together";
            return out;
        }
    }
    std::size_t present = p.arguments_.size();
    // With nonEmpty, empty plain arguments do not count toward the minimum, though they stay in
    // Arguments.
    if (plain.nonEmpty)
        present = std::count_if(p.arguments_.begin(), p.arguments_.end(),
                                [](const std::string& a) { return !a.empty(); });
    // "at least one" is added only when more than one argument may be given; a command with no
    // positional name skips this check.
    if (!plain.name.empty() && present < plain.least) {
        out.error = (plain.most > 1 ? "at least one " : "") + plain.name + " is required";
        return out;
    }
    return out;
}

std::string Synopsis(const CommandLine& line) {
    std::vector<std::string> parts{line.name};
    std::vector<std::string> done;
    // Returns the exclusive group that holds name, so the whole group is printed where its first
    // member appears among the options.
    auto inGroup = [&](const std::string& name) -> const std::vector<std::vector<std::string>>* {
        for (const auto& alternatives : line.exclusive)
            for (const auto& names : alternatives)
                if (std::find(names.begin(), names.end(), name) != names.end()) return &alternatives;
        return nullptr;
    };
    for (const auto& o : line.options) {
        // Names already printed as part of a group are skipped.
        if (std::find(done.begin(), done.end(), o.name) != done.end()) continue;
        if (const auto* alternatives = inGroup(o.name)) {
            std::vector<std::string> shown;
            for (const auto& names : *alternatives) {
                std::vector<std::string> spelled;
                for (const auto& n : names) {
                    // A group name that is not among the options is left out of the text but still
                    // marked done.
                    if (const Option* member = Find(line.options, n)) spelled.push_back(Spelled(*member));
                    done.push_back(n);
                }
                shown.push_back(Join(spelled, " "));
            }
            // Example: the group {--delete-sent}, {--keep-sent} shows as "[--delete-sent |
            // --keep-sent]".
            parts.push_back("[" + Join(shown, " | ") + "]");
            continue;
        }
        parts.push_back(o.required ? Spelled(o) : "[" + Spelled(o) + "]");
    }
    const Positional& plain = line.positional;
    if (!plain.name.empty()) {
        // A trailing "..." marks a positional that takes more than one, and brackets mark one that
        // may be left out.
        std::string shown = plain.name + (plain.most > 1 ? "..." : "");
        parts.push_back(plain.least == 0 ? "[" + shown + "]" : shown);
    }
    if (!line.input.empty()) parts.push_back("< " + line.input);
    return Join(parts, " ");
}

std::string HelpText(const CommandLine& line) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& o : line.options) {
        std::string help = o.help;
        // "(required)" takes precedence, so a required option that also has a fallback shows no
        // default.
        if (o.required)
            help += " (required)";
        else if (!o.fallback.empty())
            help += " (default " + o.fallback + ")";
        rows.emplace_back(Spelled(o), help);
    }
    if (!line.positional.name.empty()) rows.emplace_back(line.positional.name, line.positional.help);
    // The --help row is added for every command, since Parse accepts --help on every command line.
    rows.emplace_back("--help", "print this text and exit");
    std::size_t width = 0;
    // The left column is padded to the widest entry plus two spaces, so the help texts line up.
    for (const auto& r : rows) width = std::max(width, r.first.size());
    std::string text = "usage: orufax-cli " + Synopsis(line) + "\n" + line.summary + "\n";
    for (const auto& [left, right] : rows)
        text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
    for (const auto& note : line.notes) text += note + "\n";
    return text;
}

// Text up to the first space, or the whole name when there is none; "reports list" gives
// "reports".
std::string CommandWord(const CommandLine& line) { return line.name.substr(0, line.name.find(' ')); }

int UsageError(const CommandLine& line, const std::string& problem) {
    std::fprintf(stderr, "orufax-cli %s: %s\nusage: orufax-cli %s\n", CommandWord(line).c_str(),
                 problem.c_str(), Synopsis(line).c_str());
    // Returns kUsage so that the caller can pass it on as the exit code.
    return kUsage;
}

}  // namespace orufax::cli
