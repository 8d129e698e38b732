// The range's pick-ups in the running game, started headless from WinMain
// on the starter mission: the player, hurt to 60 of 100 hit points, walks
// into the first-aid kit on the forward key and has 85 (60 + the kit's 25);
// the kit is gone from view and comes back 10 seconds (620 updates) later;
// walking into it again at full health leaves it lying. With 10 rounds in
// the carbine's reserve he walks into the ammunition can and has the
// reserve full (300, its carry maximum) and 30 more pistol rounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/qendar.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/action.h"
#include "weapons/powerup.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"
#include "support/refshot.h"

namespace {

const int32_t U = 65536;
enum : int32_t { kKit = 2060, kCan = 2061, kVest = 2062 };

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t found[3]; // kit, can, vest: set up as power-ups, drawn
    int32_t armed;
    int32_t kitTakenAt, kitHp, kitHidden, kitBackAt, kitShownAgain;
    int32_t kitSounded; // its pick-up sound played
    int32_t fullHpTaken; // the kit taken again at full health
    int32_t hpAtFull;
    int32_t canTakenAt, rifleReserve, pistolBefore, pistolAfter;
};

Seen g_seen;
Dcb* g_kit;
Dcb* g_can;
int32_t g_walkFrom, g_quitFrom;

Dcb* FindItem(int32_t shortId)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == shortId) return &MItems[i];
    return nullptr;
}

// The body 2 units west of the object, facing it (east), standing.
void StandBefore(const Dcb* o)
{
    Dcb* body = LocalPlayer.body;
    body->place = { o->place.x - 2 * U, o->place.y, o->place.z + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    world_RebuildNearLists();
}

void Frame()
{
    if (!gamerun_InMission(g_seen.gameFrames, &g_seen.menuFrames)) return;
    const int32_t f = ++g_seen.gameFrames;
    const int32_t now = GameLoopValues.updateCounter;
    Dcb* body = LocalPlayer.body;
    if (f == 3) {
        g_seen.armed = gamerun_ArmWithCarbine() != nullptr;
        const int32_t ids[3] = { kKit, kCan, kVest };
        for (int32_t k = 0; k < 3; k++) {
            Dcb* o = FindItem(ids[k]);
            g_seen.found[k] = o && powerup_DefOf(o) && o->model && o->move_fn == powerup_Think;
        }
        g_kit = FindItem(kKit);
        g_can = FindItem(kCan);
        if (!g_seen.armed || !g_kit || !g_can) {
            g_quitFrom = f;
        } else {
            StandBefore(g_kit);
            body->hit_points = 60;
            g_walkFrom = f + 1;
        }
    }
    if (f == g_walkFrom) gamerun_Key(PLAT_SC_UP, 1);
    if (g_walkFrom && f > g_walkFrom && !g_seen.kitTakenAt && body->hit_points != 60) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_seen.kitTakenAt = now;
        g_seen.kitHp = body->hit_points;
        g_seen.kitHidden = g_kit->model == nullptr;
        for (int32_t i = 0; i < wsnd_PlayCount(); i++)
            if (const WsndPlay* p = wsnd_PlayAt(i); p->trigger && strcmp(p->trigger->name, "POWERUP_HEALTH") == 0)
                g_seen.kitSounded = 1;
        // Off the kit's spot, so that it is not taken again as it comes back.
        StandBefore(g_kit);
    }
    if (g_seen.kitTakenAt && !g_seen.kitBackAt && g_kit->model) {
        g_seen.kitBackAt = now;
        g_seen.kitShownAgain = g_kit->model == g_kit->def->model_normal;
        // At full health the kit is refused: walk into it again.
        body->hit_points = 100;
        StandBefore(g_kit);
        gamerun_Key(PLAT_SC_UP, 1);
        g_walkFrom = f;
    }
    if (g_seen.kitBackAt && f == g_walkFrom + 90) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_seen.fullHpTaken = g_kit->model == nullptr;
        g_seen.hpAtFull = body->hit_points;
        WeaponType* carbine = wpn_FindByName("WPN_CARBINE");
        ammo_SetCount(10, carbine->ammoclass, body);
        g_seen.pistolBefore = ammo_GetCount(ammo_FindClass("CLASS_9mm"), body);
        StandBefore(g_can);
    }
    if (g_seen.kitBackAt && f == g_walkFrom + 92) gamerun_Key(PLAT_SC_UP, 1);
    if (g_seen.kitBackAt && f > g_walkFrom + 92 && !g_seen.canTakenAt && g_can->model == nullptr) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_seen.canTakenAt = now;
        g_seen.rifleReserve = ammo_GetCount(wpn_FindByName("WPN_CARBINE")->ammoclass, body);
        g_seen.pistolAfter = ammo_GetCount(ammo_FindClass("CLASS_9mm"), body);
        g_quitFrom = f + 2;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 1400);
}

class PowerUpRun : public GameRunTest
{
};

TEST_F(PowerUpRun, APickedUpKitHealsAndComesBackAfterItsTimeAndTheCanFillsTheReserve)
{
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "powerup.run"));
    ASSERT_EQ(r.armed, 1);
    EXPECT_EQ(r.found[0], 1) << "first-aid kit";
    EXPECT_EQ(r.found[1], 1) << "ammunition can";
    EXPECT_EQ(r.found[2], 1) << "armour vest";
    ASSERT_GT(r.kitTakenAt, 0) << "the walk never took the kit";
    EXPECT_EQ(r.kitHp, 85);
    EXPECT_EQ(r.kitHidden, 1);
    EXPECT_EQ(r.kitSounded, 1);
    ASSERT_GT(r.kitBackAt, 0) << "the kit never came back";
    EXPECT_NEAR(r.kitBackAt - r.kitTakenAt, 620, 2);
    EXPECT_EQ(r.kitShownAgain, 1);
    EXPECT_EQ(r.fullHpTaken, 0) << "taken at full health";
    EXPECT_EQ(r.hpAtFull, 100);
    ASSERT_GT(r.canTakenAt, 0) << "the walk never took the can";
    EXPECT_EQ(r.rifleReserve, 300);
    EXPECT_EQ(r.pistolAfter, r.pistolBefore + 30);
}

// On screen: the three pick-ups seen from 9 units west of the can, looking
// east and a little down; the kit, taken by walking through it, is gone from
// the picture and back 10 seconds later.
const int32_t W = 1024, H = 768;
const BinAngle kLookDown = (BinAngle)-119304647; // 10 degrees

struct Shots
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    RefShot shot;
    int32_t goneChanged, backChanged, regionPixels;
    int32_t takenAt, backAt;
};
Shots g_shots;
std::vector<uint32_t> g_before, g_gone;
const RefShotRect kItems = { 212, 200, 812, 600 };

void Look(const Dcb* can, int32_t dy)
{
    Dcb* body = LocalPlayer.body;
    body->place = { can->place.x - 9 * U, can->place.y + dy, can->place.z + ORG_ROOT_HEIGHT, 0, kLookDown, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
}

void ShotFrame()
{
    if (!gamerun_InMission(g_shots.gameFrames, &g_shots.menuFrames)) return;
    const int32_t f = ++g_shots.gameFrames;
    static int32_t quitFrom;
    Dcb* body = LocalPlayer.body;
    if (f == 3) {
        g_kit = FindItem(kKit);
        g_can = FindItem(kCan);
        if (!g_kit || !g_can || !body) quitFrom = f;
    }
    if (!g_kit || !g_can || !body) {
        gamerun_QuitMission(f, quitFrom);
        return;
    }
    if (f < 20) Look(g_can, 0);
    if (f == 20) {
        g_before = gamerun_ReadFrame(W, H);
        g_shots.read = !g_before.empty();
        if (g_shots.read) g_shots.shot = refshot_Check(g_before, W, H, kItems, "pickups");
        // Into the kit from its west, as in the walk above.
        body->hit_points = 50;
        StandBefore(g_kit);
        gamerun_Key(PLAT_SC_UP, 1);
    }
    if (f > 20 && !g_shots.takenAt && body->hit_points != 50) {
        gamerun_Key(PLAT_SC_UP, 0);
        g_shots.takenAt = f;
        Look(g_can, 0);
    }
    if (g_shots.takenAt && f == g_shots.takenAt + 5) {
        g_gone = gamerun_ReadFrame(W, H);
        g_shots.goneChanged = refshot_CountChanged(g_before, g_gone, W, kItems, 40);
    }
    if (g_shots.takenAt && f > g_shots.takenAt + 5) Look(g_can, 0);
    if (g_shots.takenAt && !g_shots.backAt && g_kit->model) g_shots.backAt = f;
    if (g_shots.backAt && f == g_shots.backAt + 5) {
        std::vector<uint32_t> back = gamerun_ReadFrame(W, H);
        g_shots.backChanged = refshot_CountChanged(g_before, back, W, kItems, 40);
        quitFrom = f + 1;
    }
    gamerun_QuitMission(f, quitFrom);
    gamerun_QuitMission(f, 1000);
}

TEST_F(PowerUpRun, ThePickUpsShowOnTheRangeAndATakenKitLeavesThePictureTillItComesBack)
{
    gamerun_UseOpenGl(6);
    Shots r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ShotFrame, g_shots, &r, "pickupshot.run"));
    gamerun_UseOpenGl(0);
    ASSERT_EQ(r.read, 1) << "no 1024 x 768 frame";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    ASSERT_GT(r.takenAt, 0);
    ASSERT_GT(r.backAt, 0);
    EXPECT_GT(r.goneChanged, 500) << "the kit did not leave the picture";
    EXPECT_LT(r.backChanged, 100) << "the kit did not come back as it was";
}

} // namespace
