/*
 * Builds binary test files in memory and moves whole files between disk and byte vectors.
 * CardFileBytes puts a header entry before the cards and sends each through AppendEntry, which
 * pads its fields so that every entry has the same size. The append helpers add at the end of the
 * vector, so the order of calls is the file layout.
 */
#include "product/product_test_util.h"

#include <cstring>

#include "platform/env.h"

namespace product_test {

using platform::Env;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File* file = nullptr;
  Env::Default()->OpenFile(path, platform::FileAccess::kWrite,
                           platform::FileDisposition::kCreateAlways, &file);
  // Success is judged by the pointer alone, which is why it starts as null.
  if (file == nullptr) return false;
  uint32_t put = 0;
  // No bytes to write counts as success without a call to Write; a short write counts as failure.
  const bool ok =
      bytes.empty() ||
      (file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put) ==
           0 &&
       put == bytes.size());
  delete file;
  return ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path, bool* ok) {
  // Set first so that the early return below reports failure. Without ok, a caller cannot tell a
  // file that did not open from an empty one.
  if (ok != nullptr) *ok = false;
  std::vector<uint8_t> bytes;
  platform::File* file = nullptr;
  Env::Default()->OpenFile(path, platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, &file);
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  bool good = true;
  for (;;) {
    uint32_t got = 0;
    // A read error ends the loop but keeps the bytes read so far, with *ok left false.
    if (file->Read(buffer, sizeof(buffer), &got) != 0) {
      good = false;
      break;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  delete file;
  if (ok != nullptr) *ok = good;
  return bytes;
}

bool Exists(const std::string& path) {
  platform::FileInfo info;
  return Env::Default()->GetFileInfo(path, &info) == 0;
}

namespace {

void AppendField(std::vector<uint8_t>* bytes, const std::string& text,
                 size_t area) {
  // The length byte comes from the whole text, even when the area holds less: 40 characters in an
  // area of 32 give the byte 40 and the first 32 characters.
  bytes->push_back(static_cast<uint8_t>(text.size()));
  const size_t n = text.size() < area ? text.size() : area;
  bytes->insert(bytes->end(), text.begin(), text.begin() + n);
  bytes->insert(bytes->end(), area - n, 0);
}

}  // namespace

// An entry takes 805 + 33 = 838 bytes, so in CardFileBytes the first card starts at 838, after the
// header.
void AppendEntry(std::vector<uint8_t>* bytes, const CardEntry& entry) {
  AppendField(bytes, entry.first, 255);   // 0
  AppendField(bytes, entry.second, 255);  // 256
  AppendField(bytes, entry.third, 255);   // 512
  AppendLE32(bytes, entry.value);         // 768
  AppendField(bytes, entry.short1, 32);   // 772
  AppendField(bytes, entry.short2, 32);   // 805
}

std::vector<uint8_t> CardFileBytes(const std::vector<CardEntry>& cards) {
  std::vector<uint8_t> bytes;
  CardEntry header;
  header.first = "\xFFOwn header";
  // The literal is split because A is a hex digit and would otherwise join the \xFF escape.
  header.second = "Arial\xFF" "Arial";
  header.value = 4;
  AppendEntry(&bytes, header);
  for (const CardEntry& card : cards) AppendEntry(&bytes, card);
  return bytes;
}

void AppendBE32(std::vector<uint8_t>* bytes, uint32_t v) {
  // The shift must be signed: it ends the loop by falling to -8.
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes->push_back(static_cast<uint8_t>(v >> shift));
  }
}

void AppendBE16(std::vector<uint8_t>* bytes, uint32_t v) {
  bytes->push_back(static_cast<uint8_t>(v >> 8));
  bytes->push_back(static_cast<uint8_t>(v));
}

void AppendLE32(std::vector<uint8_t>* bytes, uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) {
    bytes->push_back(static_cast<uint8_t>(v >> shift));
  }
}

}  // namespace product_test
