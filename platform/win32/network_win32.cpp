// The Windows build of the stand-in host leaves the network out: there the
// HotSync Manager itself listens for handhelds.
#include "platform/network.h"

namespace platform {

namespace {

class NoNetwork : public Network {
 public:
  bool Available() const override { return false; }
  int32_t Listen(const std::string&, uint16_t, Listener**) override {
    return kNetUnsupported;
  }
  int32_t Connect(const std::string&, uint16_t, Connection**) override {
    return kNetUnsupported;
  }
  std::string ErrorText(int32_t) const override {
    return "no network support in this build";
  }
};

}  // namespace

Network* Network::Current() {
  static NoNetwork network;
  return &network;
}

}  // namespace platform
