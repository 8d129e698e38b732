// The model-kind tables: which row a tag binds, the generic row for unknown
// tags, and the binding of a loaded model's level hooks.
#include "soldiers/anim.h"

#include <gtest/gtest.h>

#include "render/models/gpmfile.h"
#include "soldiers/hook.h"

namespace {

// The first two tags bind rows of the first table and the rest rows of the second. The last three
// match no tag, so they land on row 0 of the second table, the same row "gnrc" itself binds.
TEST(RenderClasses, TagsFindTheirRowsAndUnknownOnesTheGenericRow)
{
    struct Case
    {
        const char* tag;
        const RenderClassEntry* row;
    };
    const Case cases[] = {
        { "hlbn", &RenderClasses1[0] },
        { "aihl", &RenderClasses1[5] },
        { "gnrc", &RenderClasses2[0] },
        { "door", &RenderClasses2[6] },
        { "bfst", &RenderClasses2[9] },
        { "lndm", &RenderClasses2[12] },
        { "zzzz", &RenderClasses2[0] },
        { "DOOR", &RenderClasses2[0] }, // whole words, case counts
        { "", &RenderClasses2[0] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const uint32_t tag = anim_PackTag(c.tag);
        // Both hooks start null, so a lookup that left one unwritten would differ from the row,
        // whose hooks are non-null.
        ModelDrawHook draw = nullptr;
        ModelControlHook control = nullptr;
        anim_GetPoseHooks(tag, &draw, &control);
        EXPECT_EQ(draw, c.row->draw);
        EXPECT_EQ(control, c.row->control);
        EXPECT_EQ(anim_GetPoseFlags(tag), c.row->nodes);
    }
    EXPECT_EQ(RenderClasses2[0].draw, hook_GnrcDraw);
    // Despite its name, anim_GetPoseFlags hands back the row's node hook, here the generic one.
    EXPECT_EQ(anim_GetPoseFlags(anim_PackTag("none")), hook_GnrcNodes);
    EXPECT_EQ(RenderClasses2[6].draw, hook_DoorDraw);
    EXPECT_EQ(RenderClasses2[4].control, hook_PersonControls);
    // The hook lookup cannot tell an unknown tag from "gnrc", since both give the generic row.
    // This check is what separates them.
    EXPECT_FALSE(anim_IsRenderTag(anim_PackTag("zzzz")));
    EXPECT_TRUE(anim_IsRenderTag(anim_PackTag("tgrp")));
}

TEST(RenderClasses, EveryRowHasADrawAControlAndANodeHook)
{
    // The object drawing calls them without looking: "none" is the shared
    // empty function, never null.
    for (const RenderClassEntry& r : RenderClasses1) {
        EXPECT_NE(r.draw, nullptr);
        EXPECT_NE(r.control, nullptr);
        EXPECT_NE(r.nodes, nullptr);
    }
    for (const RenderClassEntry& r : RenderClasses2) {
        EXPECT_NE(r.draw, nullptr);
        EXPECT_NE(r.control, nullptr);
        EXPECT_NE(r.nodes, nullptr);
    }
}

TEST(RenderClasses, ALoadedModelGetsTheHooksOfItsLevelsOnly)
{
    ModelHeader m {};
    // Two levels but three tags: slot 2 carries a valid tag that must still stay unbound, because
    // only indexes 0 and 1 lie within the count.
    m.lodCount = 2;
    m.kindTag[0] = anim_PackTag("tree");
    m.kindTag[1] = anim_PackTag("bldg");
    m.kindTag[2] = anim_PackTag("gnrc");
    m.drawRoutine[3] = hook_GnrcDraw; // left over from an earlier binding
    anim_BindModelHooks(&m);
    EXPECT_EQ(m.drawRoutine[0], hook_TreeDraw);
    EXPECT_EQ(m.drawRoutine[1], hook_BldgDraw);
    EXPECT_EQ(m.drawRoutine[2], nullptr) << "past the level count";
    // Binding also clears slots past the count, so the stale hook set above does not survive.
    EXPECT_EQ(m.drawRoutine[3], nullptr);
    EXPECT_EQ(m.poseRoutine, hook_TreeNodes) << "level 0's tag";
    EXPECT_EQ(m.kindTag[0], anim_PackTag("tree")) << "tags stay";
    // A null model is accepted; the test passes by returning from the call.
    anim_BindModelHooks(nullptr);
}

} // namespace
