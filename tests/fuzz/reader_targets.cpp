/*
 * Wraps readers of outside input in functions that take raw bytes and answer kRefused, kAccepted
 * or kBroken, and pairs each with a function that makes valid inputs for it. kTargets ties the
 * pairs to names; a caller finds a pair with FindTarget, takes its seeds, and feeds them and
 * altered copies to the reader. Readers of desktop files write the bytes to a fixed name in one
 * scratch folder, open them there and compare the file afterwards. The others work in memory, and
 * some store or format what they read and read it again. Because the file names are fixed, two
 * inputs of one file target must not run at the same time.
 */
#include "tests/fuzz/reader_targets.h"

#include <cstring>
#include <string>
#include <vector>

#include "handheld/sync_library.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/palm_database.h"
#include "host/handheld/pdb_codec.h"
#include "host/home/ini_file.h"
#include "host/link/dlp_desktop.h"
#include "host/link/dlp_fields.h"
#include "host/link/dlp_packet.h"
#include "host/link/dlp_protocol.h"
#include "host/link/dlp_reader.h"
#include "host/link/dlp_types.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "installer/setup_config.h"
#include "platform/env.h"
#include "product/card_record.h"
#include "product/dudozod_decision_file.h"
#include "product/dudozod_desktop_db.h"
#include "records/category_table.h"
#include "records/p_category.h"
#include "records/sync_record.h"
#include "store/desktop_db.h"
#include "tests/testing/fixture.h"
#include "tests/testing/temp_dir.h"

namespace fuzz {
namespace {

// One scratch folder for the whole run: the readers open real files.
const std::string& Scratch() {
  // Created on the first call and never deleted, so no destructor takes the folder away while a
  // reader still uses the path.
  static vvtest::TempDir* dir = new vvtest::TempDir("fuzz");
  static const std::string path = dir->path();
  return path;
}

// True only when every byte reached the file. A reader is judged against exactly these bytes, so a
// partial write must not count as input.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  platform::Env* env = platform::Env::Default();
  (void)env->RemoveFile(path);  // absent is fine
  platform::File* file = nullptr;
  if (env->OpenFile(path, platform::FileAccess::kWrite,
                    platform::FileDisposition::kCreateAlways, &file) != 0) {
    return false;
  }
  uint32_t put = 0;
  // An empty input skips Write: put stays 0, equals size, and the result is an empty file and
  // true.
  const int32_t error =
      size == 0 ? 0 : file->Write(data, static_cast<uint32_t>(size), &put);
  delete file;
  return error == 0 && put == size;
}

// A file that cannot be opened gives an empty vector, and a failed read ends the loop with what
// came so far. For a non-empty input the callers then see a different size and report kBroken.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  platform::File* file = nullptr;
  if (platform::Env::Default()->OpenFile(
          path, platform::FileAccess::kRead,
          platform::FileDisposition::kOpenExisting, &file) != 0) {
    return bytes;
  }
  uint8_t buffer[65536];
  uint32_t got = 0;
  // Ends on an error or on a read that gets nothing. With full reads, a file of 70000 bytes takes
  // one of 65536, one of 4464 and a last one of 0.
  while (file->Read(buffer, sizeof(buffer), &got) == 0 && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  delete file;
  return bytes;
}

// ---- the handheld's database files -----------------------------------

int ReadPdb(const uint8_t* data, size_t size) {
  hh::CPalmDatabase db;
  std::string error;
  if (hh::CPdbCodec::Decode(data, size, &db, &error) != 0) return kRefused;
  // What was read writes again (or is refused with a reason).
  std::vector<uint8_t> out;
  (void)hh::CPdbCodec::Encode(db, &out, &error);
  // Decoding alone decides the outcome. Encode runs so that whatever an odd input decoded to also
  // passes through the writer.
  return kAccepted;
}

// A fixture that yields no bytes is left out. Without VV_SOURCE_DIR the paths start at the working
// directory, so the run must then start at the top of the source tree; with no fixture found the
// list is empty, which the mutation test rejects.
std::vector<std::vector<uint8_t>> PdbSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  std::string source;
  if (!platform::Env::Default()->GetVariable("VV_SOURCE_DIR", &source)) {
    source = ".";
  }
  for (const char* name : {"DatebookDB.pdb", "OnBoard.prc"}) {
    std::vector<uint8_t> bytes =
        vvtest::ReadFixture(source + "/host/handheld/testdata/" + name);
    if (!bytes.empty()) seeds.push_back(bytes);
  }
  return seeds;
}

// The category area of an application-information block, as a handheld
// or a desktop file hands it over: what loads must store again and load
// back to the same categories.
int ReadAppInfo(const uint8_t* data, size_t size) {
  // The mutation test passes a null pointer with size 0, so this is answered before the table sees
  // it.
  if (data == nullptr) return kRefused;
  CCategoryTable table;
  if (table.LoadFromAppInfo(data, static_cast<uint32_t>(size)) != 0) {
    return kRefused;
  }
  uint8_t area[kCategoryAreaSize] = {0};
  // Goes in as the room in area; the second table is built with whatever length the call leaves
  // here.
  uint32_t length = sizeof area;
  if (table.StoreToAppInfo(area, &length) != 0) return kBroken;
  CCategoryTable again(area, length);
  if (again.GetCount() != table.GetCount()) return kBroken;
  // Compares index by index, because equal counts would still hold if a category moved from index
  // 2 to 3. Empty places must match too; of a category itself only the unique ID is compared.
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    CPCategory* a = table.GetAt(i);
    CPCategory* b = again.GetAt(i);
    if ((a == nullptr) != (b == nullptr)) return kBroken;
    if (a != nullptr && a->GetUniqueId() != b->GetUniqueId()) return kBroken;
  }
  return kAccepted;
}

std::vector<std::vector<uint8_t>> AppInfoSeeds() {
  // Four bytes follow the category area, so the seed is a block longer than the area itself.
  std::vector<uint8_t> area(kCategoryAreaSize + 4, 0);
  const char* names[] = {"Unfiled", "Tiere", "K\xe4se", "Verben"};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&area[kCategoryAreaNames + 16 * i], names[i],
                std::strlen(names[i]));
    // Index 0 keeps ID 0; indexes 1 to 3 get 17, 18 and 19.
    area[kCategoryAreaIds + i] = static_cast<uint8_t>(i == 0 ? 0 : 16 + i);
  }
  area[1] = 0x06;  // names 1 and 2 changed
  // The highest ID given above, 16 + 3. It has to follow when a name is added to the list.
  area[kCategoryAreaLastId] = 19;
  return {area};
}

// ---- the desktop's files ---------------------------------------------

// Reads path with a fresh manager in each mode that loads the file, walks
// its records, and lets it go without saving.
// Reads the file with a fresh manager in each mode that loads it, walks
// its records by ID and by index, and lets it go without saving.
template <typename Manager>
int ReadDesktop(const char* file_name) {
  // One mode that opens the file is enough for kAccepted; a later mode that refuses does not take
  // it back.
  int outcome = kRefused;
  // Mode 2 is left out: it is the one DesktopSeeds uses to write a new file instead of loading
  // one.
  for (int32_t mode : {0, 1, 3}) {
    Manager db(nullptr, 3, "Vocab", file_name, Scratch().c_str(), mode);
    if (db.Open() != 0) continue;
    outcome = kAccepted;
    CSyncRecord record;
    for (uint32_t i = 0; i < db.capacity(); ++i) {
      // The index runs over capacity, and a place may hold no record. Each record found is looked
      // up again by its own ID, so damaged IDs also go through the search.
      const CSyncRecord* at = db.RecordAt(i);
      if (at != nullptr) (void)db.ReadById(at->GetId(), &record, 0);
    }
    (void)db.LoadCategories();
  }
  return outcome;
}

template <typename Manager>
int ReadDesktopInput(const char* file_name, const uint8_t* data,
                     size_t size) {
  const std::string path = Scratch() + "/" + file_name;
  if (!WriteFile(path, data, size)) return kRefused;  // nothing to read
  // The managers are destroyed before this returns, so a write made by a destructor would show in
  // the comparison as well.
  const int outcome = ReadDesktop<Manager>(file_name);
  // A reader never changes what it reads.
  const std::vector<uint8_t> after = ReadFile(path);
  // With size 0 the data pointer may be null, so memcmp is not reached then.
  const bool same = after.size() == size &&
                    (size == 0 || std::memcmp(after.data(), data, size) == 0);
  // A changed file outweighs the outcome: a reader that refuses its input must leave it alone too.
  return same ? outcome : kBroken;
}

int ReadGenericFile(const uint8_t* data, size_t size) {
  return ReadDesktopInput<CDesktopDb>("GenericDB.DAT", data, size);
}
int ReadProductFile(const uint8_t* data, size_t size) {
  return ReadDesktopInput<CDudozodDesktopDb>("Vocab.dat", data, size);
}
// The file name is the only argument that differs from ReadProductFile, so the extension has to
// stay as it is here and in CardSeeds.
int ReadCardFile(const uint8_t* data, size_t size) {
  return ReadDesktopInput<CDudozodDesktopDb>("Vocab.kkt", data, size);
}

// A small database of each kind, written by the managers themselves in the
// handheld-overwrites-desktop mode: two categories, three records.
template <typename Manager>
std::vector<std::vector<uint8_t>> DesktopSeeds(const char* file_name) {
  // The readers use the same names in this folder. Removing the file first keeps an earlier input
  // from being taken for the start of the seed.
  const std::string path = Scratch() + "/" + file_name;
  (void)platform::Env::Default()->RemoveFile(path);
  {
    Manager db(nullptr, 3, "Vocab", file_name, Scratch().c_str(), 2);
    if (db.Open() != 0) return {};
    (void)db.SetDbInfo("Vocab", 8, 0x44415441, 0x4D496E64, 3, 1, 2, 3, 4);
    std::vector<uint8_t> app(276 + 16, 0);
    std::memcpy(&app[2], "Unfiled", 7);
    std::memcpy(&app[2 + 16], "Verbs", 5);
    // The IDs follow sixteen names of 16 bytes: 2 + 16 * 16 = 258 holds the ID of Unfiled, 259
    // that of Verbs.
    app[2 + 16 * 16] = 0;
    app[2 + 16 * 16 + 1] = 1;
    GeneralInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    info.capacity = static_cast<uint16_t>(app.size());
    info.data_length = static_cast<uint16_t>(app.size());
    info.data = app.data();
    (void)db.SetAppInfo(&info);
    // One text holds a byte above 0x7F, which is negative where char is signed.
    const char* texts[][2] = {{"Hund", "dog"}, {"K\xe4se", "cheese"},
                              {"laufen", "to run"}};
    uint32_t id = 0x100;
    for (const auto& text : texts) {
      card_record::Fields fields;
      card_record::PutTime(fields.time, 0x11223344);
      fields.value = 2;
      fields.first = text[0];
      fields.second = text[1];
      const std::vector<uint8_t> bytes = card_record::Build(fields);
      CSyncRecord record;
      (void)record.SetData(static_cast<uint32_t>(bytes.size()), bytes.data());
      record.SetId(id++);
      // Uses id after the increment: records 0x100, 0x101 and 0x102 get categories 1, 0 and 1, so
      // both categories are in use.
      record.SetCategory(static_cast<int32_t>(id & 1));
      (void)db.InsertRecord(&record);
    }
    // A failure gives an empty list, which the mutation test reports as a missing seed.
    if (db.Save() != 0) return {};
  }
  // Read only after the block above has destroyed the manager, so nothing it does on closing is
  // missed.
  std::vector<uint8_t> bytes = ReadFile(path);
  (void)platform::Env::Default()->RemoveFile(path);
  if (bytes.empty()) return {};
  return {bytes};
}

std::vector<std::vector<uint8_t>> GenericSeeds() {
  return DesktopSeeds<CDesktopDb>("GenericDB.DAT");
}
std::vector<std::vector<uint8_t>> ProductSeeds() {
  return DesktopSeeds<CDudozodDesktopDb>("Vocab.dat");
}
std::vector<std::vector<uint8_t>> CardSeeds() {
  return DesktopSeeds<CDudozodDesktopDb>("Vocab.kkt");
}

// ---- the host's and setupkit's text files ----------------------------

int ReadIni(const uint8_t* data, size_t size) {
  hs::CIniFile ini;
  // The string is built with its length, so a zero byte inside the input reaches the parser
  // instead of ending the text.
  const int32_t result =
      ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
  return result == 0 ? kAccepted : kRefused;
}

std::vector<std::vector<uint8_t>> IniSeeds() {
  const std::string text =
      "[Users]\r\nCount=1\r\nUser0=Ada Lovelace\r\n\r\n[Conduit0]\r\n"
      "CreatorID=MInd\r\nTypeID=DATA\r\nDirectory=Dudozod\r\n; note\r\n";
  return {std::vector<uint8_t>(text.begin(), text.end())};
}

int ReadSetupConfig(const uint8_t* data, size_t size) {
  installer::CSetupConfig config;
  std::string output;
  // No result is looked at and any text counts as accepted, the empty one included; the target
  // checks that Read copes with the input.
  config.Read(std::string(reinterpret_cast<const char*>(data), size), &output);
  return kAccepted;
}

std::vector<std::vector<uint8_t>> SetupConfigSeeds() {
  const std::string text =
      "; setupkit configuration\nCREATORID=MInd\nTYPEID=DATA\n"
      "DLL_INSTALL=Zozeziv.so\nDIRECTORY=Dudozod\nTITLE=VavavadEdadure\n"
      "INFORMATION=Synchronizes cards\nUSERNAME=Ada\nINSTALL=Vocab.pdb\n";
  return {std::vector<uint8_t>(text.begin(), text.end())};
}

// The virtual handheld's user file: what parses formats to a text that
// parses to the same fields.
int ReadHandheldInfo(const uint8_t* data, size_t size) {
  hh::CHandheldInfo info;
  std::string error;
  if (info.Parse(std::string(reinterpret_cast<const char*>(data), size),
                 &error) != 0) {
    return kRefused;
  }
  const std::string text = info.Format();
  hh::CHandheldInfo again;
  // Comparing the two texts covers each field that Format writes, without a list of fields to keep
  // up to date here.
  if (again.Parse(text, &error) != 0 || again.Format() != text) return kBroken;
  return kAccepted;
}

std::vector<std::vector<uint8_t>> HandheldInfoSeeds() {
  // Holds numbers in decimal and in hexadecimal, so mutations start from both spellings.
  const std::string text =
      "[User]\nName=Ada Lovelace\nUserID=12345\nLastSyncPC=0x1\n"
      "LastSyncTime=1766400000\nLastSuccessTime=1766400000\n# note\n"
      "[System]\nRomVersion=0x03503000\nLocale=0\nProductID=palmV\n";
  return {std::vector<uint8_t>(text.begin(), text.end())};
}

// The conduit's own file of decisions in the user's directory: read, asked
// for its times and marks, and never changed by the reading.
int ReadDecisionFile(const uint8_t* data, size_t size) {
  // The object below is given only the folder, so the input must lie under the name it looks for.
  const std::string path = Scratch() + "/" + kDecisionFileName;
  if (!WriteFile(path, data, size)) return kRefused;
  CDudozodDecisionFile file(Scratch());
  std::string reason;
  const int outcome = file.Load(&reason) == 0 ? kAccepted : kRefused;
  // Asked even when Load refused the file. Two names occur in the seed, one is empty and one looks
  // like a section heading.
  for (const char* name : {"Vocab", "DudozodDB", "", "[x]"}) {
    int64_t time = 0;
    (void)file.LastDecided(name, &time);
    (void)file.LastDecidedReadable(name);
    (void)file.Unfinished(name);
  }
  const std::vector<uint8_t> after = ReadFile(path);
  const bool same = after.size() == size &&
                    (size == 0 || std::memcmp(after.data(), data, size) == 0);
  return same ? outcome : kBroken;
}

std::vector<std::vector<uint8_t>> DecisionFileSeeds() {
  // Includes a negative time and a comment line beside the ordinary entries.
  const std::string text =
      "[LastDecided]\r\nDudozodDB=1766400000\r\nVocab=-5\r\n\r\n"
      "[UnfinishedCopy]\r\nDudozodDB=1766400300\r\n; kept\r\n";
  return {std::vector<uint8_t>(text.begin(), text.end())};
}

// ---- a handheld's answers over the network -------------------------

// The input is everything a handheld sends; the desktop asks what a
// HotSync asks and decodes whatever comes back.
class InputStream : public dlp::CByteStream {
 public:
  // Keeps the pointer without copying, so the input must outlive the stream.
  InputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t Read(uint8_t* buffer, size_t n, size_t* got) override {
    // Checked before the subtraction below, which therefore cannot wrap. An empty input reports a
    // closed link on the first read.
    if (at_ >= size_) return dlp::kLinkClosed;
    // May give less than asked: with 10 bytes left and 64 wanted it gives 10, and the caller has
    // to ask again.
    const size_t k = n < size_ - at_ ? n : size_ - at_;
    std::memcpy(buffer, data_ + at_, k);
    at_ += k;
    *got = k;
    return dlp::kLinkOk;
  }
  // Requests are dropped, so the answers depend on the input alone and not on what was asked.
  int32_t Write(const uint8_t*, size_t) override { return dlp::kLinkOk; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

int ReadNetSession(const uint8_t* data, size_t size) {
  InputStream stream(data, size);
  dlp::CNetSyncFramer framer(&stream, dlp::CNetSyncFramer::kDesktop);
  dlp::CDlpDesktop desktop(&framer);
  // Without a connection there is nothing to decode. Past this point results are ignored, so one
  // bad answer does not keep the next requests from being tried.
  if (desktop.Start(true) != 0) return kRefused;
  dlp::DlpUserInfo user;
  (void)desktop.ReadUserInfo(&user);
  std::vector<dlp::DlpDbInfo> databases;
  (void)desktop.ReadDatabases(&databases);
  // Stays 0 if OpenDB does not set it; the requests below are sent all the same.
  uint8_t handle = 0;
  (void)desktop.OpenConduit();
  (void)desktop.OpenDB(0, 0x80, "MemoDB", &handle);
  uint16_t count = 0;
  (void)desktop.ReadOpenDBInfo(handle, &count);
  std::vector<uint8_t> block;
  (void)desktop.ReadBlock(false, handle, &block);
  std::vector<uint32_t> ids;
  (void)desktop.ReadRecordIDList(handle, 0, 500, &ids);
  // Asks for the first ID of the list, or for ID 1 when the list came back empty.
  dlp::DlpRecord record;
  (void)desktop.ReadRecordById(handle, ids.empty() ? 1 : ids[0], &record);
  (void)desktop.ReadNextModified(handle, &record);
  (void)desktop.ReadResourceByIndex(handle, 0, &record);
  // The record sent back is whatever the reads above left in it, so data from the input also
  // passes through the encoding of a request.
  uint32_t id = 0;
  (void)desktop.WriteRecord(handle, record, &id);
  (void)desktop.EndOfSync(0);
  // Read once the connection opened; what follows answers other requests.
  return kAccepted;
}

// The handheld's side of the recorded sessions, each one input.
std::vector<std::vector<uint8_t>> NetSessionSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  std::string source;
  if (!platform::Env::Default()->GetVariable("VV_SOURCE_DIR", &source)) {
    source = ".";
  }
  for (const char* name : {"read-memo-test.net.json", "list-db-test.net.json",
                           "sync-db-test.net.json"}) {
    const std::vector<uint8_t> json =
        vvtest::ReadFixture(source + "/host/link/testdata/" + name);
    const std::string text(json.begin(), json.end());
    std::vector<uint8_t> seed;
    // Joins the data of the "read" entries in file order into one byte stream, the form in which
    // InputStream hands it out.
    for (size_t at = text.find("\"read\""); at != std::string::npos;
         at = text.find("\"read\"", at + 1)) {
      // 9 is the length of the searched text including the opening quote, so start is the first
      // hex digit. The spacing in the fixture must match exactly.
      const size_t start = text.find("\"data\": \"", at) + 9;
      const size_t end = text.find('"', start);
      // Two digits make one byte: "9001" gives 0x90 and 0x01. A single digit left at the end is
      // dropped.
      for (size_t i = start; i + 1 < end; i += 2) {
        seed.push_back(static_cast<uint8_t>(
            std::stoi(text.substr(i, 2), nullptr, 16)));
      }
    }
    if (!seed.empty()) seeds.push_back(seed);
  }
  return seeds;
}

// ---- the network link ------------------------------------------------

// One frame off the wire, its packet read both as a request and as a
// response, and every argument through every field decoder.
int ReadLinkFrame(const uint8_t* data, size_t size) {
  uint8_t xid = 0;
  std::vector<uint8_t> payload;
  if (dlp::CNetSyncFramer::ParseFrame(data, size, &xid, &payload) != 0) {
    return kRefused;
  }
  // Becomes kAccepted if the payload decodes as a request, as a response or as both.
  int outcome = kRefused;
  for (bool response : {false, true}) {
    dlp::CDlpPacket packet;
    if (dlp::CDlpPacket::Decode(payload.data(), payload.size(), response,
                                &packet) != 0) {
      continue;
    }
    outcome = kAccepted;
    (void)packet.Encode();
    dlp::DlpSysInfo sys;
    (void)dlp::CDlpFields::DecodeSysInfo(packet, &sys);
    for (const dlp::DlpArgument& argument : packet.arguments) {
      dlp::DlpUserInfo user;
      uint8_t flags = 0;
      dlp::DlpRecord record;
      (void)dlp::CDlpFields::DecodeUserInfo(argument.data, &user);
      (void)dlp::CDlpFields::DecodeWriteUser(argument.data, &user, &flags);
      (void)dlp::CDlpFields::DecodeRecord(argument.data, &record);
      (void)dlp::CDlpFields::DecodeResource(argument.data, &record);
      // A database list: a few header bytes, then entries.
      for (size_t skip : {0, 4}) {
        // Data shorter than the skipped bytes would make the subtraction below wrap to a huge
        // size.
        if (argument.data.size() < skip) continue;
        dlp::CDlpReader reader(argument.data.data() + skip,
                               argument.data.size() - skip);
        dlp::DlpDbInfo info;
        // Stops at the first entry that does not decode, and after 64 at the latest, which bounds
        // the work for one frame.
        for (int i = 0; i < 64 && dlp::CDlpFields::DecodeDbInfo(&reader, &info);
             ++i) {
        }
      }
    }
  }
  return outcome;
}

std::vector<std::vector<uint8_t>> LinkSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // Appends to seeds by reference; each packet is encoded first and then wrapped in a frame, the
  // reverse of what ReadLinkFrame undoes.
  auto frame = [&seeds](const dlp::CDlpPacket& packet) {
    seeds.push_back(dlp::CNetSyncFramer::Format(1, packet.Encode()));
  };
  dlp::DlpUserInfo user;
  user.user_id = 4711;
  user.user_name = "Ada Lovelace";
  dlp::CDlpPacket read_user(dlp::kReadUserInfo, true);
  read_user.Add(0x20)->data = dlp::CDlpFields::EncodeUserInfo(user);
  frame(read_user);
  dlp::CDlpPacket write_user(dlp::kWriteUserInfo, false);
  write_user.Add(0x20)->data = dlp::CDlpFields::EncodeWriteUser(user, 0x0F);
  frame(write_user);
  dlp::DlpSysInfo sys;
  sys.product_id = {1, 2, 3, 4};
  dlp::CDlpPacket read_sys(dlp::kReadSysInfo, true);
  dlp::CDlpFields::EncodeSysInfo(sys, &read_sys);
  frame(read_sys);
  dlp::DlpDbInfo info;
  info.name = "Vocab";
  info.type = 0x44415441;
  info.creator = 0x4D496E64;
  dlp::CDlpPacket list(dlp::kReadDBList, true);
  // Four bytes stand before the two entries; the skip of 4 in ReadLinkFrame steps over them.
  std::vector<uint8_t> entries = {0, 1, 0, 2};
  dlp::CDlpFields::EncodeDbInfo(info, &entries);
  dlp::CDlpFields::EncodeDbInfo(info, &entries);
  list.Add(0x20)->data = entries;
  frame(list);
  dlp::DlpRecord record;
  record.id = 0x100001;
  record.attributes = 0x40;
  record.category = 2;
  record.data = {0x11, 0x22, 0x33, 0x44, 2, 5, 4, 'H', 'u', 'n', 'd', 0,
                 'd', 'o', 'g', 0, 0};
  dlp::CDlpPacket read_record(dlp::kReadRecord, true);
  read_record.Add(0x20)->data = dlp::CDlpFields::EncodeRecord(record);
  frame(read_record);
  return seeds;
}

// The names are the ones the mutation test lists, so a new target needs an entry in both places.
// The row of null pointers must stay last, since FindTarget has no other end to stop at.
const ReaderTarget kTargets[] = {
    {"pdb", ReadPdb, PdbSeeds},
    {"generic_file", ReadGenericFile, GenericSeeds},
    {"product_file", ReadProductFile, ProductSeeds},
    {"card_file", ReadCardFile, CardSeeds},
    {"ini", ReadIni, IniSeeds},
    {"setup_config", ReadSetupConfig, SetupConfigSeeds},
    {"net_session", ReadNetSession, NetSessionSeeds},
    {"link_frame", ReadLinkFrame, LinkSeeds},
    {"app_info", ReadAppInfo, AppInfoSeeds},
    {"handheld_info", ReadHandheldInfo, HandheldInfoSeeds},
    {"decision_file", ReadDecisionFile, DecisionFileSeeds},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const ReaderTarget* Targets() { return kTargets; }

// Compares the text of the names. The result points into the static table and is not to be
// deleted; an unknown name gives nullptr, which callers have to check.
const ReaderTarget* FindTarget(const std::string& name) {
  for (const ReaderTarget* t = kTargets; t->name != nullptr; ++t) {
    if (name == t->name) return t;
  }
  return nullptr;
}

}  // namespace fuzz
