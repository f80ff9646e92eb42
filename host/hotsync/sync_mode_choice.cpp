/*
 * Decides which sync mode a conduit runs in and translates modes from and to text. The constructor
 * settles the host's fast or slow choice once; each conduit's choice then falls back on it.
 */
#include "host/hotsync/sync_mode_choice.h"

#include <cstring>

namespace hotsync {

// Zero is tested separately, so a handheld without a recorded desktop gets slow sync even if
// desktop_id is 0 too.
CSyncModeChoice::CSyncModeChoice(uint32_t handheld_last_pc,
                                 uint32_t desktop_id, bool last_unfinished)
    : host_mode_(!last_unfinished && handheld_last_pc != 0 &&
                         handheld_last_pc == desktop_id
                     ? kModeFast
                     : kModeSlow) {}

// Values outside 0 to 7 count as not set. A valid next action hides the default one even when it
// only says synchronize: next 1 and default 3 give the host's mode, with *next_used true.
int32_t CSyncModeChoice::Choose(const ConfiguredAction& action,
                                int32_t override_mode, bool* next_used) const {
  if (next_used != nullptr) *next_used = false;
  if (override_mode >= 0 && override_mode <= kModeHighest) return override_mode;
  int32_t configured = -1;
  if (action.next_action >= 0 && action.next_action <= kModeHighest) {
    configured = action.next_action;
    if (next_used != nullptr) *next_used = true;
  } else if (action.default_action >= 0 &&
             action.default_action <= kModeHighest) {
    configured = action.default_action;
  }
  // "Synchronize" as a configured action means: whatever the host would do.
  if (configured < 0 || configured == kModeFast || configured == kModeSlow) {
    return host_mode_;
  }
  return configured;
}

int32_t CSyncModeChoice::ParseMode(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  static const struct {
    const char* word;
    int32_t mode;
  } kWords[] = {{"fast", kModeFast},
                {"slow", kModeSlow},
                {"handheld", kModeHandheldOverwrites},
                {"desktop", kModeDesktopOverwrites},
                {"nothing", kModeNothing}};
  for (const auto& w : kWords) {
    if (std::strcmp(text, w.word) == 0) return w.mode;
  }
  // Only a single digit passes: "7" gives 7, while "8" and "07" give -1.
  if (text[1] == '\0' && text[0] >= '0' && text[0] <= '0' + kModeHighest) {
    return text[0] - '0';
  }
  return -1;
}

// Modes 4, 5 and 7 share the wording of the overwrite modes, so the text cannot be turned back
// into a number.
const char* CSyncModeChoice::ModeName(int32_t mode) {
  switch (mode) {
    case kModeFast: return "Synchronize the files (fast sync)";
    case kModeSlow: return "Synchronize the files (slow sync)";
    case kModeHandheldOverwrites:
    case 5: return "Handheld overwrites Desktop";
    case kModeDesktopOverwrites:
    case 4:
    case 7: return "Desktop overwrites handheld";
    case kModeNothing: return "Do nothing";
    default: return "unknown action";
  }
}

}  // namespace hotsync
