// The cache of baked meshes: mesh data kept on disk between runs, one file a house, named by a hash
// of what it was baked from. The file holds those inputs whole, and is used only when they are
// byte for byte what is about to be baked; a file that is short, foreign or damaged is baked over.
#pragma once

#include <string>
#include <vector>

#include "engine/nav_bake.h"

namespace hush {

class NavMeshCache {
 public:
  // Where the files are kept; empty (the default) keeps none.
  void setDir(std::string dir) { dir_ = std::move(dir); }
  bool enabled() const { return !dir_.empty(); }

  // What a bake is made from, exactly: the versions of the bake and of Detour's data, the
  // settings and every box.
  static std::string key(const std::vector<NavBox>& boxes, const NavSettings& settings);
  // The mesh data kept for this key, allocated by Detour; false when there is none to use.
  bool load(const std::string& key, unsigned char** data, int* size) const;
  // Keeps the mesh data for this key. A cache that cannot be written costs the next run a bake,
  // nothing else.
  void store(const std::string& key, const unsigned char* data, int size) const;

 private:
  // Bumped whenever the bake's steps change, so that older cached meshes go unused.
  static constexpr int kVersion = 1;
  std::string dir_;

  std::string path(const std::string& key) const;
};

}  // namespace hush
