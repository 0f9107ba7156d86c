// The house seen through the camera: every switched-on box collider and mesh renderer as a lit box,
// the neighbour as a figure of a few boxes posed by his Animator, destinations as glowing markers
// and hiding spots as patches on the floor, lit at night by the player's torch, the moon and
// darkness with distance.
//
// Inside the house the moon comes in only through its windows: each room (a group of the house's
// objects, its box the bounds of its floors, walls and furniture) knows its windows (the gap
// between a sill and a lintel of one wall), and a point in a room is moonlit where the ray from it
// toward the moon leaves through one of them; each window also lets in a faint glow of the sky
// around it. A room without windows has only the torch.
//
// The world is read after each step (capture) and drawn between the last two steps (draw), so that
// drawing at any rate shows smooth motion while the rules run at their fixed steps. All boxes go
// to the GPU as instances of one cube: a frame is a couple of draw calls however big the house.
#pragma once

#include <epoxy/gl.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/world.h"

namespace hush {

class WorldRenderer {
 public:
  WorldRenderer() = default;
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;
  ~WorldRenderer();

  // Needs the window's GL context current. False with the reason.
  bool init(std::string* error);

  // Reads the world as the last step left it. `time` is the session's game clock in seconds, for
  // the pulsing of markers and the figure's swing.
  void capture(World& world, double time);
  // Forgets the previous step: the next draw shows the last capture as it is (a new scene, a
  // teleport), not a slide from the old one.
  void snap();

  // Draws the view into the current framebuffer of `width` x `height` pixels, `alpha` (0 to 1) of
  // the way from the capture before the last to the last. Clears to the night's colour when there
  // is no camera (the menus).
  void draw(int width, int height, float alpha);

  bool hasView() const { return cur_.hasCamera; }
  // The height above the floor of the top of a figure drawn in the last capture (his head when he
  // stands), or 0 when none is drawn for the object.
  float figureHeight(const GameObject& figure) const;
  int drawCalls() const { return drawCalls_; }
  // For a benchmark: counts the pixels shaded in each draw (with the depth test passed), which
  // waits for the GPU to finish the frame. The count of the last draw.
  void countShaded(bool on) { countShaded_ = on; }
  uint64_t shaded() const { return shaded_; }
  size_t boxCount() const { return cur_.boxes.size(); }

  // The torch's switch; on by default (the house is dark).
  void setTorch(bool on) { torch_ = on; }
  bool torch() const { return torch_; }

 private:
  struct Box {
    const void* key = nullptr;  // what it belongs to, to pair it with the previous capture
    glm::mat4 model{1};
    glm::vec4 color{1};   // a: 1 + the room it is in, 0 outdoors
    glm::vec4 params{0};  // rgb: light given off; w: 1 for a marker drawn again as a halo
  };
  static constexpr int kMaxRooms = 16;
  struct Room {
    const GameObject* group = nullptr;
    glm::vec3 min{1e9f}, max{-1e9f};
    int firstWindow = 0, windows = 0;
  };
  struct Window {
    glm::vec3 centre{0}, axis{1, 0, 0}, normal{0, 0, 1};  // the normal points out of the room
    float halfWidth = 0, halfHeight = 0;
    int room = -1;
  };
  // A box of a wall that may be a window's sill or lintel.
  struct WallPiece {
    const GameObject* object = nullptr;
    int room = -1;
    glm::vec3 centre{0}, half{0};
    glm::mat3 rotation{1};
    float bottom = 0, top = 0;
  };
  struct Snapshot {
    std::vector<Box> boxes;
    bool hasCamera = false;
    glm::vec3 eye{0};
    glm::mat3 basis{1};  // the camera's right, up, forward
  };
  struct Instance {
    float model[16];
    float color[4];
    float params[4];
    float room[24];  // its room's bounds (min, max) and two windows, as the shader takes them
  };

  void addFigure(GameObject& neighbour, double time);
  // The room of the house an object belongs to, made known on first sight; -1 outside the house.
  int roomOf(const GameObject& o);
  int roomAt(glm::vec3 point) const;
  void findWindows();
  void upload(const std::vector<Instance>& instances, size_t count);

  Snapshot prev_, cur_;
  std::vector<Instance> instances_;
  std::vector<uint32_t> order_;  // the boxes in drawing order
  std::vector<float> depth_;
  size_t halos_ = 0;
  size_t outdoorCount_ = 0;  // of the solid boxes in drawing order, the first are outdoors
  // Each figure's walk cycle, advanced by the ground he covers.
  struct Figure {
    const GameObject* object = nullptr;
    glm::vec3 at{0};
    float stride = 0;
    int hits = 0;         // his Animator's "hit" fires seen so far
    double hitAt = -1e9;  // the time of the last: he falls, lies a moment and gets up
  };
  std::vector<Figure> figures_;
  std::vector<Room> rooms_;
  std::vector<Window> windows_;
  std::vector<WallPiece> pieces_;
  // Each room's bounds and first two windows (a third is left dark), as an instance carries them:
  // per box, not looked up per pixel.
  float roomLight_[kMaxRooms][24] = {};

  // The same lighting twice: for boxes outdoors, where the moon needs no windows, and for the
  // house's rooms. The software renderer runs every line of a shader for every pixel, taken
  // branches or not, so the outdoor boxes are drawn with a shader that has no windows to look at.
  struct Shader {
    GLuint program = 0;
    GLint uViewProj = -1, uEye = -1, uForward = -1, uTorch = -1, uHalo = -1, uMoonDir = -1;
  };
  bool build(Shader* shader, bool outdoors, std::string* error);
  void use(const Shader& shader, const glm::mat4& viewProj, glm::vec3 eye, glm::vec3 forward);
  Shader outdoors_, indoors_;
  GLuint vao_ = 0, cube_ = 0, cubeIndex_ = 0, instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;
  int drawCalls_ = 0;
  bool torch_ = true;
  bool countShaded_ = false;
  GLuint query_ = 0;
  uint64_t shaded_ = 0;
};

}  // namespace hush
