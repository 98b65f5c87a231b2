// The fake disk's tree: the steps of a DOS path, the FAT-like lookup of a name and the keeping of
// a folder's entries and index.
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
}  // namespace mailpal
