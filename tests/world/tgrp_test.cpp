// The swaying model-group class: its sway angles, its life and death, and
// the bounded table of node models.
#include "world/tgrp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/math.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "mp/msgids.h"
#include "render/models/gpmfile.h"
#include "support/servertap.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

TEST(Tgrp, SwayAnglesByPush)
{
    // The expected angles come from sines, so the sine table is filled before the first call.
    math_InitSinTable();
    // Worked by hand at phase 2 from the sines of 39.375, 30.9375, 22.5,
    // 14.0625 and 5.625 degrees.
    const struct
    {
        int32_t push;
        uint32_t phase;
        int32_t a1, a2, a3;
    } cases[] = {
        { 0x1999, 2, 8, 0, 0 }, // 0.1: only s1 and s5
        { 0x10000, 2, 98, 32, 24 }, // 1.0: a = 0.75, b = c = d = 0.25
        { 0x10000, 0, 0, 0, 0 }, // every sine 0
        { 0, 2, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        int32_t a[3] = { -1, -1, -1 };
        tgrp_SwayAngles(c.push, c.phase, a);
        // The angles are integers worked by hand, so one unit of rounding either way is accepted:
        // 98 passes as 97 to 99.
        EXPECT_NEAR(a[0], c.a1, 1) << c.push << " " << c.phase;
        EXPECT_NEAR(a[1], c.a2, 1) << c.push << " " << c.phase;
        EXPECT_NEAR(a[2], c.a3, 1) << c.push << " " << c.phase;
    }
}

class TgrpLife : public ::testing::Test
{
protected:
    ItemDef def;
    Dcb o;
    int32_t savedServer = 0;
    uint32_t savedTick = 0;
    void SetUp() override
    {
        // The object and its type start as zero bytes, so flag bits found later were set by the
        // events under test.
        memset(&def, 0, sizeof def);
        memset(&o, 0, sizeof o);
        o.def = &def;
        o.type_index = 1;
        savedServer = LocalServer;
        savedTick = WorldTick.tickCount;
        // A known nonzero tick, which the death test expects to find recorded in the object.
        WorldTick.tickCount = 500;
        svclog_Clear();
    }
    void TearDown() override
    {
        LocalServer = savedServer;
        WorldTick.tickCount = savedTick;
    }
};

// With hit points left, a think only sets the timer to 64. Once they fall below zero, the next
// event clamps them to 0, sets both bits of 0xC, stores the tick, sets the timer to 1024, and
// sends one destroy message.
TEST_F(TgrpLife, TheServerChecksHitPointsAndDiesOnce)
{
    const ServerTap tap = servertap_Start();
    ASSERT_NE(tap.player, nullptr);
    o.hit_points = 3;
    tgrp_Event(&o, DCBEV_THINK, 0);
    EXPECT_EQ(o.think_timer, 64);
    o.hit_points = -4;
    tgrp_Event(&o, DCBEV_HIT, 0);
    EXPECT_EQ(o.hit_points, 0);
    EXPECT_EQ(o.flags & 0xC, 0xCu);
    EXPECT_EQ(o.class_words_a[1], 500);
    EXPECT_EQ(o.think_timer, 1024);
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 1);
    EXPECT_EQ(svclog_CountPrefix("polytrn_AddScorchByKind"), 1);
    EXPECT_NE(std::string(svclog_Text()).find("AddScorchByKind 0 0 8"), std::string::npos) << svclog_Text();
    // Hit points are still 0 here, so only the dead state keeps this think from dying again; the
    // timer stays at 1024 instead of returning to 64.
    tgrp_Event(&o, DCBEV_THINK, 0);
    EXPECT_EQ(o.think_timer, 1024);
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 1);
    servertap_Stop(tap);
}

// Zero hit points alone do not kill on a client: think and hit leave the 0xC bits clear until the
// destroyed event arrives. A repeat of that event adds no second scorch.
TEST_F(TgrpLife, AClientDiesOnEvent4AndMarksTheGroundOnce)
{
    const ServerTap tap = servertap_Start();
    LocalServer = 0;
    o.hit_points = 0;
    tgrp_Event(&o, DCBEV_THINK, 0);
    tgrp_Event(&o, DCBEV_HIT, 0);
    EXPECT_EQ(o.flags & 0xC, 0u);
    tgrp_Event(&o, DCBEV_DESTROYED, 0);
    tgrp_Event(&o, DCBEV_DESTROYED, 0);
    EXPECT_EQ(o.flags & 0xC, 0xCu);
    EXPECT_EQ(svclog_CountPrefix("polytrn_AddScorchByKind"), 1);
    EXPECT_EQ(servertap_Count(tap, SC_OBJECT_DESTROY), 0) << "a client tells nobody";
    servertap_Stop(tap);
}

TEST_F(TgrpLife, InitKeepsNoMoreNodeModelsThanItsTable)
{
    ModelNode nodes[6];
    memset(nodes, 0, sizeof nodes);
    ModelHeader model;
    memset(&model, 0, sizeof model);
    model.nodeCount = 6;
    model.nodes = nodes;
    o.model = &model;
    // A fill pattern that the last loop checks byte by byte, so that a write running over into
    // this field shows.
    memset(o.effect_groups, 0x5A, sizeof o.effect_groups);
    // Not null before the call, while every slot is expected to read null after it, as the zeroed
    // nodes carry no models.
    o.class_block.effects[0] = &o;
    tgrp_Init(&o);
    for (int32_t i = 0; i < TGRP_NODE_MODELS; i++)
        EXPECT_EQ(tgrp_NodeModel(&o, i), nullptr) << i;
    // One past the last index and a negative index both give null.
    EXPECT_EQ(tgrp_NodeModel(&o, TGRP_NODE_MODELS), nullptr);
    EXPECT_EQ(tgrp_NodeModel(&o, -1), nullptr);
    for (uint8_t b : o.effect_groups)
        EXPECT_EQ(b, 0x5A) << "nothing written past the table";
    // No model at all: nothing happens.
    o.model = nullptr;
    // These two calls have no result to check; they pass by returning without a crash.
    tgrp_Init(&o);
    tgrp_Init(nullptr);
}

} // namespace
