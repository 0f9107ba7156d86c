// The frame's debug lines: kept for the frame they were drawn in, gone the next.
#include <gtest/gtest.h>

#include "platform/debug_draw.h"
#include "support/stage.h"

namespace hush {
namespace {

// Paints a chosen number of lines on each update, and the tests step frames and read the world's
// debug draw buffer back. Line i ends at z = i + 1, so an end point tells which line it was. A
// frame's lines stay readable after the step, until the next one replaces them.
class LinePainter : public Component {
  HUSH_COMPONENT(LinePainter)
 public:
  int lines = 1;
  void update() override {
    for (int i = 0; i < lines; ++i)
      world().debugDraw().line({0, 1, 0}, {0, 1, static_cast<float>(i + 1)}, Color::red());
  }
};
HUSH_CLASS(LinePainter, 0) { HUSH_FIELD(LinePainter, lines); }

TEST(DebugDrawTest, LinesLastOneFrameAndAFullBufferDropsTheRest) {
  test::Stage stage;
  LinePainter& painter = *stage.world().createObject("Painter").addComponent<LinePainter>();
  DebugDraw& draw = stage.world().debugDraw();
  stage.stepFrames(1);
  ASSERT_EQ(draw.size(), 1u);
  EXPECT_EQ(draw[0].start, (Vec3{0, 1, 0}));
  EXPECT_EQ(draw[0].end, (Vec3{0, 1, 1}));
  EXPECT_EQ(draw[0].color, Color::red());
  stage.stepFrames(1);
  EXPECT_EQ(draw.size(), 1u) << "a line drawn every frame is one line, not one more a frame";

  painter.lines = 0;
  stage.stepFrames(1);
  EXPECT_EQ(draw.size(), 0u);

  // Five lines more than fit: the last one kept ends at z = kCapacity, which shows that the
  // earliest lines stay and the latest are dropped.
  painter.lines = static_cast<int>(DebugDraw::kCapacity) + 5;
  stage.stepFrames(1);
  EXPECT_EQ(draw.size(), DebugDraw::kCapacity);
  EXPECT_EQ(draw.dropped(), 5u);
  EXPECT_EQ((draw.end() - 1)->end.z, static_cast<float>(DebugDraw::kCapacity));
  // The drop count belongs to one frame, so a frame that fits brings it back to 0.
  painter.lines = 1;
  stage.stepFrames(1);
  EXPECT_EQ(draw.size(), 1u);
  EXPECT_EQ(draw.dropped(), 0u);
}

TEST(DebugDrawTest, NothingIsKeptUntilSomethingAsksForTheLines) {
  test::Stage stage;
  stage.world().createObject("Painter").addComponent<LinePainter>();
  DebugDraw& draw = stage.world().debugDraw();
  // The test above gets its lines without calling setWanted, so keeping them has to be turned off
  // here first.
  draw.setWanted(false);
  stage.stepFrames(2);
  EXPECT_EQ(draw.size(), 0u);
  EXPECT_EQ(draw.dropped(), 0u) << "unasked lines are not drops";
  draw.setWanted(true);
  stage.stepFrames(1);
  EXPECT_EQ(draw.size(), 1u);
}

}  // namespace
}  // namespace hush
