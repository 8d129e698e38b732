// Person models made ready for posing: their level tags become "bone"
// unless they are "bfst", and only the levels the model has.
#include "soldiers/persondcb.h"

#include <gtest/gtest.h>

#include "render/models/gpmfile.h"
#include "soldiers/anim.h"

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
    anim_BindModelParts(nullptr);
}

} // namespace
