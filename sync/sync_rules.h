// The rule tables of the sync engine: which actions a pair of sync states
// calls for. A key is built from the records' sync states (a record's status
// flags, or 32 when it has none; 64 when the other side has no record with
// that ID); an action set is a word of action bits, executed from the lowest
// bit to the highest by CSyncDriver::ApplyActions.
#ifndef SYNC_SYNC_RULES_H_
#define SYNC_SYNC_RULES_H_

#include <cstdint>

namespace sync_rules {

// Sync states beyond the status flags.
constexpr uint32_t kStateUnchanged = 32;
constexpr uint32_t kStateAbsent = 64;

// Comparison marks of the slow handheld pass.
constexpr uint32_t kMarkDiffer = 0x10000000;
constexpr uint32_t kMarkEqual = 0x20000000;

// Action bits. A is the handheld record, B the desktop record.
constexpr uint32_t kRemoveDesktop = 0x1;              // RD
constexpr uint32_t kArchiveRemoveDesktop = 0x2;       // ARD
constexpr uint32_t kDeleteHandheld = 0x4;             // DH
constexpr uint32_t kArchiveDeleteHandheld = 0x8;      // ADH
constexpr uint32_t kAddToHandheld = 0x10;             // AH
constexpr uint32_t kAddToDesktop = 0x20;              // AD
constexpr uint32_t kReplaceDesktop = 0x40;            // PD
constexpr uint32_t kReplaceHandheld = 0x80;           // PH
constexpr uint32_t kDuplicateIfDifferent = 0x100;     // DD
constexpr uint32_t kResolveHandheldArchived = 0x200;  // XH
constexpr uint32_t kResolveDesktopArchived = 0x400;   // XD
constexpr uint32_t kResolveBothArchived = 0x800;      // XB
constexpr uint32_t kDuplicate = 0x2000;               // DU
constexpr uint32_t kDeleteHandheldById = 0x10000;     // DI
constexpr uint32_t kLogModifiedDeleted = 0x1000000;   // LM
constexpr uint32_t kNoAction = 0x10000000;

// Key of the handheld passes: handheld state in the upper half.
constexpr uint32_t HandheldKey(uint32_t handheld_state, uint32_t desktop_state) {
  return (handheld_state << 16) | desktop_state;
}

// The four tables of the record synchronization and the two of the
// whole-database copies. A key that is not in a table yields 0.
uint32_t FastHandheld(uint32_t key);
uint32_t SlowHandheld(uint32_t key);
uint32_t FastDesktop(uint32_t key);
uint32_t SlowDesktop(uint32_t key);
uint32_t HandheldCopy(uint32_t key);  // key: handheld state << 16
uint32_t DesktopCopy(uint32_t key);   // key: desktop state

}  // namespace sync_rules

#endif  // SYNC_SYNC_RULES_H_
