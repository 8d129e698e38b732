// Person models made ready for posing: their level tags become "bone"
// unless they are "bfst", only the levels the model has, and the levels get
// the hooks of their new tags.
#include "soldiers/persondcb.h"

#include <gtest/gtest.h>

#include "render/models/gpmfile.h"
#include "soldiers/anim.h"
#include "soldiers/hook.h"

namespace {

TEST(PersonModels, LevelTagsBecomeBoneExceptBfst)
{
    ModelHeader m {};
    m.lodCount = 3;
    const char* before[4] = { "org0", "bfst", "gnrc", "tree" };
    for (int i = 0; i < 4; i++)
        m.kindTag[i] = anim_PackTag(before[i]);
    anim_BindModelParts(&m);
    EXPECT_EQ(m.kindTag[0], anim_PackTag("bone"));
    EXPECT_EQ(m.kindTag[1], anim_PackTag("bfst"));
    EXPECT_EQ(m.kindTag[2], anim_PackTag("bone"));
    EXPECT_EQ(m.kindTag[3], anim_PackTag("tree")) << "past the model's level count";
    EXPECT_EQ(m.drawRoutine[0], hook_PersonDraw);
    EXPECT_EQ(m.drawRoutine[1], hook_BfstDraw);
    EXPECT_EQ(m.drawRoutine[2], hook_PersonDraw);
    EXPECT_EQ(m.drawRoutine[3], nullptr);
    EXPECT_EQ(m.poseRoutine, hook_PersonNodes);
    anim_BindModelParts(nullptr);
}

} // namespace
