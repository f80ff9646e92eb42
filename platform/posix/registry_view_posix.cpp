// Natively the registry is the HotSync home's stand-in file: a dry run
// names its scratch files in a scratch home instead of a view.
#include <errno.h>

#include "platform/registry_view.h"

namespace platform {

RegistryView::~RegistryView() { Close(); }

bool RegistryView::Supported() { return false; }

bool RegistryView::Open(std::string* error) {
  *error = "there is no system registry here: the HotSync home's registry "
           "file holds its values";
  return false;
}

int32_t RegistryView::SetString(const std::string&, const std::string&,
                                const std::string&) {
  return ENOSYS;
}

void RegistryView::Close() {}

}  // namespace platform
