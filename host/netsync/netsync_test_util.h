// Helpers for the network HotSync's tests: a handheld folder with a Memo
// database, and a packet channel that hands each request straight to a
// simulator (optionally dropping the connection at the k-th packet).
#ifndef HOST_NETSYNC_NETSYNC_TEST_UTIL_H_
#define HOST_NETSYNC_NETSYNC_TEST_UTIL_H_

#include <map>
#include <string>
#include <vector>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/link/dlp_packet.h"
#include "host/link/link_status.h"
#include "host/link/packet_channel.h"
#include "host/netsync/handheld_simulator.h"
#include "platform/env.h"

namespace nettest {

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A handheld of "Test User" with MemoDB (an application block and two
// records, one modified), a resource database and an empty one.
inline void MakeHandheld(const std::string& dir) {
  platform::Env* env = platform::Env::Current();
  hh::CHandheldInfo info;
  info.user_name = "Test User";
  info.user_id = 4711;
  info.rom_version = 0x04103000;
  info.product_id = "palmV";
  std::string error;
  info.Save(env, hh::JoinPath(dir, hh::kInfoFileName), &error);
  hh::CHandheldFolder folder(env, dir);
  hh::CPalmDatabase memo;
  memo.name = "MemoDB";
  memo.type = 0x44415441;    // DATA
  memo.creator = 0x6D656D6F;  // memo
  memo.attributes = 0x0008;
  memo.version = 0;
  memo.creation_date = 3786000000u;
  memo.modification_date = 3786000100u;
  memo.modification_number = 7;
  memo.unique_id_seed = 0x00457100;
  memo.has_app_info = true;
  memo.app_info = Bytes(std::string("\x00\x01Unfiled\0Business", 18));
  hh::PalmRecord first;
  first.id = 0x00457001;
  first.attributes = 0x40;
  first.data = Bytes(std::string("Hello, world!\0", 14));
  hh::PalmRecord second;
  second.id = 0x00457002;
  second.category = 1;
  second.data = Bytes("Buy milk");
  memo.records = {first, second};
  folder.Store(memo, "MemoDB.pdb", &error);
  hh::CPalmDatabase app;
  app.name = "Tiny App";
  app.type = 0x6170706C;  // appl
  app.creator = 0x54696E79;
  app.attributes = 0x0001;
  hh::PalmResource code;
  code.type = 0x636F6465;  // code
  code.id = 1;
  code.data = Bytes("\x4e\x75");
  hh::PalmResource name;
  name.type = 0x74414942;  // tAIB
  name.id = 1000;
  name.data = Bytes("icon");
  app.resources = {code, name};
  folder.Store(app, "Tiny_App.prc", &error);
  hh::CPalmDatabase spare;
  spare.name = "Spare";
  spare.type = 0x44415441;
  spare.creator = 0x53706172;
  folder.Store(spare, "Spare.pdb", &error);
}

// Every request goes straight to the simulator; the answer waits for the
// next Receive. drop_at: the packet (1 = the first sent) at which the
// connection is gone instead.
class SimulatorChannel : public dlp::CPacketChannel {
 public:
  explicit SimulatorChannel(netsync::CHandheldSimulator* simulator,
                            uint32_t drop_at = 0)
      : simulator_(simulator), drop_at_(drop_at) {}

  int32_t Send(const std::vector<uint8_t>& packet) override {
    if (drop_at_ != 0 && ++sent_ >= drop_at_) return dlp::kLinkClosed;
    dlp::CDlpPacket request;
    if (dlp::CDlpPacket::Decode(packet.data(), packet.size(), false,
                                &request) != dlp::kLinkOk) {
      return dlp::kLinkMalformed;
    }
    requests.push_back(request);
    pending_ = simulator_->Answer(request).Encode();
    return dlp::kLinkOk;
  }
  int32_t Receive(std::vector<uint8_t>* packet) override {
    if (pending_.empty()) return dlp::kLinkClosed;
    *packet = pending_;
    pending_.clear();
    return dlp::kLinkOk;
  }

  std::vector<dlp::CDlpPacket> requests;

 private:
  netsync::CHandheldSimulator* simulator_;
  uint32_t drop_at_;
  uint32_t sent_ = 0;
  std::vector<uint8_t> pending_;
};

// Every file of a folder and its bytes.
inline std::map<std::string, std::vector<uint8_t>> Snapshot(
    const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] =
        hhtest::ReadBytes(entry.path().string());
  }
  return files;
}

}  // namespace nettest

#endif  // HOST_NETSYNC_NETSYNC_TEST_UTIL_H_
