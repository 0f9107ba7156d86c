#include "app/window/world_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "app/frontend/screen_state.h"
#include "app/terminal/map_view.h"
#include "app/window/gl_util.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/rendering.h"

namespace hush {

namespace {
constexpr float kFieldOfView = 60;   // degrees, vertical: the game sets none of its own
constexpr float kRoomHeight = 2.6f;  // the house's walls, floor to top
constexpr int kFigureParts = 7;

// A hit: a flinch, then a fall onto his back, a moment on the floor, and up again.
constexpr double kFlinchSeconds = 0.15, kFallenAt = 0.6, kRisingAt = 1.6, kFallSeconds = 2.4;

// How far down he is, from 0 (standing) to 1 (on the floor), `since` seconds after a hit.
float fallen(double since) {
  auto ease = [](double t) { return static_cast<float>(t * t * (3 - 2 * t)); };
  if (since < kFlinchSeconds || since >= kFallSeconds) return 0;
  if (since < kFallenAt) return ease((since - kFlinchSeconds) / (kFallenAt - kFlinchSeconds));
  if (since < kRisingAt) return 1;
  return 1 - ease((since - kRisingAt) / (kFallSeconds - kRisingAt));
}

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aParams;
layout(location = 8) in vec4 aRoomMin;
layout(location = 9) in vec4 aRoomMax;
layout(location = 10) in vec4 aWindow0a;
layout(location = 11) in vec4 aWindow0b;
layout(location = 12) in vec4 aWindow1a;
layout(location = 13) in vec4 aWindow1b;
uniform mat4 uViewProj;
uniform float uHalo;
out vec3 vWorld;
flat out vec3 vNormal;
flat out vec4 vColor;
flat out vec4 vParams;
flat out int vRoom;
flat out vec4 vRoomMin, vRoomMax, vWindow0a, vWindow0b, vWindow1a, vWindow1b;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec3 p = aPos * (1.0 + uHalo * 0.6);
  vec4 world = model * vec4(p, 1.0);
  vWorld = world.xyz;
  vNormal = normalize(mat3(model) * (aNormal / max(vec3(1e-4), vec3(length(model[0].xyz),
      length(model[1].xyz), length(model[2].xyz)))));
  vColor = aColor;
  vParams = aParams;
  vRoom = int(aColor.a + 0.5) - 1;
  vRoomMin = aRoomMin;
  vRoomMax = aRoomMax;
  vWindow0a = aWindow0a;
  vWindow0b = aWindow0b;
  vWindow1a = aWindow1a;
  vWindow1b = aWindow1b;
  gl_Position = uViewProj * world;
}
)";

// Night: a faint sky light, the moon (outdoors everywhere, indoors only through the windows of the
// room, with the sky's glow around each window), the torch as a spot light from the eye with a
// soft edge and falloff, a little spill around the player, and black with distance.
const char* kFragment = R"(#version 330 core
in vec3 vWorld;
flat in vec3 vNormal;  // a face's, unit length
flat in vec4 vColor;
flat in vec4 vParams;
flat in int vRoom;
uniform vec3 uEye;
uniform vec3 uForward;
uniform float uTorch;
uniform float uHalo;
uniform vec3 uMoonDir;
// The room's bounds, and two windows: a (centre, half the width), b (along the sill x and z, half
// the height, 1 or -1 for the side out of the room; 0 for no window).
flat in vec4 vRoomMin, vRoomMax, vWindow0a, vWindow0b, vWindow1a, vWindow1b;
out vec4 fragColor;
const vec3 kMoon = vec3(0.2, 0.25, 0.36);
const vec3 kSky = vec3(0.22, 0.27, 0.38);
vec3 throughWindow(vec3 p, vec3 n, float lambert, vec4 a, vec4 b) {
  vec3 c = a.xyz;
  vec3 along = vec3(b.x, 0.0, b.y);
  vec3 out_ = b.w * vec3(along.z, 0.0, -along.x);
  // The moon where its ray from p leaves through the window.
  float toward = dot(uMoonDir, out_), ahead = dot(c - p, out_);
  vec3 hit = p + uMoonDir * (ahead / max(toward, 1e-3)) - c;
  float u = abs(dot(hit, along)) - a.w, v = abs(hit.y) - b.z;
  float beam = step(1e-4, toward) * step(1e-4, ahead) * (1.0 - smoothstep(-0.04, 0.04, u)) *
               (1.0 - smoothstep(-0.04, 0.04, v));
  // The sky through the window: an area of soft light facing into the room.
  vec3 toWin = c - p;
  float d2 = dot(toWin, toWin) + 1e-3;
  vec3 dir = toWin * inversesqrt(d2);
  float area = 4.0 * a.w * b.z;
  return kMoon * lambert * beam + kSky * max(dot(n, dir), 0.0) * max(-dot(dir, out_), 0.0) * area / (area + d2);
}
vec3 moonlight(vec3 p, vec3 n) {
  float lambert = max(dot(n, uMoonDir), 0.0);
#ifdef OUTDOORS
  return kMoon * lambert * 0.55;
#else
  // Outdoors, and on the outer faces of the house's walls, the moon shines on all.
  vec3 q = p + n * 0.04;
  bool indoors = vRoom >= 0 && all(greaterThanEqual(q, vRoomMin.xyz)) && all(lessThanEqual(q, vRoomMax.xyz));
  if (!indoors) return kMoon * lambert * 0.55;
  return throughWindow(p, n, lambert, vWindow0a, vWindow0b) + throughWindow(p, n, lambert, vWindow1a, vWindow1b);
#endif
}
void main() {
  if (uHalo > 0.5) {
    fragColor = vec4(vParams.rgb * 0.12, 1.0);
    return;
  }
  // Only the faces toward the eye are drawn (the far ones are culled), so the normal faces it.
  vec3 n = vNormal;
  vec3 toEye = uEye - vWorld;
  float d = length(toEye);
  vec3 l = toEye / max(d, 1e-4);
  vec3 light = vec3(0.005, 0.007, 0.014) + moonlight(vWorld, n);
  float cosAngle = dot(-l, uForward);
  float cone = smoothstep(0.80, 0.94, cosAngle);
  float falloff = 1.0 / (1.0 + 0.1 * d + 0.12 * d * d);
  float facing = max(dot(n, l), 0.0);
  light += uTorch * vec3(1.0, 0.92, 0.78) * (1.3 * cone + 0.1) * falloff * facing;
  vec3 c = vColor.rgb * light + vParams.rgb;
  c *= exp(-0.018 * d);
  fragColor = vec4(sqrt(c), 1.0);
}
)";

// A unit cube about the origin: 6 faces of 4 corners with their normal.
void cubeMesh(std::vector<float>* vertices, std::vector<unsigned short>* indices) {
  static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    glm::vec3 n(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
    glm::vec3 u = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 v = glm::cross(n, u);
    auto base = static_cast<unsigned short>(vertices->size() / 6);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& c : corners) {
      glm::vec3 p = 0.5f * (n + c[0] * u + c[1] * v);
      vertices->insert(vertices->end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    indices->insert(indices->end(),
                    {base, static_cast<unsigned short>(base + 1), static_cast<unsigned short>(base + 2), base,
                     static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 3)});
  }
}

glm::mat4 toMat(Quat q) {
  glm::mat4 m(1);
  Vec3 r = q * Vec3::right(), u = q * Vec3::up(), f = q * Vec3::forward();
  m[0] = glm::vec4(r.x, r.y, r.z, 0);
  m[1] = glm::vec4(u.x, u.y, u.z, 0);
  m[2] = glm::vec4(f.x, f.y, f.z, 0);
  return m;
}

glm::vec3 v3(Vec3 v) { return {v.x, v.y, v.z}; }

bool nameHas(const GameObject* o, std::initializer_list<const char*> words) {
  // The object's own name, then its parent's (a room's floor takes the room's name).
  for (int up = 0; o && up < 2; ++up, o = o->parent()) {
    std::string low = o->name();
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : words)
      if (low.find(w) != std::string::npos) return true;
  }
  return false;
}

// The colour of a box as the house is built: plaster walls, wooden floors and doors, grass, the
// street's asphalt, dark wooden furniture.
glm::vec4 colourOf(const BoxCollider& box, BoxKind kind) {
  const GameObject* o = &box.gameObject();
  if (auto* mesh = o->component<MeshRenderer>(); mesh && mesh->enabled())
    if (const Material* m = mesh->shownMaterial()) {
      Color c = m->color();
      return {c.r, c.g, c.b, 1};
    }
  switch (kind) {
    case BoxKind::Door:
      return {0.46f, 0.27f, 0.14f, 1};
    case BoxKind::Wall:
    case BoxKind::Doorway:
      if (nameHas(o, {"hedge"})) return {0.12f, 0.3f, 0.1f, 1};
      if (nameHas(o, {"fence"})) return {0.4f, 0.33f, 0.24f, 1};
      return {0.62f, 0.58f, 0.5f, 1};
    case BoxKind::Floor:
      if (nameHas(o, {"street", "road"})) return {0.2f, 0.2f, 0.22f, 1};
      if (nameHas(o, {"lawn", "yard", "garden", "ground", "plot", "grave"})) return {0.16f, 0.3f, 0.12f, 1};
      if (nameHas(o, {"bath", "kitchen", "toilet"})) return {0.55f, 0.55f, 0.52f, 1};
      return {0.42f, 0.29f, 0.18f, 1};
    case BoxKind::Furniture:
      if (nameHas(o, {"tree", "hedge", "bush"})) return {0.14f, 0.28f, 0.1f, 1};
      if (nameHas(o, {"car"})) return {0.25f, 0.3f, 0.4f, 1};
      if (nameHas(o, {"stair", "ramp", "landing"})) return {0.45f, 0.32f, 0.2f, 1};
      return {0.36f, 0.26f, 0.2f, 1};
    default:
      return {0.5f, 0.5f, 0.5f, 1};
  }
}

// A floor inside the house (an ancestor named "House"), as opposed to the street or the yard.
bool underRoof(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (p->name() == "House") return true;
  return false;
}

// The light a material gives off: its emission colour, or its colour times its glow.
glm::vec3 glowOf(const MeshRenderer* mesh) {
  const Material* m = mesh && mesh->enabled() ? mesh->shownMaterial() : nullptr;
  if (!m) return glm::vec3(0);
  glm::vec3 out(0);
  if (m->hasColor("emission")) {
    Color e = m->getColor("emission");
    out += glm::vec3(e.r, e.g, e.b) * 0.6f;
  }
  if (m->hasFloat("glow")) {
    Color c = m->color();
    out += glm::vec3(c.r, c.g, c.b) * m->getFloat("glow");
  }
  return out;
}

void putMat(float* out, const glm::mat4& m) { std::memcpy(out, glm::value_ptr(m), sizeof(float) * 16); }
}  // namespace

WorldRenderer::~WorldRenderer() {
  if (outdoors_.program) glDeleteProgram(outdoors_.program);
  if (indoors_.program) glDeleteProgram(indoors_.program);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (query_) glDeleteQueries(1, &query_);
  GLuint buffers[] = {cube_, cubeIndex_, instanceBuffer_};
  // Never initialised (a test that only captures): there is no GL to call.
  if (cube_) glDeleteBuffers(3, buffers);
}

bool WorldRenderer::build(Shader* shader, bool outdoors, std::string* error) {
  std::string fragment = kFragment;
  if (outdoors) fragment.insert(fragment.find('\n') + 1, "#define OUTDOORS\n");
  GLuint p = buildProgram(kVertex, fragment.c_str(), error);
  if (!p) return false;
  shader->program = p;
  shader->uViewProj = glGetUniformLocation(p, "uViewProj");
  shader->uEye = glGetUniformLocation(p, "uEye");
  shader->uForward = glGetUniformLocation(p, "uForward");
  shader->uTorch = glGetUniformLocation(p, "uTorch");
  shader->uHalo = glGetUniformLocation(p, "uHalo");
  shader->uMoonDir = glGetUniformLocation(p, "uMoonDir");
  return true;
}

void WorldRenderer::use(const Shader& shader, const glm::mat4& viewProj, glm::vec3 eye, glm::vec3 forward) {
  glUseProgram(shader.program);
  glUniformMatrix4fv(shader.uViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(shader.uEye, 1, glm::value_ptr(eye));
  glUniform3fv(shader.uForward, 1, glm::value_ptr(forward));
  glUniform1f(shader.uTorch, torch_ ? 1.0f : 0.0f);
  glUniform1f(shader.uHalo, 0);
  // High in the south-east, so that it falls in through the south and east windows.
  glUniform3fv(shader.uMoonDir, 1, glm::value_ptr(glm::normalize(glm::vec3(0.5f, 0.55f, -0.65f))));
}

bool WorldRenderer::init(std::string* error) {
  if (!build(&outdoors_, true, error) || !build(&indoors_, false, error)) return false;
  std::vector<float> vertices;
  std::vector<unsigned short> indices;
  cubeMesh(&vertices, &indices);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &cube_);
  glBindBuffer(GL_ARRAY_BUFFER, cube_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glGenBuffers(1, &cubeIndex_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cubeIndex_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
               indices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &instanceBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (GLuint a = 2; a <= 13; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  // Room for a big house from the start, so that steady frames never grow the buffers.
  instances_.reserve(4096);
  prev_.boxes.reserve(4096);
  order_.reserve(4096);
  depth_.reserve(4096);
  cur_.boxes.reserve(4096);
  rooms_.reserve(kMaxRooms);
  windows_.reserve(64);
  pieces_.reserve(1024);
  return true;
}

int WorldRenderer::roomOf(const GameObject& o) {
  const GameObject* group = nullptr;
  for (const GameObject* a = &o; a && a->parent(); a = a->parent())
    if (a->parent()->name() == "House") group = a;
  if (!group) return -1;
  for (size_t i = 0; i < rooms_.size(); ++i)
    if (rooms_[i].group == group) return static_cast<int>(i);
  // A house of more rooms than the shader holds: the rest are lit as if outdoors.
  if (rooms_.size() >= static_cast<size_t>(kMaxRooms)) return -1;
  rooms_.push_back({group});
  return static_cast<int>(rooms_.size()) - 1;
}

int WorldRenderer::roomAt(glm::vec3 p) const {
  for (size_t i = 0; i < rooms_.size(); ++i)
    if (glm::all(glm::greaterThanEqual(p, rooms_[i].min)) && glm::all(glm::lessThanEqual(p, rooms_[i].max)))
      return static_cast<int>(i);
  return -1;
}

void WorldRenderer::findWindows() {
  // A window is the gap between a low box of a wall and a box of the same wall above it, in line
  // with it: a doorway has a lintel but nothing under it.
  windows_.clear();
  for (const WallPiece& sill : pieces_)
    for (const WallPiece& lintel : pieces_) {
      if (sill.object != lintel.object || &sill == &lintel) continue;
      if (std::fabs(sill.centre.x - lintel.centre.x) > 0.05f ||
          std::fabs(sill.centre.z - lintel.centre.z) > 0.05f)
        continue;
      if (sill.top - sill.bottom > 1.6f || lintel.bottom - sill.top < 0.4f) continue;
      Window w;
      w.room = sill.room;
      bool alongX = sill.half.x >= sill.half.z;
      glm::vec3 axis = sill.rotation * (alongX ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1));
      axis.y = 0;
      if (glm::length(axis) < 1e-4f) continue;
      w.axis = glm::normalize(axis);
      w.halfWidth = alongX ? sill.half.x : sill.half.z;
      w.centre = {sill.centre.x, (sill.top + lintel.bottom) / 2, sill.centre.z};
      w.halfHeight = (lintel.bottom - sill.top) / 2;
      const Room& r = rooms_[static_cast<size_t>(w.room)];
      w.normal = {w.axis.z, 0, -w.axis.x};
      if (glm::dot(w.normal, w.centre - (r.min + r.max) * 0.5f) < 0) w.normal = -w.normal;
      windows_.push_back(w);
    }
  std::stable_sort(windows_.begin(), windows_.end(),
                   [](const Window& a, const Window& b) { return a.room < b.room; });
  for (Room& r : rooms_) r.windows = 0;
  for (size_t i = windows_.size(); i-- > 0;) {
    Room& r = rooms_[static_cast<size_t>(windows_[i].room)];
    r.firstWindow = static_cast<int>(i);
    ++r.windows;
  }
  std::memset(roomLight_, 0, sizeof roomLight_);
  for (size_t i = 0; i < rooms_.size(); ++i) {
    float* out = roomLight_[i];
    const Room& r = rooms_[i];
    std::memcpy(out, glm::value_ptr(r.min), sizeof(float) * 3);
    std::memcpy(out + 4, glm::value_ptr(r.max), sizeof(float) * 3);
    for (int k = 0; k < std::min(r.windows, 2); ++k) {
      const Window& w = windows_[static_cast<size_t>(r.firstWindow + k)];
      float* a = out + 8 + k * 8;
      float side = glm::dot(glm::vec3(w.axis.z, 0, -w.axis.x), w.normal) > 0 ? 1.0f : -1.0f;
      const float values[8] = {w.centre.x, w.centre.y, w.centre.z,   w.halfWidth,
                               w.axis.x,   w.axis.z,   w.halfHeight, side};
      std::memcpy(a, values, sizeof values);
    }
  }
}

void WorldRenderer::snap() { prev_.hasCamera = false; }

void WorldRenderer::addFigure(GameObject& n, double time) {
  // The walk cycle follows the ground covered, so his feet do not slide.
  glm::vec3 at = v3(n.position());
  Figure* figure = nullptr;
  for (Figure& f : figures_)
    if (f.object == &n) figure = &f;
  if (!figure) {
    if (figures_.size() >= 8) figures_.erase(figures_.begin());
    figures_.push_back({&n, at, 0});
    figure = &figures_.back();
  }
  glm::vec3 moved = at - figure->at;
  moved.y = 0;
  float step = glm::length(moved);
  figure->at = at;
  if (step < 1) figure->stride += step;  // a teleport to a start point is no stride
  float stride_ = figure->stride;

  std::string_view state;
  auto* animator = n.component<Animator>();
  if (animator) state = animator->state;
  // A hit passes through his state table in a frame; its fires are counted, and each knocks him
  // down for a while from the time it is seen.
  int hits = animator && animator->hasParameter("hit") ? animator->triggerCount("hit") : 0;
  if (hits > figure->hits || (state == "Hit" && time - figure->hitAt > kFallSeconds)) figure->hitAt = time;
  figure->hits = hits;
  float down = fallen(time - figure->hitAt);
  bool walking = (state == "Walk" || state == "Run" || step > 0.004f) && down == 0;
  bool running = state == "Run";
  bool punching = state == "Punch";
  bool flinch = time - figure->hitAt >= 0 && time - figure->hitAt < kFlinchSeconds;
  float swing = walking ? std::sin(stride_ * (running ? 2.6f : 3.4f)) * (running ? 0.9f : 0.55f) : 0;
  float lean = running ? 0.18f : flinch ? -0.35f : 0;
  float punch = punching ? 0.5f + 0.5f * std::sin(static_cast<float>(time) * 14) : 0;

  // Falling, he tips over backwards about his heels, and lies on his back raised by his depth.
  glm::mat4 root = glm::translate(glm::mat4(1), at) * toMat(n.rotation()) *
                   glm::translate(glm::mat4(1), {0, 0.15f * down, -0.1f * down}) *
                   glm::rotate(glm::mat4(1), -1.45f * down, glm::vec3(1, 0, 0));
  auto room = static_cast<float>(roomAt(at + glm::vec3(0, 1, 0)) + 1);
  const glm::vec4 shirt{0.6f, 0.07f, 0.05f, 1}, trousers{0.12f, 0.13f, 0.2f, 1}, skin{0.75f, 0.56f, 0.45f, 1},
      hair{0.15f, 0.12f, 0.1f, 1};
  auto part = [&](int index, const glm::mat4& local, glm::vec3 size, glm::vec4 colour) {
    Box b;
    // Keys inside the neighbour's object: one per part, so each pairs with itself next step.
    b.key = reinterpret_cast<const char*>(&n) + index;
    b.model = root * local * glm::scale(glm::mat4(1), size);
    b.color = {colour.r, colour.g, colour.b, room};
    cur_.boxes.push_back(b);
  };
  auto limb = [&](glm::vec3 pivot, float angle) {
    return glm::rotate(glm::translate(glm::mat4(1), pivot), angle, glm::vec3(1, 0, 0));
  };
  glm::mat4 body = glm::rotate(glm::translate(glm::mat4(1), {0, 0.95f, 0}), lean, glm::vec3(1, 0, 0));
  part(0, limb({-0.14f, 0.95f, 0}, swing) * glm::translate(glm::mat4(1), {0, -0.47f, 0}),
       {0.17f, 0.95f, 0.2f}, trousers);
  part(1, limb({0.14f, 0.95f, 0}, -swing) * glm::translate(glm::mat4(1), {0, -0.47f, 0}),
       {0.17f, 0.95f, 0.2f}, trousers);
  part(2, body * glm::translate(glm::mat4(1), {0, 0.33f, 0}), {0.5f, 0.68f, 0.28f}, shirt);
  part(3, body * glm::translate(glm::mat4(1), {0, 0.82f, 0}), {0.24f, 0.28f, 0.26f}, skin);
  part(4, body * glm::translate(glm::mat4(1), {0, 0.98f, -0.02f}), {0.26f, 0.07f, 0.28f}, hair);
  float leftArm = -swing * 0.8f - 0.5f * down,
        rightArm = punching ? -1.5f * punch - 0.2f : swing * 0.8f - 0.5f * down;
  part(5, body * limb({-0.33f, 0.62f, 0}, leftArm) * glm::translate(glm::mat4(1), {0, -0.32f, 0}),
       {0.13f, 0.66f, 0.15f}, shirt);
  part(6, body * limb({0.33f, 0.62f, 0}, rightArm) * glm::translate(glm::mat4(1), {0, -0.32f, 0}),
       {0.13f, 0.66f, 0.15f}, shirt);
}

float WorldRenderer::figureHeight(const GameObject& figure) const {
  const char* first = reinterpret_cast<const char*>(&figure);
  float top = 0;
  bool any = false;
  glm::vec3 feet = v3(figure.position());
  for (const Box& b : cur_.boxes) {
    const char* k = static_cast<const char*>(b.key);
    if (k < first || k >= first + kFigureParts) continue;
    const glm::mat4& m = b.model;
    float y = m[3].y + 0.5f * (std::fabs(m[0].y) + std::fabs(m[1].y) + std::fabs(m[2].y));
    top = any ? std::max(top, y - feet.y) : y - feet.y;
    any = true;
  }
  return top;
}

void WorldRenderer::capture(World& world, double time) {
  std::swap(prev_, cur_);
  cur_.boxes.clear();
  rooms_.clear();
  pieces_.clear();
  halos_ = 0;
  GameObject* camera = activeCamera(world);
  cur_.hasCamera = camera != nullptr;
  if (camera) {
    cur_.eye = v3(camera->position());
    Quat q = camera->rotation();
    cur_.basis = glm::mat3(toMat(q));
  }
  GameObject* player = findTagged(world, "Player");
  for (Component* c : world.componentsOfClass("BoxCollider")) {
    auto* box = static_cast<BoxCollider*>(c);
    if (!box->isActiveAndEnabled()) continue;
    GameObject& o = box->gameObject();
    if (player && (&o == player || o.isDescendantOf(*player))) continue;
    Footprint f = footprintOf(*box);
    if (f.kind == BoxKind::Ignored) continue;
    int room = roomOf(o);
    bool built = f.kind == BoxKind::Floor || f.kind == BoxKind::Wall || f.kind == BoxKind::Doorway ||
                 f.kind == BoxKind::Furniture;
    if (room >= 0 && built) {
      Room& r = rooms_[static_cast<size_t>(room)];
      r.min = glm::min(r.min, glm::vec3(f.minX, f.bottom, f.minZ));
      r.max = glm::max(r.max, glm::vec3(f.maxX, f.top, f.maxZ));
      if (f.kind != BoxKind::Floor)
        pieces_.push_back(
            {&o, room, v3(f.centre), v3(f.half), glm::mat3(toMat(f.rotation)), f.bottom, f.top});
    }
    Box b;
    b.key = box;
    glm::vec3 size = v3(box->size);
    glm::vec3 centre = v3(f.centre);
    glm::mat4 rot = toMat(f.rotation);
    if (f.kind == BoxKind::Destination) {
      // A soft column of light where the task is, breathing so the eye finds it in the dark.
      float pulse = 0.75f + 0.25f * std::sin(static_cast<float>(time) * 3.2f);
      size = {std::min(size.x, 0.3f), std::min(size.y, 1.8f), std::min(size.z, 0.3f)};
      centre.y = f.bottom + size.y / 2;
      b.color = {1.0f, 0.8f, 0.3f, 1};
      b.params = glm::vec4(glm::vec3(b.color) * 0.7f * pulse, 1);
    } else if (f.kind == BoxKind::Hiding) {
      // A dark green patch on the floor: a place to crouch.
      size = {size.x * 0.8f, 0.03f, size.z * 0.8f};
      centre.y = f.bottom + 0.03f;
      b.color = {0.1f, 0.45f, 0.25f, 1};
      b.params = glm::vec4(glm::vec3(b.color) * 0.35f, 0);
    } else {
      b.color = colourOf(*box, f.kind);
      b.params = glm::vec4(glowOf(o.component<MeshRenderer>()), 0);
    }
    b.color.a = static_cast<float>(room + 1);
    b.model = glm::translate(glm::mat4(1), centre) * rot * glm::scale(glm::mat4(1), size);
    cur_.boxes.push_back(b);
    if (f.kind == BoxKind::Floor && underRoof(o)) {
      // The house's colliders stop at the walls' tops: the rooms get a ceiling to be seen, not
      // touched, so that looking up indoors is not looking at the sky.
      Box ceiling = b;
      ceiling.key = reinterpret_cast<const char*>(box) + 1;
      ceiling.color = {0.5f, 0.48f, 0.44f, b.color.a};
      ceiling.model =
          glm::translate(glm::mat4(1), glm::vec3(centre.x, f.top + kRoomHeight + 0.05f, centre.z)) * rot *
          glm::scale(glm::mat4(1), glm::vec3(size.x, 0.1f, size.z));
      cur_.boxes.push_back(ceiling);
    }
  }
  // Mesh renderers without a box of their own (a lid, a prop) show as a box of their scale.
  for (Component* c : world.componentsOfClass("MeshRenderer")) {
    auto* mesh = static_cast<MeshRenderer*>(c);
    if (!mesh->isActiveAndEnabled()) continue;
    GameObject& o = mesh->gameObject();
    if (o.component<BoxCollider>()) continue;
    Box b;
    b.key = mesh;
    const Material* m = mesh->shownMaterial();
    Color col = m ? m->color() : Color::white();
    b.color = {col.r, col.g, col.b, static_cast<float>(roomOf(o) + 1)};
    b.params = glm::vec4(glowOf(mesh), 0);
    b.model = glm::translate(glm::mat4(1), v3(o.position())) * toMat(o.rotation()) *
              glm::scale(glm::mat4(1), v3(o.lossyScale()));
    cur_.boxes.push_back(b);
  }
  // The neighbour, and his stand-ins in the cutscenes and on the loading screen.
  for (Component* c : world.componentsOfClass("CapsuleCollider")) {
    GameObject& o = c->gameObject();
    if (!o.activeInHierarchy() || (player && &o == player)) continue;
    if (o.compareTag("Chacha") || o.name().rfind("Neighbour", 0) == 0) addFigure(o, time);
  }
  findWindows();
  // Halos go last: they are drawn again, blended, after everything solid.
  std::stable_partition(cur_.boxes.begin(), cur_.boxes.end(), [](const Box& b) { return b.params.w < 0.5f; });
  for (const Box& b : cur_.boxes) halos_ += b.params.w > 0.5f;
}

void WorldRenderer::upload(const std::vector<Instance>& instances, size_t count) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  if (count > instanceCapacity_) {
    instanceCapacity_ = std::max<size_t>(count * 2, 1024);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(Instance)), instances.data());
}

void WorldRenderer::draw(int width, int height, float alpha) {
  drawCalls_ = 0;
  glViewport(0, 0, width, height);
  glClearColor(0.004f, 0.005f, 0.012f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!cur_.hasCamera || width <= 0 || height <= 0) return;

  // Pairs each box with itself in the previous capture: same place in the list, same owner.
  bool pairs = prev_.hasCamera && prev_.boxes.size() == cur_.boxes.size();
  float t = std::clamp(alpha, 0.0f, 1.0f);
  size_t count = cur_.boxes.size();
  if (instances_.size() < count) instances_.resize(count);
  if (order_.size() < count) {
    order_.resize(count);
    depth_.resize(count);
  }
  // Outdoor boxes, then the rooms' (see Shader), each nearest first, so that the depth test throws
  // away what is hidden before it is shaded: with the software renderer, shading is most of a
  // frame. The halos keep their place at the end.
  size_t solid = count - halos_;
  for (size_t i = 0; i < count; ++i) {
    order_[i] = static_cast<uint32_t>(i);
    glm::vec3 centre(cur_.boxes[i].model[3]);
    depth_[i] = glm::dot(centre - cur_.eye, cur_.basis[2]);
  }
  auto solidEnd = order_.begin() + static_cast<ptrdiff_t>(solid);
  auto indoorsBegin =
      std::partition(order_.begin(), solidEnd, [this](uint32_t i) { return cur_.boxes[i].color.a < 0.5f; });
  outdoorCount_ = static_cast<size_t>(indoorsBegin - order_.begin());
  auto nearer = [this](uint32_t a, uint32_t b) { return depth_[a] < depth_[b]; };
  std::sort(order_.begin(), indoorsBegin, nearer);
  std::sort(indoorsBegin, solidEnd, nearer);
  for (size_t k = 0; k < count; ++k) {
    size_t i = order_[k];
    const Box& b = cur_.boxes[i];
    glm::mat4 m = b.model;
    if (pairs && prev_.boxes[i].key == b.key && t < 1) m = prev_.boxes[i].model * (1 - t) + b.model * t;
    Instance& in = instances_[k];
    putMat(in.model, m);
    std::memcpy(in.color, glm::value_ptr(b.color), sizeof in.color);
    std::memcpy(in.params, glm::value_ptr(b.params), sizeof in.params);
    int room = static_cast<int>(b.color.a + 0.5f) - 1;
    if (room >= 0 && room < kMaxRooms)
      std::memcpy(in.room, roomLight_[room], sizeof in.room);
    else
      std::memset(in.room, 0, sizeof in.room);
  }
  glm::vec3 eye = cur_.eye;
  glm::mat3 basis = cur_.basis;
  if (prev_.hasCamera && t < 1) {
    eye = prev_.eye * (1 - t) + cur_.eye * t;
    // The basis is near orthonormal between two steps 1/60 s apart: a blend, set square again.
    glm::vec3 f = glm::normalize(prev_.basis[2] * (1 - t) + cur_.basis[2] * t);
    glm::vec3 u = glm::normalize(prev_.basis[1] * (1 - t) + cur_.basis[1] * t);
    basis[2] = f;
    basis[1] = u;
  }
  glm::mat4 view = glm::lookAtLH(eye, eye + basis[2], basis[1]);
  glm::mat4 proj =
      glm::perspectiveLH_NO(glm::radians(kFieldOfView), static_cast<float>(width) / height, 0.05f, 150.0f);
  glm::mat4 viewProj = proj * view;

  upload(instances_, count);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Boxes are solid: their far faces are never seen, and the software renderer need not test them.
  // The cube's faces turn counter-clockwise seen from outside in a right-handed frame; the view's
  // left-handed projection mirrors them.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glm::vec3 forward = glm::normalize(basis[2]);
  glBindVertexArray(vao_);
  auto point = [&](size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    auto offset = [&](size_t floats) {
      return reinterpret_cast<void*>(first * sizeof(Instance) + floats * sizeof(float));
    };
    for (GLuint a = 0; a < 4; ++a)
      glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), offset(a * 4));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), offset(16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), offset(20));
    for (GLuint a = 0; a < 6; ++a)
      glVertexAttribPointer(8 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), offset(24 + a * 4));
  };
  if (countShaded_) {
    if (!query_) glGenQueries(1, &query_);
    glBeginQuery(GL_SAMPLES_PASSED, query_);
  }
  // The outdoor boxes, then the rooms' with the markers solid among them.
  if (outdoorCount_ > 0) {
    use(outdoors_, viewProj, eye, forward);
    point(0);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(outdoorCount_));
    ++drawCalls_;
  }
  if (count > outdoorCount_) {
    use(indoors_, viewProj, eye, forward);
    point(outdoorCount_);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count - outdoorCount_));
    ++drawCalls_;
  }
  if (countShaded_) {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 n = 0;
    glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &n);
    shaded_ = n;
  }
  if (halos_ > 0) {
    // The glow around each marker: added light, seen through nothing solid.
    use(outdoors_, viewProj, eye, forward);
    glUniform1f(outdoors_.uHalo, 1);
    point(count - halos_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(halos_));
    ++drawCalls_;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
}

}  // namespace hush
