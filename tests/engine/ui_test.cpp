// Widgets: a button's press and its bindings, and the tweens in game time.
#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

// The operations a button may be bound to, noting each call.
class UiClickProbe : public Component {
  HUSH_COMPONENT(UiClickProbe)
 public:
  // Journal of the calls the bindings made, argument included. The tests compare it whole, so a
  // missing, repeated or reordered call shows up.
  std::vector<std::string> calls;
  // This and rebind are optional: with both left empty, Close does nothing but note its call.
  Ref<GameObject> hide;
  Button* rebind = nullptr;
  // The order matters: the call is noted first, then the panel goes off, then the list that Close
  // is being run from is emptied. This is the hardest moment for a press that is still walking its
  // bindings.
  void Close() {
    calls.push_back("Close");
    if (hide) hide->setActive(false);
    if (rebind) rebind->onClick.clear();
  }
  void Count() { calls.push_back("Count"); }
  void Say(std::string text) { calls.push_back("Say " + text); }
  // The press test binds the number 3.0 to this whole-number parameter and expects "Level 3", so a
  // numeric argument is converted to the parameter's type.
  void Level(int32_t n) { calls.push_back("Level " + std::to_string(n)); }
  void Mute(bool on) { calls.push_back(on ? "Mute true" : "Mute false"); }
};

// Bindings name the class and the operation as strings, so an operation missing here fails as
// 'Explode' does below, even though the method exists.
HUSH_CLASS(UiClickProbe, 0) {
  HUSH_OP(UiClickProbe, Close);
  HUSH_OP(UiClickProbe, Count);
  HUSH_OP(UiClickProbe, Say);
  HUSH_OP(UiClickProbe, Level);
  HUSH_OP(UiClickProbe, Mute);
}

class ButtonTest : public ::testing::Test {
 public:  // the case tables below reach in from lambdas
  // Builds UI/OK with the button and a separate Manager carrying the probe. The one frame at the
  // end lets the new components wake and enable before a test presses anything.
  ButtonTest() {
    panel = &w.createObject("UI");
    auto& ok = w.createObject("OK", panel);
    button = ok.addComponent<Button>();
    target = &w.createObject("Manager");
    probe = target->addComponent<UiClickProbe>();
    stage.stepFrames(1);
  }
  // Without `on` the binding aims at Manager. The class and operation names are not checked here,
  // so a test can build a binding that must fail when it runs.
  Binding bind(std::string operation, Arg arg = {}, GameObject* on = nullptr,
               std::string cls = "UiClickProbe") {
    return Binding{on ? on : target, std::move(cls), std::move(operation), std::move(arg)};
  }

  test::Stage stage;
  // Bound from stage, so it must stay declared after it: members are initialised in declaration
  // order, and the constructor body already uses w.
  World& w = stage.world();
  GameObject* panel;
  GameObject* target;
  Button* button;
  UiClickProbe* probe;
};

TEST_F(ButtonTest, APressRunsTheBindingsInOrderWithTheirArguments) {
  button->onClick = {bind("Say", std::string("hello")), bind("Count"), bind("Level", 3.0), bind("Mute", true),
                     bind("Say", std::string("bye"))};
  EXPECT_TRUE(button->press());
  EXPECT_EQ(probe->calls,
            (std::vector<std::string>{"Say hello", "Count", "Level 3", "Mute true", "Say bye"}));
}

TEST_F(ButtonTest, APressDoesNothingUnlessTheButtonIsOnEnabledAndPressable) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas that capture nothing, so the fixture is passed
    // in. Calling with true switches one thing off, and calling with false puts it back.
    void (*set)(ButtonTest&, bool off);
  };
  const Case cases[] = {
      {"not pressable", [](ButtonTest& t, bool off) { t.button->interactable = !off; }},
      {"component disabled", [](ButtonTest& t, bool off) { t.button->setEnabled(!off); }},
      {"object off", [](ButtonTest& t, bool off) { t.button->gameObject().setActive(!off); }},
      {"parent panel off", [](ButtonTest& t, bool off) { t.panel->setActive(!off); }},
  };
  button->onClick = {bind("Count")};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from empty makes the counts below exact: 0 after the refused press, 1 after
    // runBindings, 2 after the press that works again.
    probe->calls.clear();
    c.set(*this, true);
    EXPECT_FALSE(button->press());
    EXPECT_TRUE(probe->calls.empty());
    // The bindings themselves still run when asked directly (a replay's call, a scripted click).
    button->runBindings();
    EXPECT_EQ(probe->calls.size(), 1u);
    // Undone before the next case, so that each case tests one reason for refusal and not a pile
    // of them.
    c.set(*this, false);
    EXPECT_TRUE(button->press());
    EXPECT_EQ(probe->calls.size(), 2u);
  }
}

TEST_F(ButtonTest, ABindingThatCannotRunIsLoggedAndTheNextOneStillRuns) {
  GameObject& doomed = w.createObject("Doomed");
  doomed.addComponent<UiClickProbe>();
  // Bound while Doomed still exists. The destruction takes effect at the end of the stepped frame,
  // which leaves a binding whose target has gone.
  Binding gone = bind("Count", {}, &doomed);
  w.destroy(doomed);
  stage.stepFrames(1);

  struct Case {
    const char* name;
    Binding binding;
    const char* logged;
  };
  const Case cases[] = {
      {"target destroyed", gone, "UiClickProbe.Count not run: its target object is gone"},
      {"class not on target", bind("Count", {}, nullptr, "Text"), "Text.Count not run: no Text on Manager"},
      {"unknown operation", bind("Explode"), "UiClickProbe.Explode not run: no operation 'Explode'"},
      {"argument of the wrong type", bind("Say", 2.0), "UiClickProbe.Say not run: wrong argument type"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Announced before the press, because the press itself logs the error.
    stage.expectError(c.logged);
    probe->calls.clear();
    // Errors from earlier cases stay in the log, so the check is for exactly one more and not for
    // a total.
    size_t errorsBefore = stage.log().errors().size();
    // The failing binding goes first. If it stopped the press, Count would be missing from the
    // journal.
    button->onClick = {c.binding, bind("Count")};
    // The result says that the button took the press, not that every binding ran.
    EXPECT_TRUE(button->press());
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Count"});
    // An ASSERT, so that back() below is not reached when the expected line was never added.
    ASSERT_EQ(stage.log().errors().size(), errorsBefore + 1);
    const std::string& line = stage.log().errors().back();
    EXPECT_NE(line.find("Button UI/OK"), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
  }
}

// A binding that closes its own panel and rebinds the button (a panel changing its mind) does
// not cut short the press that is running.
TEST_F(ButtonTest, ABindingThatHidesAndRebindsItsButtonDoesNotCutThePressShort) {
  // Together these make the first binding switch off the button's parent and empty onClick while
  // the press is still going through it. Running "Say after" therefore needs the press to hold on
  // to the bindings it began with.
  probe->hide = panel;
  probe->rebind = button;
  button->onClick = {bind("Close"), bind("Say", std::string("after"))};
  EXPECT_TRUE(button->press());
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Close", "Say after"}));
  // The panel is off now, so the next press is refused.
  EXPECT_FALSE(button->press());
}

// ---------------------------------------------------------------------------------------------
// Tweens

class TweenTest : public ::testing::Test {
 protected:
  test::Stage stage;
  World& w = stage.world();
  GameObject& widget = w.createObject("Pulse");
  // Tweens move by one frame of travel before the first clock reading a test can take.
  static constexpr float kFrameSlack = 1.0f / 60 + 1e-4f;
};

TEST_F(TweenTest, AOnceTweenReachesItsEndInGameTimeAndStaysThere) {
  // From 1 to 2 in x and from 1 to 3 in y over one second: half way is 1.5 and 2. The y range is
  // twice as long, so one frame's travel, and with it the tolerance, doubles.
  auto* t = widget.addComponent<ScaleTween>();
  t->from = {1, 1, 1};
  t->to = {2, 3, 1};
  t->duration = 1;
  t->pingPong = false;
  stage.stepGameSeconds(0.5);
  EXPECT_NEAR(widget.localScale().x, 1.5f, kFrameSlack);
  EXPECT_NEAR(widget.localScale().y, 2.0f, 2 * kFrameSlack);

  // With game time stopped, three seconds of frames pass, far more than the half second the tween
  // has left. A tween on real time would reach 2 here.
  stage.setTimeScale(0);
  Vec3 frozen = widget.localScale();
  stage.stepSeconds(3);
  EXPECT_EQ(widget.localScale().x, frozen.x);

  stage.setTimeScale(1);
  // 0.5 + 0.6 = 1.1 seconds is past the duration of 1, so the value must be held at exactly the
  // end, hence the equality without slack.
  stage.stepGameSeconds(0.6);
  EXPECT_EQ(widget.localScale().x, 2.0f);
  EXPECT_EQ(widget.localScale().y, 3.0f);
  stage.stepGameSeconds(5);
  EXPECT_EQ(widget.localScale().x, 2.0f);
}

TEST_F(TweenTest, APingPongGoesThereAndBackForAsLongAsItRuns) {
  auto* t = widget.addComponent<PositionTween>();
  t->from = {0, 0, 0};
  t->to = {10, 0, 0};
  t->duration = 0.5f;
  t->pingPong = true;
  // About 0.34 units: 10 * 0.0168 / 0.5.
  const float slack = 10 * kFrameSlack / 0.5f;  // ten units in half a second
  // One leg takes half a second and a full round one second: 10 at 0.5 s, back through 5 at 0.75
  // s, and 0 at 1 s.
  stage.stepGameSeconds(0.5);
  EXPECT_NEAR(widget.localPosition().x, 10, slack);
  stage.stepGameSeconds(0.25);
  EXPECT_NEAR(widget.localPosition().x, 5, slack);
  stage.stepGameSeconds(0.25);
  EXPECT_NEAR(widget.localPosition().x, 0, slack);
  // A hundred full rounds and a quarter, so the widget is half way out again. An error that grew
  // with each round would show here.
  stage.stepGameSeconds(100.25);
  EXPECT_NEAR(widget.localPosition().x, 5, slack);
}

TEST_F(TweenTest, SwitchingOffRestoresTheScaleAndSwitchingOnRestartsThePosition) {
  auto* scale = widget.addComponent<ScaleTween>();
  scale->from = {1, 1, 1};
  scale->to = {2, 2, 2};
  auto* slide = widget.addComponent<PositionTween>();
  slide->from = {0, 0, 0};
  slide->to = {0, 4, 0};
  slide->duration = 1;
  // Both tweens must have left their start values first, or the checks after switching off and on
  // would pass without anything being restored.
  stage.stepGameSeconds(0.4);
  ASSERT_GT(widget.localScale().x, 1.1f);
  ASSERT_GT(widget.localPosition().y, 1);

  widget.setActive(false);
  EXPECT_EQ(widget.localScale().x, 1.0f);
  // Moved while off, so finding 0 right after switching on shows that the tween writes its start
  // position at once, without waiting for a frame.
  widget.setLocalPosition({7, 7, 7});
  widget.setActive(true);
  EXPECT_EQ(widget.localPosition().y, 0.0f);
  EXPECT_EQ(widget.localPosition().x, 0.0f);
  stage.stepGameSeconds(2);
  EXPECT_EQ(widget.localPosition().y, 4.0f);
}

// A share of elapsed time over duration has no meaning at zero, so a zero duration counts as
// already finished.
TEST_F(TweenTest, AZeroDurationSitsAtTheEnd) {
  auto* t = widget.addComponent<ScaleTween>();
  t->to = {3, 3, 3};
  t->duration = 0;
  stage.stepFrames(2);
  EXPECT_EQ(widget.localScale().x, 3.0f);
}

}  // namespace
}  // namespace hush

namespace hush {
namespace {

// The interface's one order of drawing and of pressing: canvases by sort order, the hierarchy
// within one order, and a button under a panel drawn above it out of a person's reach.
const char* kLayers = R"({
  "assets": {"pictures": {"full": {"width": 1920, "height": 1080}, "box": {"width": 400, "height": 200},
                          "lock": {"width": 40, "height": 40}}},
  "objects": [
    {"name": "Popup", "components": [{"class": "Canvas", "sortOrder": 10}, {"class": "Image", "sprite": "box"}],
     "children": [{"name": "Yes", "components": [{"class": "Button"}]}]},
    {"name": "Menu", "components": [{"class": "Image", "sprite": "full"}], "children": [
      {"name": "Play", "components": [{"class": "Button"}]},
      {"name": "Corner", "position": [800, 400, 0], "components": [{"class": "Button"}]},
      {"name": "Level", "position": [-600, 0, 0], "components": [{"class": "Button"}],
       "children": [{"name": "Lock", "components": [{"class": "Image", "sprite": "lock"}]}]},
      {"name": "Under", "components": [{"class": "Canvas", "sortOrder": -5}, {"class": "Image", "sprite": "full"}]},
      {"name": "Clear", "position": [-600, 0, 0], "components": [{"class": "Image", "sprite": "box", "color": [0, 0, 0, 0]}]}]},
    {"name": "Fade", "components": [{"class": "Image", "sprite": "full", "color": [0, 0, 0, 1]}, {"class": "ScreenFade"}]}
  ]})";

TEST(InterfaceOrder, CanvasesDrawBySortOrderThenHierarchyAndNestedCanvasesTakeTheirOwnTurn) {
  test::Stage stage;
  stage.loadJson(kLayers);
  std::vector<std::string> turns, order;
  // One entry per turn of drawing. Popup comes first in the scene but sorts at 10, so it is last.
  // Menu and Fade have no canvas and go between -5 and 10 in hierarchy order. Menu/Under leaves
  // its parent's turn for its own, earlier one.
  for (GameObject* o : drawingRoots(stage.world())) turns.push_back(o->path());
  // The same turns spread out into objects, parents before children. Under appears once, at the
  // front, and is skipped inside Menu.
  for (GameObject* o : drawingOrder(stage.world())) order.push_back(o->name());
  EXPECT_EQ(turns, (std::vector<std::string>{"Menu/Under", "Menu", "Fade", "Popup"}));
  EXPECT_EQ(order, (std::vector<std::string>{"Under", "Menu", "Play", "Corner", "Level", "Lock", "Clear",
                                             "Fade", "Popup", "Yes"}));
}

TEST(InterfaceOrder, AButtonUnderAPanelDrawnAboveItCannotBePressedAndSaysWhichPanel) {
  test::Stage stage;
  stage.loadJson(kLayers);
  struct Case {
    const char* button;
    const char* coveredBy;  // nullptr: a person reaches it
  };
  // Popup's box is 400 by 200 at the origin, where Play also sits. Corner at 800 and Level at -600
  // lie too far across for it to reach.
  const Case cases[] = {
      {"Menu/Play", "Popup"},    // in the popup's rectangle, and the popup sorts above the menu
      {"Menu/Corner", nullptr},  // beside the popup; the fade above it takes no touch
      {"Menu/Level", nullptr},   // its own lock is part of it; a clear picture stops no finger
      {"Popup/Yes", nullptr},
  };
  for (const Case& c : cases) {
    Button& b = stage.button(c.button);
    GameObject* cover = b.coveredBy();
    // Paths are compared, with "none" standing for no cover, so a failure prints which panel was
    // found.
    EXPECT_EQ(cover ? cover->path() : "none", c.coveredBy ? c.coveredBy : "none") << c.button;
    EXPECT_EQ(b.reachable(), c.coveredBy == nullptr) << c.button;
  }
  EXPECT_FALSE(stage.press("Menu/Play"));
  // No frame is stepped before the next checks: cover follows what is active at the moment of
  // asking.
  stage.object("Popup").setActive(false);
  EXPECT_EQ(stage.button("Menu/Play").coveredBy(), nullptr);
  EXPECT_TRUE(stage.press("Menu/Play"));
}

}  // namespace
}  // namespace hush
