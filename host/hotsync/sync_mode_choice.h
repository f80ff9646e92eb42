// How the HotSync Manager picks the sync mode for one conduit.
//
// The host's own choice is fast sync when the handheld was last
// synchronized with this desktop, slow sync otherwise. A conduit's configured
// action (the next action once, then the default action) overrides it,
// except that a configured 0 or 1 (synchronize) leaves fast or slow to the
// host. A mode given on the command line overrides both for one run.
#ifndef HOST_HOTSYNC_SYNC_MODE_CHOICE_H_
#define HOST_HOTSYNC_SYNC_MODE_CHOICE_H_

#include <cstdint>

namespace hotsync {

constexpr int32_t kModeFast = 0;
constexpr int32_t kModeSlow = 1;
constexpr int32_t kModeHandheldOverwrites = 2;
constexpr int32_t kModeDesktopOverwrites = 3;
constexpr int32_t kModeNothing = 6;
constexpr int32_t kModeHighest = 7;

// A conduit's configured actions; -1 means not set.
struct ConfiguredAction {
  int32_t next_action = -1;
  int32_t default_action = -1;
};

class CSyncModeChoice {
 public:
  // handheld_last_pc is the desktop ID the handheld recorded at its last
  // HotSync (0 when it has none); desktop_id is this desktop's.
  // last_unfinished: the user's last HotSync did not complete (it failed,
  // was interrupted or killed), so a side may hold changes the other lacks
  // although the handheld names this desktop: the host's choice is slow.
  CSyncModeChoice(uint32_t handheld_last_pc, uint32_t desktop_id,
                  bool last_unfinished = false);

  // Fast or slow, the host's own choice.
  int32_t HostMode() const { return host_mode_; }

  // The mode for one conduit. override_mode is the command line's mode or
  // -1. *next_used is set to true when the conduit's next action decided
  // the mode (the host then clears it once the conduit succeeded).
  int32_t Choose(const ConfiguredAction& action, int32_t override_mode,
                 bool* next_used) const;

  // Parses a mode as given on the command line: a number 0 to 7 or one of
  // the words fast, slow, handheld, desktop, nothing. -1 when invalid.
  static int32_t ParseMode(const char* text);

  // The mode in words, as the action dialog names it: "Synchronize the
  // files (fast sync)", "Handheld overwrites Desktop", ...
  static const char* ModeName(int32_t mode);

 private:
  int32_t host_mode_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_SYNC_MODE_CHOICE_H_
