/*
 * Splits the arguments into plain words and named options in one pass from left to right, checking
 * each option against a fixed table. Parse() clears the earlier state first, so one object can be
 * used again, and the accessors only read what it stored. It stops at the first error and keeps
 * what it had read until then, so the words and options are complete only after it returned true.
 * What a value means is left to the caller.
 */
#include "host/hotsync/command_line.h"

namespace hotsync {

namespace {

struct OptionRule {
  const char* name;
  bool takes_value;
};

// An option without a row here is refused by Parse(). True means that a value must follow, false
// that one after "=" is an error.
const OptionRule kOptions[] = {
    {"--home", true},     {"--handheld", true}, {"--mode", true},
    {"--user", true},     {"--id", true},       {"--next", true},
    {"--conduit", true},  {"--card-file", true}, {"--keep-side", true}, {"--help", false},
    {"--version", false},
    {"--listen", true},   {"--connect", true},  {"--drop-after", true},
    {"--fault", true},
    {"--timeout", true},  {"--new-user", false},
    {"--list", false},  {"--remove", true},
    {"--generation", true}, {"--json", false},
    {"--dry-run", false},
    {"--default", false}, {"--progress", false}, {"--no-progress", false},
};

const OptionRule* FindOption(const std::string& name) {
  for (const OptionRule& rule : kOptions) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

}  // namespace

bool CCommandLine::Parse(int argc, const char* const* argv) {
  words_.clear();
  options_.clear();
  verbose_ = false;
  error_.clear();
  bool only_words = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    // An empty argument and a lone "-" are shorter than two characters and so count as words.
    if (only_words || arg.size() < 2 || arg[0] != '-') {
      words_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_words = true;
      continue;
    }
    // Compared as a whole before any "=" is split off, so "-v=1" is not accepted here and ends as
    // an unknown option.
    if (arg == "-v" || arg == "-V") {
      verbose_ = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    std::string name = arg;
    std::string value;
    bool has_inline_value = false;
    // The first "=" splits, so "--home=a=b" has the value "a=b", and "--home=" counts as given
    // with an empty value.
    size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_inline_value = true;
    }
    const OptionRule* rule = FindOption(name);
    if (rule == nullptr) {
      error_ = "unknown option " + name;
      return false;
    }
    if (rule->takes_value && !has_inline_value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        error_ = "option " + name + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: "--home --json" makes "--json" the
      // value. Moving i on keeps it from being read again as an option.
      value = argv[++i];
    } else if (!rule->takes_value && has_inline_value) {
      error_ = "option " + name + " takes no value";
      return false;
    }
    options_[name] = value;
  }
  return true;
}

std::string CCommandLine::Word(size_t i) const {
  return i < words_.size() ? words_[i] : std::string();
}

std::vector<std::string> CCommandLine::OptionNames() const {
  std::vector<std::string> names;
  for (const auto& option : options_) names.push_back(option.first);
  return names;
}

bool CCommandLine::Has(const std::string& option) const {
  return options_.count(option) != 0;
}

// An option given without a value is stored with an empty one, so the fallback is not used for it;
// Has() is the way to ask for a flag.
std::string CCommandLine::Value(const std::string& option,
                                const std::string& fallback) const {
  auto it = options_.find(option);
  return it != options_.end() ? it->second : fallback;
}

}  // namespace hotsync
