// The navigation behind platform/navigation.h. Engine-internal.
#pragma once

#include <memory>

#include "platform/navigation.h"

namespace hush {

class World;

// The world's navigation. Until a mesh is baked every point counts as walkable and paths are
// straight lines.
std::unique_ptr<Navigation> makeNavigation(World& world);

}  // namespace hush
