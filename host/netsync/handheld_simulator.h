// CHandheldSimulator: the handheld's side of a network HotSync, serving a
// virtual handheld folder: it answers each desktop link protocol request
// as a Palm OS handheld does, over its own sync library stand-in on the
// folder, so that a database is written back atomically when it is closed
// and a connection lost midway leaves every file as it was or as it
// became when its database was closed.
#ifndef HOST_NETSYNC_HANDHELD_SIMULATOR_H_
#define HOST_NETSYNC_HANDHELD_SIMULATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/link/byte_stream.h"
#include "host/link/dlp_packet.h"
#include "host/link/dlp_types.h"
#include "host/link/packet_channel.h"
#include "platform/env.h"

class CSyncStandIn;

namespace netsync {

class CHandheldSimulator {
 public:
  // env is not owned.
  CHandheldSimulator(platform::Env* env, const std::string& dir);
  ~CHandheldSimulator();

  // Fault injection at the k-th desktop frame (handshake frames included,
  // from 1), before it is answered: the connection drops, the handheld
  // stops answering, or it answers with a malformed or an oversized frame.
  // k = 0: never.
  enum Fault { kDrop, kStall, kMalformed, kOversized };
  void FaultAt(uint32_t k, Fault fault) {
    drop_after_ = k;
    fault_ = fault;
  }
  void DropAfter(uint32_t k) { FaultAt(k, kDrop); }

  // One HotSync: the handshake (when asked), then each request until the
  // end of the HotSync has been answered. 0, or the link failure that
  // ended it early (then nothing more is written to the folder).
  // raw: the stream under the channel, for the oversized frame (may be
  // null). After a stall the caller keeps the connection open.
  int32_t Serve(dlp::CPacketChannel* channel, bool handshake,
                dlp::CByteStream* raw = nullptr);

  // Connects the folder; Answer works between Begin and End.
  bool Begin(std::string* error);
  // lost: the connection failed; nothing more is written.
  void End(bool lost);
  // The answer to one request.
  dlp::CDlpPacket Answer(const dlp::CDlpPacket& request);

  // The lines the desktop added to the handheld's HotSync log.
  const std::vector<std::string>& log() const { return log_; }
  uint32_t frames_received() const { return frames_received_; }
  // The termination code of the end of the HotSync (0: normal).
  uint16_t end_code() const { return end_code_; }

 private:
  uint16_t ReadUser(dlp::CDlpPacket* response);
  uint16_t WriteUser(const dlp::DlpArgument& argument);
  uint16_t ReadDbList(const dlp::DlpArgument& argument,
                      dlp::CDlpPacket* response);
  uint16_t ReadRecord(uint8_t function, const dlp::DlpArgument& argument,
                      dlp::CDlpPacket* response);
  uint16_t Dispatch(const dlp::CDlpPacket& request, dlp::CDlpPacket* response);

  platform::Env* env_;
  std::string dir_;
  std::unique_ptr<CSyncStandIn> stand_in_;
  bool begun_ = false;
  uint32_t drop_after_ = 0;
  Fault fault_ = kDrop;
  uint32_t frames_received_ = 0;
  uint16_t end_code_ = 0;
  std::vector<std::string> log_;
  std::vector<uint8_t> buffer_;  // one record's room
};

}  // namespace netsync

#endif  // HOST_NETSYNC_HANDHELD_SIMULATOR_H_
