// A byte stream for the link's tests: hands out scripted input in pieces
// of a chosen size and keeps what is written.
#ifndef HOST_LINK_SCRIPTED_STREAM_TEST_UTIL_H_
#define HOST_LINK_SCRIPTED_STREAM_TEST_UTIL_H_

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/link/byte_stream.h"
#include "host/link/link_status.h"

namespace linktest {

class ScriptedStream : public dlp::CByteStream {
 public:
  explicit ScriptedStream(size_t piece = 4096) : piece_(piece) {}

  void Feed(const std::vector<uint8_t>& bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
  }
  int32_t Read(uint8_t* buffer, size_t n, size_t* got) override {
    ++reads_;
    if (at_ >= input_.size()) return dlp::kLinkClosed;
    const size_t k = std::min({n, piece_, input_.size() - at_});
    std::memcpy(buffer, input_.data() + at_, k);
    at_ += k;
    *got = k;
    return dlp::kLinkOk;
  }
  int32_t Write(const uint8_t* buffer, size_t n) override {
    written_.insert(written_.end(), buffer, buffer + n);
    return dlp::kLinkOk;
  }

  const std::vector<uint8_t>& written() const { return written_; }
  size_t consumed() const { return at_; }
  size_t reads() const { return reads_; }

 private:
  size_t piece_;
  std::vector<uint8_t> input_;
  size_t at_ = 0;
  size_t reads_ = 0;
  std::vector<uint8_t> written_;
};

}  // namespace linktest

#endif  // HOST_LINK_SCRIPTED_STREAM_TEST_UTIL_H_
