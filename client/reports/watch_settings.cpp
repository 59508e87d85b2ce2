/*
 * Reads and writes the report watch's two values under the settings key, turning each stored value
 * that is missing, not a number or above its maximum into its default.
 */
#include "client/reports/watch_settings.h"

#include "client/core/settings.h"

namespace orufax::reports {

namespace {

int Stored(const RegValues* values, const char* name, int fallback, int high) {
    const RegValue* v = values ? FindValue(*values, name) : nullptr;
    // The stored number is unsigned, so only the upper bound needs checking: a minutes value of
    // 2000 is above 1440 and reads as 10.
    if (!v || v->kind != RegValue::Kind::Number || v->number > static_cast<std::uint32_t>(high))
        return fallback;
    return static_cast<int>(v->number);
}

}  // namespace

WatchSettings WatchSettingsOf(const RegValues* values) {
    WatchSettings s;
    s.minutes = Stored(values, watch_value_name::kWatchMinutes, kDefaultWatchMinutes, kMaxWatchMinutes);
    s.lateHours = Stored(values, watch_value_name::kLateHours, kDefaultLateHours, kMaxLateHours);
    return s;
}

WatchSettings ReadWatchSettings(RegistryStore& store) {
    try {
        const auto values = store.ReadKey(kSettingsKey);
        return WatchSettingsOf(values ? &*values : nullptr);
    } catch (const RegistryError&) {
        // A read error gives the defaults, the same as a missing key.
        return {};
    }
}

RegValues WatchSettingsValues(const WatchSettings& settings) {
    return {{watch_value_name::kWatchMinutes, RegValue::Dword(static_cast<std::uint32_t>(settings.minutes))},
            {watch_value_name::kLateHours, RegValue::Dword(static_cast<std::uint32_t>(settings.lateHours))}};
}

void StoreWatchSettings(RegistryStore& store, const WatchSettings& settings) {
    store.WriteValues(kSettingsKey, WatchSettingsValues(settings));
}

}  // namespace orufax::reports
