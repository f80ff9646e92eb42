// CTextString: the conduit's growable, NUL-terminated text in the ANSI code
// page, where a character takes one or two bytes. The bytes live in one
// movable memory block (platform/module.h) with a generous growth policy:
// at least 256 bytes, 256 bytes of slack on assignment, 64 on growth.
// Lengths, offsets and counts are bytes unless a comment says characters.
//
// Storage results: 0, -501 (allocating or resizing the block failed),
// -502 (locking a new block failed). On a failure the text stays as it was.
#ifndef SUPPORT_TEXT_STRING_H_
#define SUPPORT_TEXT_STRING_H_

#include <cstdarg>
#include <cstdint>

#include "platform/module.h"

class CTextString {
 public:
  static constexpr int32_t kMinBlock = 256;
  static constexpr int32_t kAssignSlack = 256;
  static constexpr int32_t kGrowSlack = 64;

  // Reserves 256 bytes at once.
  CTextString();
  // An empty or null text leaves the object without a block.
  CTextString(const char* text);  // NOLINT: converting on purpose
  CTextString(const CTextString& other);
  // Allocate(capacity).
  explicit CTextString(int32_t capacity);

  /* 0 */ virtual ~CTextString();
  // Nothing when the capacity is at least n. Without a block Allocate(n);
  // else the block grows to n + 64 bytes, the new part zero-filled.
  /* 1 */ virtual int32_t Reserve(int32_t n);
  // A zero-filled block of max(n, 256) bytes; a block held before is
  // released first.
  /* 2 */ virtual int32_t Allocate(int32_t n);
  /* 3 */ virtual int32_t Assign(const char* text);
  /* 4 */ virtual int32_t Assign(const CTextString& other);
  // release != 0: free the block (no block, shared empty text). 0: zero
  // every byte of the block, which stays.
  /* 5 */ virtual void ReleaseOrWipe(int32_t release);
  // The block becomes exactly n bytes (at least 1; a longer text is cut).
  /* 6 */ virtual int32_t Resize(int32_t n);
  /* 7 */ virtual int32_t Append(const char* text);
  // This becomes a followed by b (null counts as empty); both empty leaves
  // the object as it was. 0.
  /* 8 */ virtual int32_t Concat(const char* a, const char* b);
  // Formats with the C library's printf rules, after reserving the
  // estimate of FormatEstimate; output longer than the estimate grows the
  // block to the exact length. The text stays as it was when the block
  // cannot grow. Result: the length of the text.
  /* 9 */ virtual int32_t FormatV(const char* format, va_list args);
  /* 10 */ virtual int32_t Length() const;
  // i counts characters; 0 at or past the end.
  /* 11 */ virtual char CharAt(int32_t i) const;
  /* 12 */ virtual void SetCharAt(int32_t i, char ch);
  // count bytes from byte offset start (-1: to the end), never splitting a
  // double-byte character.
  /* 13 */ virtual CTextString Substring(int32_t start, int32_t count) const;
  /* 14 */ virtual platform::ModuleHandle ResourceModule() const;
  /* 15 */ virtual void SetResourceModule(platform::ModuleHandle module);
  // Reserves n bytes when n > 0 and returns the writable text; null when
  // the block cannot hold n bytes (so that nobody writes past it) or, for
  // n <= 0, when no block is held.
  /* 16 */ virtual char* GetBuffer(int32_t n);
  // Shrinks the block to length + 64 when that is smaller; then, when n is
  // not -1 and below the length, cuts the text at character n.
  /* 17 */ virtual void ReleaseBuffer(int32_t n);
  // See the definition; always leaves room for the terminator.
  /* 18 */ virtual char* SetLength(int32_t n);
  /* 19 */ virtual CTextString Prefix(int32_t n) const;
  /* 20 */ virtual CTextString Suffix(int32_t n) const;
  /* 21 */ virtual CTextString& operator=(char ch);
  /* 22 */ virtual CTextString& operator=(const CTextString& other);
  /* 23 */ virtual CTextString& operator=(const char* text);
  /* 24 */ virtual CTextString& operator+=(char ch);
  /* 25 */ virtual CTextString& operator+=(const char* text);
  /* 26 */ virtual CTextString& operator+=(const CTextString& other);
  /* 27 */ virtual int32_t Compare(const CTextString& other) const;
  /* 28 */ virtual int32_t Compare(const char* text) const;
  /* 29 */ virtual int32_t CompareNoCase(const char* text) const;
  /* 30 */ virtual CTextString SpanIn(const char* set) const;
  /* 31 */ virtual CTextString SpanNotIn(const char* set) const;
  /* 32 */ virtual void ToUpper();
  /* 33 */ virtual void ToLower();
  /* 34 */ virtual void Reverse();
  /* 35 */ virtual void TrimRight();
  /* 36 */ virtual void TrimRight(char ch);
  /* 37 */ virtual void TrimRight(const char* set);
  /* 38 */ virtual void TrimLeft(const char* set);
  /* 39 */ virtual void TrimLeft(char ch);
  /* 40 */ virtual void TrimLeft();
  // Keeps the text before the first white space; returns the rest from
  // there with its leading white space removed. No white space, or text
  // beginning with it: unchanged, and an empty result.
  /* 41 */ virtual CTextString SplitFirstWord();
  // Byte offsets, -1 when absent or when either side is empty.
  /* 42 */ virtual int32_t Find(const char* text) const;
  /* 43 */ virtual int32_t Find(char ch) const;
  /* 44 */ virtual int32_t Find(const CTextString& other) const;
  /* 45 */ virtual int32_t FindLast(char ch) const;
  /* 46 */ virtual int32_t FindAny(const char* set) const;
  // Loads string resource id; nonzero when a non-empty text was loaded.
  /* 47 */ virtual int32_t LoadFromResource(uint32_t id);
  /* 48 */ virtual bool IsEmpty() const;
  /* 49 */ virtual void Clear();

  void Release() { ReleaseOrWipe(1); }
  void Wipe() { ReleaseOrWipe(0); }

  // The text; the shared empty text while no block is held.
  const char* text() const { return text_; }
  const char* c_str() const { return text_ != nullptr ? text_ : ""; }
  int32_t capacity() const { return capacity_; }
  bool HasBlock() const { return block_ != nullptr; }

  bool operator==(const char* text) const { return Compare(text) == 0; }

  // A null format does nothing.
  void Format(const char* format, ...);
  // The format is string resource id.
  void Format(uint32_t id, ...);

  // The bytes FormatV reserves ahead of formatting: the format walked
  // character by character, each item estimated from its width, precision
  // and conversion (numbers 32, floating point 128, texts their length).
  static int32_t FormatEstimate(const char* format, va_list args);

 private:
  // Reserve, returning whether the block now holds n bytes.
  bool Ensure(int32_t n);
  // Whether p points into this object's block.
  bool Owns(const char* p) const;

  int32_t capacity_ = 0;
  char* text_;
  platform::MemoryBlock block_ = nullptr;
  platform::ModuleHandle module_ = nullptr;
};

CTextString operator+(const CTextString& a, const CTextString& b);
CTextString operator+(const CTextString& a, const char* b);
CTextString operator+(const char* a, const CTextString& b);
CTextString operator+(const CTextString& a, char b);

#endif  // SUPPORT_TEXT_STRING_H_
