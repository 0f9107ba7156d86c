#include "app/terminal/controls.h"

#include <cctype>
#include <cmath>

#include "platform/fps_kit.h"

namespace hush {

namespace {
// The one component of a class, or null.
Component* only(World& world, const char* className) {
  auto all = world.componentsOfClass(className);
  return all.size() == 1 ? all[0] : nullptr;
}
}  // namespace

bool Controls::hold(Hold h, double now) {
  bool repeat = lastPress_[h] >= 0 && now - lastPress_[h] < kRepeatGap;
  lastPress_[h] = now;
  until_[h] = std::max(until_[h], now + (repeat ? kRepeatHold : kTapSeconds));
  // Walking one way ends walking the other: a key pressed is meant at once.
  static const Hold kOpposite[HoldCount] = {Backward, Forward, TurnRight, TurnLeft, SideRight, SideLeft};
  until_[kOpposite[h]] = 0;
  return repeat;
}

void Controls::turn(Hold h, double now) {
  bool repeat = lastPress_[h] >= 0 && now - lastPress_[h] < kRepeatGap;
  if (repeat) {
    hold(h, now);
    return;
  }
  lastPress_[h] = now;
  lookPending_ += h == TurnLeft ? -kTapTurnDegrees : kTapTurnDegrees;
}

bool Controls::walking(double now) const {
  return autoWalk_ != 0 || held(Forward, now) || held(Backward, now) || held(SideLeft, now) ||
         held(SideRight, now);
}

bool Controls::key(const KeyEvent& e, double now) {
  switch (e.kind) {
    case KeyEvent::Up:
      hold(Forward, now);
      return true;
    case KeyEvent::Down:
      hold(Backward, now);
      return true;
    case KeyEvent::Left:
      turn(TurnLeft, now);
      return true;
    case KeyEvent::Right:
      turn(TurnRight, now);
      return true;
    case KeyEvent::Escape:
      back();
      return true;
    case KeyEvent::Char:
      break;
    default:
      return false;
  }
  // Shift with W or S walks on by itself: a terminal stops repeating a held key as soon as
  // another is pressed, so walking while turning needs it.
  if (e.ch == 'W' || e.ch == 'S') {
    int way = e.ch == 'W' ? 1 : -1;
    autoWalk_ = autoWalk_ == way ? 0 : way;
    return true;
  }
  switch (std::tolower(e.ch)) {
    case 'w':
      autoWalk_ = 0;
      hold(Forward, now);
      return true;
    case 's':
      autoWalk_ = 0;
      hold(Backward, now);
      return true;
    case 'a':
      turn(TurnLeft, now);
      return true;
    case 'd':
      turn(TurnRight, now);
      return true;
    case 'z':
      hold(SideLeft, now);
      return true;
    case 'x':
      hold(SideRight, now);
      return true;
    case 'r':
      run_ = !run_;
      return true;
    case 'c':
      crouchPress_ = true;
      return true;
    case ' ':
      // Space stops at once: nothing held any more, no walking on.
      for (double& u : until_) u = 0;
      autoWalk_ = 0;
      return true;
    default:
      return false;
  }
}

float Controls::steer(World& world) {
  auto* walker = static_cast<FpsBodyWalker*>(only(world, "FpsBodyWalker"));
  if (!walker || !walker->bumped()) return 0;
  GameObject& body = walker->gameObject();
  Quat heading = Quat::euler(0, body.eulerAngles().y, 0);
  Vec3 ahead = heading * Vec3::forward() * 0.5f, side = heading * Vec3::right();
  if (walker->clearAhead(body.position(), ahead)) return 0;  // only grazing a wall: the slide does it
  // The nearest point beside him from which the way ahead is open, on either side; none within
  // reach is a plain wall, and he stays bumped.
  for (float d = 0.1f; d <= kSteerReach + 1e-4f; d += 0.1f)
    for (float way : {-1.0f, 1.0f})
      if (walker->clearAhead(body.position(), side * (way * d)) &&
          walker->clearAhead(body.position() + side * (way * d), ahead))
        return way;
  return 0;
}

void Controls::apply(World& world, double now, const Recorder& record) {
  float moveY = autoWalk_ ? static_cast<float>(autoWalk_)
                          : static_cast<float>(held(Forward, now)) - static_cast<float>(held(Backward, now));
  float moveX = static_cast<float>(held(SideRight, now)) - static_cast<float>(held(SideLeft, now));
  if (moveY > 0 && moveX == 0) moveX = steer(world);
  GameInput::Held in;
  in.moveX = moveX;
  in.moveY = moveY;
  in.run = run_;
  in.crouch = crouchPress_;
  crouchPress_ = false;
  in.yaw = lookPending_;
  if (held(TurnLeft, now)) in.yaw -= kTurnDegreesPerStep;
  if (held(TurnRight, now)) in.yaw += kTurnDegreesPerStep;
  lookPending_ = 0;
  input_.apply(world, in, record);
}

}  // namespace hush
