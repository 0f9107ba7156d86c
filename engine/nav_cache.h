// The cache of baked meshes: mesh data kept on disk between runs, one file a house, named by a hash
// of what it was baked from. The file holds those inputs whole and a checksum of all its bytes,
// and is used only when the inputs are byte for byte what is about to be baked, the checksum
// holds and the mesh data is whole and consistent; any other file (short, foreign, damaged, too
// large, not a regular file) is ignored with one log line and baked over.
#pragma once

#include <string>
#include <vector>

#include "engine/nav_bake.h"

namespace hush {

class Log;

class NavMeshCache {
 public:
  // Where the files are kept; empty (the default) keeps none.
  void setDir(std::string dir) { dir_ = std::move(dir); }
  bool enabled() const { return !dir_.empty(); }

  // What a bake is made from, exactly: the versions of the bake and of Detour's data, the
  // settings and every box.
  static std::string key(const std::vector<NavBox>& boxes, const NavSettings& settings);
  // The mesh data kept for this key, allocated by Detour; false when there is none to use. A file
  // there that cannot be used is named in one line of `log` (when given).
  bool load(const std::string& key, unsigned char** data, int* size, Log* log) const;
  // Keeps the mesh data for this key. A cache that cannot be written costs the next run a bake,
  // nothing else.
  void store(const std::string& key, const unsigned char* data, int size) const;

  // Without a folder, the meshes of the last few bakes are kept in memory instead, for as long as
  // this cache lives: a run that loads the same house again (a level's end, the menu and back)
  // does not bake it again, nor the house with a level's objects switched on. `recall` copies
  // one out (allocated by Detour) when its key is this one; `forget` drops them all.
  bool recall(const std::string& key, unsigned char** data, int* size);
  void remember(const std::string& key, const unsigned char* data, int size);
  void forget() { recent_.clear(); }
  static constexpr size_t kRecentMeshes = 4;

  // A cache file's bytes as written, and back: `decode` checks everything `load` does after the
  // read, and gives the reason when it refuses (the fuzz target's way in).
  static std::string encode(const std::string& key, const unsigned char* data, int size);
  static bool decode(const std::string& key, const std::string& file, unsigned char** data, int* size,
                     std::string* why);
  // Whether Detour's data for one tile is whole and points only inside itself: Detour's own
  // loading trusts every count and index in it.
  static bool tileIsSound(const unsigned char* data, int size, std::string* why);

  // The largest mesh data kept: a house's mesh is far below it.
  static constexpr int kMaxMeshBytes = 64 << 20;

 private:
  // Bumped whenever the bake's steps change, so that older cached meshes go unused.
  static constexpr int kVersion = 2;
  std::string dir_;
  struct Recent {
    std::string key;
    std::vector<unsigned char> mesh;
  };
  std::vector<Recent> recent_;  // the latest last

  std::string path(const std::string& key) const;
};

}  // namespace hush
