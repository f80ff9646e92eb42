// CDlpWriter: appends the fields of one argument's data, most significant
// byte first.
#ifndef HOST_LINK_DLP_WRITER_H_
#define HOST_LINK_DLP_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/link/dlp_date_time.h"

namespace dlp {

// Holds no buffer of its own: calls append to the caller's vector and return the writer, so fields
// can be chained in the order they go out. Nothing is checked or padded.
class CDlpWriter {
 public:
  // out is not owned and has to outlive the writer.
  explicit CDlpWriter(std::vector<uint8_t>* out) : out_(out) {}

  CDlpWriter& U8(uint8_t v) {
    out_->push_back(v);
    return *this;
  }
  CDlpWriter& U16(uint16_t v) {
    out_->push_back(static_cast<uint8_t>(v >> 8));
    out_->push_back(static_cast<uint8_t>(v));
    return *this;
  }
  CDlpWriter& U32(uint32_t v) {
    // High half first: 0x44415441 goes out as 44 41 54 41.
    U16(static_cast<uint16_t>(v >> 16));
    return U16(static_cast<uint16_t>(v));
  }
  // data must not point into the vector being written, which may move as it grows.
  CDlpWriter& Bytes(const uint8_t* data, size_t n) {
    out_->insert(out_->end(), data, data + n);
    return *this;
  }
  CDlpWriter& Bytes(const std::vector<uint8_t>& data) {
    out_->insert(out_->end(), data.begin(), data.end());
    return *this;
  }
  // A NUL inside text would end it early for CDlpReader::CString.
  CDlpWriter& CString(const std::string& text) {
    out_->insert(out_->end(), text.begin(), text.end());
    out_->push_back(0);
    return *this;
  }
  CDlpWriter& DateTime(uint32_t unix_local) {
    uint8_t bytes[CDlpDateTime::kSize];
    CDlpDateTime::Encode(unix_local, bytes);
    return Bytes(bytes, sizeof(bytes));
  }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_WRITER_H_
