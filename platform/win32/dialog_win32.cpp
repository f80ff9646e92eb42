// Windows dialogs: DialogBoxParamA over the foreground window, the dialog
// manager's item calls, the common controls' mapped-bitmap loader and
// WinHelpA.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/dialog.h"

namespace platform {

namespace {

// CreateMappedBitmap, exported by comctl32 as ordinal 8.
struct ColourPair {
  // The common controls read this pair by position, so the order of the two fields must stay.
  COLORREF from;
  COLORREF to;
};
using CreateMappedBitmapFn = HBITMAP(WINAPI*)(HINSTANCE instance,
                                              INT_PTR bitmap, UINT flags,
                                              ColourPair* map, int count);
constexpr WORD kCreateMappedBitmapOrdinal = 8;

HWND Window(DialogHandle dialog) { return static_cast<HWND>(dialog); }

// The procedure of the dialog on screen. Modal dialogs run one at a time
// on the caller's thread; a nested one saves and restores the outer one.
struct ActiveDialog {
  DialogProc proc = nullptr;
  void* context = nullptr;
};
// Thunk looks here for the current procedure because the dialog manager hands it only a window and
// a message; RunModal is the one place that writes it.
ActiveDialog g_active;

INT_PTR CALLBACK Thunk(HWND window, UINT message, WPARAM wparam,
                       LPARAM lparam) {
  // FALSE tells the dialog manager that the message was not handled, so its default processing
  // goes on.
  if (g_active.proc == nullptr) return FALSE;
  return g_active.proc(g_active.context, window, message, wparam, lparam);
}

class Win32DialogSystem : public DialogSystem {
 public:
  intptr_t RunModal(ModuleHandle module, int32_t template_id, DialogProc proc,
                    void* context, intptr_t param) override {
    // A copy on the stack makes nesting work: when a dialog procedure calls RunModal itself, the
    // inner call puts the outer procedure back before it returns.
    ActiveDialog outer = g_active;
    // Both fields must be set before the dialog is created, as WM_INITDIALOG already arrives
    // through Thunk while DialogBoxParamA is running.
    g_active.proc = proc;
    g_active.context = context;
    // Returns once the dialog has ended, with the value given to EndModal, or with 0 or -1 when it
    // could not be created. The template id must fit in 16 bits.
    INT_PTR result = ::DialogBoxParamA(
        static_cast<HINSTANCE>(module),
        MAKEINTRESOURCEA(static_cast<WORD>(template_id)),
        ::GetForegroundWindow(), &Thunk, static_cast<LPARAM>(param));
    g_active = outer;
    return result;
  }

  bool HasItem(DialogHandle dialog, int32_t id) override {
    return ::GetDlgItem(Window(dialog), id) != nullptr;
  }

  bool SetItemText(DialogHandle dialog, int32_t id, const char* text) override {
    return ::SetDlgItemTextA(Window(dialog), id, text) != FALSE;
  }

  bool SetTitle(DialogHandle dialog, const char* text) override {
    return ::SetWindowTextA(Window(dialog), text) != FALSE;
  }

  void CheckRadio(DialogHandle dialog, int32_t first, int32_t last,
                  int32_t id) override {
    ::CheckRadioButton(Window(dialog), first, last, id);
  }

  bool IsChecked(DialogHandle dialog, int32_t id) override {
    return ::IsDlgButtonChecked(Window(dialog), id) == BST_CHECKED;
  }

  void EndModal(DialogHandle dialog, intptr_t result) override {
    ::EndDialog(Window(dialog), result);
  }

  BitmapHandle LoadMappedBitmap(ModuleHandle module, int32_t id,
                                uint32_t from_color) override {
    CreateMappedBitmapFn create = Loader();
    if (create == nullptr) return nullptr;
    // Pixels of from_color take the system's current button-face colour, so that the bitmap blends
    // into the dialog.
    ColourPair pair = {from_color, ::GetSysColor(COLOR_BTNFACE)};
    return create(static_cast<HINSTANCE>(module), id, 0, &pair, 1);
  }

  // Gives back the bitmap the control held before, null if there was none, so that the caller can
  // pass it to DeleteBitmap.
  BitmapHandle SetItemBitmap(DialogHandle dialog, int32_t id,
                             BitmapHandle bitmap) override {
    LRESULT previous = ::SendDlgItemMessageA(
        Window(dialog), id, STM_SETIMAGE, IMAGE_BITMAP,
        reinterpret_cast<LPARAM>(bitmap));
    return reinterpret_cast<BitmapHandle>(previous);
  }

  void DeleteBitmap(BitmapHandle bitmap) override {
    if (bitmap != nullptr) ::DeleteObject(static_cast<HGDIOBJ>(bitmap));
  }

  bool OpenHelp(DialogHandle dialog, const std::string& help_file,
                uint32_t command, uint32_t data) override {
    return ::WinHelpA(Window(dialog), help_file.c_str(), command, data) != FALSE;
  }

 private:
  // comctl32 stays loaded once found: its bitmaps outlive any one call.
  static CreateMappedBitmapFn Loader() {
    // The lambda runs once, at the first call. A failure is remembered too: a null result is not
    // looked up again.
    static CreateMappedBitmapFn create = [] {
      HMODULE library = ::LoadLibraryA("comctl32.dll");
      if (library == nullptr) return CreateMappedBitmapFn(nullptr);
      return reinterpret_cast<CreateMappedBitmapFn>(reinterpret_cast<void*>(
          ::GetProcAddress(library,
                           MAKEINTRESOURCEA(kCreateMappedBitmapOrdinal))));
    }();
    return create;
  }
};

}  // namespace

DialogSystem* DialogSystem::Default() {
  static Win32DialogSystem system;
  return &system;
}

}  // namespace platform
