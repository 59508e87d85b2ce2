#pragma once
// Names of a report's destinations from the destination directory. The rule per number N
// is a plain byte search: the first line, in file order, that contains "|" + N, with every
// "|" + N removed. A report names thousands of numbers and a directory holds up to a
// hundred thousand lines, so all numbers are looked up together in one pass over the
// directory instead of one pass per number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

// One name per number, in the order of `numbers`; empty where no line matches.
std::vector<std::string> LookupDestinationNames(std::string_view directoryBytes,
                                                const std::vector<std::string>& numbers);

// The same in steps, for a caller that meets the numbers one at a time and sees the same
// ones again and again (the buyers of a market day come back in every job): each number is
// added once and named once, whatever how often it comes.
class DestinationNameSearch {
public:
    // Room for about this many numbers, when the caller knows it beforehand.
    void Reserve(std::size_t numbers);
    // The number's entry, the same for the same number; entries count from 0.
    std::uint32_t Add(std::string_view number) { return Add(number, Hash(number)); }
    // The same with the number's Hash, when the caller has it already.
    std::uint32_t Add(std::string_view number, std::uint64_t hash);
    static std::uint64_t Hash(std::string_view number);
    // Asks for the place of a number with this Hash to be brought near, when a caller knows
    // a few numbers before it adds them: the table outgrows a core's cache.
    void Prefetch(std::uint64_t hash) const;
    std::size_t Size() const { return entries_.size(); }
    std::string_view Number(std::uint32_t entry) const {
        return std::string_view(numbers_).substr(entries_[entry].begin, entries_[entry].length);
    }

    // Finds every entry's line in one pass over the directory, which must outlive the
    // names asked for after it.
    void Search(std::string_view directoryBytes);
    // The entry's name (CP949), appended to `out`: nothing when no line matches.
    void AppendName(std::string& out, std::uint32_t entry) const;
    // The most bytes that name can have (after Search).
    std::size_t NameSizeAtMost(std::uint32_t entry) const {
        const Found& line = entries_[entry].line;
        return line.lineBegin == kNone ? 0 : line.lineEnd - line.lineBegin;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A directory longer than this is searched as two halves at once.
    static constexpr std::size_t kSearchInTwoFrom = 256 * 1024;
    struct Found {
        std::size_t lineBegin = kNone, lineEnd = 0;  // of the line that names the number
    };
    struct Entry {
        std::uint32_t begin, length;  // of its number in numbers_
        std::uint64_t hash;           // of the number's first (at most 16) bytes
        Found line;
    };
    struct Lengths;  // the lengths of the numbers, each with its hash
    // Looks for the entries' lines among the bars of text [from, to); found lines go to the
    // entries themselves, or to `found` when it is given.
    void Scan(std::string_view text, std::size_t from, std::size_t to, const Lengths& lengths,
              std::size_t& unresolved, std::vector<Found>* found);
    std::string numbers_;
    std::vector<Entry> entries_;
    std::vector<std::uint64_t> slots_;  // the entries by their whole number: tag and entry + 1
    void Rehash(std::size_t slots);
    std::string_view directory_;
};

}  // namespace orufax::reports
