// Test doubles that pass every call on to another disk or file, so that a test's own double
// overrides only the one or two calls it watches or breaks and inherits the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/disk.h"
#include "platform/result.h"

namespace mailpal {

// Passes every Disk call, those with a default included, on to inner.
class ForwardingDisk : public Disk {
 public:
  explicit ForwardingDisk(Disk& inner) : inner_(inner) {}

  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path,
                                                 uint32_t permissions) override;
  Status sync_folder(std::string_view folder) override;
  bool exists(std::string_view path) override;
  bool writable(std::string_view path) override;
  Result<FileTime> mtime(std::string_view path) override;
  Result<FileStamps> stamps(std::string_view path) override;
  Status set_mtime(std::string_view path, FileTime time) override;
  Status remove(std::string_view path) override;
  Status rename_noreplace(std::string_view from, std::string_view to) override;
  Status rename_noreplace_new_name(std::string_view from, std::string_view to) override;
  int64_t time_step_ns(std::string_view folder) override;
  Status rename_replace(std::string_view from, std::string_view to) override;
  Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) override;
  std::unique_ptr<FolderWatch> watch(std::string_view folder) override;
  std::string host_name(std::string_view path) override;
  bool can_write_in(std::string_view folder) override;
  Result<std::vector<std::string>> hidden_files(std::string_view folder) override;
  Status sync_file_system(std::string_view folder) override;
  std::string boot_id() override;

 protected:
  Disk& inner() { return inner_; }

 private:
  Disk& inner_;
};

// Passes every File call on to the file it owns.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  Result<size_t> read(char* buf, size_t n) override;
  Status write(const char* buf, size_t n) override;
  Result<FileTime> mtime() override;
  Result<int64_t> size() override;
  Status flush() override;
  Status close() override;
  Result<uint32_t> permissions() override;
  Result<FileOwner> owner() override;
  Status set_owner(FileOwner owner) override;
  Status sync() override;
  Status try_lock() override;

 private:
  std::unique_ptr<File> inner_;
};

}  // namespace mailpal
