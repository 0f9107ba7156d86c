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

  // Without a folder, the mesh of the last bake is kept in memory instead, for as long as this
  // cache lives: a run that loads the same house again (a level's end, the menu and back) does
  // not bake it again. `recall` copies it out (allocated by Detour) when its key is this one.
  bool recall(const std::string& key, unsigned char** data, int* size) const;
  void remember(const std::string& key, const unsigned char* data, int size);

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
  std::string lastKey_;
  std::vector<unsigned char> lastMesh_;

  std::string path(const std::string& key) const;
};

}  // namespace hush
