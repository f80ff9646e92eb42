/*
 * Runs the hotsync command line: Main parses the words, checks the options against the help table,
 * settles the HotSync home and hands over to one method per command. Sync and Serve lead either to
 * the network code or to RunSync, which surrounds one HotSync operation with backups and a JSON
 * report; DryRun calls the same RunSync on scratch copies and then tells the differences.
 * Configure and Restore store settings that a later HotSync reads through CHomeAdapter. Commands
 * report through Usage and Fail, and their return value is the exit status of the program.
 */
#include "host/hotsync/hotsync_app.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "conduit/host_records.h"
#include "platform/exports.h"
#include "platform/interrupt_catcher.h"
#include "platform/registry_view.h"
#include "platform/text.h"
#include "host/handheld/civil_date.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/palm_database.h"
#include "host/handheld/pdb_codec.h"
#include "host/home/conduit_registry.h"
#include "host/home/conduit_settings.h"
#include "host/home/folder_lock.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/install_queue.h"
#include "host/home/user_list.h"
#include "host/handheld/handheld_folder.h"
#include "host/hotsync/handheld_adapter.h"
#include "host/hotsync/dry_run.h"
#include "host/hotsync/handheld_backup.h"
#include "host/hotsync/home_adapter.h"
#include "host/hotsync/hotsync_operation.h"
#include "host/hotsync/log_adapter.h"
#include "host/hotsync/progress_view.h"
#include "host/hotsync/result_text.h"
#include "host/hotsync/sync_connection.h"
#include "host/hotsync/sync_mode_choice.h"
#include "host/hotsync/sync_report.h"
#include "host/sync/sync_host.h"

#ifndef HOTSYNC_NETWORK
// Without the network part the listening options are still parsed and checked, but end in a
// message that this build has no network HotSync.
#define HOTSYNC_NETWORK 0
#endif
#if HOTSYNC_NETWORK
#include "host/hotsync/net_sync_commands.h"
#endif

#ifndef HOTSYNC_SYSTEM_REGISTRY
// This is tested in ordinary if statements as well, so both branches are compiled in every build
// and it has to expand to a number.
#define HOTSYNC_SYSTEM_REGISTRY 0
#endif

namespace hotsync {

namespace {

// The registry command and the dry run use the same key and value name, because the dry run must
// redirect exactly the value that names the card file.
const char kCardKey[] = "Software\\Rorizuviz\\Dudozod";
const char kCardValue[] = "Rudoze-DB";

// A command, the options it takes besides the ones every command takes
// (--home, --help; -v is the conduit's), and its usage text.
struct CommandHelp {
  const char* name;
  // Main refuses an option that is not listed here, so a new option of a command takes effect only
  // after it is added to its row.
  const char* options;  // blank-separated
  const char* text;
};

const char kValidModes[] =
    "the modes are fast, slow, handheld (overwrites desktop), desktop "
    "(overwrites handheld), nothing, or a number 0-7";

const char kEveryCommandsOptions[] = "--home --help";

// FindCommand searches this table by name. The first row, with the empty name, stands for the
// program without a command: it holds the general help and is the one row that allows --version,
// so "hotsync sync --version" is refused.
const CommandHelp kHelp[] = {
    {"", "--version",
     "usage: hotsync [--home DIR] [-v] COMMAND [ARGS]\n"
         "       hotsync --version\n"
         "\n"
         "The stand-in HotSync Manager.\n"
         "\n"
         "commands:\n"
         "  sync       run a HotSync operation with a virtual handheld\n"
         "  serve      run a HotSync for each handheld that connects over "
         "the network\n"
         "  users      create and list HotSync users\n"
         "  queue      queue files for installation on a user's handheld\n"
         "  log        show a user's last HotSync log\n"
         "  registry   name the Dudozod card file\n"
         "  handheld   initialise an empty virtual handheld\n"
         "  configure  set a conduit's next or default HotSync action\n"
         "  list       list the databases of a handheld folder\n"
         "  restore    put a backup of a handheld database back\n"
         "\n"
         "options:\n"
         "  --home DIR  the HotSync home (else HOTSYNC_HOME, else the "
         "default)\n"
         "  -v          verbose conduit log lines (read by the conduit)\n"
         "\n"
         "\"hotsync COMMAND --help\" describes a command.\n"},
    {"sync", "--handheld --mode --progress --no-progress --dry-run --listen "
             "--new-user --timeout",
     "usage: hotsync sync [--handheld DIR] [--mode MODE] [--dry-run] "
             "[--progress | --no-progress]\n"
             "       hotsync sync --listen [ADDRESS:]PORT [--new-user] "
             "[--timeout SECONDS] ...\n"
             "\n"
             "Runs a HotSync operation: every registered conduit with the "
             "handheld's\n"
             "databases of its creator ID, then the user's queued files; "
             "prints the\n"
             "HotSync log and appends it to the user's HotSync.log.\n"
             "\n"
             "  --handheld DIR  the virtual handheld (default: HOME/handheld)\n"
             "  --mode MODE     the sync mode for this run only: fast, slow,\n"
             "                  handheld (overwrites desktop), desktop "
             "(overwrites\n"
             "                  handheld), nothing, or a number 0-7\n"
             "  --dry-run       run the whole HotSync on scratch copies and "
             "tell what it\n"
             "                  would do: the log, conflicts, records and "
             "files; nothing\n"
             "                  is changed\n"
             "  --progress      show the database and records moved while a "
             "conduit runs\n"
             "                  (the default on a terminal; --no-progress "
             "turns it off)\n"
             "  --listen [ADDRESS:]PORT\n"
             "                  wait for one handheld to connect over the "
             "network (network\n"
             "                  HotSync, port 14238 on a handheld) and "
             "synchronize it;\n"
             "                  the loopback address unless ADDRESS is given\n"
             "  --new-user      make a handheld's user that is not a HotSync "
             "user of this\n"
             "                  desktop one, instead of refusing the handheld\n"
             "  --timeout SECONDS\n"
             "                  how long to wait for each answer of the "
             "handheld (60)\n"
             "\n"
             "Exit status: 0 done, 1 a part failed (see the log), 2 nothing "
             "was done.\n"},
    {"serve", "--listen --mode --progress --no-progress --new-user --timeout",
     "usage: hotsync serve [--listen [ADDRESS:]PORT] [--mode MODE] "
              "[--new-user]\n"
              "                     [--timeout SECONDS] [--progress | "
              "--no-progress]\n"
              "\n"
              "Listens for handhelds over the network (127.0.0.1:14238 unless "
              "--listen\n"
              "says otherwise) and runs one HotSync per connection, one at a "
              "time,\n"
              "until it is stopped. The options are those of \"hotsync sync\".\n"},
    {"users", "--id",
     "usage: hotsync users add NAME [--id N]\n"
              "       hotsync users list\n"
              "\n"
              "Creates a HotSync user with a desktop directory, or lists the "
              "users:\n"
              "one line each, name, desktop directory and user ID separated "
              "by tabs.\n"},
    {"queue", "--user --list --remove",
     "usage: hotsync queue --user NAME FILE...\n"
              "       hotsync queue --user NAME [--list]\n"
              "       hotsync queue --user NAME --remove FILE\n"
              "\n"
              "Queues .pdb and .prc files for installation on the user's "
              "handheld at\n"
              "the next HotSync. A file the HotSync would refuse (not a "
              ".pdb or .prc\n"
              "file, not a valid Palm database, a Dudozod .dat or .kkt file) "
              "is refused\n"
              "at once, with the reason. --list (or no file) lists the "
              "queue; --remove\n"
              "takes a file off it.\n"
              "\n"
              "Exit status: 0 done, 1 a file was refused or is not queued, 2 "
              "a wrong\n"
              "command line.\n"},
    {"log", "--user --json",
     "usage: hotsync log --user NAME [--json]\n"
            "\n"
            "Shows the user's last HotSync log. --json prints the last "
            "HotSync as JSON\n"
            "(the user's LastHotSync.json): start and end time, per conduit "
            "the sync\n"
            "mode asked for and its result, per database the records read "
            "and written\n"
            "through the sync library, and the log entries with their "
            "activity codes.\n"},
    {"registry", "--card-file",
     "usage: hotsync registry [--card-file PATH]\n"
     "\n"
     "Names the Dudozod card file (.kkt) that the conduit pairs with the\n"
     "handheld's card database; without --card-file, shows the current "
     "one.\n"
     "On Linux the value lives in the HotSync home's stand-in registry. On\n"
     "Windows the system registry holds it; set it there with\n"
     "  reg add \"HKLM\\Software\\Rorizuviz\\Dudozod\" /v Rudoze-DB /d PATH "
     "/f /reg:32\n"
     "(/reg:32: the conduit is a 32-bit library and reads the 32-bit view).\n"},
    {"handheld", "--user --id --connect --drop-after --fault --timeout",
     "usage: hotsync handheld init DIR --user NAME [--id N]\n"
                 "       hotsync handheld serve DIR --connect HOST:PORT "
                 "[--drop-after K]\n"
                 "                              [--fault KIND] [--timeout SECONDS]\n"
                 "\n"
                 "init makes DIR an empty virtual handheld that belongs to the "
                 "user NAME.\n"
                 "serve acts as the handheld DIR in a network HotSync: it "
                 "connects to the\n"
                 "desktop at HOST:PORT and answers it until the HotSync ends; "
                 "--drop-after K\n"
                 "drops the connection when the desktop's K-th packet comes "
                 "(for tests);\n"
                 "--fault stall, malformed or oversized does that instead "
                 "(drop: the default).\n"},
    {"list", "--handheld",
     "usage: hotsync list --handheld DIR\n"
     "\n"
     "Lists the databases of a handheld folder, one a line: name, type,\n"
     "creator, records (resources of a .prc), modification time (the\n"
     "handheld's local time) and the file. Files that are not databases\n"
     "are named on standard error (exit status 1).\n"},
    {"restore", "--user --handheld --generation",
     "usage: hotsync restore --user NAME DB [--generation K] "
     "[--handheld DIR]\n"
     "\n"
     "Puts a backup of a handheld database back into the handheld folder\n"
     "(default: HOME/handheld). Before a HotSync replaces or deletes a\n"
     "database file of the handheld, the previous file is kept in the\n"
     "user's directory as Backup/FILE.1 (the newest), .2 and .3. DB is the\n"
     "file name (Vocab.pdb) or the database name; K is 1 (the default) to "
     "3.\n"
     "The handheld's file before the restore is kept as the newest backup.\n"
     "The conduit's next HotSync action for the user becomes \"Handheld\n"
     "overwrites Desktop\" for one HotSync, so that the restored data\n"
     "reaches the desktop.\n"},
    {"configure", "--user --conduit --next --default --keep-side",
     "usage: hotsync configure --user NAME --conduit CREATOR\n"
     "                         [--next ACTION [--default]] [--keep-side SIDE]\n"
     "\n"
     "Without --next and --keep-side, the conduit's own HotSync action\n"
     "dialog asks (its CfgConduit export), showing the user's current\n"
     "settings; \"Set as default\" there makes the choice the default.\n"
     "\n"
     "Sets what the next HotSync does with a conduit's data (once), or with\n"
     "--default what every HotSync does. ACTION: fast, slow (both mean\n"
     "synchronize), handheld, desktop, nothing, or a number 0-7.\n"
     "--keep-side: whose categories win when they clash: handheld, desktop\n"
     "or none (the default).\n"},
};

// Blanks are put around both the list and the word so that only whole words match. Without them
// "--new" would be found inside "--new-user".
bool ListsWord(const char* list, const std::string& word) {
  const std::string text = std::string(" ") + list + " ";
  return text.find(" " + word + " ") != std::string::npos;
}

// The pointer leads into the static table and stays valid for the whole run; null means that there
// is no such command. An empty name finds the general row.
const CommandHelp* FindCommand(const std::string& name) {
  for (const CommandHelp& h : kHelp) {
    if (name == h.name) return &h;
  }
  return nullptr;
}

using CfgConduitFn = int32_t(VV_CDECL*)(int32_t kind, void* config,
                                        uint32_t* size);

// Gives -1 when the setting is missing, and a negative number too when ParseMode does not know the
// text, so callers need only test for below 0.
int32_t StoredAction(const hs::CConduitSettings& settings,
                     const std::string& creator, const char* key) {
  std::string text;
  if (settings.Get(creator, key, &text) != hs::kOk) return -1;
  int32_t mode = CSyncModeChoice::ParseMode(text.c_str());
  return mode;
}

// Lets the conduit's dialog (CfgConduit) choose the action, as the HotSync
// Manager's "Custom" dialog does. *action is -1 when the user cancelled.
// Returns 0 or the exit status after a message on err.
int AskConduit(platform::Env* env, const hs::CHotSyncHome& home,
               const hs::ConduitRegistration& registration,
               const hs::HotSyncUser& user,
               const hs::CConduitSettings& settings, int32_t* action,
               bool* as_default, std::ostream* err) {
  *action = -1;
  if (!registration.has_library) {
    *err << "hotsync: the conduit of " << registration.creator_id
         << " names no library\n";
    return 2;
  }
  std::string path = hs::CConduitRegistry(home).LibraryPath(registration);
  platform::Library* library = nullptr;
  int32_t rc = env->LoadLibrary(path, &library);
  // Both a result code and a null library are checked before the pointer is used. Deleting a null
  // pointer does nothing, so the cleanup fits either case.
  if (rc != 0 || library == nullptr) {
    *err << "hotsync: cannot load conduit library " << path << ": "
         << env->ErrorText(rc) << '\n';
    delete library;
    return 2;
  }
  auto cfg = reinterpret_cast<CfgConduitFn>(library->Symbol("CfgConduit"));
  if (cfg == nullptr) {
    *err << "hotsync: conduit library " << path
         << " has no HotSync action dialog (CfgConduit)\n";
    delete library;
    return 2;
  }
  const std::string creator = registration.creator_id;
  int32_t default_action = StoredAction(settings, creator, kDefaultActionKey);
  int32_t next_action = StoredAction(settings, creator, kNextActionKey);
  // The order matters: the default is settled first because the next action falls back on it. With
  // nothing stored both become fast; with only a default of "nothing" stored, the dialog shows
  // "nothing" for both.
  if (default_action < 0) default_action = kModeFast;
  if (next_action < 0) next_action = default_action;

  ActionConfig config;
  // Zeroing the whole structure also ends the user name: strncpy copies at most one byte less than
  // the field holds, so the last byte stays 0 and a longer name is cut off.
  std::memset(&config, 0, sizeof config);
  config.version = 1;
  config.size = sizeof config;
  config.value1 = 1;  // show the user's current settings
  std::strncpy(config.user_name, user.name.c_str(), sizeof config.user_name - 1);
  config.default_action = default_action;
  config.next_action = next_action;
  // -1 is no action, so a dialog that confirms without filling in a choice is caught by the range
  // check below.
  config.chosen_action = -1;
  config.default_choice = 0;  // stays 0 unless the user confirms
  uint32_t size = sizeof config;
  rc = cfg(0, &config, &size);
  // The answers are in config, which belongs to this function, so the library can go before they
  // are examined. cfg must not be called after this.
  delete library;
  if (rc != 0) {
    *err << "hotsync: the conduit's HotSync action dialog failed with result "
         << CResultText::WithMeaning(rc) << '\n';
    return 1;
  }
  // Two values count as confirmation: 1 makes the choice the default, 2 applies it to the next
  // HotSync. Anything else, such as the 0 set above, is a cancel: the result is 0 and *action is
  // still -1, which Configure reports as unchanged.
  if (config.default_choice != 1 && config.default_choice != 2) return 0;
  // The number comes from the conduit's library and would be stored as a setting, so it is checked
  // against the known range first.
  if (config.chosen_action < 0 || config.chosen_action > kModeHighest) {
    *err << "hotsync: the conduit chose an unknown action "
         << config.chosen_action << '\n';
    return 1;
  }
  *action = config.chosen_action;
  *as_default = config.default_choice == 1;
  return 0;
}

// At most ten digits are read into 64 bits, where even 9999999999 fits, and only then compared
// with the 32-bit limit: 4294967295 is accepted, 4294967296 is not. Signs and blanks are refused,
// and *id is left alone on failure.
bool ParseId(const std::string& text, uint32_t* id) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

const char kLastHotSyncFile[] = "LastHotSync.json";

// Handed to CSyncReport as a function pointer, so that the report can ask for the sync library's
// record counters without calling the library itself.
void SyncLibraryCounts(uint32_t* read, uint32_t* written) {
  *read = SyncHostRecordsRead();
  *written = SyncHostRecordsWritten();
}

// The offset is looked up for this very moment, so a change to or from summer time is taken into
// account.
int64_t LocalNow(platform::Env* env) {
  const int64_t now = env->NowUnix();
  return now + env->LocalOffset(now);
}

bool IsAbsolute(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  // A drive: "C:\x" (and "C:x", which Windows keeps per drive).
  return path.size() >= 2 && path[1] == ':';
}

// Makes a path given on the command line or in the environment absolute,
// so that a later command from another folder means the same files.
// Leading "./" parts are dropped; the path is left as given when the
// current directory cannot be read.
std::string Absolute(platform::Env* env, const std::string& path) {
  if (path.empty() || IsAbsolute(path)) return path;
  std::string cwd;
  if (env->GetCurrentDirectory(&cwd) != 0 || cwd.empty()) return path;
  std::string rest = path;
  // Repeats for "././x". The loop needs two characters, so a path that is just "." is left over
  // and is turned into the current directory itself by the next test.
  while (rest.size() >= 2 && rest[0] == '.' &&
         (rest[1] == '/' || rest[1] == '\\')) {
    rest.erase(0, 2);
  }
  if (rest == ".") rest.clear();
  const char sep = platform::PathSeparator();
  // A current directory that already ends in a separator, such as "C:\", would otherwise give a
  // doubled separator before the rest.
  if (cwd.back() == '/' || cwd.back() == '\\') cwd.pop_back();
  return rest.empty() ? cwd : cwd + sep + rest;
}

// Only the letters A to Z of text are lowered, not those of tail, so tail must be given in lower
// case: "CARDS.KKT" matches ".kkt", but nothing in capitals could match ".KKT".
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}

// Puts the result codes of the HotSync home into words for the end of a message; a code not listed
// is shown as its number.
std::string HomeError(int32_t rc) {
  switch (rc) {
    case hs::kNotFound: return "not found";
    case hs::kExists: return "already exists";
    case hs::kBadArgument: return "not a name that can be stored";
    case hs::kCorrupt: return "a file of the HotSync home is malformed";
    case hs::kIoError: return "a file of the HotSync home cannot be read or written";
    case hs::kNoHome: return "no HotSync home";
    default: return "error " + std::to_string(rc);
  }
}

}  // namespace

// Help that was asked for (status 0) goes to standard output, help after a mistake to standard
// error, so a script reading the output never takes usage text for a result. An unknown command
// gives 2, whatever status was passed.
int CHotsyncApp::Usage(const std::string& command, int status) {
  const CommandHelp* help = FindCommand(command);
  if (help != nullptr) {
    (status == 0 ? *out_ : *err_) << help->text;
    return status;
  }
  *err_ << "hotsync: unknown command \"" << command
        << "\"; \"hotsync --help\" lists the commands\n";
  return 2;
}

// Returns the status it was given, so that a caller can write the message and leave in one
// statement.
int CHotsyncApp::Fail(const std::string& text, int status) {
  *err_ << "hotsync: " << text << '\n';
  return status;
}

int CHotsyncApp::Main(int argc, const char* const* argv) {
  CCommandLine line;
  if (!line.Parse(argc, argv)) {
    *err_ << "hotsync: " << line.error() << '\n';
    // The first word may have been read before the error, in which case the help of that command
    // is shown rather than the general one.
    return Usage(line.Word(0), 2);
  }
  // Empty when only options were given. The empty name is a row of the help table, so the option
  // check below works for "hotsync --version" just as for a command.
  std::string command = line.Word(0);
  if (command == "help") return Usage(line.Word(1), 0);
  const CommandHelp* help = FindCommand(command);
  if (help == nullptr) return Usage(command, 2);
  // An option of another command would be silently ignored here.
  for (const std::string& option : line.OptionNames()) {
    if (!ListsWord(kEveryCommandsOptions, option) &&
        !ListsWord(help->options, option)) {
      *err_ << "hotsync: option " << option << " does not go with "
            << (command.empty() ? std::string("no command")
                                : "\"hotsync " + command + "\"")
            << '\n';
      return Usage(command, 2);
    }
  }
  // Help and version are answered before the home is looked for, so they work on a machine where
  // no home is set up.
  if (line.Has("--help")) return Usage(command, 0);
  if (line.Has("--version")) {
    *out_ << "hotsync " << VV_VERSION << '\n';
    return 0;
  }
  if (command.empty()) return Usage("", 2);

  std::string root;
  if (hs::CHotSyncHome::Locate(env_, line.Value("--home"), &root) != hs::kOk) {
    return Fail("no HotSync home: give --home DIR or set HOTSYNC_HOME");
  }
  // Made absolute before it goes into the environment: a relative home would mean another folder
  // to a program started elsewhere.
  root = Absolute(env_, root);
  // The libraries this program loads and the programs it starts read the
  // home from the environment.
  if (env_->SetVariable("HOTSYNC_HOME", root) != 0) {
    return Fail("cannot set HOTSYNC_HOME");
  }
  hs::CHotSyncHome home(env_, root);
  if (command == "sync") return Sync(line, home);
  if (command == "serve") return Serve(line, home);
  if (command == "users") return Users(line, home);
  if (command == "queue") return Queue(line, home);
  if (command == "log") return Log(line, home);
  if (command == "registry") return Registry(line, home);
  if (command == "handheld") return Handheld(line, home);
  if (command == "list") return List(line);
  if (command == "restore") return Restore(line, home);
  // What remains is "configure", since FindCommand has already refused unknown names. A command
  // added to the help table without its own line above would end up here.
  return Configure(line, home);
}

// Serves both "sync" and "serve"; Serve checks its words and then comes here, and the two are told
// apart by the first word. The option checks are ordered so that the network case leaves first and
// the code after it can assume a local handheld folder.
int CHotsyncApp::Sync(const CCommandLine& line, const hs::CHotSyncHome& home) {
  if (line.words().size() != 1) return Usage("sync", 2);
  // -1 means that no mode was given for this run; it is passed on unchanged down to the operation.
  int32_t mode = -1;
  if (line.Has("--mode")) {
    mode = CSyncModeChoice::ParseMode(line.Value("--mode").c_str());
    if (mode < 0) {
      return Fail("unknown sync mode \"" + line.Value("--mode") + "\"; " +
                  kValidModes);
    }
  }
  std::string handheld_dir =
      Absolute(env_, line.Value("--handheld", home.Path("handheld")));
  // Progress goes to a terminal only, unless asked for or refused.
  bool progress_on = (line.Has("--progress") || env_->StdoutIsTerminal()) &&
                     !line.Has("--no-progress");
  const bool serve = line.Word(0) == "serve";
  // "serve" listens even without --listen, while "sync" does so only when asked. The number passed
  // to Listen is 0 for serve, which goes on until it is stopped, and 1 for sync, which ends after
  // one handheld.
  if (serve || line.Has("--listen")) {
    if (line.Has("--handheld")) {
      return Fail("--handheld and --listen do not go together: the handheld "
                  "that connects is the one synchronized");
    }
    if (line.Has("--dry-run")) {
      return Fail("a dry run works on a handheld folder, not over the network");
    }
#if HOTSYNC_NETWORK
    return CNetSyncCommands::Listen(env_, home, line, mode, progress_on,
                                    serve ? 0 : 1, out_, err_);
#else
    return Fail("network HotSync is not part of this build");
#endif
  }
  // Reached only without listening, where these two options would have no effect; the user is told
  // instead of being left to think they worked.
  if (line.Has("--new-user") || line.Has("--timeout")) {
    return Fail("--new-user and --timeout go with --listen");
  }
  if (line.Has("--dry-run")) {
    return DryRun(home, handheld_dir, mode, progress_on);
  }
  return RunSync(home, handheld_dir, mode, progress_on, out_, err_);
}

// Runs one HotSync on the given home and handheld folder. DryRun calls it with scratch folders and
// string streams, so it must write to out and err and not to out_ and err_, or the dry run's text
// would escape untranslated. The ports are declared before the operation that holds pointers to
// them, so they are destroyed after it.
int CHotsyncApp::RunSync(const hs::CHotSyncHome& home,
                         const std::string& handheld_dir, int32_t mode,
                         bool progress_on, std::ostream* out,
                         std::ostream* err) {
  CProgressView progress(out, progress_on);
  CHomeAdapter home_port(home);
  CSyncReport report(&SyncLibraryCounts);
  CHandheldAdapter handheld(env_, handheld_dir);
  // The report is fed from two sides: the handheld adapter tells it of the traffic and the
  // operation of its conduits. Both keep a pointer to it, so it must live as long as they do.
  handheld.set_tap(&report);
  CLogAdapter log;
  CHotSyncOperation operation(env_, &home_port, &handheld, &log, &progress,
                              out, err);
  operation.set_report(&report);

  // The user's directory, found as the operation finds it, holds the
  // backups of the handheld and the JSON report. A handheld the operation
  // will refuse gets neither. The handheld is opened, and so locked, before
  // its databases are backed up: a second HotSync started during this one
  // must not touch the backups of the first before the lock turns it away.
  std::string user_name, user_directory;
  {
    HandheldUser user;
    std::string ignored;
    // The chain stops at the first failure, and its error text is dropped because the operation
    // meets the same obstacle in Run and reports it. Opening the handheld twice does no harm: a
    // second Open of the same port changes nothing.
    if (handheld.Open(&ignored) && handheld.ReadUser(&user, &ignored) &&
        !user.user_name.empty() &&
        home_port.FindUser(user.user_name, &user_directory)) {
      // Set only when every step worked. From here on an empty user_name means "no backups and no
      // report", which the tests below rely on.
      user_name = user.user_name;
    }
  }
  CHandheldBackup backup(env_, handheld_dir, user_directory);
  std::string error;
  // Prepare has to come before Run, while the database files are still the old ones. If it fails,
  // the HotSync does not start at all, as there would be nothing to go back to.
  if (!user_name.empty() && !backup.Prepare(&error)) {
    *err << "hotsync: the handheld's databases cannot be backed up, so "
            "nothing was done: " << error << '\n';
    return kExitRefused;
  }
  report.Start(LocalNow(env_), user_name, handheld_dir);
  // Ctrl+C or a termination request stops the HotSync at its next safe
  // point; a second one ends the program at once.
  int status = 0;
  {
    // The catcher lives only for this block. Once Run has returned, an interrupt no longer goes to
    // the connection while the backups and the report are being finished.
    platform::InterruptCatcher interrupts(&CSyncConnection::Interrupt);
    status = operation.Run(mode);
  }
  // Without a user nothing was prepared, so there is nothing to keep or to report, and the
  // operation's own status stands.
  if (user_name.empty()) return status;

  std::vector<std::string> kept;
  if (!backup.Keep(&kept, &error)) {
    *err << "hotsync: the backups of the handheld's databases are not all "
             "kept: " << error << '\n';
    // Only a success is lowered to "a part failed"; a status that is already worse is left as it
    // is. The same rule holds for the report below.
    if (status == kExitOk) status = kExitFailed;
  }
  // Generation 1 is the newest backup, which is the one just made.
  for (const std::string& name : kept) {
    *out << "Kept the handheld's previous " << name << " as "
          << backup.Path(name, 1) << '\n';
  }
  // Comes after Keep, so the status in the report includes a failure to keep the backups. A
  // failure to write the report itself can only show in the exit status.
  report.End(LocalNow(env_), status, log.Entries());
  const std::string json = report.Json();
  const std::string json_path =
      user_directory + platform::PathSeparator() + kLastHotSyncFile;
  // Written atomically so that "hotsync log --json" finds either the previous report or the
  // complete new one, not half a file.
  if (hh::WriteFileAtomically(env_, json_path,
                              std::vector<uint8_t>(json.begin(), json.end()),
                              &error) != hh::kOk) {
    *err << "hotsync: cannot write " << json_path << ": " << error << '\n';
    if (status == kExitOk) status = kExitFailed;
  }
  return status;
}

// Copies the home, the handheld and the card file, points the environment and the registry at the
// copies, runs a normal HotSync there and then compares the copies with the originals. The locks
// taken at the start stay until the method returns, so the originals cannot be changed by another
// HotSync between the copying and the comparison.
int CHotsyncApp::DryRun(const hs::CHotSyncHome& home,
                        const std::string& handheld_dir, int32_t mode,
                        bool progress_on) {
  (void)progress_on;  // the plan is told at the end, not as it goes
  std::string error, scratch_home, scratch_handheld, scratch_card, ignored;
  // The real handheld and the user's directory are locked as for a
  // HotSync, so that what is copied is what a HotSync would find.
  std::string user_directory;
  {
    // The probe holds the handheld as soon as it is open and lets go only when it is destroyed.
    // The block ends its life before handheld_lock asks for the same folder; otherwise the dry run
    // would be turned away by its own lock.
    CHandheldAdapter probe(env_, handheld_dir);
    HandheldUser user;
    CHomeAdapter home_port(home);
    if (probe.Open(&ignored) && probe.ReadUser(&user, &ignored) &&
        !user.user_name.empty()) {
      (void)home_port.FindUser(user.user_name, &user_directory);
    }
  }
  hs::CFolderLock handheld_lock(env_), user_lock(env_);
  platform::FileInfo folder;
  // The lock is asked for only when the folder exists.
  if (env_->GetFileInfo(handheld_dir, &folder) == 0 &&
      !handheld_lock.Acquire(handheld_dir, "the handheld " + handheld_dir,
                             &error)) {
    return Fail(error);
  }
  // The directory is empty when the handheld names no user known here. That is no reason to stop:
  // RunSync meets the same case on the copies, and its messages become part of the answer.
  if (!user_directory.empty() &&
      !user_lock.Acquire(user_directory, "the desktop directory " +
                                             user_directory, &error)) {
    return Fail(error);
  }
  // Begin comes first because the copies that follow are made inside what it sets up.
  CDryRun dry(env_);
  if (!dry.Begin(home.root(), &error) ||
      !dry.CopyFolder(home.root(), "home", &scratch_home, &error) ||
      !dry.CopyFolder(handheld_dir, "handheld", &scratch_handheld, &error)) {
    return Fail("cannot make the scratch copies for the dry run: " + error);
  }
  hs::CHotSyncHome scratch(env_, scratch_home);
  // The card file is named where the conduit reads it: in the HotSync
  // home's registry file, whose copy the scratch home has, or in the
  // system registry, which the HotSync then sees through a private view
  // that names the scratch copy instead; the real value is never changed.
  std::string card;
  // Both branches end with card either holding the path or empty. A missing value is normal and
  // means that no card file was named; any other read error stops the dry run, because the conduit
  // might then work on the real card file.
  if (HOTSYNC_SYSTEM_REGISTRY) {
    const int32_t rc =
        env_->ReadRegistryString(kCardKey, kCardValue, 512, &card);
    if (rc != 0 && !env_->IsNotFound(rc)) {
      return Fail("cannot read the card file's name from the registry: " +
                  env_->ErrorText(rc));
    }
    if (rc != 0) card.clear();
  } else {
    const int32_t rc = home.ReadRegistryValue(kCardKey, kCardValue, &card);
    if (rc != hs::kOk && rc != hs::kNotFound) {
      return Fail("cannot read the card file's name from " +
                  home.Path("registry.ini") + ": " + HomeError(rc));
    }
    if (rc != hs::kOk) card.clear();
    // Its copy names the scratch card file: no change of the HotSync's.
    if (!card.empty()) dry.Ignore(home.Path("registry.ini"));
  }
  platform::RegistryView registry;
  // The private view must be open before SetString below writes to it, so that the scratch path
  // does not land in the real registry.
  if (HOTSYNC_SYSTEM_REGISTRY && !registry.Open(&error)) {
    return Fail("cannot make the dry run's view of the registry: " + error);
  }
  // With no card file named there is nothing to copy and no value to redirect.
  if (!card.empty()) {
    // The card file and Dudozod's backup of it beside it.
    if (!dry.CopyFile(card, "card", &scratch_card, &error) ||
        !dry.CopyFile(card + ".bak", "card", &ignored, &error)) {
      return Fail("cannot make the scratch copies for the dry run: " + error);
    }
    // Writes the scratch path to the place the conduit will read in this build: the private view
    // of the system registry, or the registry file of the scratch home.
    const bool named =
        HOTSYNC_SYSTEM_REGISTRY
            ? registry.SetString(kCardKey, kCardValue, scratch_card) == 0
            : scratch.WriteRegistryValue(kCardKey, kCardValue,
                                         scratch_card) == hs::kOk;
    if (!named) {
      return Fail("cannot name the scratch card file for the dry run");
    }
  }
  // The libraries the conduits load read the scratch home.
  if (env_->SetVariable("HOTSYNC_HOME", scratch_home) != 0) {
    return Fail("cannot set HOTSYNC_HOME");
  }
  // The output is collected instead of printed, since it speaks of scratch paths that have to be
  // changed back first, and since the log is searched for conflicts below. Progress is turned off
  // for the same reason.
  std::ostringstream out, err;
  const int status =
      RunSync(scratch, scratch_handheld, mode, false, &out, &err);
  (void)env_->SetVariable("HOTSYNC_HOME", home.root());
  registry.Close();

  // The conflict search below works on this translated text, so the lines it repeats name the same
  // paths as the log printed above them.
  const std::string log = dry.Real(out.str());
  *err_ << dry.Real(err.str());
  *out_ << "Dry run: nothing is changed. The HotSync would go like this:\n\n"
        << log;
  // The conduits' conflict lines, gathered.
  std::vector<std::string> conflicts;
  // Goes through the log line by line; end is assigned in the loop condition, and a last piece
  // without a line break is not looked at.
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string text = log.substr(start, end - start);
    // The conflicts are recognised by their wording. "onflict" and "uplicat" lack the first letter
    // so that they match at the start of a sentence as well as within it: "Conflict" and
    // "conflict", "Duplicate" and "duplicated".
    if (text.find("Both databases") != std::string::npos ||
        text.find("modified on both") != std::string::npos ||
        text.find("deleted on the other") != std::string::npos ||
        text.find("onflict") != std::string::npos ||
        text.find("uplicat") != std::string::npos) {
      conflicts.push_back(text);
    }
  }
  *out_ << "\nConflicts: " << (conflicts.empty() ? "none" : "") << '\n';
  for (const std::string& text : conflicts) *out_ << "  " << text << '\n';
  const std::vector<std::string> records = dry.RecordChanges(handheld_dir);
  *out_ << "Records on the handheld: " << (records.empty() ? "no change" : "")
        << '\n';
  for (const std::string& text : records) *out_ << "  " << text << '\n';
  std::vector<std::string> written, deleted;
  // Must run before DesktopRecordChanges, which takes the two lists filled here as its input. They
  // are printed further down as well.
  dry.Changes(&written, &deleted);
  const std::vector<std::string> desktop =
      dry.DesktopRecordChanges(written, deleted);
  *out_ << "Records on the desktop: " << (desktop.empty() ? "no change" : "")
        << '\n';
  for (const std::string& text : desktop) *out_ << "  " << text << '\n';
  *out_ << "Files it would write: " << (written.empty() ? "none" : "") << '\n';
  for (const std::string& file : written) *out_ << "  " << file << '\n';
  if (!deleted.empty()) {
    *out_ << "Files it would delete:\n";
    for (const std::string& file : deleted) *out_ << "  " << file << '\n';
  }
  *out_ << "Exit status of the HotSync: " << status << '\n';
  // The status is that of the HotSync on the copies, so a script can learn from a dry run whether
  // the real one would succeed.
  return status;
}

// The number of words is checked together with the verb, so a user name with blanks that was not
// quoted leads to the usage text rather than to a user named after its first word.
int CHotsyncApp::Users(const CCommandLine& line, const hs::CHotSyncHome& home) {
  std::string verb = line.Word(1);
  hs::CUserList users(home);
  if (verb == "add" && line.words().size() == 3) {
    // 0 is passed on when no --id was given.
    uint32_t id = 0;
    if (line.Has("--id") && !ParseId(line.Value("--id"), &id)) {
      return Fail("--id takes a number");
    }
    // The home is created first, so "users add" also works as the first command on a new home. The
    // user is created only if that succeeded, and rc then carries the first failure of the two.
    int32_t rc = home.Create();
    hs::HotSyncUser user;
    if (rc == hs::kOk) rc = users.Create(line.Word(2), id, &user);
    if (rc != hs::kOk) {
      return Fail("cannot add user \"" + line.Word(2) + "\": " + HomeError(rc));
    }
    *out_ << "Added HotSync user " << user.name << " (ID " << user.id
          << "), desktop directory " << user.path << '\n';
    return 0;
  }
  if (verb == "list" && line.words().size() == 2) {
    std::vector<hs::HotSyncUser> list;
    int32_t rc = users.List(&list);
    if (rc != hs::kOk) return Fail("cannot list the users: " + HomeError(rc));
    for (const hs::HotSyncUser& u : list) {
      *out_ << u.name << '\t' << u.path << '\t' << u.id << '\n';
    }
    return 0;
  }
  return Usage("users", 2);
}

// One command with three uses: remove a file, list the queue, or add files. Listing is what
// remains when neither a file nor --remove is given, so --list itself only has to be checked for
// clashes.
int CHotsyncApp::Queue(const CCommandLine& line, const hs::CHotSyncHome& home) {
  const bool list = line.Has("--list");
  const bool remove = line.Has("--remove");
  const bool add = line.words().size() > 1;
  // Refuses combinations with two meanings, such as "--list --remove x" or "--remove x y.pdb".
  if (!line.Has("--user") || (list && remove) || ((list || remove) && add)) {
    return Usage("queue", 2);
  }
  hs::HotSyncUser user;
  int32_t rc = hs::CUserList(home).FindByName(line.Value("--user"), &user);
  if (rc != hs::kOk) {
    return Fail("no HotSync user \"" + line.Value("--user") + "\": " +
                HomeError(rc));
  }
  hs::CInstallQueue queue(home, user);
  if (remove) {
    const std::string name = line.Value("--remove");
    rc = queue.Remove(name);
    // A file that is not queued gives status 1, as the help promises, and is kept apart from an
    // error in reading or writing the queue.
    if (rc == hs::kNotFound) {
      return Fail(name + " is not queued for " + user.name, 1);
    }
    if (rc != hs::kOk) {
      return Fail("cannot take " + name + " off the queue: " + HomeError(rc));
    }
    *out_ << "Took " << hs::BaseName(name) << " off the queue of " << user.name
          << '\n';
    return 0;
  }
  if (!add) {
    std::vector<std::string> files;
    rc = queue.List(&files);
    if (rc != hs::kOk) return Fail("cannot read the queue: " + HomeError(rc));
    for (const std::string& f : files) *out_ << hs::BaseName(f) << '\n';
    return 0;
  }
  int status = 0;
  // Starts at 1 because word 0 is the command. Each file is judged by itself: with "a.pdb b.txt
  // c.pdb" the second is refused, the third is still queued, and the status is 1 in the end.
  for (size_t i = 1; i < line.words().size(); ++i) {
    const std::string file = line.Word(i);
    // What the next HotSync would refuse is refused now, with the reason,
    // rather than left in the queue to fail every HotSync.
    std::string reason;
    if (!InstallableFile(file, &reason)) {
      *err_ << "hotsync: " << file << " is not queued: " << reason << '\n';
      status = 1;
      continue;
    }
    rc = queue.Add(file);
    if (rc != hs::kOk) {
      *err_ << "hotsync: cannot queue " << file << ": " << HomeError(rc)
            << '\n';
      status = 1;
      continue;
    }
    *out_ << "Queued " << hs::BaseName(file) << " for " << user.name << '\n';
  }
  return status;
}

bool CHotsyncApp::InstallableFile(const std::string& file,
                                  std::string* reason) {
  // The two Dudozod extensions are tested before the general one because they deserve an
  // explanation of where such files belong; the general test would refuse them too, but only as
  // "not a .pdb or .prc file".
  if (EndsWithNoCase(file, ".dat")) {
    *reason = "a Dudozod record file (.dat), not a handheld database; the "
              "conduit installs the .dat files marked for installation in "
              "the user's directory itself";
    return false;
  }
  if (EndsWithNoCase(file, ".kkt")) {
    *reason = "a Dudozod card file (.kkt), not a handheld database; name it "
              "with \"hotsync registry --card-file\"";
    return false;
  }
  if (!hh::HasDatabaseExtension(file)) {
    *reason = "not a .pdb or .prc file";
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // The content is read only after the name has passed.
  const int32_t status = hh::ReadWholeFile(env_, file, &bytes, &error);
  if (status != hh::kOk) {
    *reason = status == hh::kNotFound ? "no such file" : error;
    return false;
  }
  hh::CPalmDatabase db;
  // The decoded database is thrown away; decoding serves only to find out whether the file is
  // valid and, if not, why.
  if (hh::CPdbCodec::Decode(bytes.data(), bytes.size(), &db, &error) !=
      hh::kOk) {
    *reason = "not a valid Palm database: " + error;
    return false;
  }
  return true;
}

int CHotsyncApp::Log(const CCommandLine& line, const hs::CHotSyncHome& home) {
  if (!line.Has("--user") || line.words().size() != 1) return Usage("log", 2);
  CHomeAdapter adapter(home);
  std::string path = adapter.LogPath(line.Value("--user"));
  // LogPath answers an unknown user with an empty path, so this is the check of the user name.
  if (path.empty()) return Fail("no HotSync user \"" + line.Value("--user") + "\"");
  if (line.Has("--json")) {
    hs::HotSyncUser user;
    if (hs::CUserList(home).FindByName(line.Value("--user"), &user) != hs::kOk) {
      return Fail("no HotSync user \"" + line.Value("--user") + "\"");
    }
    const std::string json_path =
        user.path + platform::PathSeparator() + kLastHotSyncFile;
    std::vector<uint8_t> bytes;
    std::string error;
    const int32_t status = hh::ReadWholeFile(env_, json_path, &bytes, &error);
    // A missing report is status 1 here, since whoever asked for JSON gets none. The plain log
    // below treats the same situation as a normal answer with status 0.
    if (status == hh::kNotFound) {
      return Fail("no HotSync yet for " + user.name, 1);
    }
    if (status != hh::kOk) return Fail("cannot read " + json_path + ": " + error, 1);
    *out_ << std::string(bytes.begin(), bytes.end());
    return 0;
  }
  platform::File* file = nullptr;
  int32_t rc = env_->OpenFile(path, platform::FileAccess::kRead,
                              platform::FileDisposition::kOpenExisting, &file);
  if (rc != 0) {
    if (env_->IsNotFound(rc)) {
      *out_ << "No HotSync yet for " << line.Value("--user") << '\n';
      return 0;
    }
    return Fail("cannot read " + path + ": " + env_->ErrorText(rc));
  }
  std::string text;
  char buffer[4096];
  uint32_t got = 0;
  // Reads until a call succeeds with 0 bytes, which is the end of the file. rc then tells the end
  // from an error, so it must not be overwritten before the test after the loop.
  while ((rc = file->Read(buffer, sizeof(buffer), &got)) == 0 && got > 0) {
    text.append(buffer, got);
  }
  // Deleted before rc is examined, so the error path does not leave the file open.
  delete file;
  if (rc != 0) return Fail("cannot read " + path + ": " + env_->ErrorText(rc));
  // The last report starts at the last "HotSync started" line.
  size_t start = text.rfind("HotSync started");
  // The words count as the head of a report only at the start of a line or of the file. If the
  // last match stands in the middle of a line, the whole log is shown instead of a report cut at
  // the wrong place.
  if (start != std::string::npos && start > 0 && text[start - 1] != '\n') {
    start = std::string::npos;
  }
  *out_ << (start == std::string::npos ? text : text.substr(start));
  return 0;
}

int CHotsyncApp::Registry(const CCommandLine& line,
                          const hs::CHotSyncHome& home) {
  if (line.words().size() != 1) return Usage("registry", 2);
  if (!line.Has("--card-file")) {
    std::string value;
    if (env_->ReadRegistryString(kCardKey, kCardValue, 512, &value) != 0) {
      *out_ << "No card file named\n";
      return 0;
    }
    *out_ << value << '\n';
    return 0;
  }
  std::string path = Absolute(env_, line.Value("--card-file"));
  // The path has been made absolute already, so the command shown can be copied from any folder.
  // Nothing is written in this case.
  if (HOTSYNC_SYSTEM_REGISTRY) {
    return Fail(std::string("the card file is named in the system registry "
                            "here; set it with\n  reg add \"HKLM\\") +
                kCardKey + "\" /v " + kCardValue + " /d \"" + path +
                "\" /f /reg:32");
  }
  // The value is read back with a limit of 512, here and in the dry run, so 511 characters are the
  // longest path accepted.
  if (path.size() >= 512) return Fail("the card file's path is too long");
  // Named before it exists is allowed (Dudozod may make it later), but
  // most likely a slip.
  platform::FileInfo info;
  // These checks only warn. The value is stored all the same, whether the path is missing, is a
  // folder or has another extension.
  const int32_t found = env_->GetFileInfo(path, &info);
  if (found != 0) {
    *err_ << "hotsync: warning: " << path
          << (env_->IsNotFound(found) ? " does not exist"
                                      : " cannot be examined: " +
                                            env_->ErrorText(found))
          << '\n';
  } else if (info.is_directory) {
    *err_ << "hotsync: warning: " << path << " is a folder, not a card file\n";
  }
  if (!EndsWithNoCase(path, ".kkt")) {
    *err_ << "hotsync: warning: " << path
          << " is not a Dudozod card file (.kkt)\n";
  }
  // The registry file lives in the home, so the home has to exist before the value can be written.
  int32_t rc = home.Create();
  if (rc == hs::kOk) rc = home.WriteRegistryValue(kCardKey, kCardValue, path);
  if (rc != hs::kOk) return Fail("cannot write the registry: " + HomeError(rc));
  *out_ << "Card file: " << path << '\n';
  return 0;
}

int CHotsyncApp::Serve(const CCommandLine& line, const hs::CHotSyncHome& home) {
  if (line.words().size() != 1) return Usage("serve", 2);
  // The line still begins with "serve", and by that word Sync knows what to do.
  return Sync(line, home);
}

int CHotsyncApp::Handheld(const CCommandLine& line,
                          const hs::CHotSyncHome& home) {
  // "init" and "serve" share one row of the help table, so Main lets the options of both through.
  // The two tests here sort them out: serve refuses --user and --id, init refuses the options of
  // the network handheld.
  if (line.Word(1) == "serve") {
    if (line.words().size() != 3 || !line.Has("--connect") ||
        line.Has("--user") || line.Has("--id")) {
      return Usage("handheld", 2);
    }
#if HOTSYNC_NETWORK
    return CNetSyncCommands::ServeHandheld(env_, line, out_, err_);
#else
    return Fail("network HotSync is not part of this build");
#endif
  }
  if (line.Has("--connect") || line.Has("--drop-after") ||
      line.Has("--fault") || line.Has("--timeout")) {
    return Usage("handheld", 2);
  }
  if (line.Word(1) != "init" || line.words().size() != 3 ||
      !line.Has("--user") || line.Value("--user").empty()) {
    return Usage("handheld", 2);
  }
  std::string dir = Absolute(env_, line.Word(2));
  std::string name = line.Value("--user");
  // An ID given on the command line wins. Otherwise the handheld takes the ID of the desktop user
  // with the same name, so that the two belong together, and 0 when there is no such user.
  uint32_t id = 0;
  if (line.Has("--id")) {
    if (!ParseId(line.Value("--id"), &id)) return Fail("--id takes a number");
  } else {
    hs::HotSyncUser user;
    if (hs::CUserList(home).FindByName(name, &user) == hs::kOk) id = user.id;
  }
  if (name.size() > 63) return Fail("a handheld's user name has at most 63 bytes");
  std::string info_path = dir + platform::PathSeparator() + hh::kInfoFileName;
  platform::FileInfo info;
  // The info file is what makes a folder a handheld. An existing one is never overwritten, so init
  // cannot give somebody's handheld to another user.
  if (env_->GetFileInfo(info_path, &info) == 0) {
    return Fail(dir + " is a handheld already");
  }
  // The folder has to be there before the info file can be saved in it.
  if (home.MakeFolders(dir) != hs::kOk) return Fail("cannot create " + dir);
  hh::CHandheldInfo handheld;
  handheld.user_name = name;
  handheld.user_id = id;
  handheld.product_id = "palmV";
  std::string error;
  if (handheld.Save(env_, info_path, &error) != hh::kOk) {
    return Fail("cannot write " + info_path + ": " + error);
  }
  *out_ << "Handheld " << dir << " belongs to " << name << '\n';
  return 0;
}

namespace {

// "2026-11-20 18:00:00" for a handheld date: local seconds since 1904.
std::string PalmDateText(uint32_t palm_seconds) {
  // 0 stands for "no date" and is shown as a dash instead of as a day in 1904.
  if (palm_seconds == 0) return "-";
  // 2082844800 is the number of seconds from 1904-01-01 to 1970-01-01, so a handheld date of
  // exactly that value gives 1970-01-01 00:00:00. The subtraction is done in 64 bits because
  // earlier dates become negative. No time zone is applied, as the value is local time already.
  const hh::CivilTime c =
      hh::CivilFromSeconds(static_cast<int64_t>(palm_seconds) - 2082844800);
  char text[32];
  platform::Format(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", c.year,
                   static_cast<int>(c.month), static_cast<int>(c.day),
                   static_cast<int>(c.hour), static_cast<int>(c.minute),
                   static_cast<int>(c.second));
  return text;
}

// A text that is too long is returned whole: the columns after it shift, but nothing of a name is
// lost. The test also keeps the subtraction from going below zero.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Takes no home, because the folder is always named by --handheld and nothing of the desktop is
// needed.
int CHotsyncApp::List(const CCommandLine& line) {
  if (line.words().size() != 1 || !line.Has("--handheld")) {
    return Usage("list", 2);
  }
  const std::string dir = Absolute(env_, line.Value("--handheld"));
  hh::CHandheldFolder folder(env_, dir);
  std::vector<hh::FolderEntry> entries;
  std::vector<std::string> unreadable;
  std::string error;
  if (folder.List(&entries, &unreadable, &error) != hh::kOk) {
    return Fail("cannot list " + dir + ": " + error);
  }
  *out_ << Padded("NAME", 32) << "TYPE CREA RECORDS MODIFIED            FILE\n";
  for (const hh::FolderEntry& e : entries) {
    // The number is set to the right in seven columns: "42" gets five blanks in front. The test of
    // the size below matters because 7 - size is unsigned and would become huge for a longer
    // number.
    std::string count = std::to_string(e.entry_count);
    *out_ << Padded(e.header.name, 32) << hh::FourCcText(e.header.type) << ' '
          << hh::FourCcText(e.header.creator) << ' '
          << std::string(count.size() < 7 ? 7 - count.size() : 0, ' ') << count
          << ' ' << Padded(PalmDateText(e.header.modification_date), 19) << ' '
          << e.file_name << '\n';
  }
  for (const std::string& file : unreadable) {
    *err_ << "hotsync: not a database: " << file << '\n';
  }
  // The valid databases have been listed by now; the status only tells that some files were left
  // out.
  return unreadable.empty() ? 0 : 1;
}

// Works in an order that loses nothing: find and check the backup, keep the handheld's present
// file, replace it, and only then set the action for the next HotSync. A failure before the
// replacement leaves the handheld's database as it was.
int CHotsyncApp::Restore(const CCommandLine& line,
                         const hs::CHotSyncHome& home) {
  if (line.words().size() != 2 || !line.Has("--user")) {
    return Usage("restore", 2);
  }
  int generation = 1;
  if (line.Has("--generation")) {
    const std::string k = line.Value("--generation");
    // Compares a single digit, which works as long as kGenerations is no more than 9.
    if (k.size() != 1 || k[0] < '1' || k[0] > '0' + CHandheldBackup::kGenerations) {
      return Fail("--generation takes 1 to " +
                  std::to_string(CHandheldBackup::kGenerations));
    }
    generation = k[0] - '0';
  }
  hs::HotSyncUser user;
  int32_t rc = hs::CUserList(home).FindByName(line.Value("--user"), &user);
  if (rc != hs::kOk) {
    return Fail("no HotSync user \"" + line.Value("--user") + "\": " +
                HomeError(rc));
  }
  const std::string dir =
      Absolute(env_, line.Value("--handheld", home.Path("handheld")));
  CHandheldBackup backup(env_, dir, user.path);
  // The file name as the folder has it, or a database name.
  const std::string wanted = line.Word(1);
  std::string file;
  // The name is tried as given first, then with each extension: "Vocab" finds Vocab.pdb before
  // Vocab.prc. A name that has a database extension already is tried only as it stands.
  std::vector<std::string> candidates = {wanted, wanted + ".pdb", wanted + ".prc"};
  if (CHandheldBackup::IsDatabaseFile(wanted)) candidates.resize(1);
  platform::FileInfo info;
  for (const std::string& name : candidates) {
    // A name with a folder separator is passed over, since backups lie directly in the one folder.
    // On a match, info holds the data of the backup file; its time is given to the restored file
    // further down, so info must not be used for anything else until then.
    if (name.find_first_of("/\\") == std::string::npos &&
        env_->GetFileInfo(backup.Path(name, generation), &info) == 0) {
      file = name;
      break;
    }
  }
  if (file.empty()) {
    return Fail("no backup " + std::to_string(generation) + " of " + wanted +
                " in " + backup.Folder(), 1);
  }
  const std::string source = backup.Path(file, generation);
  std::vector<uint8_t> bytes;
  std::string error;
  hh::CPalmDatabase db;
  // The backup is read completely into memory before anything moves. Rotate below shifts the
  // generations, after which source may name a different file. Decoding makes sure that a damaged
  // backup does not replace a working database.
  if (hh::ReadWholeFile(env_, source, &bytes, &error) != hh::kOk ||
      hh::CPdbCodec::Decode(bytes.data(), bytes.size(), &db, &error) !=
          hh::kOk) {
    return Fail("cannot restore " + source + ": " + error, 1);
  }
  platform::FileInfo dir_info;
  // The handheld folder has to exist already; a mistyped --handheld must not produce a new folder
  // with a single database in it.
  if (env_->GetFileInfo(dir, &dir_info) != 0 || !dir_info.is_directory) {
    return Fail("no handheld folder " + dir, 2);
  }
  // The handheld's file now is not lost either: it becomes the newest
  // backup, the one restored moves one generation up.
  const std::string target = hh::JoinPath(dir, file);
  std::vector<uint8_t> current;
  std::string ignored;
  bool kept_current = false;
  // Nothing is rotated when the present file equals the backup. Otherwise restoring the same
  // generation twice would push an older backup out for no gain.
  if (hh::ReadWholeFile(env_, target, &current, &ignored) == hh::kOk &&
      current != bytes) {
    const std::string copy = target + ".restore";
    // Rotate is given a copy, so the handheld's own file stays in place until the atomic write
    // replaces it. If either step fails, the copy is removed and the restore stops before it has
    // touched the database.
    if (env_->CopyFileOver(target, copy, false) != 0 ||
        !backup.Rotate(copy, file, &error)) {
      (void)env_->RemoveFile(copy);
      return Fail("cannot keep the handheld's " + file + " before the restore: " +
                  error, 1);
    }
    kept_current = true;
  }
  if (hh::WriteFileAtomically(env_, target, bytes, &error) != hh::kOk) {
    return Fail("cannot write " + target + ": " + error, 1);
  }
  (void)env_->SetFileTime(target, info.last_write);
  *out_ << "Restored " << file << " (database " << db.name << ") from "
        << source << " into " << dir << '\n';
  if (kept_current) {
    *out_ << "The handheld's " << file << " before the restore is kept as "
          << backup.Path(file, 1) << '\n';
  }
  // The next HotSync copies the restored database to the desktop, as the
  // action dialog's "Handheld overwrites Desktop" does, once.
  const std::string creator = hh::FourCcText(db.creator);
  hs::ConduitRegistration registration;
  // Without a conduit for this creator there is no one to read the setting. The restore itself has
  // succeeded, so the status is 0.
  if (hs::CConduitRegistry(home).Find(creator, &registration) != hs::kOk) {
    *out_ << "No conduit is registered for creator ID " << creator
          << "; no HotSync action set\n";
    return 0;
  }
  hs::CConduitSettings settings(home, user);
  // Stored as a number and under the one-time key: CHomeAdapter reads actions as numbers only, and
  // the next action is forgotten once it has been carried out.
  rc = settings.Set(creator, kNextActionKey,
                    std::to_string(kModeHandheldOverwrites));
  // By now the database is already back on the handheld; status 1 tells that only the setting is
  // missing.
  if (rc != hs::kOk) {
    return Fail("cannot set the next HotSync action: " + HomeError(rc), 1);
  }
  *out_ << "Next HotSync action of " << creator << " for " << user.name << ": "
        << CSyncModeChoice::ModeName(kModeHandheldOverwrites) << " ("
        << kModeHandheldOverwrites << "), for one HotSync\n";
  return 0;
}

int CHotsyncApp::Configure(const CCommandLine& line,
                           const hs::CHotSyncHome& home) {
  if (line.words().size() != 1 || !line.Has("--user") ||
      !line.Has("--conduit")) {
    return Usage("configure", 2);
  }
  // The dialog is a fallback for when the command line says nothing to set. With --keep-side alone
  // it stays closed, and the action is not touched.
  const bool ask = !line.Has("--next") && !line.Has("--keep-side");
  // -1 means "do not store an action", and keep_side below follows the same rule, so each setting
  // is written only when it was asked for.
  int32_t action = -1;
  if (line.Has("--next")) {
    action = CSyncModeChoice::ParseMode(line.Value("--next").c_str());
    if (action < 0) {
      return Fail("unknown action \"" + line.Value("--next") + "\"; " +
                  kValidModes);
    }
  }
  int32_t keep_side = -1;
  if (line.Has("--keep-side")) {
    const std::string side = line.Value("--keep-side");
    // The numbers are the stored form that KeepSide reads: 1 handheld, 2 desktop, 0 neither. An
    // unknown word becomes -1 and is refused.
    keep_side = side == "handheld" ? 1 : side == "desktop" ? 2
                : side == "none"   ? 0 : -1;
    if (keep_side < 0) return Fail("unknown keep side \"" + side + "\"");
  }
  std::string creator = line.Value("--conduit");
  hs::ConduitRegistration registration;
  // The conduit and the user are both looked up before the dialog opens or anything is stored, so
  // a wrong name cannot leave settings that belong to nobody.
  if (hs::CConduitRegistry(home).Find(creator, &registration) != hs::kOk) {
    return Fail("no conduit registered for creator ID \"" + creator + "\"");
  }
  hs::HotSyncUser user;
  int32_t rc = hs::CUserList(home).FindByName(line.Value("--user"), &user);
  if (rc != hs::kOk) {
    return Fail("no HotSync user \"" + line.Value("--user") + "\"");
  }
  hs::CConduitSettings settings(home, user);
  bool as_default = line.Has("--default");
  if (ask) {
    // On success the dialog has replaced both action and as_default, so its own "Set as default"
    // decides here.
    int32_t asked = AskConduit(env_, home, registration, user, settings,
                               &action, &as_default, err_);
    if (asked != 0) return asked;
    // The dialog ended without an error but also without a choice: the user cancelled, and that is
    // a success with nothing to store.
    if (action < 0) {
      *out_ << "HotSync action of " << creator << " for " << user.name
            << " unchanged\n";
      return 0;
    }
  }
  if (action >= 0) {
    std::string value = std::to_string(action);
    if (as_default) {
      rc = settings.Set(creator, kDefaultActionKey, value);
      if (rc == hs::kOk) {
        // A next action stored earlier would take precedence over the new default at the coming
        // HotSync, so it is removed. Having none is the usual case and no error.
        rc = settings.Remove(creator, kNextActionKey);
        if (rc == hs::kNotFound) rc = hs::kOk;
      }
    } else {
      rc = settings.Set(creator, kNextActionKey, value);
    }
    if (rc != hs::kOk) return Fail("cannot store the action: " + HomeError(rc));
    *out_ << (as_default ? "Default" : "Next")
          << " HotSync action of " << creator << " for " << user.name << ": "
          << CSyncModeChoice::ModeName(action) << " (" << action << ")\n";
  }
  // Stored after the action and independently of it. If this fails, an action given in the same
  // command has already been stored.
  if (keep_side >= 0) {
    rc = settings.Set(creator, kKeepSideKey, std::to_string(keep_side));
    if (rc != hs::kOk) {
      return Fail("cannot store the keep side: " + HomeError(rc));
    }
    *out_ << "Categories kept of " << creator << " for " << user.name << ": "
          << line.Value("--keep-side") << '\n';
  }
  return 0;
}

}  // namespace hotsync
