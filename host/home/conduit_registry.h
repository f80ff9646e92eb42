// The conduit registry of a home (conduits.ini): one section per creator
// ID, in the order of registration; the fields in the order they were
// first written, named values with a "Value." prefix:
//
//   [MInd]
//   Kind=1
//   Directory=Dudozod
//   Library=Zozeziv.so
//   Information=Flash cards
//   Title=VavavadEdadure
//   Value.TypeID=DATA
//
// A library is named by its file name; it lives in the HotSync Manager's
// folder (LibraryPath).
#ifndef HOST_HOME_CONDUIT_REGISTRY_H_
#define HOST_HOME_CONDUIT_REGISTRY_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/home/hotsync_home.h"

namespace hs {

enum class ConduitField { kLibrary, kDirectory, kInformation, kTitle,
                          kUserName };

struct ConduitRegistration {
  std::string creator_id;
  int32_t kind = 0;  // the value the registration was created with
  std::string library;
  std::string directory;
  std::string information;
  std::string title;
  std::string user_name;
  // Named values ("TypeID") in the order written.
  std::vector<std::pair<std::string, std::string>> values;
  // Which fields have been written at all (a title may be written empty).
  bool has_library = false;
  bool has_title = false;
  bool has_information = false;
};

class CConduitRegistry {
 public:
  explicit CConduitRegistry(const CHotSyncHome& home) : home_(home) {}

  // kExists when the creator ID is registered already.
  int32_t Create(const std::string& creator_id, int32_t kind);
  // kNotFound when it is not registered.
  int32_t Remove(const std::string& creator_id);
  int32_t Find(const std::string& creator_id,
               ConduitRegistration* registration) const;
  int32_t List(std::vector<ConduitRegistration>* registrations) const;
  // Writes one field; kNotFound when the creator ID is not registered.
  int32_t SetField(const std::string& creator_id, ConduitField field,
                   const std::string& value);
  int32_t SetValue(const std::string& creator_id, const std::string& name,
                   const std::string& value);
  // kNotFound for an unregistered creator ID or an unset value.
  int32_t GetValue(const std::string& creator_id, const std::string& name,
                   std::string* value) const;

  // The full path of a registered library: the HotSync Manager's folder
  // and the library's name.
  std::string LibraryPath(const ConduitRegistration& registration) const;

 private:
  std::string FilePath() const { return home_.Path("conduits.ini"); }
  // Loads the registry and checks every registration in it: nothing is
  // written over a registry that does not read cleanly.
  int32_t LoadChecked(CIniFile* file) const;
  // Sets one entry of a registration and saves the registry.
  int32_t SetEntry(const std::string& creator_id, const std::string& name,
                   const std::string& value);

  const CHotSyncHome& home_;
};

}  // namespace hs

#endif  // HOST_HOME_CONDUIT_REGISTRY_H_
