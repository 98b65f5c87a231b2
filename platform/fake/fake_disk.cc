// FakeDisk's Disk calls and files, with the faults it can be told to inject. The tree they
// work on is in fake_disk_tree.cc, walked and set up in fake_disk_setup.cc.
#include "platform/fake/fake_disk.h"

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/dos/wildcard.h"
#include "platform/fake/fake_disk_tree.h"

namespace mailpal {

using namespace fake_tree;

class FakeDisk::FakeFile : public File {
 public:
  FakeFile(FakeDisk* disk, std::shared_ptr<Node> node, std::string path, bool writing,
           bool append)
      : disk_(disk), node_(std::move(node)), path_(std::move(path)), writing_(writing),
        append_(append) {
    ++disk_->open_files_;
    if (!writing_) {
      opened_time_ = node_->mtime;
      opened_size_ = static_cast<int64_t>(node_->data.size());
    }
  }
  ~FakeFile() override {
    if (!closed_) --disk_->open_files_;
    release_lock();
  }

  Result<size_t> read(char* buf, size_t n) override {
    if (closed_ || writing_) return error_from_errno(EBADF);
    opened_time_.reset();
    opened_size_.reset();
    const std::string& data = node_->data;
    if (pos_ >= data.size()) return size_t{0};
    size_t count = std::min(n, data.size() - pos_);
    data.copy(buf, count, pos_);
    pos_ += count;
    return count;
  }

  Status write(const char* buf, size_t n) override {
    if (closed_ || !writing_) return error_from_errno(EBADF);
    if (failed_) return *failed_;
    if (auto e = disk_->take_fault(Op::kWrite, path_)) {
      failed_ = *e;
      return *e;
    }
    Status s = disk_->file_write(*node_, append_, pos_, buf, n, lost_at_close_);
    if (!s.ok()) failed_ = s.error();
    return s;
  }

  Result<int64_t> size() override {
    if (closed_) return error_from_errno(EBADF);
    if (opened_size_) return *opened_size_;  // as PosixDisk: before any read, the size as opened
    return static_cast<int64_t>(node_->data.size());
  }

  Result<FileTime> mtime() override {
    if (closed_) return error_from_errno(EBADF);
    if (auto e = disk_->take_fault(Op::kOpenFileMtime, path_)) return *e;
    if (auto e = disk_->take_fault(Op::kMtime, path_)) return *e;
    if (opened_time_) {  // as PosixDisk: a first call before any read, the time as opened
      FileTime t = *opened_time_;
      opened_time_.reset();
      return t;
    }
    return node_->mtime;
  }

  Result<uint32_t> permissions() override {
    if (closed_) return error_from_errno(EBADF);
    return (node_->permissions & ~0200u) | (node_->read_only ? 0u : 0200u);
  }

  Status sync() override {
    if (closed_) return error_from_errno(EBADF);
    if (failed_) return *failed_;
    if (auto e = disk_->take_fault(Op::kSync, path_)) return *e;
    if (lost_at_close_) return error_from_errno(ENOSPC);  // flushing shows what did not fit
    node_->flushed_data = node_->data;
    node_->flushed_mtime = node_->mtime;
    disk_->record(Event::Kind::kSynced, path_);
    return Status();
  }

  Status start_writeback() override {
    if (closed_) return error_from_errno(EBADF);
    if (failed_) return *failed_;
    disk_->record(Event::Kind::kWritebackStarted, path_);
    return Status();
  }

  Status try_lock() override {
    if (closed_) return error_from_errno(EBADF);
    if (auto e = disk_->take_fault(Op::kLock, path_)) return *e;
    if (node_->lock_holder && node_->lock_holder != this) return error_from_errno(EWOULDBLOCK);
    node_->lock_holder = this;
    disk_->record(Event::Kind::kLocked, path_);
    return Status();
  }

  Status close() override {
    if (closed_) return error_from_errno(EBADF);
    closed_ = true;
    --disk_->open_files_;
    release_lock();
    if (!writing_) return Status();
    if (failed_) return *failed_;
    if (auto e = disk_->take_fault(Op::kClose, path_)) return *e;
    if (lost_at_close_) return error_from_errno(ENOSPC);
    return Status();
  }

 private:
  // As a process's locks go with its files, however it ends.
  void release_lock() {
    if (node_->lock_holder == this) node_->lock_holder = nullptr;
  }

  FakeDisk* disk_;
  std::shared_ptr<Node> node_;
  std::string path_;
  bool writing_;
  bool append_;
  size_t pos_ = 0;
  bool closed_ = false;
  bool lost_at_close_ = false;
  std::optional<FileTime> opened_time_;
  std::optional<int64_t> opened_size_;
  std::optional<Error> failed_;  // a failed write makes the file fail from then on
};

class FakeDisk::FakeSearch : public DirSearch {
 public:
  FakeSearch(std::shared_ptr<Node> folder, std::string pattern)
      : folder_(std::move(folder)), pattern_(std::move(pattern)) {}

  bool next(std::string& name) override {
    const auto& e = folder_->entries;
    // Entries removed or moved since the last call: go on after the entry seen last.
    if (last_id_ != 0 && (pos_ == 0 || pos_ > e.size() || e[pos_ - 1]->id != last_id_)) {
      size_t i = 0;
      while (i < e.size() && e[i]->id != last_id_) ++i;
      if (i < e.size()) {
        pos_ = i + 1;
      } else {
        pos_ = std::min(pos_ > 0 ? pos_ - 1 : 0, e.size());
        last_id_ = pos_ > 0 ? e[pos_ - 1]->id : 0;
      }
    }
    while (pos_ < e.size()) {
      const Node& n = *e[pos_++];
      last_id_ = n.id;
      if (n.folder || n.link || n.fifo || is_hidden(n.name) ||
          !dos_wildcard_match(pattern_, n.name)) {
        continue;
      }
      name = n.name;
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<Node> folder_;
  std::string pattern_;
  size_t pos_ = 0;
  uint64_t last_id_ = 0;
};

FakeDisk::FakeDisk() : root_(std::make_shared<Node>()) {
  root_->folder = true;
  root_->mtime = fixed_now_;
}

FakeDisk::FakeDisk(std::function<FileTime()> now, Environment env) : FakeDisk() {
  now_fn_ = std::move(now);
  env_ = std::move(env);
  root_->mtime = this->now();
}

FakeDisk::~FakeDisk() = default;

FileTime FakeDisk::now() const { return rounded(now_fn_ ? now_fn_() : fixed_now_); }

FileTime FakeDisk::rounded(FileTime t) const { return round_down_to_step(t, time_step_ns_); }

std::vector<std::string> FakeDisk::events_of(Event::Kind kind) const {
  std::vector<std::string> paths;
  for (const auto& e : events_) {
    if (e.kind == kind) paths.push_back(e.path);
  }
  return paths;
}

void FakeDisk::inject(Op op, int err, int count, std::string_view where) {
  if (count == 0) return;
  faults_.push_back(
      Fault{op, err, count, where.empty() ? std::string() : lexical_path(split_path(where, env_, cwd_))});
}

void FakeDisk::set_write_budget(size_t budget, bool at_close) {
  budget_ = budget;
  budget_at_close_ = at_close;
}

void FakeDisk::vanish_at_next_open(std::string_view path) {
  open_tricks_[lexical_path(split_path(path, env_, cwd_))] = {OpenTrick::Kind::kVanish};
}

void FakeDisk::shrink_at_next_open(std::string_view path, size_t size) {
  open_tricks_[lexical_path(split_path(path, env_, cwd_))] = {OpenTrick::Kind::kShrink, size};
}

void FakeDisk::fifo_at_next_open(std::string_view path) {
  open_tricks_[lexical_path(split_path(path, env_, cwd_))] = {OpenTrick::Kind::kFifo};
}

void FakeDisk::clear_faults() {
  faults_.clear();
  budget_.reset();
  open_tricks_.clear();
}

std::optional<Error> FakeDisk::take_fault(Op op, const std::string& canonical_path) {
  std::string folded = dos_lower(canonical_path);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    if (!it->where.empty() && folded != it->where &&
        folded.compare(0, it->where.size() + 1, it->where + "/") != 0) {
      continue;
    }
    Error e = error_from_errno(it->err);
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return e;
  }
  return std::nullopt;
}

void FakeDisk::apply_open_tricks(const std::string& canonical_path) {
  auto it = open_tricks_.find(dos_lower(canonical_path));
  if (it == open_tricks_.end()) return;
  const OpenTrick trick = it->second;
  open_tricks_.erase(it);
  auto r = resolve(canonical_path, false);
  if (!r.ok() || !r->node || r->node->folder) return;
  Node& n = *r->node;
  if (trick.kind == OpenTrick::Kind::kShrink) {
    if (n.data.size() > trick.size) n.data.resize(trick.size);
    n.mtime = now();
  } else if (trick.kind == OpenTrick::Kind::kFifo) {
    // Another entry under the name, with the file's time, as a rename over it leaves.
    auto fifo = std::make_shared<Node>();
    fifo->id = next_id_++;
    fifo->name = n.name;
    fifo->fifo = true;
    fifo->mtime = n.mtime;
    Node* dir = n.parent;
    detach_child(*dir, &n);
    insert_child(*dir, fifo);
  } else if (n.parent) {
    Node* dir = n.parent;
    detach_child(*dir, &n);
    touch_folder(*dir);
  }
}

void FakeDisk::record(Event::Kind kind, std::string path, std::string to) {
  events_.push_back(Event{kind, std::move(path), std::move(to)});
  // A copy: the hook may do what records further events.
  if (event_hook_) event_hook_(Event(events_.back()));
}

Status FakeDisk::file_write(Node& node, bool append, size_t& pos, const char* buf, size_t n,
                            bool& lost_at_close) {
  size_t fit = n;
  if (budget_) {
    fit = std::min(n, *budget_);
    *budget_ -= fit;
  }
  if (append) pos = node.data.size();
  if (pos > node.data.size()) node.data.resize(pos, '\0');
  node.data.replace(pos, std::min(fit, node.data.size() - pos), buf, fit);
  pos += fit;
  node.mtime = now();
  if (fit < n) {
    if (!budget_at_close_) return error_from_errno(ENOSPC);
    lost_at_close = true;
  }
  return Status();
}

Result<std::unique_ptr<File>> FakeDisk::open(std::string_view path, OpenMode mode) {
  auto r = resolve(path, true);
  if (!r.ok()) return r.error();
  if (!open_tricks_.empty()) {
    apply_open_tricks(r->path);
    r = resolve(path, true);
    if (!r.ok()) return r.error();
  }
  if (mode == OpenMode::kRead || mode == OpenMode::kReadNoLink) {
    if (auto e = take_fault(Op::kOpenRead, r->path)) return *e;
    if (!r->node) return error_from_errno(ENOENT);
    if (r->node->link && mode == OpenMode::kReadNoLink) return link_refused_error();
    std::shared_ptr<Node> node = followed(r->node);
    if (!node) return error_from_errno(ENOENT);
    if (node->folder) return error_from_errno(EISDIR);
    if (node->fifo) return not_regular_error();
    return std::unique_ptr<File>(std::make_unique<FakeFile>(this, node, r->path, false, false));
  }
  return open_new(path, mode, 0644);
}

Result<std::unique_ptr<File>> FakeDisk::create_exclusive(std::string_view path,
                                                         uint32_t permissions) {
  return open_new(path, OpenMode::kCreateExclusive, permissions & 0777);
}

Result<std::unique_ptr<File>> FakeDisk::open_new(std::string_view path, OpenMode mode,
                                                 uint32_t permissions) {
  auto r = resolve(path, true);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kCreate, r->path)) return *e;
  bool append = mode == OpenMode::kAppend;
  std::shared_ptr<Node> node = r->node;
  if (node) {
    if (!r->parent && node == root_) return error_from_errno(EISDIR);
    if (mode == OpenMode::kCreateExclusive) return error_from_errno(EEXIST);
    if (node->link) return link_refused_error();
    if (node->fifo) return error_from_errno(ENXIO);
    if (node->folder) return error_from_errno(EISDIR);
    if (node->read_only) return error_from_errno(EACCES);
    if (mode == OpenMode::kCreateTruncate) {
      node->data.clear();
      node->mtime = now();
      record(Event::Kind::kTruncated, r->path);
    } else {
      record(Event::Kind::kAppended, r->path);
    }
  } else {
    if (r->parent->read_only) return error_from_errno(EACCES);
    if (r->name.size() > 255) return error_from_errno(ENAMETOOLONG);
    node = std::make_shared<Node>();
    node->id = next_id_++;
    node->name = r->name;
    node->mtime = now();
    node->permissions = permissions;
    node->read_only = (permissions & 0200) == 0;
    insert_child(*r->parent, node);
    touch_folder(*r->parent);
    record(Event::Kind::kCreated, r->path);
  }
  return std::unique_ptr<File>(std::make_unique<FakeFile>(this, node, r->path, true, append));
}

std::shared_ptr<Node> FakeDisk::followed(std::shared_ptr<Node> node) const {
  for (int depth = 0; node && node->link; ++depth) {
    if (depth == 8) return nullptr;  // a loop of links names nothing
    node = resolve_node(*node->link);
  }
  return node;
}

bool FakeDisk::exists(std::string_view path) { return followed(resolve_node(path)) != nullptr; }

bool FakeDisk::writable(std::string_view path) {
  auto n = followed(resolve_node(path));
  return n && !n->read_only;
}

Result<FileTime> FakeDisk::mtime(std::string_view path) {
  auto r = resolve(path, false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kMtime, r->path)) return *e;
  auto n = followed(r->node);
  if (!n) return error_from_errno(ENOENT);
  return n->mtime;
}

Status FakeDisk::set_mtime(std::string_view path, FileTime time) {
  auto r = resolve(path, false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kSetMtime, r->path)) return *e;
  if (r->node->link) return link_refused_error();
  r->node->mtime = rounded(time);
  record(Event::Kind::kMtimeSet, r->path);
  return Status();
}

Status FakeDisk::remove(std::string_view path) {
  auto r = resolve(path, false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kRemove, r->path)) return *e;
  Node& n = *r->node;
  if (n.folder) return error_from_errno(EISDIR);
  if (n.read_only || r->parent->read_only) return error_from_errno(EACCES);
  detach_child(*r->parent, &n);
  touch_folder(*r->parent);
  record(Event::Kind::kRemoved, r->path);
  return Status();
}

Status FakeDisk::rename_noreplace(std::string_view from, std::string_view to) {
  return do_rename(from, to, false);
}

Status FakeDisk::rename_replace(std::string_view from, std::string_view to) {
  return do_rename(from, to, true);
}

Status FakeDisk::rename_noreplace_new_name(std::string_view from, std::string_view to) {
  return do_rename(from, to, false, true);
}

Status FakeDisk::do_rename(std::string_view from, std::string_view to, bool replace,
                           bool new_name) {
  auto src = resolve(from, false);
  if (!src.ok()) return src.error();
  if (auto e = take_fault(Op::kRename, src->path)) return *e;
  auto dst = resolve(to, true);
  if (!dst.ok()) return dst.error();
  if (new_name && dst->node && dst->parent) {
    // Like PosixDisk, only the spelling given, lower case and upper case are looked for; an
    // entry of another spelling is not seen and the new name is made beside it.
    DosPath dp = parse_dos_path(to, env_);
    std::string spelled = dp.parts.empty() ? std::string(".") : dp.parts.back();
    const std::string& have = dst->node->name;
    if (spelled != "." && spelled != ".." && have != spelled && have != dos_lower(spelled) &&
        have != dos_upper(spelled)) {
      dst->node = nullptr;
      dst->name = dos_lower(spelled);
      dst->path = join(path_of(*dst->parent), dst->name);
    }
  }
  if (src->node->folder) return error_from_errno(EISDIR);  // only files are renamed here
  if (!dst->parent) return error_from_errno(EISDIR);
  if (src->parent->read_only || dst->parent->read_only) return error_from_errno(EACCES);
  if (dst->node) {
    if (!replace) return error_from_errno(EEXIST);
    if (dst->node == src->node) return Status();
    if (dst->node->folder) return error_from_errno(EISDIR);
    if (dst->node->read_only) return error_from_errno(EACCES);
    detach_child(*dst->parent, dst->node.get());
  }
  Node& n = *src->node;
  if (src->parent == dst->parent) {
    announce(*src->parent, n.name, false);
    n.name = dst->name;  // keeps its place in the folder, as FAT does
    rebuild_index(*src->parent);
    announce(*src->parent, n.name, true);
  } else {
    detach_child(*src->parent, &n);
    n.name = dst->name;
    insert_child(*dst->parent, src->node);
    touch_folder(*src->parent);
  }
  touch_folder(*dst->parent);
  record(Event::Kind::kRenamed, src->path, dst->path);
  return Status();
}

Result<std::unique_ptr<DirSearch>> FakeDisk::find(std::string_view pattern) {
  DosPattern p = split_dos_pattern(pattern);
  auto r = resolve(p.folder.empty() ? std::string_view(".") : std::string_view(p.folder), false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kFind, r->path)) return *e;
  if (!r->node->folder) return error_from_errno(ENOTDIR);
  return std::unique_ptr<DirSearch>(std::make_unique<FakeSearch>(r->node, p.name));
}

Status FakeDisk::sync_folder(std::string_view folder) {
  auto r = resolve(folder, false);
  if (!r.ok()) return r.error();
  if (!r->node->folder) return error_from_errno(ENOTDIR);
  if (auto e = take_fault(Op::kSync, r->path)) return *e;
  Node& n = *r->node;
  n.flushed_entries.emplace();
  for (const auto& child : n.entries) n.flushed_entries->emplace_back(child->name, child);
  record(Event::Kind::kFolderSynced, r->path);
  return Status();
}

namespace {

void flush_tree(FakeDisk::Node& n) {
  if (!n.folder) {
    n.flushed_data = n.data;
    n.flushed_mtime = n.mtime;
    return;
  }
  n.flushed_entries.emplace();
  for (const auto& child : n.entries) {
    n.flushed_entries->emplace_back(child->name, child);
    flush_tree(*child);
  }
}

void cut_tree(FakeDisk::Node& n, FakeDisk::Cut how) {
  if (!n.folder) {
    if (n.link || n.fifo) return;
    const std::string kept = n.flushed_data.value_or("");
    if (how == FakeDisk::Cut::kLoseUnflushed && n.flushed_mtime) n.mtime = *n.flushed_mtime;
    if (how == FakeDisk::Cut::kKeepNamesZeroed) {
      std::string torn(n.data.size(), '\0');
      torn.replace(0, std::min(kept.size(), torn.size()), kept, 0, torn.size());
      n.data = std::move(torn);
    } else {
      n.data = kept;
    }
    return;
  }
  if (how == FakeDisk::Cut::kLoseUnflushed && n.flushed_entries) {
    for (const auto& child : n.entries) child->parent = nullptr;
    n.entries.clear();
    for (const auto& [name, child] : *n.flushed_entries) {
      child->name = name;
      child->parent = &n;
      n.entries.push_back(child);
    }
    rebuild_index(n);
  }
  for (const auto& child : n.entries) cut_tree(*child, how);
}

}  // namespace

void FakeDisk::flush_everything() { flush_tree(*root_); }

void FakeDisk::power_cut(Cut how) { cut_tree(*root_, how); }

Result<std::vector<std::string>> FakeDisk::hidden_files(std::string_view folder) {
  auto r = resolve(folder, false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kFind, r->path)) return *e;
  if (!r->node->folder) return error_from_errno(ENOTDIR);
  std::vector<std::string> names;
  for (const auto& e : r->node->entries)
    if (!e->folder && is_hidden(e->name)) names.push_back(e->name);
  return names;
}

Status FakeDisk::sync_file_system(std::string_view folder) {
  auto r = resolve(folder, false);
  if (!r.ok()) return r.error();
  if (auto e = take_fault(Op::kSync, r->path)) return *e;
  flush_everything();
  record(Event::Kind::kFileSystemSynced, r->path);
  return Status();
}

std::string FakeDisk::host_name(std::string_view path) {
  TreePath tp = split_path(path, env_, cwd_);
  std::shared_ptr<Node> cur = root_;
  std::string out = "/";
  for (const Step& s : tp.steps) {
    if (cur && s.kind == Step::Kind::kSelf) continue;
    if (cur && s.kind == Step::Kind::kParent) {
      if (cur->parent) cur = cur->parent->shared_from_this();
      out = path_of(*cur);
      continue;
    }
    Node* child = nullptr;
    if (cur && cur->folder) child = s.host ? find_exact(*cur, s.name) : find_child(*cur, s.name);
    if (child) {
      cur = child->shared_from_this();
      out = path_of(*cur);
    } else {
      cur = nullptr;  // from here on the path is only spelled out, new names in lower case
      out = join(out, s.host ? s.name : dos_lower(s.name));
    }
  }
  return out;
}

bool FakeDisk::can_write_in(std::string_view folder) {
  auto n = resolve_node(folder);
  return n && n->folder && writable(folder);
}

namespace {

class FakeWatch : public FolderWatch {
 public:
  explicit FakeWatch(std::shared_ptr<std::vector<Change>> queue) : queue_(std::move(queue)) {}
  bool changes(std::vector<Change>& out) override {
    out.insert(out.end(), queue_->begin(), queue_->end());
    queue_->clear();
    return true;
  }

 private:
  std::shared_ptr<std::vector<Change>> queue_;
};

}  // namespace

std::unique_ptr<FolderWatch> FakeDisk::watch(std::string_view folder) {
  if (!watching_) return nullptr;
  auto r = resolve(folder, false);
  if (!r.ok() || !r->node->folder) return nullptr;
  auto queue = std::make_shared<std::vector<FolderWatch::Change>>();
  r->node->watchers.push_back(queue);
  return std::make_unique<FakeWatch>(std::move(queue));
}

}  // namespace mailpal
