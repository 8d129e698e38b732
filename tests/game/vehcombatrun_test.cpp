// AI vehicles fighting in the running game, from WinMain under the test
// clock.
//
// "Convoy" (iaconvoy.bms): the player walks up to the road at (-4, -38),
// past the crates and off to its south side, before the convoy comes; the jeep's gunner
// makes him out as it comes up the road, its brain goes into combat with
// him as its target, and the rifle rounds it fires from where it stops are
// made by the round path (the server's check in a game of one) and hit him.
//
// "Gunship" (iagunship.bms): the AI gunship flying its path 30 units north
// of the player hunts from the start; it takes the player for its target
// and fires its gun rounds. Once it has fired, the player is made no target
// (the game option) and kept on his feet, and a heat seeker is sent up at
// the gunship from his position: while it homes on the gunship, the gunship
// drops flare salvos from its three dispensers, flies a manoeuvre of its
// evasion table and then goes back to its hunt. Then it is shot down (hit
// points 0 and its crash, as its dying state starts it): the wreck falls,
// lands on the range's grass and leaves a scorch mark there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/aiveffect.h"
#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "ai/aivevade.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/scorch.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/targetscan.h"

namespace {

const int32_t U = 65536;
const int32_t kJeep = 2090, kGunship = 2051;

Dcb* Find(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

// Rounds in the ring from that shooter (flares only, or any), counted once
// each: a slot counts again only after it was seen free.
struct RoundTally
{
    uint8_t seen[512];
    int32_t count;
};
void Tally(RoundTally& t, const Dcb* shooter, bool flares)
{
    Dcb* pool = round_GetPool();
    for (int32_t i = 0; pool && i < 512; i++) {
        Dcb* r = &pool[i];
        const bool ours = round_IsLive(r) && round_Shooter(r) == shooter && (!flares || round_IsAirFlare(r));
        if (ours && !t.seen[i]) t.count++;
        t.seen[i] = ours;
    }
}

// ---- the convoy's jeep ----

struct ConvoyResult
{
    int32_t gameFrames, menuFrames;
    int32_t placed, combat, targetIsPlayer, firstCombatFrame;
    int32_t rounds, hpBefore, hpLowest;
    int32_t ammoLeft;
};
ConvoyResult g_convoy;
RoundTally g_jeepRounds;
const int32_t kConvoyQuit = 1500;

void ConvoyFrame()
{
    if (!gamerun_InMission(g_convoy.gameFrames, &g_convoy.menuFrames)) return;
    const int32_t f = ++g_convoy.gameFrames;
    ConvoyResult& r = g_convoy;
    Dcb* body = LocalPlayer.body;
    if (f == 2 && body) {
        const int32_t x = -4 * U, y = -38 * U;
        body->place = Orient { x, y, polytrn_HeightAt(x, y), 0x80000000u, 0, 0 }; // facing up the road
        body->prev_place = body->place;
        r.placed = 1;
        r.hpBefore = r.hpLowest = body->hit_points;
    }
    if (f > 2 && body && body->hit_points < r.hpLowest) r.hpLowest = body->hit_points;
    if (Dcb* jeep = Find(kJeep)) {
        const AiVehicleBrain* b = aiveh_Brain(jeep);
        if (b && b->current_state == AIST_GROUND_COMBAT) {
            if (!r.combat) r.firstCombatFrame = f;
            r.combat = 1;
            if (b->target && b->target == body) r.targetIsPlayer = 1;
        }
        if (b) r.ammoLeft = b->primary_ammo;
        Tally(g_jeepRounds, jeep, false);
        r.rounds = g_jeepRounds.count;
    }
    gamerun_QuitMission(f, kConvoyQuit);
    gamerun_QuitMission(f, kConvoyQuit + 2000);
}

// ---- the gunship ----

struct GunshipResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, brained, state, targetIsPlayer, firedFrame, gunRounds, turretNode;
    int32_t seekerFrame, seekerHoming, flareTimer, flares, flareSalvos;
    int32_t evadeFrame, maneuver, resumeFrame, resumeState; // the evasion from the seeker
    int32_t downFrame, landedFrame, scorchesBefore, scorchesAfter, restFrame;
    double wreckZ, groundZ;
    // The drawn run: the frames read at the shot, the flares and the wreck.
    int32_t shotsRead, flashFrame;
};
GunshipResult g_gunship;
bool g_drawn;
const int32_t W = 1024, H = 768;

// The drawn run looks at the gunship from close by (the player's view
// follows his body), and keeps the frame of its first shot, of its flares
// and of its wreck as pictures to look at.
void LookAt(Dcb* body, const Dcb* heli)
{
    const double dx = heli->place.x - body->place.x, dy = heli->place.y - body->place.y,
                 dz = heli->place.z - body->place.z - 1.6 * U;
    body->place.yaw = (BinAngle)(int64_t)std::llround(std::atan2(dy, dx) * (2147483648.0 / M_PI));
    body->place.pitch = (BinAngle)(int64_t)std::llround(std::atan2(dz, std::hypot(dx, dy)) * (2147483648.0 / M_PI));
}
void Picture(GunshipResult& r, const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H) return;
    refshot_Check(px, W, H, { 0, 0, W - 1, H - 1 }, name);
    r.shotsRead++;
}
RoundTally g_gunRounds, g_flares;
const int32_t kGunshipQuit = 1300, kShootDown = 900;
const int32_t kGunshipHeight = 63 * U; // iagunship_bms.txt places it 63 units up

void GunshipFrame()
{
    if (!gamerun_InMission(g_gunship.gameFrames, &g_gunship.menuFrames)) return;
    const int32_t f = ++g_gunship.gameFrames;
    GunshipResult& r = g_gunship;
    Dcb* heli = Find(kGunship);
    Dcb* body = LocalPlayer.body;
    if (!heli || !body) return;
    AiVehicleBrain* b = aiveh_Brain(heli);
    r.found = 1;
    r.brained = b != nullptr;
    if (!b) return;
    // The gunship is flying when the run starts: its rotor at full speed
    // and at its placement's height (a stopped rotor would hold it on the
    // ground for 18 to 25 seconds first).
    if (f == 1) {
        aiveh_Rotor(heli)->speed = AIVEH_ROTOR_FULL;
        heli->place.z = kGunshipHeight;
        heli->prev_place = heli->place;
    }
    if (g_drawn) {
        // Close under the gunship's way as it comes, and by the wreck once
        // it is down.
        if (f == 2 || (r.landedFrame && f == r.landedFrame + 1)) {
            const int32_t x = f == 2 ? -40 * U : heli->place.x - 12 * U;
            const int32_t y = f == 2 ? 18 * U : heli->place.y - 8 * U;
            body->place = Orient { x, y, polytrn_HeightAt(x, y), 0, 0, 0 };
            body->prev_place = body->place;
        }
        LookAt(body, heli);
        if (!r.flashFrame && aiveh_FireNode(heli, nullptr) >= 0) {
            r.flashFrame = f;
            Picture(r, "gunship_fire");
        }
        if (r.seekerFrame && f == r.seekerFrame + 24) Picture(r, "gunship_flares");
        if (r.landedFrame && f == r.landedFrame + 40) Picture(r, "gunship_wreck");
    }
    if (!r.seekerFrame) {
        r.state = b->current_state;
        if (b->target == body) r.targetIsPlayer = 1;
        Tally(g_gunRounds, heli, false);
        r.gunRounds = g_gunRounds.count;
        if (b->fire_byte & 0x80) r.turretNode = 1;
    }
    if (r.gunRounds >= 3 && !r.firedFrame) {
        r.firedFrame = f;
        // No target from here on, and on his feet for the rest of the run.
        GameOptionBits |= GAMEOPT_PLAYER_UNTARGETABLE;
    }
    if (r.firedFrame) body->hit_points = 100;
    // The seeker 60 updates after the gun has fired (the drawn run, whose
    // player stands where the gun soon cannot reach him, at 400 in any case).
    if (f == (r.firedFrame ? r.firedFrame + 60 : 400) && !r.seekerFrame) {
        // A heat seeker from 400 units south of the gunship and higher up,
        // pointed at it: the player's, homing for about a second.
        Orient L = heli->place;
        L.y -= 400 * U;
        L.z += 60 * U;
        const double dx = heli->place.x - L.x, dy = heli->place.y - L.y, dz = heli->place.z - L.z;
        L.yaw = (BinAngle)(int64_t)std::llround(std::atan2(dy, dx) * (2147483648.0 / M_PI));
        L.pitch = (BinAngle)(int64_t)std::llround(std::atan2(dz, std::hypot(dx, dy)) * (2147483648.0 / M_PI));
        L.roll = 0;
        wpn_LaunchAmmo(&L, body, ammo_FindIndex("stinger"));
        r.seekerFrame = f;
    }
    if (r.seekerFrame && !r.downFrame) {
        if (!r.evadeFrame && b->current_state == AIST_HELO_EVADE) {
            r.evadeFrame = f;
            r.maneuver = b->side ? b->side->word[0] : -1;
        }
        if (r.evadeFrame && !r.resumeFrame && b->current_state != AIST_HELO_EVADE) {
            r.resumeFrame = f;
            r.resumeState = b->current_state;
        }
        if (b->flare_timer > 0) r.seekerHoming = 1;
        if (b->flare_timer > r.flareTimer) r.flareTimer = b->flare_timer;
        const int32_t before = g_flares.count;
        Tally(g_flares, heli, true);
        if (g_flares.count > before) r.flareSalvos++;
        r.flares = g_flares.count;
    }
    if (f == kShootDown) {
        r.downFrame = f;
        r.scorchesBefore = Scorches.count;
        heli->hit_points = 0;
        aiveh_CrashEffect(heli, 1, 0);
    }
    if (r.downFrame && !r.landedFrame && heli->move_fn != aiveh_FallingWreckMove) {
        r.landedFrame = f;
        r.wreckZ = heli->place.z / (double)U;
        r.groundZ = polytrn_HeightAt(heli->place.x, heli->place.y) / (double)U;
        r.scorchesAfter = Scorches.count;
    }
    if (r.landedFrame && !r.restFrame && heli->move_fn == nullptr) r.restFrame = f;
    gamerun_QuitMission(f, kGunshipQuit);
    gamerun_QuitMission(f, kGunshipQuit + 2000);
}

class VehCombatRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        g_drawn = false;
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(VehCombatRun, TheConvoysJeepFiresOnThePlayerByTheRoad)
{
    gamerun_Mission = "iaconvoy.bms";
    ConvoyResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ConvoyFrame, g_convoy, &r, "vehcombat_convoy.run"));
    ASSERT_GT(r.gameFrames, kConvoyQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.placed, 1);
    EXPECT_EQ(r.combat, 1) << "the jeep's gunner saw the player";
    EXPECT_EQ(r.targetIsPlayer, 1);
    EXPECT_GT(r.rounds, 3) << "its rifle rounds went out through the round path";
    EXPECT_LT(r.ammoLeft, 300);
    EXPECT_LT(r.hpLowest, r.hpBefore) << "and hit him";
}

TEST_F(VehCombatRun, TheGunshipFiresDropsFlaresAtASeekerAndCrashesAsAWreck)
{
    gamerun_Mission = "iagunship.bms";
    GunshipResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, GunshipFrame, g_gunship, &r, "vehcombat_gunship.run"));
    ASSERT_GT(r.gameFrames, kGunshipQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.found, 1);
    ASSERT_EQ(r.brained, 1);
    EXPECT_EQ(r.state, AIST_HELO_COMBAT) << "it hunts from the start";
    EXPECT_EQ(r.targetIsPlayer, 1) << "the player seen is its target";
    EXPECT_GT(r.firedFrame, 0) << "its gun fired";
    EXPECT_LT(r.firedFrame, 600);
    EXPECT_EQ(r.turretNode, 1) << "from its muzzle nodes";
    ASSERT_GT(r.seekerFrame, 0);
    EXPECT_EQ(r.seekerHoming, 1) << "the seeker homed on it";
    EXPECT_EQ(r.flareTimer, AIVEH_FLARE_TIME);
    EXPECT_GE(r.flares, 3) << "a salvo from its three dispensers at least";
    EXPECT_GE(r.flareSalvos, 2);
    // The seeker's alarm sends it into a manoeuvre of its evasion table; the
    // manoeuvre flown, it goes back to hunting before it is shot down.
    EXPECT_GT(r.evadeFrame, r.seekerFrame) << "it evaded the seeker";
    EXPECT_LT(r.evadeFrame, r.seekerFrame + 124) << "within two seconds of the launch";
    EXPECT_GE(r.maneuver, AIEVADE_BREAK);
    EXPECT_LE(r.maneuver, AIEVADE_HOVER);
    EXPECT_GT(r.resumeFrame, r.evadeFrame) << "and came out of the evasion";
    EXPECT_TRUE(r.resumeState == AIST_HELO_COMBAT || r.resumeState == AIST_HELO_FOLLOWWP) << r.resumeState;
    ASSERT_EQ(r.downFrame, kShootDown);
    ASSERT_GT(r.landedFrame, r.downFrame) << "the wreck reached the ground";
    EXPECT_LT(r.landedFrame - r.downFrame, 200);
    EXPECT_NEAR(r.wreckZ, r.groundZ, 1.5) << "on the grass";
    EXPECT_EQ(r.scorchesAfter, r.scorchesBefore + 1) << "a scorch mark where it hit";
    EXPECT_GT(r.restFrame, r.landedFrame) << "it settled and came to rest";
}

} // namespace

namespace {

// Drawn on the OpenGL device: the shot shows its muzzle flash at the
// gunship's gun, then its flares and its wreck are seen (the pictures
// "gunship_fire", "gunship_flares" and "gunship_wreck" are kept beside the
// test to look at).
TEST_F(VehCombatRun, TheGunshipsFlashFlaresAndWreckAreDrawn)
{
    g_drawn = true;
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iagunship.bms";
    GunshipResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, GunshipFrame, g_gunship, &r, "vehcombat_drawn.run"));
    EXPECT_GT(r.flashFrame, 0) << "a shot chose a muzzle node";
    EXPECT_EQ(r.shotsRead, 3);
}

} // namespace
