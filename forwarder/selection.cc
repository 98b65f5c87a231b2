#include "forwarder/selection.h"

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/copy_writer.h"
#include "forwarder/log.h"
#include "forwarder/reader.h"

namespace mailpal {

namespace {

void close_input(CurrentMessage& current) {
  if (current.input) current.input->close();
  current.input.reset();
}

bool name_listed(const NameRules& rules, std::string_view upper_name, bool prefix) {
  for (const std::string& entry : rules.upper) {
    if (prefix ? upper_name.starts_with(entry) : upper_name == entry) return true;
  }
  return false;
}

std::string point_address(const MessageHeader& h) {
  return std::to_string(h.destZone) + ":" + std::to_string(h.destNet) + "/" +
         std::to_string(h.destNode) + "." + std::to_string(h.destPoint);
}

}  // namespace

bool check_message(ForwarderState& state, Services& services, CurrentMessage& current, int32_t n,
                   std::string_view found) {
  if (read_message(state, services, current, n, found) != MessageRead::kNew) return true;

  MessageHeader& h = current.header;
  std::string to_upper = ascii_upper(field_text(h.toUserName));
  std::string from_upper = ascii_upper(field_text(h.fromUserName));

  const Settings& settings = state.settings;
  bool included = name_listed(settings.include, to_upper, false);
  if (included && name_listed(settings.exclude, from_upper, true)) {
    close_input(current);
    return true;
  }
  if (current.own_copy) {
    if (!state.options.quiet_mode) {
      services.console.out("\xFE Message " + std::to_string(n) + " created by mailpal ignored.\r");
    }
    close_input(current);
    return true;
  }
  if (!included) {
    close_input(current);
    return true;
  }

  current.received_to = field_text(h.toUserName);
  // The field holds 35 characters; a longer deputy name is cut. The whole field is cleared
  // first so no byte of the first recipient's name stays behind the new one.
  const std::string& deputy_name = settings.deputy_name;
  h.toUserName.fill('\0');
  set_field_text(h.toUserName, deputy_name);

  if (!current.origin_domain.empty()) {
    current.forward_note = "* Originally to " + current.received_to + " at " + point_address(h) +
                           "@" + current.origin_domain + "\r\r";
  } else {
    current.forward_note = "* Originally to " + point_address(h) + "\r\r";
  }

  h.destZone = settings.deputy_address.zone;
  h.destNet = settings.deputy_address.net;
  h.destNode = settings.deputy_address.node;
  h.destPoint = settings.deputy_address.point;

  const CopyVerdict verdict = write_copy(state, services, current);
  close_input(current);
  // A message that changed while it was copied is no fault: it is left to the next run.
  if (verdict != CopyVerdict::kPlaced) return verdict != CopyVerdict::kFailed;
  // Logged only once the copy exists under its number, so the log never tells of a forward
  // that did not happen.
  if (state.log.logging_enabled) {
    write_log_line(state, services,
                   "Message from " + field_text(h.fromUserName) + " forwarded to " + deputy_name);
  }
  return true;
}

}  // namespace mailpal
