#pragma once
// Byte-level helpers of the conversion rules. Every search here is character-aligned: a
// match may only start where a character starts, so the trail byte of a double-byte
// character is never taken for the first byte of a searched text (the trail bytes of
// CP949 include the ASCII letters).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::convert {

inline constexpr std::size_t npos = std::string_view::npos;

// Position of the first character-aligned occurrence of `needle` in `text` at or after
// the character boundary `from`, or npos. An empty needle is found at `from`.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0);
inline bool ContainsText(std::string_view text, std::string_view needle) {
    return FindText(text, needle) != npos;
}
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Every character-aligned occurrence of `what` replaced by `with`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with);
inline std::string RemoveAll(std::string_view text, std::string_view what) {
    return ReplaceAll(text, what, {});
}

// Pieces of `text` between the character-aligned occurrences of `separator`.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator);

// Offset of the first byte sequence that is not CP949, or npos when all of `bytes` is
// CP949. Same verdict as IsValidCp949, many times faster on long text: it passes whole
// blocks of Hangul at once.
std::size_t FindInvalidCp949(std::string_view bytes);

// CP949 bytes as UTF-8 for a message or a window; bytes that are not CP949 are shown as
// \xNN instead of failing.
std::string DisplayText(std::string_view cp949);

}  // namespace orufax::convert
