// Object drawing: the level of detail chosen from the projected size, the
// forced level, the missing lowest level, the item type's own routine, the
// destruction registers and cross-fade; then on the recording device a
// generic object's model draws (or not), the under-water tint and the name
// labels.
#include "render/objlod.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/tex.h"
#include "render/modelfixture.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/view.h"
#include "soldiers/anim.h"
#include "soldiers/hook.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

// One entry per call of a draw routine, in call order, so a test can check which routine ran, what
// it was given and, in a cross-fade, which model came first.
struct Drawn
{
    int routine; // 0..3 the level routines, 4 the item's own
    const RenderModel* level;
    int32_t index;
};
// File-wide because the draw hooks are plain functions with no context argument. LevelAt clears it
// before it draws; a test that calls render_DrawObject itself more than once clears it between the
// calls.
std::vector<Drawn> s_drawn;

// Each R makes a separate function with the hook's signature, so the number in the entry tells
// which pointer was called. The index is the one the drawing code passed in, which lets LevelAt
// compare the two.
template <int R> void Record(RenderModel* level, int32_t, Dcb*, int32_t index)
{
    s_drawn.push_back({ R, level, index });
}

// Runs the level choice without a device: the object points at a model whose routines are Record
// functions, so a draw leaves only an entry in s_drawn.
class ObjLod : public ::testing::Test
{
protected:
    // The scale, forced level, tick and control registers are globals that tests change, so each
    // test starts from known values and a four-level model.
    void SetUp() override
    {
        ObjLodScale = 1.0f;
        ObjForcedLod = 0;
        WorldTick.tickCount = 0;
        s_drawn.clear();
        for (int32_t& r : CtrlRegValues)
            r = 0;
        Model(model, 4, lods);
        object.type_index = 1;
        object.model = &model;
        object.def = &def;
    }
    void TearDown() override
    {
        ObjLodScale = 1.0f;
        ObjForcedLod = 0;
        WorldTick.tickCount = 0;
    }
    // count levels; thresholds 64, 32, 16 and 8 pixels.
    static void Model(ModelHeader& m, int32_t count, RenderModel* levels)
    {
        // Wiping the header first lets a test call this again with fewer levels and keep no
        // routine or threshold from SetUp's four.
        m = {};
        m.lodCount = count;
        const ModelDrawHook routines[4] = { Record<0>, Record<1>, Record<2>, Record<3> };
        for (int32_t i = 0; i < count; i++) {
            // Sizes are 16.16 pixels, so level 0 gets 64 << 16 and level 3 gets 8 << 16.
            m.lodThreshold[i] = (64 >> i) << 16;
            m.lods[i] = &levels[i];
            m.drawRoutine[i] = routines[i];
        }
    }
    // The level drawn at size, -1 for none.
    int32_t LevelAt(int32_t size)
    {
        s_drawn.clear();
        render_DrawObject(&object, size, 0);
        if (s_drawn.empty()) return -1;
        EXPECT_EQ(s_drawn.size(), 1u);
        EXPECT_EQ(s_drawn[0].routine, s_drawn[0].index) << "each level by its own routine";
        EXPECT_EQ(s_drawn[0].level, &lods[s_drawn[0].index]);
        return s_drawn[0].index;
    }
    // Destroyed at tick 1000, with a replacement and a next model of one
    // level each.
    void Destroyed()
    {
        Model(husk, 1, &huskLevel);
        Model(next, 1, &nextLevel);
        object.flags = DCB_HUSK;
        object.husk_model = &husk;
        object.final_husk_model = &next;
        object.class_words_a[1] = 1000;
    }
    RenderModel lods[4] {};
    ModelHeader model {};
    ItemDef def {};
    Dcb object {};
    ModelHeader husk {}, next {};
    RenderModel huskLevel {}, nextLevel {};
};

TEST_F(ObjLod, TheSizeOnTheScreenChoosesTheLevel)
{
    // A level is taken only when the size is strictly above its threshold: 64 << 16 gives level 1
    // and one more gives level 0. The scale is applied before the minimum is tested, so 0x6001 at
    // 2.0 becomes 0xC002 and is drawn, while 0x6000 becomes exactly 0xC000 and is not.
    const struct
    {
        int32_t size;
        float scale;
        int32_t level;
    } cases[] = {
        { 0xC000, 1.0f, -1 }, // 0.75 pixel is not drawn
        { 0xC001, 1.0f, 3 }, // just above, at the lowest level
        { 0, 1.0f, -1 }, { -5, 1.0f, -1 }, { (64 << 16) + 1, 1.0f, 0 }, { 64 << 16, 1.0f, 1 },
        { 32 << 16, 1.0f, 2 }, { 16 << 16, 1.0f, 3 }, { 0x6001, 2.0f, 3 }, // the LOD scale multiplies first
        { 0x6000, 2.0f, -1 }, { 40 << 16, 2.0f, 0 },
        { 0x7FFFFFFF, 4.0f, 0 }, // no overflow to a negative size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ObjLodScale = c.scale;
        EXPECT_EQ(LevelAt(c.size), c.level);
    }
}

TEST_F(ObjLod, EachObjectDrawsWithTheFlickerAndSwingOfItsPlace)
{
    const int32_t U = 65536;
    EnvSettings.flickerIndex = 3;
    // Each entry holds its own index plus a base, so the register value shows which entry was
    // read: 3 + 8 + 2 = 13 gives 1013 and 2013, and the y offset of 4 moves it to 17.
    for (int32_t i = 0; i < ENV_FLICKER; i++) {
        EnvSettings.flickerA[i] = 1000 + i;
        EnvSettings.flickerB[i] = 2000 + i;
    }
    // One level only, because 64 << 16 would choose level 1 of the four-level model.
    Model(model, 1, lods);
    object.place.x = 2 * U; // + 8
    object.place.z = U; // + 2
    EXPECT_EQ(LevelAt(64 << 16), 0);
    EXPECT_EQ(CtrlRegValues[CTRLREG_FLICKER], 1013);
    EXPECT_EQ(CtrlRegValues[CTRLREG_SWING], 2013);
    object.place.y = U; // + 4 more
    EXPECT_EQ(LevelAt(64 << 16), 0);
    EXPECT_EQ(CtrlRegValues[CTRLREG_FLICKER], 1017);
    EXPECT_EQ(CtrlRegValues[CTRLREG_SWING], 2017);
    // SetUp and TearDown leave EnvSettings alone, so the test restores this global itself.
    EnvSettings = EnvironmentSettings {};
}

TEST_F(ObjLod, AOneLevelModelAlwaysUsesLevel0)
{
    Model(model, 1, lods);
    // A threshold far above the first size shows that it is ignored for a single level; the 0.75
    // pixel minimum still holds.
    model.lodThreshold[0] = 1000 << 16;
    EXPECT_EQ(LevelAt(0x10000), 0);
    EXPECT_EQ(LevelAt(2000 << 16), 0);
    EXPECT_EQ(LevelAt(0xC000), -1);
}

TEST_F(ObjLod, AForcedLevelTheModelLacksDrawsNothing)
{
    Model(model, 2, lods);
    // The forced level counts from one, since 0 means no forcing: 3 asks for index 2, which a
    // two-level model lacks, and 2 asks for index 1. Forcing also skips the minimum, so 0x100, a
    // 256th of a pixel, is still drawn.
    ObjForcedLod = 3;
    EXPECT_EQ(LevelAt(100 << 16), -1);
    ObjForcedLod = 2;
    EXPECT_EQ(LevelAt(100 << 16), 1);
    EXPECT_EQ(LevelAt(0x100), 1) << "whatever the size";
}

TEST_F(ObjLod, AMissingLowestRoutineFallsBackOnlyBelowT3)
{
    // Twelve pixels lies between T3 (8) and T2 (16) and chooses level 3, which has no routine, so
    // nothing appears. At 8 pixels or less the search goes up to the next level that has one, as
    // the steps below show by removing level 2 and then level 1.
    model.drawRoutine[3] = nullptr;
    EXPECT_EQ(LevelAt(12 << 16), -1) << "between T3 and T2";
    EXPECT_EQ(LevelAt(8 << 16), 2) << "at T3";
    EXPECT_EQ(LevelAt(0x10000), 2);
    model.drawRoutine[2] = nullptr;
    EXPECT_EQ(LevelAt(0x10000), 1);
    model.drawRoutine[1] = nullptr;
    EXPECT_EQ(LevelAt(0x10000), 0);
}

TEST_F(ObjLod, TheItemTypesRoutineDrawsWhenTheLevelHasOne)
{
    // The item's routine replaces the level's but gets the same level and index: 20 pixels lies
    // between 16 and 32, hence level 2. The level's own routine still acts as a switch, since
    // without it the item's is not called either.
    def.render_draw = Record<4>;
    render_DrawObject(&object, 20 << 16, 0);
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0].routine, 4);
    EXPECT_EQ(s_drawn[0].index, 2);
    EXPECT_EQ(s_drawn[0].level, &lods[2]);
    s_drawn.clear();
    model.drawRoutine[2] = nullptr;
    render_DrawObject(&object, 20 << 16, 0);
    EXPECT_TRUE(s_drawn.empty()) << "a level without a routine is not drawn";
    // Put back so that the missing level pointer is the only thing that can stop the draw.
    model.drawRoutine[2] = Record<2>;
    model.lods[2] = nullptr;
    render_DrawObject(&object, 20 << 16, 0);
    EXPECT_TRUE(s_drawn.empty()) << "nor one without its model";
}

TEST_F(ObjLod, NothingIsDrawnWithoutAModel)
{
    object.model = nullptr;
    render_DrawObject(&object, 100 << 16, 0);
    render_DrawObject(nullptr, 100 << 16, 0);
    EXPECT_TRUE(s_drawn.empty());
}

// ---- destruction ---------------------------------------------------------------------------

TEST_F(ObjLod, DestructionStagesFollowDurationAndStep)
{
    // d is how long one stage lasts and s the delay between stage starts. Stage k runs from (k -
    // 1) * 25 for 50 ticks, so the fifth ends at 4 * 25 + 50 = 150. At 100 ticks stages 1 to 3 are
    // full, stage 4 is at 25 / 50 = 0x8000 and stage 5 is just starting.
    const struct
    {
        int32_t d, s;
    } timings[] = { { 50, 25 }, { 0, 0 }, { -3, -1 }, { 0, 25 } }; // zero and below: 50 and 25
    for (const auto& t : timings) {
        SCOPED_TRACE(t.d);
        def.destroy_timing[1] = t.d;
        def.destroy_timing[2] = t.s;
        object.class_words_a[1] = 1000; // the switch tick
        WorldTick.tickCount = 1100;
        const float p = render_DestroyControls(&object);
        EXPECT_NEAR(p, 100.0f / 150.0f, 1e-6f);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 1], 0x10000);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 2], 0x10000);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 3], 0x10000);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 4], 0x8000);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 5], 0);
        EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY], 100 * 65536 / 150);
    }
    // Past the end the return value goes on growing, 400 / 150, while the register stops at
    // 0x10000; code using the return value must expect more than 1.
    WorldTick.tickCount = 1400;
    EXPECT_NEAR(render_DestroyControls(&object), 400.0f / 150.0f, 1e-5f) << "the progress is not clamped";
    EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY], 0x10000);
}

TEST_F(ObjLod, TheSwitchDelayHoldsTheStagesThenRestartsTheClock)
{
    object.class_words_a[1] = 1000;
    object.destroy_timer = 30;
    // A leftover value shows that the stage registers are cleared even while the delay still
    // holds.
    CtrlRegValues[CTRLREG_OBJECT_DESTROY + 1] = 5;
    WorldTick.tickCount = 1029;
    EXPECT_EQ(render_DestroyControls(&object), 0.0f);
    EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 1], 0) << "cleared all the same";
    EXPECT_EQ(object.destroy_timer, 30);
    // At 30 ticks the delay is used up: the timer goes to zero and the switch tick moves to 1030.
    // The stages then count from there, so tick 1055 is 25 ticks in, half of the default 50.
    WorldTick.tickCount = 1030;
    EXPECT_EQ(render_DestroyControls(&object), 0.0f);
    EXPECT_EQ(object.destroy_timer, 0);
    EXPECT_EQ(object.class_words_a[1], 1030);
    WorldTick.tickCount = 1055;
    render_DestroyControls(&object);
    EXPECT_EQ(CtrlRegValues[CTRLREG_OBJECT_DESTROY + 1], 0x8000);
}

TEST_F(ObjLod, ADestroyedObjectCrossFadesToItsNextModelThenKeepsIt)
{
    Destroyed();
    // With husk_swap_at_sec left at zero, this is a fraction of the whole 150 ticks, so the fade
    // starts after tick 1075.
    def.husk_swap_at = 0.5f; // cross-fade from half way
    WorldTick.tickCount = 1050; // p = 1/3
    render_DrawObject(&object, 10 << 16, 0);
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0].level, &huskLevel);

    s_drawn.clear();
    WorldTick.tickCount = 1100; // p = 2/3: both
    render_DrawObject(&object, 10 << 16, 0);
    // While fading, the next model is drawn first and the old one after it.
    ASSERT_EQ(s_drawn.size(), 2u);
    EXPECT_EQ(s_drawn[0].level, &nextLevel);
    EXPECT_EQ(s_drawn[1].level, &huskLevel);
    EXPECT_EQ(object.final_husk_model, &next);

    s_drawn.clear();
    WorldTick.tickCount = 1150; // p = 1: the next model for good
    render_DrawObject(&object, 10 << 16, 0);
    // At the end the next model takes the husk's place and its own pointer is cleared, so later
    // draws find nothing to fade to.
    EXPECT_EQ(object.husk_model, &next);
    EXPECT_EQ(object.final_husk_model, nullptr);
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0].level, &nextLevel);
}

TEST_F(ObjLod, WithASwitchDelayTheFadeIsTimedFromTheDelay)
{
    Destroyed();
    // A non-zero value here makes both fields count in ticks from the switch: the fade starts at
    // 1000 + 62 = 1062 and ends at 1062 + 31 = 1093. The steps must stay in rising order, because
    // the last one changes the object for good.
    def.husk_swap_at_sec = 62.0f; // delay, ticks
    def.husk_swap_at = 31.0f; // fade length after it, ticks
    const struct
    {
        uint32_t tick;
        size_t draws;
        bool kept;
    } steps[] = { { 1061, 1, false }, { 1062, 2, false }, { 1092, 2, false }, { 1093, 1, true } };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tick);
        s_drawn.clear();
        WorldTick.tickCount = s.tick;
        render_DrawObject(&object, 10 << 16, 0);
        EXPECT_EQ(s_drawn.size(), s.draws);
        EXPECT_EQ(object.final_husk_model == nullptr, s.kept);
    }
}

TEST_F(ObjLod, TheSideGoesToTheSideSelector)
{
    object.side = 2;
    // The selector is a global that the fixture does not reset, so it is cleared before the draw
    // and again afterwards.
    TexFrameSelectors[4] = 0;
    render_DrawObject(&object, 10 << 16, 0);
    EXPECT_EQ(TexFrameSelectors[4], 2);
    TexFrameSelectors[4] = 0;
}

// ---- on the recording device ------------------------------------------------------------

class ObjLodDevice : public GfxDeviceTest
{
protected:
    // This fixture does not derive from ObjLod, so it sets the scale and forced level itself. The
    // scene is begun last, once the device and the model state are ready.
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
        tex_ResetRenderState(1000.0f);
        gpm_Reset(0);
        ModelOpaqueDrawOn = ModelAlphaDrawOn = 1;
        ObjLodScale = 1.0f;
        ObjForcedLod = 0;
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so dev may still be null here.
        if (dev) dev->EndScene();
        gpm_ReleaseBuffers();
        gpm_Exit();
        GfxDeviceTest::TearDown();
    }
    // Counts the calls recorded so far, so a test compares against a count taken before its own
    // draw.
    size_t Calls(D3DRecOp op) { return gfxtest_Calls(dev, op).size(); }
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(ObjLodDevice, AGenericObjectDrawsItsModelOnlyWhenLargeEnough)
{
    ModelSource src;
    SmallModel(src); // one level, one segment, one triangle; no kind tag
    ASSERT_TRUE(test_WriteFile("box.3di", src.Bytes()));
    ModelHeader* box = gpm_LoadModel("box", nullptr);
    ASSERT_NE(box, nullptr) << gpm_LastReadError();
    gpm_FinishLoading(); // the surfaces' passes, as mission start makes them
    gpm_CreateBuffers();
    // Fills the header's draw routines from the levels' tags; until then there is no routine for
    // render_DrawObject to call.
    anim_BindModelHooks(box);
    ASSERT_EQ(box->drawRoutine[0], hook_GnrcDraw) << "an untagged level is generic";
    ItemDef def {};
    // The item type gets the generic hooks too, and its render_draw is the one called, with the
    // level's routine as the condition.
    anim_GetPoseHooks(anim_PackTag("gnrc"), &def.render_draw, &def.render_control);
    Dcb o {};
    o.type_index = 1;
    o.def = &def;
    o.model = box;
    o.place.x = 5 << 16;

    const size_t before = Calls(D3DOP_DrawIndexedPrimitive);
    // 0xC000 is exactly the minimum and so is not drawn; 0x100000 below is 16 pixels.
    render_DrawObject(&o, 0xC000, 0);
    EXPECT_EQ(Calls(D3DOP_DrawIndexedPrimitive), before) << "too small: no draw at all";
    render_DrawObject(&o, 0x100000, 0);
    EXPECT_EQ(Calls(D3DOP_DrawIndexedPrimitive), before + 1) << "the model's one triangle";
}

TEST_F(ObjLodDevice, TheUnderwaterTintCoversTheViewport)
{
    render_SetViewport(10, 20, 300, 200);
    const size_t mark = capture_Mark();
    render_DrawUnderwaterTint(nullptr, 0x123456, 0x80);
    const std::vector<CapturedDraw> draws = capture_Since(mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, (int)D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].prims, 2);
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    // The viewport is given as left, top, width and height, so the far corner is 10 + 300 and 20 +
    // 200. The strip's order is top left, top right, bottom left, bottom right.
    const float want[4][2] = { { 10, 20 }, { 310, 20 }, { 10, 220 }, { 310, 220 } };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const GScreenVertex& v = draws[0].vertices[(size_t)i];
        EXPECT_EQ(v.x, want[i][0]);
        EXPECT_EQ(v.y, want[i][1]);
        EXPECT_EQ(v.z, 0.5f);
        EXPECT_EQ(v.rhw, 1.0f);
        // The strength 0x80 becomes the alpha byte above the colour 0x123456.
        EXPECT_EQ(v.diffuse, 0x80123456u);
    }
}

TEST_F(ObjLodDevice, LabelsStandOneUnitTallOverNamedPeople)
{
    math_InitSinTable();
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    Screen = { 640, 480, 0, 0, 639, 479 };
    // A camera at the origin looking along +x, 90 degrees wide: 320 pixels
    // per unit at a depth of one unit.
    ViewParams p {};
    p.screenWidth = 640;
    p.screenHeight = 480;
    p.right = 639;
    p.bottom = 479;
    p.fov = 90 << 16;
    ViewFrustum view {};
    world_BuildViewFrustum(&view, &p);
    // Half the width over the tangent of half the angle: 320 / tan 45 = 320. Ten units ahead, one
    // unit is therefore 32 pixels.
    ASSERT_EQ(view.distance, 320);
    Dcb* a = &OItems[0];
    a->type_index = 1;
    a->label_on = 1;
    str_Copy(a->name, sizeof a->name, "Able");
    a->place = { 10 << 16, 0, 0, 0, 0, 0 }; // ten units ahead: 32 pixels a unit
    // The next three are copies of the labelled object with one thing changed each, so a second
    // line would point to the condition that failed.
    Dcb* hidden = &OItems[1];
    *hidden = *a;
    hidden->label_on = 0; // label off
    Dcb* nameless = &OItems[2];
    *nameless = *a;
    nameless->name[0] = 0;
    Dcb* behind = &OItems[3];
    *behind = *a;
    behind->place.x = -(10 << 16);

    const size_t mark = capture_Mark();
    render_DrawLabels(&view);
    const std::vector<CapturedDraw> draws = capture_Since(mark);
    // Only line lists are kept, so that other kinds of draw do not affect the count.
    std::vector<CapturedDraw> lines;
    for (const CapturedDraw& d : draws)
        if (d.type == (int)D3DPT_LINELIST) lines.push_back(d);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].vertices.size(), 2u);
    // The object lies on the view axis, so the line starts at the screen's centre and rises one
    // unit: 240 - 32 = 208.
    EXPECT_NEAR(lines[0].vertices[0].x, 320.0f, 1.0f);
    EXPECT_NEAR(lines[0].vertices[0].y, 240.0f, 1.0f);
    EXPECT_NEAR(lines[0].vertices[1].x, 320.0f, 1.0f);
    EXPECT_NEAR(lines[0].vertices[1].y, 208.0f, 1.0f);
    EXPECT_EQ(lines[0].vertices[0].diffuse, 0xFF00FF00u);
    dcb_FreePools();
}

} // namespace
