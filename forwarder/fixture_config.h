// The configuration the forwarder's in-memory fixtures start from.
#pragma once

#include "common/config_record.h"

namespace mailpal {

// Version 3.40 on C:\FIDO, the deputy Jane Doe, SYSOP and JOHN SMITH watched, ROBOT rejected,
// copies sent crash and kill. Each fixture adds the deputy's address and what else it needs.
inline ConfigRecord fixture_config() {
  ConfigRecord c;
  c.version_major = 3;
  c.version_minor = 40;
  set_field_text(c.netmail_path, "C:\\FIDO\\NETMAIL");
  set_field_text(c.logging_file, "C:\\FIDO\\MAILPAL.LOG");
  set_field_text(c.deputy_name, "Jane Doe");
  set_field_text(c.include_names[0], "SYSOP");
  set_field_text(c.include_names[1], "JOHN SMITH");
  set_field_text(c.exclude_names[0], "ROBOT");
  c.netmail_flags = kFlagCrash | kFlagKill;
  return c;
}

}  // namespace mailpal
