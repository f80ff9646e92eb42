// Modal dialogs: the few dialog-manager facilities the conduit's action
// dialog uses. Messages and commands keep the numbers of the Windows dialog
// manager, so that one dialog procedure serves both builds: on Windows the
// dialog is a real one (DialogBoxParamA), natively a stand-in runs the same
// procedure in the terminal with the same control IDs and texts.
#ifndef PLATFORM_DIALOG_H_
#define PLATFORM_DIALOG_H_

#include <cstdint>
#include <string>

#include "platform/module.h"

namespace platform {

// An HWND on Windows; natively the terminal dialog. Only the dialog system
// that handed it out knows what it points to.
using DialogHandle = void*;
// An HBITMAP on Windows; natively a token of the terminal dialog.
using BitmapHandle = void*;

// Window messages a dialog procedure sees, by their numbers.
constexpr uint32_t kWmSysColorChange = 0x0015;
constexpr uint32_t kWmHelp = 0x0053;
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmCommand = 0x0111;

// Commands of the standard push buttons.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdHelp = 9;

// WinHelpA's context request.
constexpr uint32_t kHelpContext = 1;

// A dialog procedure (a DLGPROC with a context pointer in front): returns
// nonzero when it handled the message. wparam carries the command of
// kWmCommand, lparam the creation parameter of kWmInitDialog.
using DialogProc = intptr_t (*)(void* context, DialogHandle dialog,
                                uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

class DialogSystem {
 public:
  virtual ~DialogSystem() = default;

  // The process-wide system (never deleted): real dialogs on Windows, the
  // terminal stand-in natively.
  static DialogSystem* Default();
  // The system in use: Default() unless a test installed another one.
  static DialogSystem* Current();
  // Installs system (not owned) as Current(); null restores Default().
  static void SetForTesting(DialogSystem* system);

  // DialogBoxParamA: shows dialog template_id of module modally over the
  // foreground window and runs proc(context, ...) for its messages; param
  // arrives with kWmInitDialog. Returns the value given to EndModal, or -1
  // when the dialog could not be shown.
  virtual intptr_t RunModal(ModuleHandle module, int32_t template_id,
                            DialogProc proc, void* context, intptr_t param) = 0;
  // GetDlgItem: whether the dialog has control id.
  virtual bool HasItem(DialogHandle dialog, int32_t id) = 0;
  // SetDlgItemTextA; false when there is no such control.
  virtual bool SetItemText(DialogHandle dialog, int32_t id,
                           const char* text) = 0;
  // SetWindowTextA on the dialog itself (its title).
  virtual bool SetTitle(DialogHandle dialog, const char* text) = 0;
  // CheckRadioButton: checks id and clears the others of first..last.
  virtual void CheckRadio(DialogHandle dialog, int32_t first, int32_t last,
                          int32_t id) = 0;
  // IsDlgButtonChecked.
  virtual bool IsChecked(DialogHandle dialog, int32_t id) = 0;
  // EndDialog: RunModal returns result once the procedure has returned.
  virtual void EndModal(DialogHandle dialog, intptr_t result) = 0;
  // The common controls' mapped-bitmap loader (comctl32 ordinal 8): bitmap
  // resource id of module with from_color (0x00BBGGRR) replaced by the
  // current button-face colour. Null when it cannot be loaded.
  virtual BitmapHandle LoadMappedBitmap(ModuleHandle module, int32_t id,
                                        uint32_t from_color) = 0;
  // STM_SETIMAGE with a bitmap: returns the image the control held before
  // (now the caller's to delete), or null.
  virtual BitmapHandle SetItemBitmap(DialogHandle dialog, int32_t id,
                                     BitmapHandle bitmap) = 0;
  // DeleteObject of a bitmap.
  virtual void DeleteBitmap(BitmapHandle bitmap) = 0;
  // WinHelpA(dialog, help_file, command, data).
  virtual bool OpenHelp(DialogHandle dialog, const std::string& help_file,
                        uint32_t command, uint32_t data) = 0;
};

}  // namespace platform

#endif  // PLATFORM_DIALOG_H_
