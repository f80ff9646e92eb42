// The hotsync program: the stand-in HotSync Manager's commands.
//
//   hotsync [--home DIR] [-v] COMMAND ...
//
// The home is --home, else HOTSYNC_HOME, else the platform's default; the
// program puts the one it uses into its own environment (HOTSYNC_HOME) so
// that the libraries it loads and the programs it starts find it too.
#ifndef HOST_HOTSYNC_HOTSYNC_APP_H_
#define HOST_HOTSYNC_HOTSYNC_APP_H_

#include <ostream>
#include <string>

#include "host/hotsync/command_line.h"
#include "platform/env.h"

namespace hs {
class CHotSyncHome;
}

namespace hotsync {

class CHotsyncApp {
 public:
  CHotsyncApp(platform::Env* env, std::ostream* out, std::ostream* err)
      : env_(env), out_(out), err_(err) {}

  // Runs one command line; returns the process's exit status.
  int Main(int argc, const char* const* argv);

 private:
  int Usage(const std::string& command, int status);
  int Fail(const std::string& text, int status = 2);
  int Sync(const CCommandLine& line, const hs::CHotSyncHome& home);
  int Serve(const CCommandLine& line, const hs::CHotSyncHome& home);
  int RunSync(const hs::CHotSyncHome& home, const std::string& handheld_dir,
              int32_t mode, bool progress_on, std::ostream* out,
              std::ostream* err);
  // The whole HotSync on scratch copies, reported with the real paths.
  int DryRun(const hs::CHotSyncHome& home, const std::string& handheld_dir,
             int32_t mode, bool progress_on);
  int Users(const CCommandLine& line, const hs::CHotSyncHome& home);
  int Queue(const CCommandLine& line, const hs::CHotSyncHome& home);
  // False, with the reason, for a file the next HotSync would not install.
  bool InstallableFile(const std::string& file, std::string* reason);
  int Log(const CCommandLine& line, const hs::CHotSyncHome& home);
  int Registry(const CCommandLine& line, const hs::CHotSyncHome& home);
  int Handheld(const CCommandLine& line, const hs::CHotSyncHome& home);
  int Configure(const CCommandLine& line, const hs::CHotSyncHome& home);
  int List(const CCommandLine& line);
  int Restore(const CCommandLine& line, const hs::CHotSyncHome& home);

  platform::Env* env_;
  std::ostream* out_;
  std::ostream* err_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HOTSYNC_APP_H_
