#include "client/convert/dest_directory.h"

#include "client/convert/cp949_text.h"

namespace orufax::convert {

std::filesystem::path DestDirectoryPath(const std::filesystem::path& workDir) {
    return workDir / "Report" / "DestInfo.ini";
}

DestDirectory::DestDirectory(std::vector<std::string> lines) : list_(std::move(lines)) {}

DestDirectory DestDirectory::Load(const std::filesystem::path& path) {
    return DestDirectory(ReadLineFile(path));
}

void DestDirectory::Add(std::string entry) { pending_.push_back(std::move(entry)); }

void DestDirectory::Add(std::string_view name, std::string_view faxNumber) {
    std::string entry;
    entry.reserve(name.size() + 1 + faxNumber.size());
    entry.append(name);
    entry.push_back('|');
    entry.append(faxNumber);
    pending_.push_back(std::move(entry));
}

void DestDirectory::Merge() const {
    if (pending_.empty()) return;
    if (pending_.size() < 16) {
        for (auto& e : pending_) list_.Insert(std::move(e));
    } else {
        // The present lines first, then the new ones in the order they were added: the
        // stable sort keeps that order among equal lines and the first one stays.
        std::vector<std::string> all = list_.Lines();
        all.reserve(all.size() + pending_.size());
        for (auto& e : pending_) all.push_back(std::move(e));
        list_ = SortedLineList(std::move(all));
    }
    pending_.clear();
}

const std::vector<std::string>& DestDirectory::Lines() const {
    Merge();
    return list_.Lines();
}

void DestDirectory::Save(const std::filesystem::path& path) const {
    Merge();
    list_.Save(path);
}

std::optional<std::string> LookupDestinationName(const std::vector<std::string>& lines, std::string_view faxNumber) {
    std::string key = "|";
    key.append(faxNumber);
    for (const auto& line : lines)
        if (ContainsText(line, key)) return RemoveAll(line, key);
    return std::nullopt;
}

}  // namespace orufax::convert
