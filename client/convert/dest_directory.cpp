#include "client/convert/dest_directory.h"

#include "client/convert/cp949_text.h"

#include <algorithm>

namespace orufax::convert {

std::filesystem::path DestDirectoryPath(const std::filesystem::path& workDir) {
    return workDir / "Report" / "DestInfo.ini";
}

DestDirectory::DestDirectory(std::vector<std::string> lines) : lines_(std::move(lines)) {
    // The same order and the same survivors as a SortedLineList, without copying every
    // line out of one; a file that this program wrote is already in order.
    auto less = [](const std::string& a, const std::string& b) { return CompareLines(a, b) < 0; };
    if (!std::is_sorted(lines_.begin(), lines_.end(), less)) std::stable_sort(lines_.begin(), lines_.end(), less);
    lines_.erase(std::unique(lines_.begin(), lines_.end(),
                             [](const std::string& a, const std::string& b) { return CompareLines(a, b) == 0; }),
                 lines_.end());
}

DestDirectory DestDirectory::Load(const std::filesystem::path& path) {
    return DestDirectory(ReadLineFile(path));
}

// A document names a destination several times in a row (a text-form job gives the same
// entry for its date line and its address table): a repeat of the entry just added is
// dropped at once, as the merge would drop it, without being sorted first.
void DestDirectory::Add(std::string entry) {
    if (!pending_.empty() && pending_.back() == entry) return;
    pending_.push_back(std::move(entry));
}

void DestDirectory::Add(std::string_view name, std::string_view faxNumber) {
    if (!pending_.empty()) {
        const std::string& last = pending_.back();
        if (last.size() == name.size() + 1 + faxNumber.size() && last.compare(0, name.size(), name) == 0 &&
            last[name.size()] == '|' && last.compare(name.size() + 1, faxNumber.size(), faxNumber) == 0)
            return;
    }
    std::string entry;
    entry.reserve(name.size() + 1 + faxNumber.size());
    entry.append(name);
    entry.push_back('|');
    entry.append(faxNumber);
    pending_.push_back(std::move(entry));
}

void DestDirectory::Merge() const {
    if (pending_.empty()) return;
    auto less = [](const std::string& a, const std::string& b) { return CompareLines(a, b) < 0; };
    if (pending_.size() < 16) {
        for (auto& e : pending_) {
            auto it = std::lower_bound(lines_.begin(), lines_.end(), e, less);
            if (it == lines_.end() || CompareLines(*it, e) != 0) lines_.insert(it, std::move(e));
        }
        pending_.clear();
        return;
    }
    // The new entries sorted among themselves (the first of equal ones stays), then merged
    // with the present lines; a new entry equal to a present line is dropped. The same
    // result as inserting them one by one, in O(n + p log p). They are sorted by their
    // sort keys, equal keys by their place: a document adds thousands of entries.
    std::string keys;
    std::vector<std::size_t> keyAt(pending_.size() + 1);
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        keyAt[k] = keys.size();
        AppendSortKey(keys, pending_[k]);
    }
    keyAt[pending_.size()] = keys.size();
    auto key = [&](std::size_t k) { return std::string_view(keys).substr(keyAt[k], keyAt[k + 1] - keyAt[k]); };
    std::vector<std::size_t> order(pending_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = key(a).compare(key(b));
        return c < 0 || (c == 0 && a < b);
    });
    order.erase(std::unique(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) == key(b); }),
                order.end());
    std::vector<std::string> merged;
    merged.reserve(lines_.size() + order.size());
    std::size_t i = 0, j = 0;
    while (i < lines_.size() || j < order.size()) {
        if (j == order.size()) {
            merged.push_back(std::move(lines_[i++]));
        } else if (i == lines_.size()) {
            merged.push_back(std::move(pending_[order[j++]]));
        } else {
            const int c = CompareLines(lines_[i], pending_[order[j]]);
            if (c < 0) {
                merged.push_back(std::move(lines_[i++]));
            } else if (c > 0) {
                merged.push_back(std::move(pending_[order[j++]]));
            } else {
                merged.push_back(std::move(lines_[i++]));
                ++j;
            }
        }
    }
    lines_ = std::move(merged);
    pending_.clear();
}

const std::vector<std::string>& DestDirectory::Lines() const {
    Merge();
    return lines_;
}

void DestDirectory::Save(const std::filesystem::path& path) const { PrepareSave(path).Commit(); }

PreparedFile DestDirectory::PrepareSave(const std::filesystem::path& path) const {
    Merge();
    return PreparedFile::Write(path, JoinLines(lines_));
}

std::optional<std::string> LookupDestinationName(const std::vector<std::string>& lines, std::string_view faxNumber) {
    std::string key = "|";
    key.append(faxNumber);
    for (const auto& line : lines)
        if (ContainsText(line, key)) return RemoveAll(line, key);
    return std::nullopt;
}

}  // namespace orufax::convert
