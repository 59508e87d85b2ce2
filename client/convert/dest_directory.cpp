#include "client/convert/dest_directory.h"

#include <algorithm>

#include "client/convert/cp949_text.h"
#include "client/convert/sort_keys.h"

namespace orufax::convert {

DestDirectory::DestDirectory(std::vector<std::string> lines) : lines_(std::move(lines)) {
    // The same order and the same survivors as a SortedLineList, without copying every
    // line out of one; a file that this program wrote is already in order.
    auto less = [](const std::string& a, const std::string& b) { return CompareLines(a, b) < 0; };
    if (!std::is_sorted(lines_.begin(), lines_.end(), less))
        std::stable_sort(lines_.begin(), lines_.end(), less);
    lines_.erase(
        std::unique(lines_.begin(), lines_.end(),
                    [](const std::string& a, const std::string& b) { return CompareLines(a, b) == 0; }),
        lines_.end());
}

DestDirectory DestDirectory::Load(const std::filesystem::path& path) {
    return DestDirectory(ReadLineFile(path));
}

// A document names a destination several times in a row (a text-form job gives the same
// entry for its date line and its address table): a repeat of the entry just added is
// dropped at once, as the merge would drop it, without being sorted first.
void DestDirectory::Add(std::string_view entry) { Append(entry, {}, false); }

void DestDirectory::Add(std::string_view name, std::string_view faxNumber) { Append(name, faxNumber, true); }

void DestDirectory::Append(std::string_view name, std::string_view faxNumber, bool withNumber) {
    if (!pending_) pending_ = std::make_unique<Pending>();
    Pending& p = *pending_;
    const std::size_t at = p.bytes.size();
    p.bytes.append(name);
    if (withNumber) {
        p.bytes.push_back('|');
        p.bytes.append(faxNumber);
    }
    if (!p.ends.empty() && p.Entry(p.ends.size() - 1) == std::string_view(p.bytes).substr(at)) {
        p.bytes.resize(at);
        return;
    }
    p.ends.push_back(p.bytes.size());
}

std::pmr::vector<std::size_t> DestDirectory::SortedPending() const {
    const Pending& p = *pending_;
    std::pmr::memory_resource* pool = pending_->memory.Resource();
    // Sorted by their sort keys, equal keys by their place.
    std::pmr::string keys(pool);
    keys.resize(p.bytes.size());
    for (std::size_t k = 0, from = 0; k < p.ends.size(); from = p.ends[k++])  // each key as long as its entry
        WriteSortKey(keys.data() + from, p.Entry(k));
    auto key = [&](std::size_t k) {
        const std::size_t from = k == 0 ? 0 : p.ends[k - 1];
        return std::string_view(keys).substr(from, p.ends[k] - from);
    };
    std::pmr::vector<std::size_t> order(pool);
    order.reserve(p.ends.size());
    SortUniqueByKeys(order, p.ends.size(), key);
    return order;
}

// The new entries sorted among themselves, then merged with the present lines; a new
// entry equal to a present line is dropped. The same result as inserting them one by
// one, in O(n + p log p).
template <class Line>
void DestDirectory::MergeWalk(const std::pmr::vector<std::size_t>& sorted, Line&& line) const {
    std::size_t i = 0, j = 0;
    while (i < lines_.size() || j < sorted.size()) {
        if (j == sorted.size()) {
            line(lines_[i], &lines_[i]);
            ++i;
            continue;
        }
        const std::string_view entry = pending_->Entry(sorted[j]);
        const int c = i == lines_.size() ? 1 : CompareLines(lines_[i], entry);
        if (c > 0) {
            line(entry, nullptr);
        } else {
            line(lines_[i], &lines_[i]);
            ++i;
        }
        if (c >= 0) ++j;
    }
}

void DestDirectory::Merge() const {
    if (!pending_) return;
    std::vector<std::string> merged;
    {
        // Held in the pending entries' memory, so gone before it.
        const auto sorted = SortedPending();
        merged.reserve(lines_.size() + sorted.size());
        MergeWalk(sorted, [&](std::string_view text, std::string* present) {
            if (present)
                merged.push_back(std::move(*present));
            else
                merged.emplace_back(text);
        });
    }
    lines_ = std::move(merged);
    pending_.reset();
}

const std::vector<std::string>& DestDirectory::Lines() const {
    Merge();
    return lines_;
}

void DestDirectory::Save(const std::filesystem::path& path) const { PrepareSave(path).Commit(); }

// The file is written straight from the merge, without the list of strings being built:
// most conversions save and never read the list.
PreparedFile DestDirectory::PrepareSave(const std::filesystem::path& path) const {
    if (!pending_) return PreparedFile::Write(path, JoinLines(lines_));
    const auto sorted = SortedPending();
    std::pmr::string bytes(pending_->memory.Resource());
    std::size_t total = pending_->bytes.size() + 2 * sorted.size();
    for (const auto& l : lines_) total += l.size() + 2;
    bytes.reserve(total);
    MergeWalk(sorted, [&](std::string_view text, const std::string*) {
        bytes.append(text);
        bytes.append("\r\n", 2);
    });
    return PreparedFile::Write(path, bytes);
}

// A plain byte search: the converter writes names cut between two fixed columns, whose
// last byte is a lead byte without its trail byte, and the "|" after such a name must
// still be found.
std::optional<std::string> LookupDestinationName(const std::vector<std::string>& lines,
                                                 std::string_view faxNumber) {
    std::string key = "|";
    key.append(faxNumber);
    for (const auto& line : lines)
        if (line.find(key) != std::string::npos) return RemoveEvery(line, key);
    return std::nullopt;
}

}  // namespace orufax::convert
