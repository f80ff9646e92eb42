// The HotSync action dialog: the user picks what the next HotSync operation
// does with the conduit's data (synchronize, desktop overwrites handheld,
// handheld overwrites desktop, do nothing) and whether that becomes the
// default. CfgConduit shows the full layout with the user's current
// settings, ConfigureConduit the short one. Both exported by name with the
// C calling convention.
#ifndef CONDUIT_CONFIG_DIALOG_H_
#define CONDUIT_CONFIG_DIALOG_H_

#include <cstdint>
#include <string>

#include "conduit/host_records.h"
#include "platform/dialog.h"
#include "platform/exports.h"
#include "platform/module.h"

class CConfigDialog {
 public:
  // Dialog templates.
  static constexpr int32_t kFullLayout = 101;
  static constexpr int32_t kShortLayout = 399;
  // Controls.
  static constexpr int32_t kSettingsGroup = 1006;
  static constexpr int32_t kDefaultActionText = 1004;
  static constexpr int32_t kNextActionText = 1005;
  static constexpr int32_t kChoiceGroup = 403;
  static constexpr int32_t kSynchronize = 404;
  static constexpr int32_t kDesktopOverwrites = 405;
  static constexpr int32_t kHandheldOverwrites = 406;
  static constexpr int32_t kDoNothing = 407;
  static constexpr int32_t kSetAsDefault = 411;
  // The dialog's end values.
  static constexpr intptr_t kConfirmed = 0;
  static constexpr intptr_t kCancelled = 1;
  // The help file beside the library and the dialog's help context.
  static constexpr const char* kHelpFileName = "hotsync.hlp";
  static constexpr uint32_t kHelpContextId = 131471;

  // system and module are not owned; module holds the dialogs, bitmaps and
  // texts and locates the help file.
  CConfigDialog(platform::DialogSystem* system, platform::ModuleHandle module)
      : system_(system), module_(module) {}

  // Shows layout kFullLayout or kShortLayout modally over the foreground
  // window to edit config, which receives the choice only on OK. Returns
  // kConfirmed, kCancelled, or -1 when the dialog could not be shown.
  intptr_t Show(int32_t layout, ActionConfig* config);

  // The dialog procedure: the messages of the Windows dialog manager by
  // their numbers; kWmInitDialog brings the ActionConfig as lparam.
  intptr_t HandleMessage(platform::DialogHandle dialog, uint32_t message,
                         uintptr_t wparam, intptr_t lparam);

  // The radio button that shows action number action: 2 handheld
  // overwrites desktop, 3 desktop overwrites handheld, 0 and 1
  // synchronize, any other number (above 3, or below 0) do nothing.
  static int32_t ChoiceOf(int32_t action);

  // The help file for the library stored at library_file: its directory
  // (up to and with the last separator) and kHelpFileName. False when the
  // name has no separator or the result would not fit a Windows path.
  static bool HelpFilePath(const std::string& library_file, char separator,
                           std::string* help_file);

  // The bodies of the exports, over the given system and module.
  int32_t Cfg(int32_t kind, void* config, uint32_t* size);
  int32_t Configure(void* host_record);

 private:
  void Initialize(platform::DialogHandle dialog, ActionConfig* config);
  void PlaceBitmaps(platform::DialogHandle dialog);
  // Takes the pictures back from their controls and deletes them.
  void ReleaseBitmaps(platform::DialogHandle dialog);
  void Confirm(platform::DialogHandle dialog);
  void OpenHelp(platform::DialogHandle dialog);
  // Loads the text of a choice (its radio button's ID plus 7601).
  std::string ChoiceText(int32_t choice) const;
  std::string LoadText(uint32_t id) const;

  platform::DialogSystem* system_;
  platform::ModuleHandle module_;
  // The record being edited, for the life of the dialog.
  ActionConfig* config_ = nullptr;
};

extern "C" {

// Shows the full layout for the host's ActionConfig (352 bytes, kind 0).
// Returns 0, whatever the user chose, or 4212, 4216, 4218, 4217, 4219
// (checked in that order) or an error of GetConduitInfo kind 0.
VV_EXPORT int32_t VV_CDECL CfgConduit(int32_t kind, void* config,
                                      uint32_t* size);
// Shows the short layout for the host's configuration record: on OK the
// chosen action goes to offset 520 and the default choice to offset 516
// and the result is 0; otherwise -1 and the record is left as it was.
VV_EXPORT int32_t VV_CDECL ConfigureConduit(void* host_record);

}  // extern "C"

#endif  // CONDUIT_CONFIG_DIALOG_H_
