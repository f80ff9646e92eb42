/*
 * Reads and writes one user's conduit settings in an INI file under that user's path, loading it
 * on each call and saving it whole after a change. Unlike the conduit registry, it checks no entry
 * names and needs no earlier registration.
 */
#include "host/home/conduit_settings.h"

#include "host/home/home_result.h"

namespace hs {

std::string CConduitSettings::FilePath() const {
  return user_.path + platform::PathSeparator() + "conduits.ini";
}

int32_t CConduitSettings::Get(const std::string& creator_id,
                              const std::string& name,
                              std::string* value) const {
  CIniFile file;
  const int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  // A missing section and a missing name both end as kNotFound; load errors have returned above.
  return file.Get(creator_id, name, value) ? kOk : kNotFound;
}

int32_t CConduitSettings::Set(const std::string& creator_id,
                              const std::string& name,
                              const std::string& value) {
  CIniFile file;
  int32_t result = home_.Load(FilePath(), &file);
  // Each step runs only if the one before succeeded, so a refused name or value never reaches the
  // file.
  if (result == kOk) result = file.Set(creator_id, name, value);
  if (result == kOk) result = home_.Save(FilePath(), file);
  return result;
}

int32_t CConduitSettings::Remove(const std::string& creator_id,
                                 const std::string& name) {
  CIniFile file;
  const int32_t result = home_.Load(FilePath(), &file);
  if (result != kOk) return result;
  // Returns before saving, so a failed removal does not rewrite the file.
  if (!file.Remove(creator_id, name)) return kNotFound;
  return home_.Save(FilePath(), file);
}

}  // namespace hs
