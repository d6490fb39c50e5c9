// References written inside a template point into each copy of it, however many copies a
// scene makes; other names still reach the rest of the scene.
#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

TEST_F(CoreTest, ReferencesInsideATemplatePointIntoEachCopy) {
    engine->scenes().Add("template-copies", "scenes/template-copies.json");
    Load("template-copies");
    GameObject& a = Any("A");
    GameObject& b = Any("B");
    EXPECT_EQ(a.GetComponent<Fields>()->target.get(), a.FindChild("Tip"));
    EXPECT_EQ(b.GetComponent<Fields>()->target.get(), b.FindChild("Tip")) << "not the first copy's";
    EXPECT_EQ(Any("Watcher").GetComponent<Fields>()->target.get(), a.FindChild("Tip"));
    EXPECT_TRUE(Errors().empty()) << JoinLines(Errors());
}

}  // namespace
}  // namespace kelp::core_test
