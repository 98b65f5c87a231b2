// FakeDisk's tree: walking it by a DOS path, making folders and files for set-up, and looking
// at it from the tests.
#include "platform/fake/fake_disk_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos_path.h"
#include "platform/dos/spellings.h"

namespace mailpal {
namespace fake_tree {
namespace {

[[noreturn]] void setup_error(const char* what, std::string_view path) {
  std::fprintf(stderr, "FakeDisk: %s: %.*s\n", what, static_cast<int>(path.size()), path.data());
  std::abort();
}

// Appends the steps of a host path ("/fido/netmail", "sub/dir"), split at "/" only.
void add_host_steps(std::string_view host, std::vector<Step>& steps) {
  size_t i = 0;
  while (i < host.size()) {
    while (i < host.size() && host[i] == '/') ++i;
    size_t start = i;
    while (i < host.size() && host[i] != '/') ++i;
    std::string_view part = host.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    Step s;
    s.kind = part == ".." ? Step::Kind::kParent : Step::Kind::kName;
    s.name = std::string(part);
    s.host = true;
    steps.push_back(std::move(s));
  }
}

}  // namespace

TreePath split_path(std::string_view dos, const Environment& env, const std::string& cwd) {
  DosPath dp = parse_dos_path(dos, env);
  TreePath out;
  out.empty = dp.base.empty() && dp.parts.empty();
  if (dp.base.empty() || dp.base[0] != '/') add_host_steps(cwd, out.steps);
  if (dp.base != "/") add_host_steps(dp.base, out.steps);
  out.host_steps = out.steps.size();
  for (auto& part : dp.parts) {
    Step s;
    s.kind = part == "."    ? Step::Kind::kSelf
             : part == ".." ? Step::Kind::kParent
                            : Step::Kind::kName;
    s.name = std::move(part);
    out.steps.push_back(std::move(s));
  }
  return out;
}

std::string lexical_path(const TreePath& path) {
  std::vector<std::string> parts;
  for (const Step& s : path.steps) {
    if (s.kind == Step::Kind::kSelf) continue;
    if (s.kind == Step::Kind::kParent) {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(dos_lower(s.name));
  }
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

void rebuild_index(Node& dir) {
  dir.index.clear();
  for (auto& e : dir.entries) dir.index[dos_lower(e->name)].push_back(e.get());
}

void announce(Node& dir, const std::string& name, bool added) {
  std::erase_if(dir.watchers, [](const auto& w) { return w.expired(); });
  for (auto& w : dir.watchers) w.lock()->push_back(FolderWatch::Change{name, added});
}

void insert_child(Node& dir, std::shared_ptr<Node> child) {
  announce(dir, child->name, true);
  child->parent = &dir;
  dir.index[dos_lower(child->name)].push_back(child.get());
  dir.entries.push_back(std::move(child));
}

void detach_child(Node& dir, Node* child) {
  auto it = std::find_if(dir.entries.begin(), dir.entries.end(),
                         [&](const std::shared_ptr<Node>& e) { return e.get() == child; });
  if (it == dir.entries.end()) return;
  announce(dir, child->name, false);
  auto keep = *it;  // the caller may still hold it; open files do
  dir.entries.erase(it);
  auto& same = dir.index[dos_lower(child->name)];
  same.erase(std::remove(same.begin(), same.end(), child), same.end());
  if (same.empty()) dir.index.erase(dos_lower(child->name));
  child->parent = nullptr;
}

Node* find_child(const Node& dir, std::string_view name) {
  auto it = dir.index.find(dos_lower(name));
  if (it == dir.index.end() || it->second.empty()) return nullptr;
  const auto& same = it->second;
  for (const std::string& spelling : spellings_looked_for(name)) {
    for (Node* n : same) {
      if (n->name == spelling) return n;
    }
  }
  return same.front();
}

Node* find_exact(const Node& dir, std::string_view name) {
  auto it = dir.index.find(dos_lower(name));
  if (it == dir.index.end()) return nullptr;
  for (Node* n : it->second) {
    if (n->name == name) return n;
  }
  return nullptr;
}

std::string path_of(const Node& node) {
  if (!node.parent) return node.name.empty() ? "/" : node.name;
  std::string parent = path_of(*node.parent);
  if (parent.back() != '/') parent += '/';
  return parent + node.name;
}

std::string join(std::string folder, std::string_view name) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += name;
  return folder;
}

bool is_hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

}  // namespace fake_tree

using namespace fake_tree;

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
      if (cur->parent) cur = cur->parent->shared_from_this();
      continue;
    }
    if (!cur->folder) return error_from_errno(s.host ? ENOENT : ENOTDIR);
    Node* child = s.host ? find_exact(*cur, s.name) : find_child(*cur, s.name);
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
    if (!child) return error_from_errno(ENOENT);
    cur = child->shared_from_this();
  }
  if (tp.host_steps == tp.steps.size() && !cur->folder) return error_from_errno(ENOTDIR);
  // The path names a folder by "." or ".." or names a drive's folder itself.
  Resolved r;
  r.node = cur;
  if (cur->parent) r.parent = cur->parent->shared_from_this();
  r.name = cur->name;
  r.path = path_of(*cur);
  return r;
}

std::shared_ptr<Node> FakeDisk::resolve_node(std::string_view path) const {
  auto r = resolve(path, false);
  if (!r.ok()) return nullptr;
  return r->node;
}

std::shared_ptr<Node> FakeDisk::make_path(const TreePath& tp, std::string_view path,
                                          bool last_is_folder) {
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
    touch_folder(*cur);
    cur = std::move(n);
  }
  return cur;
}

void FakeDisk::touch_folder(Node& folder) { folder.mtime = now(); }

void FakeDisk::add_file(std::string_view path, std::string_view bytes) {
  add_file(path, bytes, now());
}

void FakeDisk::add_file(std::string_view path, std::string_view bytes, FileTime mtime) {
  TreePath tp = split_path(path, env_, cwd_);
  std::shared_ptr<Node> dir = make_path(tp, path, false);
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
  n->read_only = (bits & 0200) == 0;
}

void FakeDisk::set_current_folder(std::string_view path) {
  std::shared_ptr<Node> n = make_path(split_path(path, env_, cwd_), path, true);
  cwd_ = path_of(*n);
}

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
  rebuild_index(*dir);
}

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
  return (n->permissions & ~0200u) | (n->read_only ? 0u : 0200u);
}

bool FakeDisk::is_locked(std::string_view path) const {
  auto n = resolve_node(path);
  return n && n->lock_holder != nullptr;
}

std::vector<std::string> FakeDisk::list(std::string_view folder) const {
  std::vector<std::string> names;
  auto dir = resolve_node(folder.empty() ? std::string_view(".") : folder);
  if (!dir || !dir->folder) return names;
  for (const auto& e : dir->entries) names.push_back(e->name);
  return names;
}

}  // namespace mailpal
