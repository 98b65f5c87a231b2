#include "setup/command_line.h"

#include <cerrno>

#include "common/text.h"

namespace mailpal {

SetupCommand parse_setup_command_line(const std::vector<std::string>& args) {
  SetupCommand command;
  bool help = false, version = false;
  for (const std::string& a : args) {
    if (a.empty() || a[0] != '-') continue;
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else {
      command.action = SetupCommand::kRefused;
      command.refused = a;
      return command;
    }
  }
  if (help)
    command.action = SetupCommand::kHelp;
  else if (version)
    command.action = SetupCommand::kVersion;
  return command;
}

namespace {

// Where the file name starts: after a drive "X:" and after the last separator.
size_t name_start(std::string_view argument) {
  size_t start = 0;
  if (argument.size() >= 2 && argument[1] == ':') start = 2;
  size_t separator = argument.find_last_of("\\/");
  if (separator != std::string_view::npos && separator + 1 > start) start = separator + 1;
  return start;
}

}  // namespace

std::string config_folder_from_argument(std::string_view argument) {
  return std::string(argument.substr(0, name_start(argument)));
}

std::string config_name_from_argument(std::string_view argument) {
  std::string_view file = argument.substr(name_start(argument));
  size_t dot = file.rfind('.');
  std::string_view name = file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : file.substr(dot);
  std::string result(name.substr(0, 8));
  result += extension.substr(0, 4);
  return ascii_upper(result);
}

Status check_config_folder(Disk& disk, std::string_view argument) {
  const std::string folder = config_folder_from_argument(argument);
  if (folder.empty() || disk.exists(folder)) return Status();
  return Error{ENOENT, "cannot find the folder " + folder};
}

}  // namespace mailpal
