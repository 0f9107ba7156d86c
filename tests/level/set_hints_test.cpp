// The hint popup: the hint of the stored level, a popup that opens and closes, and stored levels
// that name no hint.
#include "level/set_hints.h"

#include <gtest/gtest.h>

#include "level/progress_keys.h"
#include "support/stage.h"

namespace hush {
namespace {

// Puts SetHints on one object and its switched-off popup beside it, with the text to fill nested
// two levels down. The parameterized test stores a level or none, loads the scene and calls
// ShowHint twice; the error test stores a level that must be refused and calls it once. Both judge
// the outcome by the popup's active flag and its text.
const char* kScene = R"({"objects": [
  {"name": "Hints", "components": [{"class": "SetHints", "hintPopup": "Popup"}]},
  {"name": "Popup", "active": false, "children": [{"name": "Box", "children": [
    {"name": "Text", "components": [{"class": "Text", "text": "old"}]}]}]}]})";

struct HintCase {
  std::optional<int32_t> stored;
  const char* hint;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// HintCase.
void PrintTo(const HintCase& c, std::ostream* os) {
  *os << (c.stored ? "stored " + std::to_string(*c.stored) : std::string("nothing stored"));
}

class SetHintsTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(SetHintsTest, EachPressTogglesThePopupAndSetsTheStoredLevelsHint) {
  test::Stage stage;
  if (GetParam().stored) stage.prefs().setInt(progress::kLevel, *GetParam().stored);
  stage.loadJson(kScene);
  auto& hints = stage.component<SetHints>("Hints");
  hints.ShowHint();
  EXPECT_TRUE(stage.active("Popup"));
  EXPECT_EQ(stage.text("Popup/Box/Text").text, GetParam().hint);
  // Overwriting the text lets the last check prove that the closing press writes the hint too.
  stage.text("Popup/Box/Text").text = "changed";
  hints.ShowHint();
  EXPECT_FALSE(stage.object("Popup").activeSelf());
  EXPECT_EQ(stage.text("Popup/Box/Text").text, GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SetHintsTest,
    ::testing::Values(
        HintCase{std::nullopt,
                 "-Red dot in map shows neighbour\n-Blue Circle shows destination\n-Find hiding spot."},
        HintCase{4, "\n-Go to the neighbour's bedrooom!"}, HintCase{8, "\n-Dig the grave."},
        HintCase{10, "\n-Escape from house."}));

TEST(SetHintsErrors, AStoredLevelWithoutAHintLogsAndLeavesThePopupAlone) {
  // A new Stage per value keeps the logs apart, so exactly one error is expected each time.
  for (int32_t stored : {0, 11}) {
    test::Stage stage;
    stage.prefs().setInt(progress::kLevel, stored);
    stage.loadJson(kScene);
    stage.expectError("outside the hint table");
    stage.component<SetHints>("Hints").ShowHint();
    EXPECT_FALSE(stage.object("Popup").activeSelf()) << stored;
    EXPECT_EQ(stage.text("Popup/Box/Text").text, "old") << stored;
    EXPECT_EQ(stage.log().errors().size(), 1u) << stored;
  }
}

}  // namespace
}  // namespace hush
