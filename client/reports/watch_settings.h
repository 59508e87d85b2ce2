#pragma once
// The report watch's two stored values: how often it fetches the reports in the
// background, and after how many hours a job without its report counts as late. They are
// values of their own beside the settings record, under the same key; the settings
// window and the record never read or write them.
#include <cstdint>

#include "client/core/registry.h"

namespace orufax::reports {

namespace watch_value_name {
inline constexpr const char* kWatchMinutes = "OruFax ReportWatchMinutes";
inline constexpr const char* kLateHours = "OruFax ReportLateHours";
}  // namespace watch_value_name

// 0 turns either off.
inline constexpr int kDefaultWatchMinutes = 10;
inline constexpr int kDefaultLateHours = 2;
// A day between rounds and a month of lateness are far beyond any use; a value above them
// is a typing error, not a wish.
inline constexpr int kMaxWatchMinutes = 24 * 60;
inline constexpr int kMaxLateHours = 31 * 24;

struct WatchSettings {
    int minutes = kDefaultWatchMinutes;
    int lateHours = kDefaultLateHours;
};

// The stored values; a value that is missing, not a number or out of range gives its
// default (it is left as it is in the store). A store that cannot be read gives the
// defaults too: the watch is a background check and fails silently.
WatchSettings ReadWatchSettings(RegistryStore& store);
// The values taken from a key's values read elsewhere (nullptr: the key is missing).
WatchSettings WatchSettingsOf(const RegValues* values);

// The two values as they are stored.
RegValues WatchSettingsValues(const WatchSettings& settings);
// Stores them under the settings key; the record's values stay as they are. Throws
// RegistryError.
void StoreWatchSettings(RegistryStore& store, const WatchSettings& settings);

}  // namespace orufax::reports
