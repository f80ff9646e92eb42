/*
 * Implements a growable text held in a platform memory block that stays locked while the object
 * owns it. block_, text_ and capacity_ change together, in Allocate, Reserve, Resize and
 * ReleaseOrWipe; without a block, text_ points at the shared empty text and must not be written.
 * Editing methods ask for room first and write afterwards, and where a source may lie inside the
 * object's own block they copy it or keep its offset. Lengths and the ranges of Substring are
 * bytes, whereas CharAt, SetCharAt and ReleaseBuffer step over whole characters with CharNext.
 */
#include "support/text_string.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/text.h"
#include "support/result_codes.h"

namespace {

// The one text every object without a block points at; never written.
const char kSharedEmpty[1] = {0};

// A fixed list, so neither the locale nor the sign of char has a say: a byte from 0x80 up is not
// white.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Byte length of the character at p (1, or 2 for a double-byte one).
size_t CharBytes(const char* p) {
  return static_cast<size_t>(platform::CharNext(p) - p);
}

// Whether the whole character at p (n bytes) is one of the characters of
// set.
bool CharInSet(const char* p, size_t n, const char* set) {
  // Whole characters are compared, so the second byte of a double-byte character cannot match a
  // single-byte one in set.
  for (const char* q = set; *q != 0; q = platform::CharNext(q)) {
    if (CharBytes(q) == n && std::memcmp(p, q, n) == 0) return true;
  }
  return false;
}

// Trimming compares one byte per character: the first byte.
bool FirstByteInSet(char c, const char* set) {
  // strchr also finds the terminator, so a c of 0 would count as a member. The trimming loops
  // therefore test for the end of the text first.
  return std::strchr(set, c) != nullptr;
}

// A scratch copy that never throws: null when memory runs out.
class ScratchText {
 public:
  explicit ScratchText(size_t size) : bytes_(new (std::nothrow) char[size]) {}
  ~ScratchText() { delete[] bytes_; }
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;
  char* get() const { return bytes_; }

 private:
  char* bytes_;
};

}  // namespace

CTextString::CTextString() : text_(const_cast<char*>(kSharedEmpty)) {
  (void)Allocate(kMinBlock);  // a failure leaves an empty string
}

CTextString::CTextString(const char* text)
    : text_(const_cast<char*>(kSharedEmpty)) {
  (void)Assign(text);
}

// text_ has to be valid before Assign runs, because Assign compares against it. The resource
// module is copied along here, which assignment does not do.
CTextString::CTextString(const CTextString& other)
    : text_(const_cast<char*>(kSharedEmpty)) {
  module_ = other.module_;
  (void)Assign(other);
}

CTextString::CTextString(int32_t capacity)
    : text_(const_cast<char*>(kSharedEmpty)) {
  (void)Allocate(capacity);
}

CTextString::~CTextString() { ReleaseOrWipe(1); }

// Tells whether p points into this object's block, whose address may change when it grows.
bool CTextString::Owns(const char* p) const {
  return block_ != nullptr && p >= text_ && p < text_ + capacity_;
}

// Checks the state instead of the result of Reserve: with no block and n of 0 or less, Reserve
// reports success without creating one.
bool CTextString::Ensure(int32_t n) {
  (void)Reserve(n);  // the capacity tells
  return block_ != nullptr && capacity_ >= n;
}

// Makes the capacity at least n bytes, terminator included, and does not shrink it. A first block
// gets the size asked for or kMinBlock; a later one gets kGrowSlack bytes more, so that a run of
// small appends does not resize each time.
int32_t CTextString::Reserve(int32_t n) {
  if (capacity_ >= n) return rc::kOk;
  if (block_ == nullptr) return Allocate(n);
  if (n > INT32_MAX - kGrowSlack) return rc::kTextNoMemory;
  int32_t size = n + kGrowSlack;
  // The block is unlocked for the resize, since it may move. Pointers taken into the old text are
  // invalid from here on, and text_ is set anew from the next lock.
  platform::BlockUnlock(block_);
  platform::MemoryBlock grown =
      platform::BlockResize(block_, static_cast<size_t>(size));
  if (grown == nullptr) {
    // The old block is still valid: lock it again and keep the text.
    text_ = static_cast<char*>(platform::BlockLock(block_));
    if (text_ == nullptr) {
      platform::BlockFree(block_);
      block_ = nullptr;
      capacity_ = 0;
      text_ = const_cast<char*>(kSharedEmpty);
    }
    return rc::kTextNoMemory;
  }
  block_ = grown;
  char* locked = static_cast<char*>(platform::BlockLock(block_));
  if (locked == nullptr) {
    platform::BlockFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    text_ = const_cast<char*>(kSharedEmpty);
    return rc::kTextLockFailed;
  }
  // Zeroes just the added bytes; the old ones, text and terminator included, were kept by the
  // resize.
  std::memset(locked + capacity_, 0, static_cast<size_t>(size - capacity_));
  text_ = locked;
  capacity_ = size;
  return rc::kOk;
}

// Gives the object a new block and drops the old one with its text, so callers that want to keep
// the text use Reserve.
int32_t CTextString::Allocate(int32_t n) {
  if (block_ != nullptr) ReleaseOrWipe(1);
  int32_t size = n < kMinBlock ? kMinBlock : n;
  platform::MemoryBlock block = platform::BlockAlloc(static_cast<size_t>(size));
  if (block == nullptr) return rc::kTextNoMemory;
  char* locked = static_cast<char*>(platform::BlockLock(block));
  if (locked == nullptr) {
    platform::BlockFree(block);
    return rc::kTextLockFailed;
  }
  // The members change only after both the allocation and the lock have succeeded; until then the
  // object stays the valid empty one.
  block_ = block;
  text_ = locked;
  capacity_ = size;
  return rc::kOk;
}

int32_t CTextString::Assign(const char* text) {
  // An empty text allocates nothing, so an object built from "" stays without a block. An existing
  // block is kept and just terminated at its start.
  if (text == nullptr || text[0] == 0) {
    if (block_ != nullptr) text_[0] = 0;
    return rc::kOk;
  }
  if (text == text_) return rc::kOk;
  size_t length = std::strlen(text);
  // Leaves space for both slacks, so that neither the sum below nor the one in Reserve overflows
  // 32 bits.
  if (length > static_cast<size_t>(INT32_MAX - kAssignSlack - kGrowSlack)) {
    return rc::kTextNoMemory;
  }
  int32_t l = static_cast<int32_t>(length);
  if (capacity_ < l + 1) {
    // A text inside this block is never longer than the block, so growing
    // cannot move it away.
    int32_t result = Reserve(l + kAssignSlack);
    if (result != rc::kOk) return result;
  }
  // The text may be a part of this very block, so source and target can overlap. The extra byte is
  // the terminator.
  std::memmove(text_, text, length + 1);
  return rc::kOk;
}

int32_t CTextString::Assign(const CTextString& other) {
  return Assign(other.text_);
}

// Nonzero frees the block and returns to the shared empty text; zero clears the whole capacity,
// not just the text, and keeps the block for reuse.
void CTextString::ReleaseOrWipe(int32_t release) {
  if (block_ == nullptr) return;
  if (release != 0) {
    platform::BlockUnlock(block_);
    platform::BlockFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    text_ = const_cast<char*>(kSharedEmpty);
  } else {
    std::memset(text_, 0, static_cast<size_t>(capacity_));
  }
}

// Sets the block to exactly n bytes, up or down, without the slack Reserve adds. It does not
// create a block, and text beyond n - 1 bytes is cut off.
int32_t CTextString::Resize(int32_t n) {
  if (block_ == nullptr) return rc::kOk;
  // Even an empty text needs the byte for its terminator.
  if (n < 1) n = 1;
  // The text must stay terminated inside the smaller block.
  if (n < capacity_) text_[n - 1] = 0;
  platform::BlockUnlock(block_);
  platform::MemoryBlock resized =
      platform::BlockResize(block_, static_cast<size_t>(n));
  int32_t result = rc::kOk;
  if (resized != nullptr) {
    block_ = resized;
  } else {
    result = rc::kTextNoMemory;
  }
  char* locked = static_cast<char*>(platform::BlockLock(block_));
  if (locked == nullptr) {
    platform::BlockFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    text_ = const_cast<char*>(kSharedEmpty);
    return rc::kTextLockFailed;
  }
  text_ = locked;
  // Growing here does no zero fill; the terminator stays where it was.
  if (resized != nullptr) capacity_ = n;
  // After a failed resize the old block is locked again with its old capacity, but a cut made
  // above stays.
  return result;
}

// Adds text behind the present one. On a missing or empty text nothing changes and the result is
// success.
int32_t CTextString::Append(const char* text) {
  if (text == nullptr || text[0] == 0) return rc::kOk;
  size_t add = std::strlen(text);
  size_t have = std::strlen(text_);
  if (add + have > static_cast<size_t>(INT32_MAX - 2 - kGrowSlack)) {
    return rc::kTextNoMemory;
  }
  // Appending part of this very text: growing may move it, so keep its
  // offset.
  bool own = Owns(text);
  ptrdiff_t offset = own ? text - text_ : 0;
  int32_t result = Reserve(static_cast<int32_t>(have + add + 2));
  if (result != rc::kOk) return result;
  const char* source = own ? text_ + offset : text;
  // Both lengths were measured beforehand, which matters when the text is appended to itself: with
  // "ab", have and add are 2, the move overwrites the old terminator at 2, and the new one goes to
  // 4, giving "abab".
  std::memmove(text_ + have, source, add);
  text_[have + add] = 0;
  return rc::kOk;
}

// Replaces the text with a followed by b, where null counts as empty. With nothing to join, the
// present text is left alone.
int32_t CTextString::Concat(const char* a, const char* b) {
  size_t la = a != nullptr ? std::strlen(a) : 0;
  size_t lb = b != nullptr ? std::strlen(b) : 0;
  if (la + lb == 0) return rc::kOk;
  if (la + lb > static_cast<size_t>(INT32_MAX - 2 - kGrowSlack)) {
    return rc::kOk;
  }
  // Copies first: either text may be this object's own.
  ScratchText joined(la + lb + 1);
  if (joined.get() == nullptr) return rc::kOk;
  if (la > 0) std::memcpy(joined.get(), a, la);
  if (lb > 0) std::memcpy(joined.get() + la, b, lb);
  joined.get()[la + lb] = 0;
  if (!Ensure(static_cast<int32_t>(la + lb + 2))) return rc::kOk;
  std::memcpy(text_, joined.get(), la + lb + 1);
  return rc::kOk;
}

// Guesses how many bytes a format will need, leaning to the high side for numbers. "ID %5d: %s"
// with 7 and "abc" gives 3 + 32 + 2 + 3 = 40, while the real text has 13. It reads a copy of args,
// because FormatV goes through the same arguments again. Each conversion handled has to take its
// argument with the type that was passed, or those after it are misread.
int32_t CTextString::FormatEstimate(const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list ap;
  va_copy(ap, args);
  int64_t total = 0;
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      total += static_cast<int64_t>(CharBytes(p));
      p = platform::CharNext(p);
      continue;
    }
    ++p;
    if (*p == 0) break;
    if (*p == '%') {
      total += 1;
      ++p;
      continue;
    }
    int64_t width = 0;
    bool width_given = false;
    for (;; ++p) {
      if (*p == '#') {
        total += 2;
      } else if (*p == '*') {
        int w = va_arg(ap, int);
        width = w < 0 ? -static_cast<int64_t>(w) : w;
        width_given = true;
      } else if (*p != '-' && *p != '+' && *p != '0' && *p != ' ') {
        break;
      }
    }
    if (!width_given) {
      while (*p >= '0' && *p <= '9') {
        // Stops growing past INT32_MAX, so an endless row of digits cannot overflow the 64-bit
        // value.
        if (width < INT32_MAX) width = width * 10 + (*p - '0');
        ++p;
      }
    }
    int64_t precision = 0;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int w = va_arg(ap, int);
        precision = w < 0 ? 0 : w;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          if (precision < INT32_MAX) precision = precision * 10 + (*p - '0');
          ++p;
        }
      }
    }
    bool narrow = false;
    bool wide = false;
    for (;; ++p) {
      if (*p == 'h') {
        narrow = true;
      } else if (*p == 'l') {
        wide = true;
      } else if (*p != 'F' && *p != 'L' && *p != 'N') {
        break;
      }
    }
    char conversion = *p;
    if (conversion == 0) break;
    ++p;
    int64_t item = 0;
    switch (conversion) {
      case 'c':
      case 'C':
        (void)va_arg(ap, int);
        item = 2;
        break;
      case 's':
      case 'S':
        if (wide && !narrow) {
          const wchar_t* w = va_arg(ap, const wchar_t*);
          item = w != nullptr ? static_cast<int64_t>(std::wcslen(w)) : 6;
        } else {
          const char* s = va_arg(ap, const char*);
          item = s != nullptr ? static_cast<int64_t>(std::strlen(s)) : 6;
        }
        // An empty string must not count as 0, because item == 0 marks the numeric conversions
        // below and the field width would be lost: "%10s" with "" still adds 10.
        if (item < 1) item = 1;
        break;
      default:
        break;
    }
    if (item != 0) {
      // The width is a minimum and the precision a limit: "%5s" with "ab" counts 5, and "%.3s"
      // with "abcdef" counts 3.
      if (width < item) width = item;
      if (precision != 0 && precision < width) width = precision;
      total += width;
    } else {
      switch (conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
          // long is 64 bits in the native build: take what was passed.
          if (wide) {
            (void)va_arg(ap, long);
          } else {
            (void)va_arg(ap, int);
          }
          // A number counts at least 32 bytes, so "%5d" adds 32 and "%40d" adds 40.
          total += width + precision > 32 ? width + precision : 32;
          break;
        case 'p':
          (void)va_arg(ap, void*);
          total += width + precision > 32 ? width + precision : 32;
          break;
        case 'e':
        case 'f':
        case 'g':
        case 'G':
          (void)va_arg(ap, double);
          total += width + precision > 128 ? width + precision : 128;
          break;
        case 'n':
          (void)va_arg(ap, void*);
          break;
        default:
          break;
      }
    }
    // Capped after every conversion, so the sum stays within the 32-bit result.
    if (total > INT32_MAX / 2) total = INT32_MAX / 2;
  }
  va_end(ap);
  return static_cast<int32_t>(total);
}

// Works in three passes over the arguments: the estimate, a measuring run and the real one, each
// on its own copy because a va_list can be read once. The measured length decides; the estimate
// just sizes the first Reserve. The result is the length of the text afterwards, also when nothing
// could be formatted.
int32_t CTextString::FormatV(const char* format, va_list args) {
  if (format == nullptr) return Length();
  int32_t estimate = FormatEstimate(format, args);
  // Formatted into a scratch buffer first: an argument may be this very
  // text, and the text must stay as it was when the block cannot grow.
  va_list measure;
  va_copy(measure, args);
  // With a null buffer and size 0, vsnprintf writes nothing and returns the length without the
  // terminator, or a negative value on error.
  int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0 || needed > INT32_MAX - 2 * kGrowSlack) return Length();
  ScratchText out(static_cast<size_t>(needed) + 1);
  if (out.get() == nullptr) return Length();
  va_list write;
  va_copy(write, args);
  std::vsnprintf(out.get(), static_cast<size_t>(needed) + 1, format, write);
  va_end(write);
  (void)Reserve(estimate);
  // The estimate fell short: grow to the exact length.
  if (!Ensure(needed + 1)) return Length();
  std::memcpy(text_, out.get(), static_cast<size_t>(needed) + 1);
  // Gives back the surplus when the estimate was far above the real length.
  ReleaseBuffer(-1);
  return Length();
}

int32_t CTextString::Length() const {
  if (block_ == nullptr) return 0;
  // Bounded: a caller of GetBuffer may have filled the whole block.
  const void* end = std::memchr(text_, 0, static_cast<size_t>(capacity_));
  return end != nullptr ? static_cast<int32_t>(static_cast<const char*>(end) - text_)
                        : capacity_;
}

char CTextString::CharAt(int32_t i) const {
  // The check is in bytes but the loop counts characters. With two double-byte characters Length
  // is 4, so i = 3 passes; the loop then stops at the terminator after two steps and the result is
  // 0.
  if (i < 0 || i >= Length()) return 0;
  const char* p = text_;
  for (int32_t k = 0; k < i && *p != 0; ++k) p = platform::CharNext(p);
  return *p;
}

void CTextString::SetCharAt(int32_t i, char ch) {
  if (i < 0 || i >= Length()) return;
  char* p = text_;
  for (int32_t k = 0; k < i && *p != 0; ++k) {
    p = const_cast<char*>(platform::CharNext(p));
  }
  // Keeps the terminator from being overwritten when i lies beyond the last character.
  if (*p != 0) *p = ch;
}

// Start and count are bytes. A count of -1 means up to the end, a smaller one gives an empty text,
// and a negative start counts as 0. "conduit" from 3 with count 10 has 4 bytes available and gives
// "duit".
CTextString CTextString::Substring(int32_t start, int32_t count) const {
  CTextString result("");
  int32_t length = Length();
  if (start < 0) start = 0;
  if (start >= length || count == 0 || count < -1) return result;
  int32_t available = length - start;
  if (count == -1 || count > available) count = available;
  size_t n = platform::FitBytes(text_ + start, static_cast<size_t>(count));
  ScratchText part(n + 1);
  if (part.get() == nullptr) return result;
  std::memcpy(part.get(), text_ + start, n);
  part.get()[n] = 0;
  (void)result.Assign(part.get());
  return result;
}

platform::ModuleHandle CTextString::ResourceModule() const { return module_; }

void CTextString::SetResourceModule(platform::ModuleHandle module) {
  module_ = module;
}

// Hands out the block for direct writing, with at least n bytes including the terminator; n of 0
// or less asks for the block as it is. The pointer holds until the next call that resizes or frees
// the block. After writing, ReleaseBuffer restores the terminator and the size.
char* CTextString::GetBuffer(int32_t n) {
  if (n > 0) {
    if (!Ensure(n)) return nullptr;
  } else if (block_ == nullptr) {
    return nullptr;
  }
  return text_;
}

void CTextString::ReleaseBuffer(int32_t n) {
  if (block_ == nullptr) return;
  // A caller may have filled the block to its last byte.
  text_[capacity_ - 1] = 0;
  int32_t length = Length();
  // Shrinks just when more than kGrowSlack bytes lie idle, which spares a resize after small
  // changes.
  if (length + kGrowSlack < capacity_) (void)Resize(length + kGrowSlack);
  if (n != -1 && n >= 0 && n < length) {
    char* p = text_;
    for (int32_t k = 0; k < n && *p != 0; ++k) {
      p = const_cast<char*>(platform::CharNext(p));
    }
    *p = 0;
  }
}

char* CTextString::SetLength(int32_t n) {
  if (n < -1) n = 0;
  if (Length() == 0) {
    // An empty text merely gets room for n bytes and the terminator; its length remains 0 until
    // the caller writes.
    if (n >= 0) (void)Reserve(n + 1);
    if (block_ != nullptr) text_[0] = 0;
    return text_;
  }
  int32_t length = Length();
  // -1 keeps the text and returns surplus memory.
  if (n == -1) {
    if (length + kGrowSlack < capacity_) (void)Resize(length + kGrowSlack);
    return text_;
  }
  // The terminator needs a byte of its own beyond n.
  if (n >= capacity_) {
    (void)Reserve(n + 1);
    return text_;
  }
  if (n + kGrowSlack < capacity_) (void)Resize(n + kGrowSlack);
  text_[n] = 0;
  return text_;
}

CTextString CTextString::Prefix(int32_t n) const {
  int32_t length = Length();
  if (n <= 0 || length == 0) return CTextString("");
  // The full copy takes the resource module along, whereas Substring builds its result from the
  // text alone.
  if (n >= length) return CTextString(*this);
  return Substring(0, n);
}

CTextString CTextString::Suffix(int32_t n) const {
  int32_t length = Length();
  if (n <= 0 || length == 0) return CTextString("");
  // Counts bytes from the end: "conduit" with n = 3 starts at offset 7 - 3 = 4 and gives "uit".
  if (n >= length) return CTextString(*this);
  return CTextString(text_ + (length - n));
}

CTextString& CTextString::operator=(char ch) {
  char one[2] = {ch, 0};
  (void)Assign(one);
  return *this;
}

CTextString& CTextString::operator=(const CTextString& other) {
  // Equal pointers mean self-assignment or two objects on the shared empty text; either way there
  // is nothing to copy. The resource module of this object stays as it was.
  if (other.text_ != text_) (void)Assign(other);
  return *this;
}

CTextString& CTextString::operator=(const char* text) {
  if (text == nullptr || text[0] == 0) {
    Wipe();
  } else if (text != text_) {
    (void)Assign(text);
  }
  return *this;
}

CTextString& CTextString::operator+=(char ch) {
  char one[2] = {ch, 0};
  (void)Append(one);
  return *this;
}

CTextString& CTextString::operator+=(const char* text) {
  if (text != nullptr && text[0] != 0) (void)Append(text);
  return *this;
}

CTextString& CTextString::operator+=(const CTextString& other) {
  (void)Append(other.text_);
  return *this;
}

int32_t CTextString::Compare(const CTextString& other) const {
  return platform::Compare(c_str(), other.c_str());
}

int32_t CTextString::Compare(const char* text) const {
  return platform::Compare(c_str(), text != nullptr ? text : "");
}

int32_t CTextString::CompareNoCase(const char* text) const {
  return platform::CompareNoCase(c_str(), text != nullptr ? text : "");
}

// Returns the leading run of characters found in set: "12ab" with "0123456789" gives "12". A first
// character outside set makes the count 0, which Substring answers with an empty text.
CTextString CTextString::SpanIn(const char* set) const {
  if (set == nullptr) return CTextString("");
  const char* p = text_;
  while (*p != 0 && CharInSet(p, CharBytes(p), set)) p = platform::CharNext(p);
  return Substring(0, static_cast<int32_t>(p - text_));
}

CTextString CTextString::SpanNotIn(const char* set) const {
  // An empty set stops nothing, so a null one returns the whole text, the reverse of SpanIn.
  if (set == nullptr) set = "";
  const char* p = text_;
  while (*p != 0 && !CharInSet(p, CharBytes(p), set)) {
    p = platform::CharNext(p);
  }
  return Substring(0, static_cast<int32_t>(p - text_));
}

void CTextString::ToUpper() {
  // Without a block text_ is the shared constant, which an in-place change must not touch.
  if (block_ != nullptr) platform::ToUpper(text_);
}

void CTextString::ToLower() {
  if (block_ != nullptr) platform::ToLower(text_);
}

void CTextString::Reverse() {
  if (block_ != nullptr) platform::Reverse(text_);
}

void CTextString::TrimRight() { TrimRight(" \t\n\v\f\r"); }

void CTextString::TrimRight(char ch) {
  char set[2] = {ch, 0};
  TrimRight(set);
}

// Walks forward, since in double-byte text a step back cannot tell a second byte from a character
// of its own. run marks where the latest unbroken run of set characters began and is dropped at
// any other character: in "ab  c  " it is set at 2, cleared at 4 and set again at 5, so the text
// is cut to "ab  c".
void CTextString::TrimRight(const char* set) {
  if (block_ == nullptr || set == nullptr || set[0] == 0) return;
  char* run = nullptr;
  for (char* p = text_; *p != 0; p = const_cast<char*>(platform::CharNext(p))) {
    if (FirstByteInSet(*p, set)) {
      if (run == nullptr) run = p;
    } else {
      run = nullptr;
    }
  }
  if (run != nullptr) *run = 0;
}

void CTextString::TrimLeft(const char* set) {
  if (block_ == nullptr || set == nullptr || set[0] == 0) return;
  const char* p = text_;
  while (*p != 0 && FirstByteInSet(*p, set)) p = platform::CharNext(p);
  // The ranges overlap, and the extra byte brings the terminator along.
  if (p != text_) std::memmove(text_, p, std::strlen(p) + 1);
}

void CTextString::TrimLeft(char ch) {
  char set[2] = {ch, 0};
  TrimLeft(set);
}

void CTextString::TrimLeft() { TrimLeft(" \t\n\v\f\r"); }

// Keeps the first word here and returns what follows without its leading white space: "add  two
// words" becomes "add" and returns "two words". A text that is empty, is a single word or starts
// with white space stays unchanged and returns an empty text. The rest is copied before the cut,
// which overwrites its first byte.
CTextString CTextString::SplitFirstWord() {
  CTextString rest("");
  if (block_ == nullptr || text_[0] == 0 || IsWhite(text_[0])) return rest;
  char* p = text_;
  while (*p != 0 && !IsWhite(*p)) p = const_cast<char*>(platform::CharNext(p));
  if (*p == 0) return rest;
  (void)rest.Assign(p);
  rest.TrimLeft();
  *p = 0;
  return rest;
}

int32_t CTextString::Find(const char* text) const {
  if (text == nullptr || text[0] == 0 || text_[0] == 0) return -1;
  return static_cast<int32_t>(platform::FindText(text_, text));
}

int32_t CTextString::Find(char ch) const {
  if (text_[0] == 0 || ch == 0) return -1;
  // The cast keeps a byte from 0x80 up from turning into a negative number where char is signed.
  return static_cast<int32_t>(
      platform::FindChar(text_, static_cast<unsigned char>(ch)));
}

int32_t CTextString::Find(const CTextString& other) const {
  return Find(other.text_);
}

int32_t CTextString::FindLast(char ch) const {
  if (text_[0] == 0 || ch == 0) return -1;
  return static_cast<int32_t>(
      platform::FindLastChar(text_, static_cast<unsigned char>(ch)));
}

// Returns the byte offset of the first character that is in set, or -1 if there is none.
int32_t CTextString::FindAny(const char* set) const {
  if (set == nullptr || set[0] == 0) return -1;
  for (const char* p = text_; *p != 0; p = platform::CharNext(p)) {
    if (CharInSet(p, CharBytes(p), set)) return static_cast<int32_t>(p - text_);
  }
  return -1;
}

// Returns 1 when a text was loaded and 0 otherwise. An object with no module set takes this module
// and keeps it for later calls.
int32_t CTextString::LoadFromResource(uint32_t id) {
  if (module_ == nullptr) module_ = platform::ThisModule();
  if (module_ == nullptr) return 0;
  char local[256];
  int n = platform::LoadResourceString(module_, id, local,
                                       static_cast<int>(sizeof(local)));
  // The local buffer holds 255 characters and the terminator, so a shorter result is surely
  // complete, while 255 may be a cut text.
  if (n < 255) {
    if (n <= 0) {
      Wipe();
      return 0;
    }
    // A text that cannot be taken in is not loaded.
    return Assign(local) == rc::kOk ? 1 : 0;
  }
  // The text may be longer than the local buffer: load into the block with
  // room to spare until the text stops short of the end.
  int32_t size = 256;
  // The size is raised before each try, so the first is 512. A result of 511 leaves just the
  // terminator's byte, may again be cut, and leads to a try with 768.
  do {
    if (size > INT32_MAX - 256) return 0;
    size += 256;
    char* buffer = GetBuffer(size);
    if (buffer == nullptr) return 0;
    n = platform::LoadResourceString(module_, id, buffer, size);
  } while (size - n <= 1);
  ReleaseBuffer(-1);
  return n > 0 ? 1 : 0;
}

bool CTextString::IsEmpty() const { return text_ == nullptr || text_[0] == 0; }

void CTextString::Clear() { Wipe(); }

void CTextString::Format(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  (void)FormatV(format, args);
  va_end(args);
}

void CTextString::Format(uint32_t id, ...) {
  // The template goes into an object of its own, so this text stays intact and may itself be among
  // the arguments.
  CTextString format("");
  format.SetResourceModule(module_);
  // An absent text formats as an empty one.
  (void)format.LoadFromResource(id);
  va_list args;
  va_start(args, id);
  (void)FormatV(format.c_str(), args);
  va_end(args);
}

// The operators join into a new object, so neither operand changes.
CTextString operator+(const CTextString& a, const CTextString& b) {
  CTextString result;
  (void)result.Concat(a.c_str(), b.c_str());
  return result;
}

CTextString operator+(const CTextString& a, const char* b) {
  CTextString result;
  (void)result.Concat(a.c_str(), b);
  return result;
}

CTextString operator+(const char* a, const CTextString& b) {
  CTextString result;
  (void)result.Concat(a, b.c_str());
  return result;
}

CTextString operator+(const CTextString& a, char b) {
  // A b of 0 makes this an empty text, and the result is then a copy of a's text.
  char one[2] = {b, 0};
  CTextString result;
  (void)result.Concat(a.c_str(), one);
  return result;
}
