// The configuration record the tests of both programs, the fuzz targets and the bench generator
// start from: version 3.40, each field named, so a test states only what it changes.
#pragma once

#include <string>
#include <vector>

#include "common/config_record.h"

namespace mailpal {

// A record of version 3.40 and nothing else.
inline ConfigRecord version_340_record() {
  ConfigRecord r;
  r.version_major = 3;
  r.version_minor = 40;
  return r;
}

// The fields of a test record, by default a forwarder's at work on C:\FIDO: Jane Doe at
// 2:240/5000.7, SYSOP and JOHN SMITH watched, ROBOT rejected, every day from 08:00 to 12:30,
// copies sent crash and kill. Set a field with a designated initializer; "" leaves it empty.
struct TestRecord {
  std::string netmail_path = "C:\\FIDO\\NETMAIL";
  std::string logging_file = "C:\\FIDO\\MAILPAL.LOG";
  std::string semaphore_path = "C:\\FIDO\\SEMA";
  std::string deputy_name = "Jane Doe";
  std::string deputy_address = "2:240/5000.7";
  std::vector<std::string> include_names = {"SYSOP", "JOHN SMITH"};
  std::vector<std::string> exclude_names = {"ROBOT"};
  std::string active_days = "XXXXXXX";
  std::string active_timeslot = "08:00-12:30";
  uint16_t netmail_flags = kFlagCrash | kFlagKill;

  ConfigRecord record() const {
    ConfigRecord r = version_340_record();
    set_field_text(r.netmail_path, netmail_path);
    set_field_text(r.logging_file, logging_file);
    set_field_text(r.semaphore_path, semaphore_path);
    set_field_text(r.deputy_name, deputy_name);
    set_field_text(r.deputy_address, deputy_address);
    for (size_t i = 0; i < include_names.size() && i < r.include_names.size(); ++i) {
      set_field_text(r.include_names[i], include_names[i]);
    }
    for (size_t i = 0; i < exclude_names.size() && i < r.exclude_names.size(); ++i) {
      set_field_text(r.exclude_names[i], exclude_names[i]);
    }
    set_field_text(r.active_days, active_days);
    set_field_text(r.active_timeslot, active_timeslot);
    r.netmail_flags = netmail_flags;
    return r;
  }
};

// The record's 1136 bytes as a file holds them.
inline std::string record_bytes(const ConfigRecord& r) {
  const auto b = encode_config(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace mailpal
