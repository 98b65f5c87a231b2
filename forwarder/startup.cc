#include "forwarder/startup.h"

#include "common/text.h"

namespace mailpal {

namespace {

constexpr std::string_view kBannerTitle =
    "MAIL-PALER \xF9 Version 3.40 \xF9 Compiled 7-Aug-94 at 15:30\n";
constexpr std::string_view kBannerNotice =
    "Netmail forwarder for the deputy sysop \xF9 Mail-Pal project \xF9 No warranty\n";

// The first folder path that a run cannot do without and the settings leave empty.
std::optional<std::string_view> empty_path_field(const Settings& settings) {
  if (settings.netmail.empty()) return "netmail path";
  if (settings.semaphores.empty()) return "semaphore path";
  return std::nullopt;
}

}  // namespace

std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          Console& console) {
  bool help = false, version = false;
  for (const std::string& arg : args) {
    help = help || arg == "--help" || arg == "-h";
    version = version || arg == "--version";
  }
  if (help) {
    console.out(kMailpalUsage);
  } else if (version) {
    console.out(kMailpalVersion);
  } else {
    return std::nullopt;
  }
  return 0;
}

bool parse_options(const std::vector<std::string>& args, ForwarderState& state, Console& console) {
  state.options.quiet_mode = false;
  state.options.debug_mode = false;
  for (const std::string& arg : args) {
    if (arg == "--check" || arg == "--list") {
      if (arg == "--check") state.options.check_mode = true;
      if (arg == "--list") state.options.list_mode = true;
      continue;
    }
    // "-q" or "--dry-run" looks like an option to a sysop, and ignoring it ran for real.
    if (arg.size() > 1 && arg[0] == '-' && arg != "-h" && arg != "--help" && arg != "--version") {
      console.err("\xFE Unknown option " + arg + " (the options begin with /)\n");
      console.err(kMailpalUsage);
      return false;
    }
    if (arg.empty() || arg[0] != '/') continue;
    const char letter = arg.size() > 1 ? ascii_upper(arg.substr(1, 1))[0] : '\0';
    switch (letter) {
      case 'C':
        // The third character separates and is skipped whatever it is; a bare /C leaves an
        // empty name, which is then not found.
        state.options.config_file_name = arg.size() > 3 ? arg.substr(3) : std::string();
        break;
      case 'D':
        state.options.debug_mode = true;
        break;
      case 'Q':
        state.options.quiet_mode = true;
        break;
      default:
        console.out("Unknow flag specified\n");
        return false;
    }
  }
  return true;
}

void show_banner(Console& console) {
  console.screen_clear();
  console.screen_colour(14);
  console.screen_write(kBannerTitle);
  console.screen_colour(11);
  console.screen_write(kBannerNotice);
  console.screen_colour(7);
}

bool load_configuration(ForwarderState& state, Services& services) {
  Console& console = services.console;
  if (!state.options.quiet_mode) {
    state.options.config_file_name = ascii_upper(state.options.config_file_name);
    console.out("\xFE Using : " + state.options.config_file_name + "\n");
    console.out("\xFE Reading configuration file\n");
  }

  auto loaded = load_settings(state.options.config_file_name, services.disk, services.env);
  if (!loaded) {
    console.err("\xFE Can't find " + state.options.config_file_name + "\n");
    return false;
  }
  state.settings = std::move(loaded->settings);
  state.netmail = NetmailFolder(state.settings.netmail.dos);

  const Settings& settings = state.settings;
  if (!settings.version_ok) {
    console.err("\xFE Wrong version " + std::to_string(settings.version_major) + "." +
                std::to_string(settings.version_minor) + " of MAILPAL.CFG\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  // An empty folder path would put our files into the host's root folder. An empty log path
  // means no log.
  if (auto field = empty_path_field(settings)) {
    console.err("\xFE The " + std::string(*field) + " of MAILPAL.CFG is empty\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  if (!settings.deputy_address_problem.empty()) {
    console.err("\xFE The deputy's address \"" + settings.deputy_address_text +
                "\" in MAILPAL.CFG is no address: " + settings.deputy_address_problem + "\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  return true;
}

std::optional<int> start_up(const std::vector<std::string>& args, ForwarderState& state,
                            Services& services) {
  if (auto answered = answer_help_or_version(args, services.console)) return answered;
  if (!parse_options(args, state, services.console)) return 1;
  if (state.options.check_mode || state.options.list_mode) return std::nullopt;
  if (!state.options.quiet_mode) show_banner(services.console);
  if (!load_configuration(state, services)) return 1;
  return std::nullopt;
}

}  // namespace mailpal
