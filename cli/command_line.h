#pragma once
// The command line of one orufax-cli command, declared once: its options (name, value or
// flag, type, required, help line), its plain arguments, and which options exclude or
// need each other. The parser, the command's --help and every usage error are made from
// that declaration, so that what the help promises is what the parser takes.
//
// "--name VALUE" and "--name=VALUE" give a value, a flag takes none, "--" ends the options,
// "-" alone is a plain argument. Numbers are whole decimal numbers with an optional sign;
// the parser checks them (and the words of a choice) so that a command gets typed values.
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orufax::cli {

using Args = std::vector<std::string>;

struct Option {
    enum class Kind { Flag, Text, Number, Choice };

    Option(std::string name_, Kind kind_, std::string valueName_, std::string help_)
        : name(std::move(name_)), kind(kind_), valueName(std::move(valueName_)), help(std::move(help_)) {}

    std::string name;  // "--tab"
    Kind kind = Kind::Flag;
    std::string valueName;  // "DIR"; a number shows "low..high" and a choice its words unless this is given
    std::string help;       // one line for --help
    bool required = false;  // a required text must not be empty either
    bool nonEmpty = false;  // a text that is given must not be empty
    std::vector<std::string> choices;                 // Choice: the words, in the order their indexes follow
    long long low = std::numeric_limits<int>::min();  // Number: the range it must be in
    long long high = std::numeric_limits<int>::max();
    std::string fallback;  // the value when the option is not given ("" for none)
};

// The plain arguments after the options ("FILE", "JOB", "TEXT").
struct Positional {
    Positional() = default;
    Positional(std::string name_, std::size_t least_, std::size_t most_, std::string help_,
               bool nonEmpty_ = false)
        : name(std::move(name_)), least(least_), most(most_), help(std::move(help_)), nonEmpty(nonEmpty_) {}

    std::string name;  // empty: the command takes none
    std::size_t least = 1;
    std::size_t most = 1;  // kMany: no limit
    std::string help;
    bool nonEmpty = false;  // an empty argument counts as a missing one

    static constexpr std::size_t kMany = std::numeric_limits<std::size_t>::max();
};

struct CommandLine {
    std::string name;     // "convert", "reports list"
    std::string summary;  // what the command does, one line
    std::vector<Option> options;
    Positional positional;
    // Options that exclude each other: each alternative is one or more option names.
    std::vector<std::vector<std::vector<std::string>>> exclusive;
    // Options that are given together or not at all.
    std::vector<std::vector<std::string>> together;
    std::string input;               // what standard input carries, for the synopsis ("passwords")
    std::vector<std::string> notes;  // further lines of --help (what standard input carries, ...)
    // Options accepted and ignored: those that other sub-commands of the same command take,
    // so that a script may pass one set of options to each of them.
    std::vector<Option> tolerated;
};

// The typed values of one well-formed command line.
class Parsed {
public:
    bool Given(const std::string& name) const { return values_.count(name) > 0; }
    bool Flag(const std::string& name) const { return Given(name); }
    // The given text, else the option's fallback (nullopt when it has none).
    std::optional<std::string> Text(const std::string& name) const;
    // A Number option's value (given or fallback); a Choice option's index.
    int Number(const std::string& name) const;
    int Choice(const std::string& name) const { return Number(name); }
    const std::vector<std::string>& Arguments() const { return arguments_; }

private:
    friend struct ParseOutcome Parse(const CommandLine&, const Args&);
    std::map<std::string, std::string> values_;
    std::map<std::string, int> numbers_;
    std::map<std::string, std::string> fallbacks_;
    std::vector<std::string> arguments_;
};

struct ParseOutcome {
    Parsed parsed;
    std::string error;  // empty when the command line is well formed
    bool help = false;  // --help was given
};

ParseOutcome Parse(const CommandLine& line, const Args& args);

// "convert --workdir DIR --form association|text|service [--type 1..4] [--tab 0..6] FILE"
std::string Synopsis(const CommandLine& line);

// "usage: orufax-cli <synopsis>", the summary, one line per option and argument, the notes.
std::string HelpText(const CommandLine& line);

// "reports" of "reports list": the word that messages of the command begin with.
std::string CommandWord(const CommandLine& line);

// Writes "orufax-cli <word>: <problem>" and the usage line to standard error; returns 2.
int UsageError(const CommandLine& line, const std::string& problem);

}  // namespace orufax::cli
