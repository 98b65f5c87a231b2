#include "platform/fake/fake_forwarding_disk.h"

namespace mailpal {

Result<std::unique_ptr<File>> ForwardingDisk::open(std::string_view path, OpenMode mode) {
  return inner_.open(path, mode);
}
Result<std::unique_ptr<File>> ForwardingDisk::create_exclusive(std::string_view path,
                                                               uint32_t permissions) {
  return inner_.create_exclusive(path, permissions);
}
Status ForwardingDisk::sync_folder(std::string_view folder) { return inner_.sync_folder(folder); }
bool ForwardingDisk::exists(std::string_view path) { return inner_.exists(path); }
bool ForwardingDisk::writable(std::string_view path) { return inner_.writable(path); }
Result<FileTime> ForwardingDisk::mtime(std::string_view path) { return inner_.mtime(path); }
Result<FileStamps> ForwardingDisk::stamps(std::string_view path) { return inner_.stamps(path); }
Status ForwardingDisk::set_mtime(std::string_view path, FileTime time) {
  return inner_.set_mtime(path, time);
}
Status ForwardingDisk::remove(std::string_view path) { return inner_.remove(path); }
Status ForwardingDisk::rename_noreplace(std::string_view from, std::string_view to) {
  return inner_.rename_noreplace(from, to);
}
Status ForwardingDisk::rename_noreplace_new_name(std::string_view from, std::string_view to) {
  return inner_.rename_noreplace_new_name(from, to);
}
int64_t ForwardingDisk::time_step_ns(std::string_view folder) {
  return inner_.time_step_ns(folder);
}
Status ForwardingDisk::rename_replace(std::string_view from, std::string_view to) {
  return inner_.rename_replace(from, to);
}
Result<std::vector<std::string>> ForwardingDisk::hidden_files(std::string_view folder) {
  return inner_.hidden_files(folder);
}

Status ForwardingDisk::sync_file_system(std::string_view folder) {
  return inner_.sync_file_system(folder);
}

std::string ForwardingDisk::boot_id() { return inner_.boot_id(); }

std::unique_ptr<FolderWatch> ForwardingDisk::watch(std::string_view folder) {
  return inner_.watch(folder);
}

Result<std::unique_ptr<DirSearch>> ForwardingDisk::find(std::string_view pattern) {
  return inner_.find(pattern);
}
std::string ForwardingDisk::host_name(std::string_view path) { return inner_.host_name(path); }
bool ForwardingDisk::can_write_in(std::string_view folder) { return inner_.can_write_in(folder); }

Result<size_t> ForwardingFile::read(char* buf, size_t n) { return inner_->read(buf, n); }
Status ForwardingFile::write(const char* buf, size_t n) { return inner_->write(buf, n); }
Result<FileTime> ForwardingFile::mtime() { return inner_->mtime(); }
Result<int64_t> ForwardingFile::size() { return inner_->size(); }

Status ForwardingFile::flush() { return inner_->flush(); }

Status ForwardingFile::close() { return inner_->close(); }
Result<uint32_t> ForwardingFile::permissions() { return inner_->permissions(); }
Result<FileOwner> ForwardingFile::owner() { return inner_->owner(); }
Status ForwardingFile::set_owner(FileOwner owner) { return inner_->set_owner(owner); }
Status ForwardingFile::sync() { return inner_->sync(); }
Status ForwardingFile::try_lock() { return inner_->try_lock(); }

}  // namespace mailpal
