// The view is RegOverridePredefKey over a volatile key below
// HKEY_CURRENT_USER\Software\VavavadEdadure.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/registry_view.h"

namespace platform {

namespace {

constexpr char kParent[] = "Software\\VavavadEdadure";

// The view open now in this process, the innermost of nested ones.
RegistryView* g_open = nullptr;
// Counts up and never back, so a name is not used twice in one process; the process id keeps
// processes apart, as in "Registry view 1234-1".
int g_views = 0;

// Opens the key if it exists and creates it otherwise; *made is true only when this call created
// it, which decides who deletes it later.
LONG CreateVolatile(HKEY parent, const std::string& name, HKEY* key,
                    bool* made) {
  DWORD disposition = 0;
  const LONG rc = ::RegCreateKeyExA(parent, name.c_str(), 0, nullptr,
                                    REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                    nullptr, key, &disposition);
  if (made != nullptr) *made = rc == ERROR_SUCCESS &&
                               disposition == REG_CREATED_NEW_KEY;
  return rc;
}

}  // namespace

RegistryView::~RegistryView() { Close(); }

bool RegistryView::Supported() { return true; }

bool RegistryView::Open(std::string* error) {
  // Opening an open view again changes nothing and succeeds.
  if (key_ != nullptr) return true;
  HKEY parent = nullptr;
  LONG rc = CreateVolatile(HKEY_CURRENT_USER, kParent, &parent, &made_parent_);
  const std::string name = "Registry view " +
                           std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(++g_views);
  HKEY key = nullptr;
  if (rc == ERROR_SUCCESS) {
    rc = CreateVolatile(parent, name, &key, nullptr);
    ::RegCloseKey(parent);
  }
  if (rc == ERROR_SUCCESS) {
    // From here on, opens below HKEY_LOCAL_MACHINE in this process land below key instead.
    rc = ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, key);
    if (rc != ERROR_SUCCESS) {
      ::RegCloseKey(key);
      (void)::RegDeleteKeyA(HKEY_CURRENT_USER,
                            (std::string(kParent) + "\\" + name).c_str());
    }
  }
  if (rc != ERROR_SUCCESS) {
    // RegDeleteKeyA refuses a key that has subkeys, so a parent holding another view stays.
    if (made_parent_) (void)::RegDeleteKeyA(HKEY_CURRENT_USER, kParent);
    made_parent_ = false;
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(rc), 0, text, sizeof text,
                     nullptr);
    std::string message = text;
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    *error = "cannot make a private view of the registry: " +
             (message.empty() ? "error " + std::to_string(rc) : message);
    return false;
  }
  key_ = key;
  name_ = std::string(kParent) + "\\" + name;
  // The open views form a chain through previous_, which Close follows back.
  previous_ = g_open;
  g_open = this;
  return true;
}

int32_t RegistryView::SetString(const std::string& key,
                                const std::string& value,
                                const std::string& text) {
  if (key_ == nullptr) return ERROR_INVALID_HANDLE;
  // Level by level, so that Close removes exactly the keys made here.
  HKEY current = static_cast<HKEY>(key_);
  std::string path;
  LONG rc = ERROR_SUCCESS;
  // For "A\B" path is first "A", then "A\B". After the last part start lies one past the size,
  // which ends the loop.
  for (size_t start = 0; rc == ERROR_SUCCESS && start <= key.size();) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    const std::string part = key.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing backslashes give empty parts, which are skipped.
    if (part.empty()) continue;
    path += (path.empty() ? "" : "\\") + part;
    HKEY next = nullptr;
    bool made = false;
    rc = CreateVolatile(current, part, &next, &made);
    // Handles of the levels in between are closed on the way down, but key_ belongs to the view
    // and must stay open.
    if (current != key_) ::RegCloseKey(current);
    if (rc != ERROR_SUCCESS) return static_cast<int32_t>(rc);
    // Parents come before their children here, so Close, going backwards, deletes the children
    // first, as RegDeleteKeyA requires.
    if (made) made_.push_back(path);
    current = next;
  }
  // The size counts the terminator, which WinEnv::ReadRegistryString insists on finding.
  rc = ::RegSetValueExA(current, value.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
  if (current != key_) ::RegCloseKey(current);
  return static_cast<int32_t>(rc);
}

// Nested views must be closed innermost first, since the override and g_open both go back to
// previous_. A second call does nothing, so the destructor may follow an explicit Close.
void RegistryView::Close() {
  if (key_ == nullptr) return;
  (void)::RegOverridePredefKey(
      HKEY_LOCAL_MACHINE,
      previous_ != nullptr ? static_cast<HKEY>(previous_->key_) : nullptr);
  g_open = previous_;
  previous_ = nullptr;
  // What cannot be removed now is volatile, and goes at log-off.
  for (size_t i = made_.size(); i-- > 0;) {
    (void)::RegDeleteKeyA(static_cast<HKEY>(key_), made_[i].c_str());
  }
  made_.clear();
  ::RegCloseKey(static_cast<HKEY>(key_));
  key_ = nullptr;
  (void)::RegDeleteKeyA(HKEY_CURRENT_USER, name_.c_str());
  // Only when made for this view, and only when no other view is in it.
  if (made_parent_) (void)::RegDeleteKeyA(HKEY_CURRENT_USER, kParent);
  made_parent_ = false;
}

}  // namespace platform
