/*
 * Turns the states of a handheld record and a desktop record into a set of action flags for a sync
 * engine to carry out. Six constant tables hold the decisions, one for each pairing of sync kind
 * and pass plus one for each overwrite direction. The first lookup of any kind copies all six into
 * key-sorted arrays, and from then on each public function is a binary search in its own array.
 * Nothing is changed after that build, so results depend on the key alone. A key without a row
 * gives 0.
 */
#include "sync/sync_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace sync_rules {
namespace {

// One decision: key is matched as a whole, never as a mask or range, and actions may hold several
// flags joined with OR, as in RD | DH, which asks for work on both sides.
struct Rule {
  uint32_t key;
  uint32_t actions;
};

// Short names for the table cells.
constexpr uint32_t RD = kRemoveDesktop;
// Archiving variants are names of their own, so a row picks RD or ARD for the desktop side and DH
// or ADH for the handheld side. K(1, 2) gives ARD | DH: the desktop copy is archived and the
// handheld one is deleted without archiving.
constexpr uint32_t ARD = kArchiveRemoveDesktop;
constexpr uint32_t DH = kDeleteHandheld;
constexpr uint32_t ADH = kArchiveDeleteHandheld;
constexpr uint32_t AH = kAddToHandheld;
constexpr uint32_t AD = kAddToDesktop;
constexpr uint32_t PD = kReplaceDesktop;
constexpr uint32_t PH = kReplaceHandheld;
constexpr uint32_t DD = kDuplicateIfDifferent;
constexpr uint32_t XH = kResolveHandheldArchived;
constexpr uint32_t XD = kResolveDesktopArchived;
constexpr uint32_t XB = kResolveBothArchived;
constexpr uint32_t DU = kDuplicate;
constexpr uint32_t DI = kDeleteHandheldById;
constexpr uint32_t LM = kLogModifiedDeleted;
constexpr uint32_t NA = kNoAction;

// U serves as a state on both sides and as a key in the desktop tables; X appears just as the
// desktop half of a handheld key, for a record with no desktop counterpart.
constexpr uint32_t U = kStateUnchanged;
constexpr uint32_t X = kStateAbsent;
// These are ORed onto a finished key, so their bits must stay clear of both state fields; an
// overlap would make a marked key equal to some other pair's key.
constexpr uint32_t DF = kMarkDiffer;
constexpr uint32_t EQ = kMarkEqual;

// Being constexpr, this lets the tables below be compile-time constants. The handheld state goes
// in the upper half, so K(4, 1) and K(1, 4) are different keys: the first replaces the desktop
// record in a fast sync, the second the handheld one.
constexpr uint32_t K(uint32_t handheld, uint32_t desktop) {
  return HandheldKey(handheld, desktop);
}

// Fast sync, handheld pass. Rows: handheld state; columns: desktop state.
constexpr Rule kFastHandheld[] = {
    {K(1, X), DH}, {K(1, U), RD | DH}, {K(1, 1), RD | DH}, {K(1, 2), ARD | DH},
    {K(1, 4), PH | LM}, {K(1, 5), RD | DH}, {K(1, 6), ARD | DH}, {K(1, 8), NA},

    {K(5, X), DH}, {K(5, U), RD | DH}, {K(5, 1), RD | DH}, {K(5, 2), ARD | DH},
    {K(5, 4), PH | LM}, {K(5, 5), RD | DH}, {K(5, 6), ARD | DH}, {K(5, 8), NA},

    {K(2, X), ADH}, {K(2, U), RD | ADH}, {K(2, 1), RD | ADH},
    {K(2, 2), RD | ADH}, {K(2, 4), PH | LM}, {K(2, 5), RD | ADH},
    {K(2, 6), ARD | DH}, {K(2, 8), NA},

    {K(6, X), ADH}, {K(6, U), RD | ADH}, {K(6, 1), RD | ADH},
    {K(6, 2), RD | ADH}, {K(6, 4), XH}, {K(6, 5), RD | ADH}, {K(6, 6), XB},
    {K(6, 8), NA},

    {K(3, X), ADH}, {K(3, U), RD | ADH}, {K(3, 1), RD | ADH},
    {K(3, 2), RD | ADH}, {K(3, 4), XH}, {K(3, 5), RD | ADH}, {K(3, 6), XB},
    {K(3, 8), NA},

    {K(7, X), ADH}, {K(7, U), RD | ADH}, {K(7, 1), RD | ADH},
    {K(7, 2), RD | ADH}, {K(7, 4), XH}, {K(7, 5), RD | ADH}, {K(7, 6), XB},
    {K(7, 8), NA},

    {K(4, X), AD}, {K(4, U), PD}, {K(4, 1), PD | LM}, {K(4, 2), PD | LM},
    {K(4, 4), DD}, {K(4, 5), PD | LM}, {K(4, 6), XD}, {K(4, 8), NA},

    {K(U, X), NA}, {K(U, U), NA}, {K(U, 1), RD | DH}, {K(U, 2), ARD | DH},
    {K(U, 4), PH}, {K(U, 5), RD | DH}, {K(U, 6), ARD | DH}, {K(U, 8), PH},
};

// Slow sync, handheld pass. Where a desktop counterpart exists and the
// handheld record is not deleted, the key carries the comparison mark:
// DF (contents differ) or EQ (equal).
constexpr Rule kSlowHandheld[] = {
    {K(1, X), DH}, {K(1, U), RD | DH}, {K(1, 1), RD | DH}, {K(1, 2), ARD | DH},
    {K(1, 4), PH | LM}, {K(1, 5), RD | DH}, {K(1, 6), ARD | DH}, {K(1, 8), NA},

    {K(5, X), DH}, {K(5, U), RD | DH}, {K(5, 1), RD | DH}, {K(5, 2), ARD | DH},
    {K(5, 4), PH | LM}, {K(5, 5), RD | DH}, {K(5, 6), ARD | DH}, {K(5, 8), NA},

    {K(2, X), ADH},
    {K(2, U) | DF, RD | ADH}, {K(2, U) | EQ, RD | ADH},
    {K(2, 1) | DF, RD | ADH}, {K(2, 1) | EQ, RD | ADH},
    {K(2, 2) | DF, ARD | ADH}, {K(2, 2) | EQ, RD | ADH},
    {K(2, 4) | DF, PH}, {K(2, 4) | EQ, RD | ADH},
    {K(2, 5) | DF, RD | ADH}, {K(2, 5) | EQ, RD | ADH},
    {K(2, 6) | DF, ARD | ADH}, {K(2, 6) | EQ, RD | ADH},
    {K(2, 8) | DF, NA}, {K(2, 8) | EQ, NA},

    {K(6, X), ADH},
    {K(6, U) | DF, RD | ADH}, {K(6, U) | EQ, RD | ADH},
    {K(6, 1) | DF, RD | ADH}, {K(6, 1) | EQ, RD | ADH},
    {K(6, 2) | DF, ARD | ADH}, {K(6, 2) | EQ, RD | ADH},
    {K(6, 4) | DF, DU | LM}, {K(6, 4) | EQ, RD | ADH},
    {K(6, 5) | DF, RD | ADH}, {K(6, 5) | EQ, RD | ADH},
    {K(6, 6) | DF, ARD | ADH}, {K(6, 6) | EQ, RD | ADH},
    {K(6, 8) | DF, NA}, {K(6, 8) | EQ, NA},

    // Deleted and archived: only the record the desktop lacks is handled.
    {K(3, X), ADH},
    {K(7, X), ADH},

    {K(4, X), AD},
    {K(4, U) | DF, PD}, {K(4, U) | EQ, NA},
    {K(4, 1) | DF, PD}, {K(4, 1) | EQ, RD | DH},
    {K(4, 2) | DF, PD | LM}, {K(4, 2) | EQ, ARD | DH},
    {K(4, 4) | DF, DU}, {K(4, 4) | EQ, NA},
    {K(4, 5) | DF, PD}, {K(4, 5) | EQ, RD | DH},
    {K(4, 6) | DF, DU}, {K(4, 6) | EQ, ARD | DH},
    {K(4, 8) | DF, NA}, {K(4, 8) | EQ, NA},

    {K(U, X), AD},
    {K(U, U) | DF, DU}, {K(U, U) | EQ, NA},
    {K(U, 1) | DF, RD | DH}, {K(U, 1) | EQ, RD | DH},
    {K(U, 2) | DF, ARD | DH}, {K(U, 2) | EQ, ARD | DH},
    {K(U, 4) | DF, PH}, {K(U, 4) | EQ, NA},
    {K(U, 5) | DF, RD | DH}, {K(U, 5) | EQ, RD | DH},
    {K(U, 6) | DF, ARD | DH}, {K(U, 6) | EQ, ARD | DH},
    {K(U, 8) | DF, DU}, {K(U, 8) | EQ, NA},
};

// Desktop pass, by the desktop record's state. States 11 and 15 have no
// row.
constexpr Rule kFastDesktop[] = {
    {U, NA},        {1, RD | DI},  {2, ARD | DI},  {3, ARD | DI},
    {4, PH},        {5, RD | DI},  {6, ARD | DI},  {7, ARD | DI},
    {8, AH},        {9, RD | DI},  {10, ARD | DI}, {12, AH},
    {13, RD | DI},  {14, ARD | DI},
};

// Differs from kFastDesktop in three ways: removals carry no DI, U is removed from the desktop
// instead of left alone, and state 4 is added to the handheld instead of replacing a record there.
// States 11 and 15 have no row here either.
constexpr Rule kSlowDesktop[] = {
    {U, RD},   {1, RD},   {2, ARD},  {3, ARD},  {4, AH},
    {5, RD},   {6, ARD},  {7, ARD},  {8, AH},   {9, RD},
    {10, ARD}, {12, AH},  {13, RD},  {14, ARD},
};

// Handheld overwrites desktop; key = handheld state << 16.
constexpr Rule kHandheldCopy[] = {
    {K(U, 0), AD},  {K(1, 0), NA},  {K(2, 0), ADH}, {K(3, 0), ADH},
    {K(4, 0), AD},  {K(5, 0), NA},  {K(6, 0), ADH}, {K(7, 0), ADH},
};

// Desktop overwrites handheld; key = desktop state.
constexpr Rule kDesktopCopy[] = {
    {U, AH},   {1, RD},   {2, ARD},  {3, ARD},  {4, AH},
    {5, RD},   {6, ARD},  {7, ARD},  {8, AH},   {9, RD},
    {10, ARD}, {12, AH},  {13, RD},  {14, ARD},
};

// A table's rules ordered by key, made at its first use: a HotSync looks a
// rule up for every record. The sort is stable, so a key written twice
// still yields its first row.
template <size_t N>
class SortedRules {
 public:
  // Taking the array by reference keeps N in the type, so a table of another length does not
  // compile and the copy fills rules_ exactly.
  explicit SortedRules(const Rule (&table)[N]) {
    std::copy(table, table + N, rules_.begin());
    std::stable_sort(rules_.begin(), rules_.end(),
                     [](const Rule& a, const Rule& b) { return a.key < b.key; });
  }
  // lower_bound yields the first rule whose key is not below the one sought, which may be a larger
  // key or the end, hence both checks. FastDesktop(11) stops at a larger key, fails the equality
  // test and returns 0.
  uint32_t Find(uint32_t key) const {
    const auto found = std::lower_bound(
        rules_.begin(), rules_.end(), key,
        [](const Rule& rule, uint32_t k) { return rule.key < k; });
    return found != rules_.end() && found->key == key ? found->actions : 0;
  }

 private:
  // Must stay sorted by key, since the binary search in Find relies on it; the constructor is the
  // one place that writes it.
  std::array<Rule, N> rules_;
};

}  // namespace

namespace {

// Every table in order of its keys, made once.
struct SortedTables {
  // std::size takes the length from the table itself, so adding or removing a row needs no change
  // here.
  SortedRules<std::size(kFastHandheld)> fast_handheld{kFastHandheld};
  SortedRules<std::size(kSlowHandheld)> slow_handheld{kSlowHandheld};
  SortedRules<std::size(kFastDesktop)> fast_desktop{kFastDesktop};
  SortedRules<std::size(kSlowDesktop)> slow_desktop{kSlowDesktop};
  SortedRules<std::size(kHandheldCopy)> handheld_copy{kHandheldCopy};
  SortedRules<std::size(kDesktopCopy)> desktop_copy{kDesktopCopy};
};

// A function-local static is built on the first call, and the language makes concurrent first
// callers wait until it is complete. The source tables are compile-time constants, so a lookup
// made while other statics are being initialised also works.
const SortedTables& Tables() {
  static const SortedTables tables;
  return tables;
}

}  // namespace

// Expects a key without DF or EQ; no row of this table carries a mark, so a marked key returns 0.
uint32_t FastHandheld(uint32_t key) { return Tables().fast_handheld.Find(key); }
// The mark must be present exactly where the table has it. K(2, 2) | DF gives ARD | ADH and K(2,
// 2) | EQ gives RD | ADH, but plain K(2, 2) finds nothing and returns 0, as does K(1, 2) with a
// mark added.
uint32_t SlowHandheld(uint32_t key) { return Tables().slow_handheld.Find(key); }
uint32_t FastDesktop(uint32_t key) { return Tables().fast_desktop.Find(key); }
uint32_t SlowDesktop(uint32_t key) { return Tables().slow_desktop.Find(key); }
// The desktop half of the key must be zero, so a key built for the handheld passes has to drop its
// desktop state and mark first.
uint32_t HandheldCopy(uint32_t key) { return Tables().handheld_copy.Find(key); }
uint32_t DesktopCopy(uint32_t key) { return Tables().desktop_copy.Find(key); }

}  // namespace sync_rules
