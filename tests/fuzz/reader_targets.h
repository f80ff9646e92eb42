// The readers of outside input, each behind one entry that takes a whole
// input as bytes: the handheld's .pdb/.prc files, the desktop's generic
// record files, product record files and card files, the host's INI files
// and setupkit's configuration file. The fuzz programs and the mutation
// test feed them the same way.
//
// Each entry returns normally for every input: a reader may refuse the
// input with its result code, but it never crashes, reads or writes out of
// bounds, leaks, or changes the file it read.
#ifndef TESTS_FUZZ_READER_TARGETS_H_
#define TESTS_FUZZ_READER_TARGETS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

enum ReadOutcome { kAccepted = 0, kRefused = 1, kBroken = -1 };

struct ReaderTarget {
  const char* name;
  // Reads one input: kAccepted or kRefused, or kBroken when the reader
  // broke one of the promises above that the entry can check itself (the
  // file it read was changed).
  int (*read)(const uint8_t* data, size_t size);
  // Valid inputs to start from (built here, or read from the test data).
  std::vector<std::vector<uint8_t>> (*seeds)();
};

// Every target, ending with a null name.
const ReaderTarget* Targets();
const ReaderTarget* FindTarget(const std::string& name);

}  // namespace fuzz

#endif  // TESTS_FUZZ_READER_TARGETS_H_
