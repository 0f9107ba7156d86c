// The cache of baked meshes: the key, and the files read and written whole.
#include "engine/nav_cache.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

namespace hush {

namespace {

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

constexpr char kMagic[8] = {'H', 'u', 's', 'h', 'N', 'a', 'v', '1'};

// The key holds the settings and the boxes as their bytes: no padding may sit between fields.
static_assert(std::is_trivially_copyable_v<NavSettings> && std::is_trivially_copyable_v<NavBox>);
static_assert(sizeof(NavSettings) == 8 * sizeof(float) + 4 * sizeof(int));
static_assert(sizeof(NavBox) == 5 * sizeof(Vec3) && sizeof(Vec3) == 3 * sizeof(float));

}  // namespace

std::string NavMeshCache::key(const std::vector<NavBox>& boxes, const NavSettings& settings) {
  std::string key;
  auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  const int versions[] = {kVersion, DT_NAVMESH_VERSION, static_cast<int>(boxes.size())};
  put(versions, sizeof versions);
  put(&settings, sizeof settings);
  put(boxes.data(), boxes.size() * sizeof(NavBox));
  return key;
}

std::string NavMeshCache::path(const std::string& key) const {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(fnv1a(key)));
  return (std::filesystem::path(dir_) / name).string();
}

bool NavMeshCache::load(const std::string& key, unsigned char** data, int* size) const {
  if (!enabled()) return false;
  std::ifstream in(path(key), std::ios::binary);
  if (!in) return false;
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t head = sizeof kMagic + sizeof(uint64_t);
  if (file.size() < head + key.size() + sizeof(int32_t) ||
      std::memcmp(file.data(), kMagic, sizeof kMagic) != 0 || file.compare(head, key.size(), key) != 0)
    return false;
  int32_t n = 0;
  std::memcpy(&n, file.data() + head + key.size(), sizeof n);
  size_t at = head + key.size() + sizeof n;
  if (n <= 0 || file.size() - at != static_cast<size_t>(n)) return false;
  auto* bytes = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
  if (!bytes) return false;
  std::memcpy(bytes, file.data() + at, n);
  *data = bytes;
  *size = n;
  return true;
}

// Written whole under a name of its own and then renamed, so that a reader (another run baking
// the same house) sees the old file or the new one, never half of one.
void NavMeshCache::store(const std::string& key, const unsigned char* data, int size) const {
  if (!enabled()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  std::string file = path(key);
  std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    uint64_t hash = fnv1a(key);
    int32_t n = size;
    out.write(kMagic, sizeof kMagic);
    out.write(reinterpret_cast<const char*>(&hash), sizeof hash);
    out.write(key.data(), static_cast<std::streamsize>(key.size()));
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(reinterpret_cast<const char*>(data), size);
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace hush
