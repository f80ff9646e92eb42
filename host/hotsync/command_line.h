// The hotsync program's command line: command words, positional arguments
// and options, in any order ("hotsync --home H users add Ada" and
// "hotsync users add Ada --home H" are the same). Options take their value
// as the next argument or after "=". "-v" is accepted anywhere and left to
// the conduit, which reads the process command line itself.
#ifndef HOST_HOTSYNC_COMMAND_LINE_H_
#define HOST_HOTSYNC_COMMAND_LINE_H_

#include <map>
#include <string>
#include <vector>

namespace hotsync {

class CCommandLine {
 public:
  // Parses argv[1] .. argv[argc - 1]. False on an unknown option or an
  // option without its value; error() then says which.
  bool Parse(int argc, const char* const* argv);

  const std::string& error() const { return error_; }
  // Command words and positional arguments, in order.
  const std::vector<std::string>& words() const { return words_; }
  // The word at index i, or "" beyond the end.
  std::string Word(size_t i) const;
  bool Has(const std::string& option) const;
  // The option's value, or fallback when it was not given. A repeated
  // option keeps its last value.
  std::string Value(const std::string& option,
                    const std::string& fallback = std::string()) const;
  bool verbose() const { return verbose_; }
  // The options given, by name ("--user"), in name order.
  std::vector<std::string> OptionNames() const;

 private:
  std::vector<std::string> words_;
  std::map<std::string, std::string> options_;
  bool verbose_ = false;
  std::string error_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_COMMAND_LINE_H_
