// FakeDisk's tree by a DOS path: walking it, making folders and files for set-up, and looking at
// it from the tests.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos_path.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_disk_tree.h"

namespace mailpal {
namespace {

// Ends the test process with a message, because the set-up calls return nothing that could carry
// an error. Being noreturn, it also lets callers such as set_read_only use the node after their
// check. The path is printed by length, as a string_view need not end in a zero byte.
[[noreturn]] void setup_error(const char* what, std::string_view path) {
  std::fprintf(stderr, "FakeDisk: %s: %.*s\n", what, static_cast<int>(path.size()), path.data());
  std::abort();
}

}  // namespace

using namespace fake_tree;

// Walks from the root, matching host steps by exact name and DOS steps without regard to case. A
// link at the end is returned as the entry itself, not followed. A new name comes back with a null
// node, its folder as parent: with "/nm" present, "/nm/4.MSG" gives the name "4.msg" and the path
// "/nm/4.msg".
Result<FakeDisk::Resolved> FakeDisk::resolve(std::string_view path,
                                             bool last_may_be_missing) const {
  TreePath tp = split_path(path, env_, cwd_);
  if (tp.empty) return error_from_errno(ENOENT);
  std::shared_ptr<Node> cur = root_;
  for (size_t i = 0; i < tp.steps.size(); ++i) {
    const Step& s = tp.steps[i];
    // The current folder or a drive's folder must be a folder for the path to go on in it.
    if (i == tp.host_steps && !cur->folder) return error_from_errno(ENOTDIR);
    if (s.kind == Step::Kind::kSelf) continue;
    if (s.kind == Step::Kind::kParent) {
      // The root has no parent, so ".." there stays at the root. With drive C at "/bbs",
      // "C:\..\NM" therefore means "/NM", and so would a path with more ".." steps.
      if (cur->parent) cur = cur->parent->shared_from_this();
      continue;
    }
    if (!cur->folder) return error_from_errno(s.host ? ENOENT : ENOTDIR);
    Node* child = s.host ? find_exact(*cur, s.name) : find_child(*cur, s.name);
    // Only a DOS name in last place returns from inside the loop, since that is where an entry may
    // be missing and the caller needs the folder that would hold it.
    if (!s.host && i + 1 == tp.steps.size()) {
      Resolved r;
      r.parent = cur;
      if (child) {
        r.node = child->shared_from_this();
        r.name = child->name;
      } else if (last_may_be_missing) {
        r.name = dos_lower(s.name);
      } else {
        return error_from_errno(ENOENT);
      }
      r.path = join(path_of(*cur), r.name);
      return r;
    }
    // A missing folder on the way, or a missing host component even in last place, fails whatever
    // last_may_be_missing says.
    if (!child) return error_from_errno(ENOENT);
    cur = child->shared_from_this();
  }
  // With host steps alone the loop never reaches i == host_steps, so the folder check made there
  // has to be repeated here.
  if (tp.host_steps == tp.steps.size() && !cur->folder) return error_from_errno(ENOTDIR);
  // The path names a folder by "." or ".." or names a drive's folder itself.
  Resolved r;
  r.node = cur;
  if (cur->parent) r.parent = cur->parent->shared_from_this();
  r.name = cur->name;
  r.path = path_of(*cur);
  return r;
}

// Gives null for every failure alike, so callers that need the reason must use resolve. Links are
// not followed, which is_link and add_link depend on.
std::shared_ptr<Node> FakeDisk::resolve_node(std::string_view path) const {
  auto r = resolve(path, false);
  if (!r.ok()) return nullptr;
  return r->node;
}

std::shared_ptr<Node> FakeDisk::make_path(const TreePath& tp, std::string_view path,
                                          bool last_is_folder) {
  // Host steps alone name a drive's folder or the current one, which cannot be a file. Stopping
  // here also keeps the size() - 1 below from wrapping round when there are no steps.
  if (!last_is_folder && tp.host_steps == tp.steps.size()) setup_error("no file name", path);
  // A file's folders are all but its last step. Host components are made by exact name, as
  // given, and so is the last folder named, so tests can make "Netmail" beside "NETMAIL".
  const size_t folders = last_is_folder ? tp.steps.size() : tp.steps.size() - 1;
  std::shared_ptr<Node> cur = root_;
  for (size_t i = 0; i < folders; ++i) {
    const Step& s = tp.steps[i];
    if (s.kind == Step::Kind::kSelf) continue;
    if (s.kind == Step::Kind::kParent) {
      if (cur->parent) cur = cur->parent->shared_from_this();
      continue;
    }
    // Folders on the way match without regard to case, so "/bbs/netmail/2.msg" goes into an
    // existing "NETMAIL" instead of making a second folder beside it.
    bool exact = s.host || (last_is_folder && i + 1 == folders);
    Node* found = exact ? find_exact(*cur, s.name) : find_child(*cur, s.name);
    if (found) {
      if (!found->folder) setup_error("not a folder", path);
      cur = found->shared_from_this();
      continue;
    }
    auto n = std::make_shared<Node>();
    n->id = next_id_++;
    n->name = s.name;
    n->folder = true;
    n->mtime = now();
    insert_child(*cur, n);
    // This must come before cur moves on: the time that changes is that of the folder holding the
    // new entry.
    touch_folder(*cur);
    cur = std::move(n);
  }
  return cur;
}

void FakeDisk::touch_folder(Node& folder) { folder.mtime = now(); }

void FakeDisk::add_file(std::string_view path, std::string_view bytes) {
  add_file(path, bytes, now());
}

// Reuses the node of an entry with exactly this spelling, which keeps its id, its place in
// directory order and its read-only flag; only contents, time and kind are replaced. The given
// mtime is stored without rounding it to the time step.
void FakeDisk::add_file(std::string_view path, std::string_view bytes, FileTime mtime) {
  TreePath tp = split_path(path, env_, cwd_);
  std::shared_ptr<Node> dir = make_path(tp, path, false);
  // back() is valid because make_path has already aborted if there was no step beyond the host
  // ones.
  const std::string& name = tp.steps.back().name;
  Node* existing = find_exact(*dir, name);
  if (existing && existing->folder) setup_error("a folder of that name exists", path);
  std::shared_ptr<Node> n;
  if (existing) {
    n = existing->shared_from_this();
  } else {
    n = std::make_shared<Node>();
    n->id = next_id_++;
    n->name = name;
    insert_child(*dir, n);
    touch_folder(*dir);
  }
  n->data = std::string(bytes);
  n->mtime = mtime;
  // Undoes an earlier add_link or add_fifo on a reused entry, which would otherwise stay a link or
  // a FIFO despite its new data.
  n->link.reset();
  n->fifo = false;
}

void FakeDisk::add_folder(std::string_view path) {
  make_path(split_path(path, env_, cwd_), path, true);
}

void FakeDisk::set_read_only(std::string_view path, bool read_only) {
  auto n = resolve_node(path);
  if (!n) setup_error("no such file or folder", path);
  n->read_only = read_only;
}

// add_file does the work of making folders and replacing an entry; the result is then turned into
// a link. The target is stored unchecked, so it may name nothing. 0777 is what Linux shows for a
// symbolic link.
void FakeDisk::add_link(std::string_view path, std::string_view target) {
  add_file(path, "");
  auto n = resolve_node(path);
  n->link = std::string(target);
  n->permissions = 0777;
}

void FakeDisk::add_fifo(std::string_view path) {
  add_file(path, "");
  resolve_node(path)->fifo = true;
}

void FakeDisk::set_permissions(std::string_view path, uint32_t bits) {
  auto n = resolve_node(path);
  if (!n) setup_error("no such file or folder", path);
  n->permissions = bits & 0777;
  // The owner's write bit is also held as read_only, so both are set here. set_read_only changes
  // the flag alone, and permissions() puts the two together.
  n->read_only = (bits & 0200) == 0;
}

void FakeDisk::set_current_folder(std::string_view path) {
  std::shared_ptr<Node> n = make_path(split_path(path, env_, cwd_), path, true);
  // The path is split against the old current folder first, so a relative one builds on it. What
  // is stored is the tree's own spelling, not the caller's.
  cwd_ = path_of(*n);
}

// Each wanted name takes the first entry still in place that matches; names that match nothing are
// passed over. Moving an entry out leaves a null behind, which both loops skip, so no entry is
// taken twice. From 1, 2, 3 with only "3.msg" wanted, the order becomes 3, 1, 2.
void FakeDisk::set_order(std::string_view folder, const std::vector<std::string>& names) {
  auto dir = resolve_node(folder);
  if (!dir || !dir->folder) setup_error("no such folder", folder);
  std::vector<std::shared_ptr<Node>> ordered;
  for (const auto& want : names) {
    for (auto& e : dir->entries) {
      if (e && ascii_iequal(e->name, want)) {
        ordered.push_back(std::move(e));
        break;
      }
    }
  }
  for (auto& e : dir->entries) {
    if (e) ordered.push_back(std::move(e));
  }
  dir->entries = std::move(ordered);
  // The entries have changed places, so the folder's index has to be built again to agree with
  // them.
  rebuild_index(*dir);
}

// An empty file gives an empty string; nullopt means there is no plain file at the path.
std::optional<std::string> FakeDisk::read_file(std::string_view path) const {
  auto n = resolve_node(path);
  if (!n || n->folder || n->link || n->fifo) return std::nullopt;
  return n->data;
}

std::optional<FileTime> FakeDisk::file_mtime(std::string_view path) const {
  auto n = resolve_node(path);
  if (!n) return std::nullopt;
  return n->mtime;
}

bool FakeDisk::is_read_only(std::string_view path) const {
  auto n = resolve_node(path);
  return n && n->read_only;
}

bool FakeDisk::is_folder(std::string_view path) const {
  auto n = resolve_node(path);
  return n && n->folder;
}

bool FakeDisk::is_link(std::string_view path) const {
  auto n = resolve_node(path);
  return n && n->link;
}

std::optional<uint32_t> FakeDisk::permissions(std::string_view path) const {
  auto n = resolve_node(path);
  if (!n) return std::nullopt;
  // The flag decides the owner's write bit, whatever the stored bits say: 0444 with read_only
  // cleared gives 0644, and 0644 with it set gives 0444.
  return (n->permissions & ~0200u) | (n->read_only ? 0u : 0200u);
}

bool FakeDisk::is_locked(std::string_view path) const {
  auto n = resolve_node(path);
  return n && n->lock_holder != nullptr;
}

std::vector<std::string> FakeDisk::list(std::string_view folder) const {
  std::vector<std::string> names;
  // An empty name stands for the current folder here, whereas resolve would answer an empty path
  // with ENOENT.
  auto dir = resolve_node(folder.empty() ? std::string_view(".") : folder);
  if (!dir || !dir->folder) return names;
  for (const auto& e : dir->entries) names.push_back(e->name);
  return names;
}

}  // namespace mailpal
