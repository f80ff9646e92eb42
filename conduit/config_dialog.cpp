/*
 * Runs the dialog in which the user picks the next sync action, for both configuration exports.
 * Each export builds a CConfigDialog for one call; Cfg edits the host's ActionConfig in place,
 * while Configure edits a local one and copies the result back after OK. Show passes the record
 * through the dialog system, and it returns as the parameter of the initialization message, where
 * Initialize keeps it in config_. HandleMessage then routes clicks, help and colour changes, and
 * Confirm writes the choice into that record. The pictures belong to this code, so they are
 * released before the dialog ends.
 */
#include "conduit/config_dialog.h"

#include <cstring>

#include "conduit/conduit_exports.h"
#include "platform/env.h"
#include "platform/text.h"
#include "support/result_codes.h"

namespace {

constexpr uint32_t kConduitNameId = 1;
constexpr uint32_t kCurrentSettingsId = 8004;  // "%s's Current Settings:"
constexpr uint32_t kChoiceGroupTextId = 8009;
// Synchronize, control 404, has its text at 404 + 7601 = 8005; do nothing, 407, has it at 8008.
// The control IDs and the string IDs must therefore be renumbered together.
constexpr int32_t kChoiceTextOffset = 7601;   // radio button ID -> its text
constexpr int32_t kFirstBitmap = 103;
// Picture i pairs bitmap 103 + i with control 1000 + i, so both ranges must stay contiguous and in
// the same order.
constexpr int32_t kFirstBitmapControl = 1000;
constexpr int kBitmapCount = 4;
constexpr uint32_t kLightGrey = 0x00C0C0C0;   // the pictures' background
constexpr uint32_t kActionConfigVersion = 1;
constexpr uint32_t kActionConfigSize = 352;
constexpr uint32_t kNameRequestVersion = 1;
constexpr uint32_t kNameRequestSize = 80;
constexpr uint32_t kConduitNameCapacity = 256;
constexpr int32_t kDefaultChosen = 1;
constexpr int32_t kDefaultNotChosen = 2;
// The chosen actions written on OK, as sync modes.
constexpr int32_t kActionSynchronize = 0;
constexpr int32_t kActionHandheldOverwrites = 2;
constexpr int32_t kActionDesktopOverwrites = 3;
constexpr int32_t kActionDoNothing = 6;
// WinHelpA takes a Windows path: MAX_PATH with its terminator.
constexpr size_t kMaxHelpPath = 259;

// The context is the this pointer that Show gave to RunModal, which leads the plain function back
// to the object.
intptr_t DialogProcedure(void* context, platform::DialogHandle dialog,
                         uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return static_cast<CConfigDialog*>(context)->HandleMessage(dialog, message,
                                                             wparam, lparam);
}

// The host's records need not be aligned.
int32_t Read32(const void* record, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
  return v;
}

void Write32(void* record, size_t offset, int32_t v) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &v, sizeof v);
}

}  // namespace

// The call is modal, so this object and config need to live only until it returns.
intptr_t CConfigDialog::Show(int32_t layout, ActionConfig* config) {
  return system_->RunModal(module_, layout, &DialogProcedure, this,
                           reinterpret_cast<intptr_t>(config));
}

intptr_t CConfigDialog::HandleMessage(platform::DialogHandle dialog,
                                      uint32_t message, uintptr_t wparam,
                                      intptr_t lparam) {
  switch (message) {
    case platform::kWmInitDialog:
      Initialize(dialog, reinterpret_cast<ActionConfig*>(lparam));
      return 0;
    case platform::kWmSysColorChange:
      // The pictures' background follows the new button-face colour.
      PlaceBitmaps(dialog);
      return 0;
    case platform::kWmHelp:
      OpenHelp(dialog);
      return 1;
    case platform::kWmCommand:
      break;
    default:
      return 0;
  }
  // The full 32-bit value: a notification other than a click is no command.
  const uint32_t command = static_cast<uint32_t>(wparam);
  // Do nothing, 407, with a 1 in the high word arrives as 0x10197 and matches no case here.
  switch (command) {
    case kSynchronize:
    case kDesktopOverwrites:
    case kHandheldOverwrites:
    case kDoNothing:
      // Plain radio buttons: the dialog checks the clicked one itself.
      system_->CheckRadio(dialog, kSynchronize, kDoNothing,
                          static_cast<int32_t>(command));
      return 0;
    case platform::kIdOk:
      // The order matters: Confirm reads the buttons and ReleaseBitmaps reaches the picture
      // controls, so both come before the dialog is ended.
      Confirm(dialog);
      ReleaseBitmaps(dialog);
      system_->EndModal(dialog, kConfirmed);
      return 1;
    case platform::kIdCancel:
      ReleaseBitmaps(dialog);
      system_->EndModal(dialog, kCancelled);
      return 1;
    case platform::kIdHelp:
      OpenHelp(dialog);
      return 1;
    default:
      return 0;
  }
}

// Texts and pictures are set even without a record; the preselection and the current settings need
// one.
void CConfigDialog::Initialize(platform::DialogHandle dialog,
                               ActionConfig* config) {
  system_->SetItemText(dialog, kChoiceGroup,
                       LoadText(kChoiceGroupTextId).c_str());
  system_->SetTitle(dialog, LoadText(kConduitNameId).c_str());
  PlaceBitmaps(dialog);
  config_ = config;
  if (config_ == nullptr) return;

  const int32_t next = ChoiceOf(config_->next_action);
  system_->CheckRadio(dialog, kSynchronize, kDoNothing, next);
  const std::string next_text = ChoiceText(next);

  // Configure leaves value1 at 0, so this block is skipped for the short layout.
  if (config_->value1 != 0) {
    system_->SetItemText(dialog, kNextActionText, next_text.c_str());
    system_->SetItemText(dialog, kDefaultActionText,
                         ChoiceText(ChoiceOf(config_->default_action)).c_str());
    // The host's name field need not be terminated.
    char name[sizeof config_->user_name + 1];
    // The whole field is copied and a zero put behind it, so a name that fills the field keeps its
    // last character.
    std::memcpy(name, config_->user_name, sizeof config_->user_name);
    name[sizeof config_->user_name] = 0;
    char title[256];
    platform::Format(title, sizeof title, LoadText(kCurrentSettingsId).c_str(),
                     name);
    system_->SetItemText(dialog, kSettingsGroup, title);
  }
}

// Serves both the first display and a colour change. The new picture goes into the control first
// and the one it displaces is deleted after that, so the control never holds a deleted image. On
// the first pass there may be nothing to displace.
void CConfigDialog::PlaceBitmaps(platform::DialogHandle dialog) {
  for (int i = 0; i < kBitmapCount; ++i) {
    platform::BitmapHandle bitmap = system_->LoadMappedBitmap(
        module_, kFirstBitmap + i, kLightGrey);
    // When loading fails, the control keeps the picture it has.
    if (bitmap == nullptr) continue;
    // No control would take this bitmap over, so it is deleted here instead of leaking.
    if (!system_->HasItem(dialog, kFirstBitmapControl + i)) {
      system_->DeleteBitmap(bitmap);
      continue;
    }
    platform::BitmapHandle previous =
        system_->SetItemBitmap(dialog, kFirstBitmapControl + i, bitmap);
    if (previous != nullptr) system_->DeleteBitmap(previous);
  }
}

void CConfigDialog::ReleaseBitmaps(platform::DialogHandle dialog) {
  // A picture control does not delete the image it was given.
  for (int i = 0; i < kBitmapCount; ++i) {
    if (!system_->HasItem(dialog, kFirstBitmapControl + i)) continue;
    platform::BitmapHandle previous =
        system_->SetItemBitmap(dialog, kFirstBitmapControl + i, nullptr);
    if (previous != nullptr) system_->DeleteBitmap(previous);
  }
}

// Without a record there is nothing to write, yet OK still ends the dialog with kConfirmed.
void CConfigDialog::Confirm(platform::DialogHandle dialog) {
  if (config_ == nullptr) return;
  // Stays in force when none of the three other buttons is checked, so do nothing needs no test of
  // its own.
  int32_t chosen = kActionDoNothing;
  if (system_->IsChecked(dialog, kSynchronize)) {
    chosen = kActionSynchronize;
  } else if (system_->IsChecked(dialog, kDesktopOverwrites)) {
    chosen = kActionDesktopOverwrites;
  } else if (system_->IsChecked(dialog, kHandheldOverwrites)) {
    chosen = kActionHandheldOverwrites;
  }
  config_->chosen_action = chosen;
  config_->default_choice = system_->IsChecked(dialog, kSetAsDefault)
                                ? kDefaultChosen
                                : kDefaultNotChosen;
}

// Gives up silently when the library's path is unknown or yields no usable help path; the dialog
// stays open either way.
void CConfigDialog::OpenHelp(platform::DialogHandle dialog) {
  std::string library_file;
  std::string help_file;
  if (!platform::ModuleFileName(module_, &library_file)) return;
  if (!HelpFilePath(library_file, platform::PathSeparator(), &help_file)) return;
  // Whether a help viewer came up is the user's to see.
  (void)system_->OpenHelp(dialog, help_file, platform::kHelpContext,
                          kHelpContextId);
}

// Not a strict inverse of Confirm: action 1 selects synchronize and is written back as 0, and
// action 5 selects do nothing and is written back as 6.
int32_t CConfigDialog::ChoiceOf(int32_t action) {
  switch (action) {
    case 0:
    case 1:
      return kSynchronize;
    case 2:
      return kHandheldOverwrites;
    case 3:
      return kDesktopOverwrites;
    default:
      return kDoNothing;
  }
}

bool CConfigDialog::HelpFilePath(const std::string& library_file,
                                 char separator, std::string* help_file) {
  size_t cut = library_file.rfind(separator);
  if (cut == std::string::npos) return false;
  // The separator at cut is kept, so /a/b.so becomes /a/hotsync.hlp.
  std::string path = library_file.substr(0, cut + 1) + kHelpFileName;
  // help_file is assigned only after this test, so a refused path leaves the caller's string
  // alone.
  if (path.size() > kMaxHelpPath) return false;
  *help_file = path;
  return true;
}

std::string CConfigDialog::ChoiceText(int32_t choice) const {
  return LoadText(static_cast<uint32_t>(choice + kChoiceTextOffset));
}

std::string CConfigDialog::LoadText(uint32_t id) const {
  char buffer[256];
  platform::LoadResourceString(module_, id, buffer, sizeof buffer);
  return buffer;
}

// The size is checked before the version, so the record is not read until the caller has claimed
// the full 352 bytes.
int32_t CConfigDialog::Cfg(int32_t kind, void* config, uint32_t* size) {
  if (config == nullptr) return rc::kInfoNullRequest;
  if (size == nullptr) return rc::kCfgNullSize;
  if (*size != kActionConfigSize) return rc::kCfgBadSize;
  if (kind != 0) return rc::kCfgBadKind;
  if (static_cast<uint32_t>(Read32(config, 0)) != kActionConfigVersion)
    return rc::kCfgBadVersion;

  ActionConfig* action = static_cast<ActionConfig*>(config);
  ConduitNameRequest request;
  request.version = kNameRequestVersion;
  request.size = kNameRequestSize;
  request.value1 = action->value1;
  request.value2 = action->value2;
  std::memcpy(request.user_name, action->user_name, sizeof request.user_name);
  char name[kConduitNameCapacity];
  uint32_t capacity = sizeof name;
  // If the name cannot be loaded, its error goes back to the host before any dialog appears.
  int32_t result = GetConduitInfo(0, &request, name, &capacity);
  if (result != 0) return result;

  // The choice, if any, is in the record; Cancel is no error.
  (void)Show(kFullLayout, action);
  return 0;
}

// Works on a local record built from the one action the host supplies, so Cancel has nothing to
// undo.
int32_t CConfigDialog::Configure(void* host_record) {
  if (host_record == nullptr) return -1;
  const int32_t current = Read32(host_record, kConfigureCurrentActionOffset);
  ActionConfig config;
  // Zeroing also clears value1 and the user name, which keeps the current settings from being
  // shown.
  std::memset(&config, 0, sizeof config);
  config.version = kActionConfigVersion;
  config.size = kActionConfigSize;
  config.default_action = current;
  config.next_action = current;
  config.chosen_action = current;
  config.default_choice = kDefaultNotChosen;
  // Cancel (1) and a dialog that could not be shown (-1) both end here, before the host's record
  // is written.
  if (Show(kShortLayout, &config) != kConfirmed) return -1;
  // The stored number can change even if the user only presses OK: a current action of 5 comes
  // back as 6.
  Write32(host_record, kConfigureCurrentActionOffset, config.chosen_action);
  Write32(host_record, kConfigureDefaultChoiceOffset, config.default_choice);
  return 0;
}

extern "C" {

int32_t VV_CDECL CfgConduit(int32_t kind, void* config, uint32_t* size) {
  CConfigDialog dialog(platform::DialogSystem::Current(),
                       platform::AttachedModule());
  return dialog.Cfg(kind, config, size);
}

int32_t VV_CDECL ConfigureConduit(void* host_record) {
  CConfigDialog dialog(platform::DialogSystem::Current(),
                       platform::AttachedModule());
  return dialog.Configure(host_record);
}

}  // extern "C"
