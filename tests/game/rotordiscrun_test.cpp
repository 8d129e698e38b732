// An AI helicopter's rotor and parts as a player sees them, drawn on the
// OpenGL device from WinMain: "Gunship" (iagunship.bms) with its gunship
// held in the air 14 units in front of the player, nose down toward him so
// that its rotor is seen from above. With its rotor stopped the four blades
// are drawn; at full speed the see-through disc is drawn in their place (the
// ground shows through it); with its tail rotor's part destroyed (bit 3 of
// its part mask) the tail rotor is no longer drawn. The three frames are
// kept as pictures beside the test ("rotor_blades", "rotor_disc",
// "rotor_tailgone") and compared with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/heldgunship.h"
#include "support/refshot.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/targetscan.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t kGunship = 2051; // the light gunship's item
const int32_t kBladesAt = 40, kDiscAt = 80, kTailGoneAt = 120, kQuit = 130;
const uint32_t kTailRotorNode = 3;
// Where the gunship is drawn (its rotor spans the region), and where its
// tail rotor shows over the fin: the rest of the frame is the view and the
// player's swaying rifle.
const RefShotRect kGunshipRect = { 280, 150, 740, 400 };
const RefShotRect kTailRect = { 480, 165, 539, 224 };

struct Result
{
    int32_t gameFrames, menuFrames;
    int32_t found, shots;
    RefShot blades, disc, tailGone;
    int32_t bladesToDisc; // pixels changed between the pictures
    int32_t discToTailGone;
};
Result g_run;
std::vector<uint32_t> g_blades, g_disc;

std::vector<uint32_t> Frame(Result& r, const char* name, RefShot* shot)
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H) return {};
    *shot = refshot_Check(px, W, H, kGunshipRect, name);
    r.shots++;
    return px;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Result& r = g_run;
    Dcb* heli = heldgunship_Find(kGunship);
    Dcb* body = LocalPlayer.body;
    AivehRotor* rotor = heli ? aiveh_Rotor(heli) : nullptr;
    if (!heli || !body || !rotor) {
        gamerun_QuitMission(f, 10);
        return;
    }
    r.found = 1;
    GameOptionBits |= GAMEOPT_PLAYER_UNTARGETABLE;
    body->hit_points = 100;
    heldgunship_Hold(heli, body);
    rotor->speed = f <= kBladesAt ? 0 : AIVEH_ROTOR_FULL;
    heli->part_mask = f > kDiscAt ? 1u << kTailRotorNode : 0u;
    if (f == kBladesAt) g_blades = Frame(r, "rotor_blades", &r.blades);
    if (f == kDiscAt) {
        g_disc = Frame(r, "rotor_disc", &r.disc);
        if (!g_blades.empty() && !g_disc.empty())
            r.bladesToDisc = refshot_CountChanged(g_blades, g_disc, W, kGunshipRect, 24);
    }
    if (f == kTailGoneAt) {
        const std::vector<uint32_t> gone = Frame(r, "rotor_tailgone", &r.tailGone);
        if (!g_disc.empty() && !gone.empty())
            r.discToTailGone = refshot_CountChanged(g_disc, gone, W, kTailRect, 24);
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

// The plain run's device and mission come back with GameRunTest's TearDown.
class RotorDiscRun : public GameRunTest
{
};

TEST_F(RotorDiscRun, BladesAtRestDiscAtSpeedAndADestroyedPartIsGone)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iagunship.bms";
    Result r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "rotordisc.run"));
    ASSERT_EQ(r.found, 1) << "no gunship or player";
    ASSERT_EQ(r.shots, 3) << "a frame was not read";
    for (const auto& [name, shot] :
        { std::pair { "blades", r.blades }, { "disc", r.disc }, { "tail gone", r.tailGone } }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(shot.found, 1) << "no reference picture";
        EXPECT_LE(shot.differing, shot.pixels / 50);
    }
    // The disc is wider than the blades' cross: thousands of pixels change
    // when it takes their place.
    EXPECT_GT(r.bladesToDisc, 3000) << "the disc did not take the blades' place";
    // The tail rotor's blade over the fin: a few dozen pixels at this distance.
    EXPECT_GT(r.discToTailGone, 20) << "the destroyed tail rotor is still drawn";
}

} // namespace
