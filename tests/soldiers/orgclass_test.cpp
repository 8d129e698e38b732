// The 4 ms fine step of the people pool: which objects run the function
// their move word names, and what follows each move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/svclog.h"
#include "core/netgame.h"
#include "render/model.h"
#include "render/shadow.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/move.h"

namespace {

enum
{
    WORD_FLY = 77, // a word standing for FlyStep
    WORD_EMPTY = 78, // a word standing for the empty function
    WORD_STATE = 5, // a class's state word: no function
};

std::vector<Dcb*> g_moved;

void FlyStep(Dcb* o)
{
    g_moved.push_back(o);
}

std::vector<std::string> Lines()
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < svclog_Count(); i++)
        v.push_back(svclog_Line(i));
    return v;
}

ItemMoveFn WordFn(int32_t word)
{
    return word == WORD_FLY ? FlyStep : word == WORD_EMPTY ? move_Empty : nullptr;
}

class OrgTickTest : public ::testing::Test
{
protected:
    ItemMoveFn (*savedWordFn)(int32_t) = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        g_moved.clear();
        svclog_Clear();
        savedWordFn = OrgMoveWordFn;
        OrgMoveWordFn = WordFn;
        ShadowsOn = 1;
        GamePaused = 0;
        ServerHasPlayer = 1;
        // 0: the player's helicopter; 1: a flyer with effect, shadow and
        // face; 2: a state word; 3: the empty function; 4: no word.
        for (int i = 0; i < 5; i++)
            OItems[i].type_index = 1;
        OItems[0].move_word = WORD_FLY;
        OItems[1].move_word = WORD_FLY;
        OItems[1].effect = (EffectInstance*)&OItems[1]; // any non-null effect
        OItems[1].shadow = 3;
        OItems[1].face = 4;
        OItems[2].move_word = WORD_STATE;
        OItems[3].move_word = WORD_EMPTY;
        OItemCount = 5;
        LocalPlayer.body = &OItems[0];
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        OrgMoveWordFn = savedWordFn;
        ShadowsOn = 0;
        ServerHasPlayer = 0;
        dcb_FreePools();
    }
};

TEST_F(OrgTickTest, OnlyWordsNamingARealFunctionMove)
{
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0], &OItems[1] }));
    // Only the flyer carries an effect, a shadow (3) and a face (4).
    const std::vector<std::string> follow = { "part_UpdateAttachedEffect " + std::to_string(dcb_NetIndex(&OItems[1])),
        "shadow_UpdateCaster 3 " + std::to_string(dcb_NetIndex(&OItems[1])),
        "model_FaceSetPosition 4 " + std::to_string(dcb_NetIndex(&OItems[1])) };
    EXPECT_EQ(Lines(), follow);
}

TEST_F(OrgTickTest, ShadowsOffSkipsOnlyTheShadow)
{
    ShadowsOn = 0;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved.size(), 2u);
    EXPECT_EQ(svclog_CountPrefix("shadow_UpdateCaster"), 0);
    EXPECT_EQ(svclog_CountPrefix("model_FaceSetPosition"), 1);
}

TEST_F(OrgTickTest, ObjectsAboveTheUsedCountStayPut)
{
    OItemCount = 1;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[0] }));
}

TEST_F(OrgTickTest, DedicatedServerLeavesThePlayersBodyAlone)
{
    ServerHasPlayer = 0;
    org_RunTickFunctions();
    EXPECT_EQ(g_moved, (std::vector<Dcb*> { &OItems[1] }));
}

TEST_F(OrgTickTest, NothingMovesWhilePausedOrWithoutAPlayer)
{
    GamePaused = 1;
    org_RunTickFunctions();
    GamePaused = 0;
    LocalPlayer.body = nullptr;
    org_RunTickFunctions();
    EXPECT_TRUE(g_moved.empty());
    EXPECT_EQ(svclog_Count(), 0);
}

} // namespace
