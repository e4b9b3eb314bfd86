// The pop-up positions whose buttons act on a screen (2 and 3 the logo, 7 the match list) do nothing
// more than close when no screen was handed to them, whatever they sit on.
#include <gtest/gtest.h>

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/support/ScreenFixture.h"

namespace {

class PopActionsTest : public ScreenTest {};

TEST_F(PopActionsTest, ScreenActionsAreSkippedWithoutAScreenHandedOver) {
    const struct {
        int position;
        bool ok;
    } cases[] = {{ePopPosForceUpdate, true},
                 {ePopPosUpdate, true},
                 {ePopPosUpdate, false},
                 {ePopPosJoinMatch, true},
                 {ePopPosJoinMatch, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << (c.ok ? " OK" : " Cancel"));
        engine::Scene* scene = engine::Scene::create();
        engine::Layer* plain = engine::Layer::create();
        scene->addChild(plain);
        h.runScene(scene);
        POPDialog* dialog = POPDialog::create(c.position, ePopTypeSmall, ePopStyleOkCancel, "text");
        ASSERT_NE(dialog, nullptr);
        plain->addChild(dialog);
        h.frames(1);
        h.clearLog();
        tapItem(c.ok ? dialog->getOkItem() : dialog->getCancelItem());
        EXPECT_EQ(plain->getChildrenCount(), 0u);
        EXPECT_FALSE(h.hasLog("version update offered"));
        EXPECT_EQ(h.hasLog("Match Show"), c.position == ePopPosJoinMatch);
        h.frames(2);
        EXPECT_EQ(h.runningScene(), scene);
    }
}

}  // namespace
