// The in-memory tree behind FakeDisk: its entries, the FAT-like lookup of a name in a folder,
// and the one splitting of a DOS path into the steps of a walk from the tree's root, which
// the lookups, the set-up calls and the fault filters all follow. It knows nothing of FakeDisk,
// whose sources alone include it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/disk.h"
#include "platform/environment.h"

namespace mailpal {

namespace fake_tree {

struct Node : std::enable_shared_from_this<Node> {
  uint64_t id = 0;
  std::string name;
  bool folder = false;
  bool read_only = false;
  std::optional<std::string> link;  // a symbolic link: the path of the tree it names
  bool fifo = false;
  uint32_t permissions = 0644;  // the owner's write bit is read_only's
  const File* lock_holder = nullptr;  // the open file that holds the lock, if any
  std::string data;
  // What a power cut keeps (FakeDisk::power_cut): the data as last flushed (none yet: empty),
  // and a folder's entries, each under its name, as last flushed (none yet: as they are).
  std::optional<std::string> flushed_data;
  std::optional<FileTime> flushed_mtime;
  std::optional<std::vector<std::pair<std::string, std::shared_ptr<Node>>>> flushed_entries;
  FileTime mtime;
  Node* parent = nullptr;  // null for the root and for removed entries
  std::vector<std::shared_ptr<Node>> entries;  // directory order
  // Folded name -> entries of that name in directory order, for lookups in big folders.
  std::unordered_map<std::string, std::vector<Node*>> index;
  // The queues of the watches on this folder: every name that comes or goes.
  std::vector<std::weak_ptr<std::vector<FolderWatch::Change>>> watchers;
};


// One step of a walk from the root of the tree.
struct Step {
  enum class Kind { kName, kSelf, kParent };  // a name, ".", ".."
  Kind kind = Kind::kName;
  std::string name;
  // A component of the current folder or of a drive's folder, which is matched by its exact
  // spelling as a host path is; the components of the DOS path are matched as on FAT.
  bool host = false;
};

struct TreePath {
  std::vector<Step> steps;  // the host steps first, then those of the DOS path
  size_t host_steps = 0;
  bool empty = false;  // the DOS path named nothing at all ("")
};

// The walk a DOS path asks for, from the root: the current folder's components when the path
// is relative to it, a drive's folder's, then the path's own. cwd is a path of the tree.
TreePath split_path(std::string_view dos, const Environment& env, const std::string& cwd);

// The walk done on names alone, without looking anything up, folded: "/fido/netmail/1.msg".
std::string lexical_path(const TreePath& path);

// The DOS lookup: exact spelling, then all lower case, then all upper case, then the first
// entry in directory order that matches without regard to case.
Node* find_child(const Node& dir, std::string_view name);
Node* find_exact(const Node& dir, std::string_view name);

// Tells the folder's watches of a name that came to be in it or went; insert_child and
// detach_child do it themselves.
void announce(Node& dir, const std::string& name, bool added);
void insert_child(Node& dir, std::shared_ptr<Node> child);
// Takes child out of dir; it lives on while anyone (an open file) still holds it.
void detach_child(Node& dir, Node* child);
void rebuild_index(Node& dir);

std::string path_of(const Node& node);
std::string join(std::string folder, std::string_view name);
bool is_hidden(const std::string& name);

}  // namespace fake_tree
}  // namespace mailpal
