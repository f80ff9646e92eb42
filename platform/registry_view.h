// A private view of the machine's registry (HKEY_LOCAL_MACHINE) for this
// process. While a view is open, every use of HKEY_LOCAL_MACHINE in the
// process, by the libraries it loaded too, reaches a key of the user's own
// that holds only what the view was given; the machine's values are not
// read and cannot be changed. A dry run names its scratch files there.
//
// Nothing of a view outlives the process in a way anything reads: the
// redirection belongs to the process, and the private key is volatile
// (the system drops it when the user logs off, at the latest) and is
// removed when the view closes.
//
// Natively the registry is the HotSync home's stand-in file and there is
// no view to open (Supported() is false, Open fails with the reason).
#ifndef PLATFORM_REGISTRY_VIEW_H_
#define PLATFORM_REGISTRY_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class RegistryView {
 public:
  RegistryView() = default;
  // Closes the view.
  ~RegistryView();
  RegistryView(const RegistryView&) = delete;
  RegistryView& operator=(const RegistryView&) = delete;

  // True where a view can be opened (Windows).
  static bool Supported();

  // Opens the view, empty. Views nest: one opened while another is open
  // takes its place until it closes, so they close in the reverse order.
  // False and *error when the system refuses; nothing is changed then.
  bool Open(std::string* error);
  // Sets a string value under a key of the view ("Software\\Vendor").
  // 0 or the system error.
  int32_t SetString(const std::string& key, const std::string& value,
                    const std::string& text);
  // Ends the view and removes its private key; the registry the process
  // saw before comes back. Does nothing when the view is not open.
  void Close();

 private:
  void* key_ = nullptr;                 // the private key (an HKEY)
  RegistryView* previous_ = nullptr;    // the view this one replaced
  std::string name_;                    // below HKEY_CURRENT_USER
  bool made_parent_ = false;            // its parent key was made for it
  std::vector<std::string> made_;       // keys made below it, in order
};

}  // namespace platform

#endif  // PLATFORM_REGISTRY_VIEW_H_
