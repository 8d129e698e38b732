// The target marker in the running game: the whole game starts headless from
// WinMain on the starter mission, drawing on the OpenGL device at 1024 x 768.
// The player, carrying the carbine, stands on flat ground looking east; the
// target dummy (mission id 501) is stood 8 units ahead of him in his line of
// sight. The body's tick takes the player's aim, the HUD takes what the aim
// met as its target and marks it:
// - a dummy of another team gets the four corner brackets ("halblck2.tga")
//   in the HUD colour, pure green by default;
// - a dummy of the player's own team gets the cross ("comlck2x.tga") in red;
// - with the dummy taken 40 units behind the player nothing is marked;
// - the enemy dummy ahead again, then the player turned away so that the
//   dummy stands behind his right shoulder while his aim still holds it
//   (the aim is taken every 16th tick; the test holds it over the turn): the
//   marker is brought along the line from the player to the right edge of
//   the view. Moved there it is red; centred on the edge it has to be pushed
//   back onto the screen, which the HUD shows in orange, so the marker sits
//   orange at the screen's right edge. The strip is kept as a reference
//   picture (tests/game/data/refshots/targetedge.png);
// - ahead again, a dummy as the range's targets stand (team 3 on the
//   enemy's side 2) is no friend: its marker is green and no red warning
//   brackets close round the crosshair; a bystander of team 3 and no side
//   is one: the four red warning strokes round the crosshair show.
// Marker pixels are told by their colour in the middle of the screen, away
// from the health bar and the mini map; the starter world shows neither pure
// green nor pure red there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gamestate.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "hud/hud.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

enum : int32_t
{
    W = 1024,
    H = 768,
    // The region searched: the middle of the screen.
    X0 = 262,
    X1 = 762,
    Y0 = 134,
    Y1 = 634,
};

struct Shot
{
    int32_t read;
    int32_t green, red;
    int32_t targeted; // the HUD's target was the dummy that frame
};

// The marker at the edge: the strip along the right edge of the screen and
// its mirror on the left (where it must not be).
struct EdgeShot
{
    int32_t read;
    int32_t targeted;
    int32_t right, left; // marker pixels (red or the pushed-back orange)
    int32_t middle; // marker pixels in the middle of the screen
    RefShot ref;
};

const RefShotRect kRightStrip { 960, 0, 1023, 767 };

enum
{
    ENEMY_SHOT,
    FRIEND_SHOT,
    NONE_SHOT,
    RANGE_SHOT,
    BYSTANDER_SHOT,
    SHOTS
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, placed;
    Shot shots[SHOTS];
    EdgeShot edge;
};

RunResult g_run;
Dcb* g_dummy;
int32_t g_cx, g_cy, g_h;

Dcb* FindByMissionId(int32_t id)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        if (OItems[i].type_index && OItems[i].mission_id == id) return &OItems[i];
    return nullptr;
}

void Take(Shot* s)
{
    const PureColours c = gamerun_CountPureColours(W, H, X0, Y0, X1, Y1);
    *s = Shot { c.read, c.green, c.red, g_dummy && LocalPlayer.lookObject == g_dummy };
}

// The marker's warning colours: the palette's red and the palette's orange
// of an icon pushed back onto the screen (0xFFC000 as drawn), neither of
// which the starter world shows.
bool MarkerWarm(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r >= 240 && b <= 16 && g <= 208;
}

void TakeEdge(EdgeShot* s)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    s->targeted = g_dummy && HudInfo.target == g_dummy;
    if (!s->read) return;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            const bool warm = MarkerWarm(px[(size_t)y * W + x]);
            if (x >= kRightStrip.x0) s->right += warm;
            if (x < W - kRightStrip.x0) s->left += warm;
            if (x >= X0 && x <= X1 && y >= Y0 && y <= Y1) s->middle += warm;
        }
    s->ref = refshot_Check(px, W, H, kRightStrip, "targetedge");
}

void Put(Dcb* o, int32_t x, int32_t y, uint32_t yaw)
{
    o->place = { x, y, g_h + ORG_ROOT_HEIGHT, yaw, 0, 0 };
    o->prev_place = o->place;
    o->velocity = { 0, 0, 0 };
    o->flags &= ~DCB_INACTIVE;
    move_BuildTransform(o);
}

void GiveCarbine()
{
    if (!LocalPlayer.body || player_CurrentSlot() || !LocalPlayer.slots) return;
    WeaponSlot* carbine
        = wpnslots_AddType(LocalPlayer.slots, wpn_FindByName("WPN_CARBINE"), LocalPlayer.body);
    if (ObjWeaponWords* w = objw_Of(LocalPlayer.body)) w->currentSlot = carbine;
    if (carbine) carbine->clipRounds = 30;
}

const int32_t kSetUp = 3, kEnemy = 40, kFriend = 80, kNone = 120, kAhead = 150, kEdge = 170, kRange = 210,
              kBystander = 250, kQuit = 260;
// The player's yaw turned away: the dummy due east stands 135 degrees to his
// right, behind his right shoulder.
const uint32_t kTurned = 0x60000000u;

// Stood anew every frame, so neither the dummy's own walk nor the player's
// input moves them meanwhile.
void Stand(int32_t f)
{
    Dcb* body = LocalPlayer.body;
    if (!body || !g_dummy) return;
    const bool turned = f > kAhead && f <= kEdge;
    Put(body, g_cx - 8 * U, g_cy, turned ? kTurned : 0);
    body->team = 1;
    if (f <= kNone - 30 || f > kNone)
        Put(g_dummy, g_cx, g_cy, 0x80000000u);
    else
        Put(g_dummy, g_cx - 48 * U, g_cy, 0);
    g_dummy->team = f <= kEnemy || f > kNone ? 2 : 1;
    if (f > kEdge) {
        g_dummy->team = 3;
        g_dummy->side = f <= kRange ? 2 : 0;
    }
    // Turned away, the aim taken before the turn is held.
    if (turned) LocalPlayer.lookObject = g_dummy;
    if (g_dummy->def && g_dummy->hit_points <= 0) g_dummy->hit_points = (int16_t)g_dummy->def->hp;
    world_RebuildNearLists();
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kSetUp) {
        GiveCarbine();
        g_dummy = FindByMissionId(501);
        g_run.found = g_dummy != nullptr;
        g_run.placed = g_dummy && gamerun_FindFlat(&g_cx, &g_cy, &g_h);
    }
    if (g_run.placed && f > kSetUp) Stand(f);
    if (f == kEnemy) Take(&g_run.shots[ENEMY_SHOT]);
    if (f == kFriend) Take(&g_run.shots[FRIEND_SHOT]);
    if (f == kNone) Take(&g_run.shots[NONE_SHOT]);
    if (f == kEdge) TakeEdge(&g_run.edge);
    if (f == kRange) Take(&g_run.shots[RANGE_SHOT]);
    if (f == kBystander) Take(&g_run.shots[BYSTANDER_SHOT]);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

// One start of the game serves every test of this file.
bool g_ran, g_runOk;
RunResult g_result;

bool RunOnce(RunResult* r)
{
    if (!g_ran) {
        g_ran = true;
        gamerun_UseOpenGl(6);
        g_runOk = gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &g_result, "target.run");
        gamerun_UseOpenGl(0);
    }
    *r = g_result;
    return g_runOk;
}

class TargetRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(TargetRun, TheDummyInTheLineOfSightIsMarkedByItsTeam)
{
    RunResult r = {};
    ASSERT_TRUE(RunOnce(&r));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_EQ(r.found, 1) << "the starter mission has its target dummy";
    ASSERT_EQ(r.placed, 1);
    const Shot* s = r.shots;
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(s[i].read, 1) << "frame " << i << " was not read back at 1024 x 768";
    EXPECT_EQ(s[ENEMY_SHOT].targeted, 1) << "the player's aim meets the dummy ahead";
    EXPECT_EQ(s[FRIEND_SHOT].targeted, 1);
    EXPECT_EQ(s[NONE_SHOT].targeted, 0) << "the dummy behind him is no target";
    // Four brackets of 2 x 3 cells at twice their size: 4 x 12 = 48 pixels
    // at the least, however the marker is scaled to the screen.
    EXPECT_GE(s[ENEMY_SHOT].green, 40) << "an enemy gets the green brackets";
    EXPECT_EQ(s[ENEMY_SHOT].red, 0);
    EXPECT_GE(s[FRIEND_SHOT].red, 40) << "a team mate gets the red cross";
    EXPECT_EQ(s[FRIEND_SHOT].green, 0);
    EXPECT_EQ(s[NONE_SHOT].green, 0) << "no target, no marker";
    EXPECT_EQ(s[NONE_SHOT].red, 0);
    // The range's targets: of no side 1 or 2 team, but on the enemy's side.
    EXPECT_EQ(s[RANGE_SHOT].targeted, 1);
    EXPECT_GE(s[RANGE_SHOT].green, 40) << "a range target is marked as an enemy";
    EXPECT_EQ(s[RANGE_SHOT].red, 0) << "a range target is no friend: no red warning";
    EXPECT_EQ(s[BYSTANDER_SHOT].targeted, 1);
    EXPECT_GE(s[BYSTANDER_SHOT].red, 16) << "a bystander gets the friendly-fire warning's four red strokes";
}

TEST_F(TargetRun, ATargetBehindTheShoulderIsMarkedAtTheScreensEdge)
{
    RunResult r = {};
    ASSERT_TRUE(RunOnce(&r));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    ASSERT_EQ(r.placed, 1);
    const EdgeShot& e = r.edge;
    ASSERT_EQ(e.read, 1);
    EXPECT_EQ(e.targeted, 1) << "the held aim keeps the dummy the HUD's target";
    // The brackets cut by the edge: 48 pixels when last looked at.
    EXPECT_GE(e.right, 30) << "the marker sits at the right edge";
    EXPECT_EQ(e.left, 0) << "not at the left";
    EXPECT_EQ(e.middle, 0) << "and not in the middle";
    EXPECT_EQ(e.ref.found, 1) << "the reference picture targetedge.png";
    EXPECT_LE(e.ref.differing, e.ref.pixels / 50);
}

} // namespace
