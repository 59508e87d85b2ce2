#pragma once
// Finding every place of a short text in a large one, sixteen bytes at a time: three bytes
// of the needle (its first, its last, and a middle one that is not a digit where it has
// one, since the texts searched are mostly digits) are compared at once, and only places
// where all three match are compared whole. Used where a filter would otherwise search
// each of a hundred thousand lines on its own.
#include <cstddef>
#include <string_view>
#include <vector>

namespace orufax::reports {

// The offsets of every place of `needle` in `text`, in order, overlapping places
// included. An empty needle has none.
std::vector<std::size_t> FindPlaces(std::string_view text, std::string_view needle);
// The same into `places`, which is cleared first (for a caller that searches many texts).
void FindPlaces(std::string_view text, std::string_view needle, std::vector<std::size_t>& places);

}  // namespace orufax::reports
