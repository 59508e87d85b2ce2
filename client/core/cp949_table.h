#pragma once
// The CP949 characters of two bytes, as the system's converter (glibc's iconv) has them,
// generated into cp949_table.cpp by scripts/make-cp949-table: the same conversion on every
// system, and nothing to ask a converter at run time. A byte below 0x80 is the same
// character in Unicode; any other byte begins a pair or is not CP949.
#include <cstdint>

namespace orufax::cp949 {

inline constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
inline constexpr unsigned kTrailFirst = 0x41, kTrailLast = 0xFE;
inline constexpr unsigned kLeads = kLeadLast - kLeadFirst + 1;
inline constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

// The Unicode character (all in the Basic Multilingual Plane) of each pair; 0: not one.
extern const std::uint16_t kPairs[kLeads][kTrails];

// The character of the pair `lead` `trail`, or 0 when the pair is not a CP949 character.
inline char16_t PairToUnicode(unsigned char lead, unsigned char trail) {
    if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast) return 0;
    return static_cast<char16_t>(kPairs[lead - kLeadFirst][trail - kTrailFirst]);
}

}  // namespace orufax::cp949
