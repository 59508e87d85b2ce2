#pragma once
// The destination directory "Report/DestInfo.ini": name + "|" + fax number per line (CP949),
// kept as a sorted line list of the shared text rules, so that the delivery reports can
// show a name beside each fax number.
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/large_buffer.h"
#include "client/core/atomic_file.h"
#include "client/core/textrules.h"

namespace orufax::convert {

class DestDirectory {
public:
    DestDirectory() = default;
    // From lines in any order: sorted, the later of two equal lines dropped.
    explicit DestDirectory(std::vector<std::string> lines);

    // Reads the file; a missing or unreadable file is a FileError naming it.
    static DestDirectory Load(const std::filesystem::path& path);

    // Inserts the entry at its sorted place unless an equal line is present.
    void Add(std::string_view entry);
    // name + "|" + fax number.
    void Add(std::string_view name, std::string_view faxNumber);

    // The whole list in its sorted order.
    const std::vector<std::string>& Lines() const;

    // Writes the whole list, replacing the file atomically.
    void Save(const std::filesystem::path& path) const;
    // The same in two steps: the new file written and flushed, to be committed.
    PreparedFile PrepareSave(const std::filesystem::path& path) const;

private:
    // Entries are gathered and merged in one sort when the list is read or saved: the
    // same result as inserting them one by one (the first of equal lines stays), without
    // the cost of a vector insertion per entry. A document adds thousands of them, so
    // they are kept as one run of bytes in working memory of their own, not as strings.
    struct Pending {
        ConversionMemory memory;
        std::pmr::string bytes{memory.Resource()};
        std::pmr::vector<std::size_t> ends{memory.Resource()};  // where each entry ends in `bytes`
        std::string_view Entry(std::size_t k) const {
            const std::size_t from = k == 0 ? 0 : ends[k - 1];
            return std::string_view(bytes).substr(from, ends[k] - from);
        }
    };
    // The indexes of the pending entries in sorted order, only the first of equal ones.
    std::pmr::vector<std::size_t> SortedPending() const;
    // Calls `line(text)` for every line of the merged list, in order.
    template <class Line>
    void MergeWalk(const std::pmr::vector<std::size_t>& sorted, Line&& line) const;
    void Merge() const;
    void Append(std::string_view name, std::string_view faxNumber, bool withNumber);

    mutable std::vector<std::string> lines_;  // sorted, no two equal
    mutable std::unique_ptr<Pending> pending_;
};

// The name that the directory gives a fax number: the first line, in the list's order,
// that contains "|" + number anywhere, with every "|" + number removed (byte for byte,
// whatever characters stand around it); nullopt when no line does.
std::optional<std::string> LookupDestinationName(const std::vector<std::string>& lines,
                                                 std::string_view faxNumber);

}  // namespace orufax::convert
