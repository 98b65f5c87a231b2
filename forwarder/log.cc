#include "forwarder/log.h"

#include <optional>
#include <string>

#include "forwarder/state.h"

namespace mailpal {

namespace {

constexpr std::string_view kLogHeaderTemplate = "\n----------  xxx xx xxx xx, MAILPAL+ 3.40\n";

// Puts the date pieces of "Www Mmm dd hh:mm:ss yyyy\n" over the x's of the header.
std::string build_log_header(const std::string& date) {
  std::string header(kLogHeaderTemplate);
  header.replace(13, 3, date, 0, 3);   // weekday
  header.replace(17, 2, date, 8, 2);   // day of the month
  header.replace(20, 3, date, 4, 3);   // month
  header.replace(24, 2, date, 22, 2);  // last two digits of the year
  return header;
}

void disable_logging(ForwarderState& state, Console& console) {
  console.err("\xFE Error can't access logfile!\n");
  console.err("\xFE Logging will be disabled\n");
  state.log.logging_enabled = false;
}

}  // namespace

void open_log(ForwarderState& state, Services& services) {
  Disk& disk = services.disk;
  const std::string& path = state.settings.log.dos;
  state.log.log_header = std::string(kLogHeaderTemplate);
  if (!state.options.quiet_mode) services.console.out("\xFE Opening logfile...\n");
  state.log.logging_enabled = true;

  // An empty path names no file; it must not reach the disk, where it would name a folder.
  if (path.empty()) {
    disable_logging(state, services.console);
  } else {
    // A symbolic link under the log's name is never written through (it may point at any file
    // of the system): logging is disabled, and the link named, since someone planted it.
    auto refuse_link = [&](const Error& e) {
      services.console.err("\xFE CAN'T WRITE THE LOG: " + disk.host_name(path) + ": " + e.reason +
                           "\n");
      disable_logging(state, services.console);
    };
    std::optional<Error> link;
    if (!disk.exists(path)) {
      auto created = disk.open(path, OpenMode::kCreateTruncate);
      if (created.ok()) {
        (*created)->close();
      } else if (created.error().link_refused()) {
        link = created.error();
      }
    }
    if (link) {
      refuse_link(*link);
    } else if (!disk.writable(path)) {
      disable_logging(state, services.console);
    } else {
      // Writable but not to be opened (a folder of that name, say): no log for this run,
      // reported like a log that fails the write test.
      auto file = disk.open(path, OpenMode::kAppend);
      if (file.ok()) {
        state.log.file = std::move(*file);
      } else if (file.error().link_refused()) {
        refuse_link(file.error());
      } else {
        disable_logging(state, services.console);
      }
    }
  }

  state.log.log_header = build_log_header(date_text(services.clock.local(services.clock.now().sec)));
  state.log.log_header_pending = true;
}

void write_log_line(ForwarderState& state, Services& services, std::string_view text) {
  if (!state.log.file) return;
  std::string out;
  if (state.log.log_header_pending) {
    out = state.log.log_header;
    state.log.log_header_pending = false;
  }
  out += "+ ";
  out += time_text(services.clock.local(services.clock.now().sec));
  out += "  ";
  out += text;
  out += '\n';
  // Write errors on the log are not noticed: the copy matters, not its log line.
  state.log.file->write(out.data(), out.size());
}

void close_log(ForwarderState& state) {
  if (state.log.file) {
    state.log.file->close();
    state.log.file.reset();
  }
}

}  // namespace mailpal
