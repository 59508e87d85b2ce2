#include "client/reports/destination_names.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "client/shell/textrules.h"

namespace orufax::reports {

namespace {

std::string RemoveAll(std::string_view text, std::string_view part) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(part, at)) != std::string_view::npos; at = hit + part.size())
        out.append(text.substr(at, hit - at));
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::vector<std::string> LookupDestinationNames(std::string_view directoryBytes,
                                                const std::vector<std::string>& numbers) {
    std::vector<std::string> names(numbers.size());
    if (numbers.empty()) return names;

    // Distinct numbers, each with the first line that holds "|" + it (none yet).
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::string_view, std::size_t> firstLine;
    firstLine.reserve(numbers.size() * 2);
    std::vector<std::size_t> lengths;  // the distinct lengths of the numbers, ascending
    for (const auto& n : numbers) {
        if (firstLine.emplace(n, kNone).second) lengths.push_back(n.size());
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    std::size_t unresolved = firstLine.size();

    const auto lines = SplitLineViews(directoryBytes);
    for (std::size_t li = 0; li < lines.size() && unresolved > 0; ++li) {
        const std::string_view line = lines[li];
        for (const char* bar = static_cast<const char*>(std::memchr(line.data(), '|', line.size())); bar;) {
            const std::size_t after = static_cast<std::size_t>(bar - line.data()) + 1;
            const std::string_view rest = line.substr(after);
            // "|" + N occurs here exactly when N is a prefix of what follows the bar.
            for (std::size_t len : lengths) {
                if (len > rest.size()) break;
                auto it = firstLine.find(rest.substr(0, len));
                if (it != firstLine.end() && it->second == kNone) {
                    it->second = li;
                    --unresolved;
                }
            }
            bar = after < line.size()
                      ? static_cast<const char*>(std::memchr(line.data() + after, '|', line.size() - after))
                      : nullptr;
        }
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t li = firstLine.at(numbers[i]);
        if (li != kNone) names[i] = RemoveAll(lines[li], "|" + numbers[i]);
    }
    return names;
}

}  // namespace orufax::reports
