// CDlpReader: reads the fields of one argument's data in order, never past
// its end. A read past the end marks the reader failed and yields zeros,
// so that a decoder checks ok() once after its reads.
#ifndef HOST_LINK_DLP_READER_H_
#define HOST_LINK_DLP_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dlp {

class CDlpReader {
 public:
  explicit CDlpReader(const std::vector<uint8_t>& data)
      : data_(data.data()), size_(data.size()) {}
  CDlpReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  void Skip(size_t n);
  // n bytes; none when fewer are left.
  std::vector<uint8_t> Bytes(size_t n);
  // What is left.
  std::vector<uint8_t> Rest();
  // A NUL-terminated text of at most max_length characters; the reader
  // fails when none ends within the data or within that length.
  std::string CString(size_t max_length);
  // A DLP date-time as seconds since 1970 (local); 0 when not set.
  uint32_t DateTime();

  const uint8_t* Here() const { return data_ + at_; }
  size_t left() const { return size_ - at_; }
  size_t position() const { return at_; }
  bool ok() const { return ok_; }
  // Every byte read and none too many.
  bool Done() const { return ok_ && at_ == size_; }
  void Fail() { ok_ = false; }

 private:
  bool Take(size_t n);

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_READER_H_
