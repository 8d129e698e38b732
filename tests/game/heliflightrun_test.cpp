// The player's helicopter in the running game: "Helicopter Run" (iaheli.bms)
// starts from WinMain under the test clock. The player boards the helicopter
// at its left door with the Use command, lifts it off its pad, hovers five
// seconds, flies 300 units to the FARP's pad, sets down on it (where the
// FARP serves it: the gun and the racks, spent on the way, full again) and
// lifts off again.
//
// The flight is a recording of ours (data/recordings/heliflight.txt): an
// autopilot below flew it once with "/r" (HeliFlightRun.DISABLED_MakeTheRecording
// with --gtest_also_run_disabled_tests and KVQ_MAKE_HELIFLIGHT=DIR writes the
// new recording's .rcf there; "rcftool info" turns it into the text). The
// test plays the recording twice with "/p": both plays must fly the same
// flight to the same end state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/sound.h"
#include "core/gamestate.h"
#include "hud/hud.h"
#include "mp/csaction.h"
#include "render/viewer.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "support/testfs.h"
#include "weapons/farp.h"
#include "weapons/hlbn.h"
#include "weapons/mount.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t ONE = 0x10000;
constexpr int32_t HELI_ID = 2070;
// The flight line: from the start pad at (2, 3) to the FARP's pad at
// (-265, 153), 306 units.
constexpr double PAD_X = 2.0, PAD_Y = 3.0, FARP_X = -265.0, FARP_Y = 153.0;
const double LINE = std::hypot(FARP_X - PAD_X, FARP_Y - PAD_Y);
const double DIR_X = (FARP_X - PAD_X) / LINE, DIR_Y = (FARP_Y - PAD_Y) / LINE;
constexpr double FARP_GROUND = 30.0;

// Along the line from the start pad, and across it (to the left), in units.
double Along(const Dcb* o)
{
    return (o->place.x / 65536.0 - PAD_X) * DIR_X + (o->place.y / 65536.0 - PAD_Y) * DIR_Y;
}
double Across(const Dcb* o)
{
    return -(o->place.x / 65536.0 - PAD_X) * DIR_Y + (o->place.y / 65536.0 - PAD_Y) * DIR_X;
}
double SpeedAlong(const Dcb* o)
{
    return (o->velocity.x * DIR_X + o->velocity.y * DIR_Y) / 65536.0;
}
double SpeedAcross(const Dcb* o)
{
    return (-o->velocity.x * DIR_Y + o->velocity.y * DIR_X) / 65536.0;
}
const double FARP_ALONG = (FARP_X - PAD_X) * DIR_X + (FARP_Y - PAD_Y) * DIR_Y;

struct Flight
{
    int32_t gameFrames, menuFrames;
    int32_t heli, mountedFrame;
    int32_t liftOffFrame; // first frame off the ground
    int32_t hoverFrames; // frames of the hover window measured
    int32_t hoverBox[3]; // extent of the hover on each axis, 16.16
    int32_t hoverHeight; // over the pad, 16.16
    int32_t landedFrame; // set down at the FARP
    int32_t landedX, landedY; // where, 16.16
    int32_t flown; // 16.16 along the line from the hover to the landing
    double hoverAlong;
    int32_t againFrame; // lifted off the FARP's pad again
    int32_t served; // the FARP served the helicopter while it stood on its pad
    // Its stores as boarded, spent in the air (gun down to 120 rounds, every
    // rack empty), and as the FARP left them.
    uint8_t boardedStores[HLBN_HARDPOINTS], spentStores[HLBN_HARDPOINTS], rearmedStores[HLBN_HARDPOINTS];
    int32_t spentRounds, rearmedRounds;
    int32_t endX, endY, endZ, endYaw, endHp, endCollective;
    uint32_t endFlags, endRotor;
    int32_t resets;
    int32_t endedByRecording;
};
Flight g_flight;

Dcb* Heli()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == HELI_ID) return &MItems[i];
    return nullptr;
}

int32_t Queue(uint32_t id, int32_t arg1, int32_t arg2)
{
    return cmd_Queue(id, CommandTick + 1, arg1, arg2, 0);
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return (int32_t)(v < lo ? lo : v > hi ? hi : v);
}

// ---- the autopilot (the recording's maker) ----

enum Phase
{
    WAIT,
    BOARD,
    LIFT,
    HOVER,
    CRUISE,
    DESCEND,
    ON_PAD,
    LIFT_AGAIN,
    DONE,
};
Phase g_phase;
int32_t g_phaseFrame;

void Next(Phase p, int32_t f)
{
    g_phase = p;
    g_phaseFrame = f;
}

// Holds the cyclic so that a speed (units a step) follows the wanted one:
// the key of that sense with the size of the error.
void Hold(double speed, double want, uint32_t plusKey, uint32_t minusKey, double gain)
{
    const int32_t amount = Clamp((int64_t)std::lround((want - speed) * gain), -255, 255);
    if (amount > 0) Queue(plusKey, 0, amount);
    if (amount < 0) Queue(minusKey, 0, -amount);
}

// Forward (W) and back (S) along the line, right (D) and left (A) across it.
void Steer(const Dcb* heli, double wantAlong, double wantAcross)
{
    Hold(SpeedAlong(heli), wantAlong, 152, 151, 2000);
    Hold(SpeedAcross(heli), wantAcross, 156, 157, 2000);
}

double Clampd(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void Autopilot(int32_t f, Dcb* heli, HeloState* s)
{
    Dcb* body = LocalPlayer.body;
    if (!heli || !s || !body) return;
    const double z = heli->place.z / 65536.0;
    switch (g_phase) {
    case WAIT:
        if (f >= 30) Next(BOARD, f);
        break;
    case BOARD:
        // Use, again each half second until the door is in reach.
        if ((f - g_phaseFrame) % 31 == 1 && !body->mounted_on) Queue(176, 0, 3);
        if (body->mounted_on == heli) Next(LIFT, f);
        break;
    case LIFT:
        // The rotor spins up first; then the collective rises until the
        // helicopter climbs through 6 units over its pad.
        if (s->rotorSpeed >= (uint32_t)HLBN_ROTOR_FULL) Queue(147, 0, 3);
        if (!(s->flags & HLBN_LANDED)) Steer(heli, 0.0, 0.0);
        if (z > 47.5 + 6.0) Next(HOVER, f);
        break;
    case HOVER:
        Steer(heli, 0.0, 0.0);
        if (f - g_phaseFrame > 200 + 5 * 62 + 10) Next(CRUISE, f);
        break;
    case CRUISE: {
        const double left = FARP_ALONG - Along(heli);
        // Up to 0.4 units a step (25 a second), slowing toward the pad.
        Steer(heli, Clampd(left / 60.0, -0.4, 0.4), Clampd(-Across(heli) / 40.0, -0.05, 0.05));
        if (std::fabs(left) < 0.5 && std::fabs(SpeedAlong(heli)) < 0.01 && std::fabs(Across(heli)) < 0.5)
            Next(DESCEND, f);
        break;
    }
    case DESCEND: {
        const double left = FARP_ALONG - Along(heli);
        Steer(heli, Clampd(left / 60.0, -0.05, 0.05), Clampd(-Across(heli) / 40.0, -0.05, 0.05));
        if (!(s->flags & HLBN_LANDED)) Queue(148, 0, 3);
        if (s->flags & HLBN_LANDED) Next(ON_PAD, f);
        break;
    }
    case ON_PAD:
        if (f - g_phaseFrame > 62) Next(LIFT_AGAIN, f);
        break;
    case LIFT_AGAIN:
        if (z < FARP_GROUND + 6.0)
            Queue(147, 0, 3);
        else
            Next(DONE, f);
        break;
    case DONE:
        break;
    }
}

// ---- what the flight did (both the maker and the plays) ----

int32_t g_hoverLo[3], g_hoverHi[3];

void Watch(int32_t f, Dcb* heli, HeloState* s)
{
    Flight& r = g_flight;
    Dcb* body = LocalPlayer.body;
    if (!heli || !s) return;
    r.heli = 1;
    if (!r.mountedFrame && body && body->mounted_on == heli) {
        r.mountedFrame = f;
        memcpy(r.boardedStores, s->hardpoints, sizeof r.boardedStores);
    }
    const bool landed = (s->flags & HLBN_LANDED) != 0;
    if (r.mountedFrame && !r.liftOffFrame && !landed) r.liftOffFrame = f;
    // The hover: from two seconds after lift-off, five seconds.
    const int32_t from = r.liftOffFrame ? r.liftOffFrame + 200 : 0;
    const int32_t pos[3] = { heli->place.x, heli->place.y, heli->place.z };
    if (from && f >= from && f < from + 5 * 62) {
        for (int k = 0; k < 3; k++) {
            if (r.hoverFrames == 0 || pos[k] < g_hoverLo[k]) g_hoverLo[k] = pos[k];
            if (r.hoverFrames == 0 || pos[k] > g_hoverHi[k]) g_hoverHi[k] = pos[k];
            r.hoverBox[k] = g_hoverHi[k] - g_hoverLo[k];
        }
        r.hoverHeight = heli->place.z - (int32_t)(47.5 * ONE);
        r.hoverFrames++;
        r.hoverAlong = Along(heli);
    }
    if (r.liftOffFrame && !r.landedFrame && landed && Along(heli) > 100.0) {
        r.landedFrame = f;
        r.landedX = heli->place.x;
        r.landedY = heli->place.y;
        r.flown = (int32_t)((Along(heli) - r.hoverAlong) * 65536.0);
    }
    // Spent on the way (the flight model carries no weight of them): the
    // FARP must fill the gun and every rack again.
    if (r.liftOffFrame && f == r.liftOffFrame + 100) {
        s->gunRounds = 120;
        for (uint8_t& h : s->hardpoints) h &= 0x0F;
        r.spentRounds = s->gunRounds;
        memcpy(r.spentStores, s->hardpoints, sizeof r.spentStores);
    }
    if (r.landedFrame && !r.againFrame && landed && FarpServiceFlag && !r.served) {
        r.served = 1;
        r.rearmedRounds = s->gunRounds;
        memcpy(r.rearmedStores, s->hardpoints, sizeof r.rearmedStores);
    }
    if (r.landedFrame && !r.againFrame && !landed) r.againFrame = f;
    r.endX = heli->place.x;
    r.endY = heli->place.y;
    r.endZ = heli->place.z;
    r.endYaw = (int32_t)heli->place.yaw;
    r.endHp = heli->hit_points;
    r.endFlags = s->flags;
    r.endRotor = s->rotorSpeed;
    r.endCollective = s->collective;
    r.resets = s->resets;
}

int32_t g_quitFrom;
bool g_make;

void ChildFrame()
{
    if (!gamerun_InMission(g_flight.gameFrames, &g_flight.menuFrames)) return;
    const int32_t f = ++g_flight.gameFrames;
    Dcb* heli = Heli();
    HeloState* s = hlbn_State(heli);
    if (g_make) Autopilot(f, heli, s);
    Watch(f, heli, s);
    static FILE* trace = getenv("KVQ_HELI_TRACE") ? fopen(getenv("KVQ_HELI_TRACE"), "w") : nullptr;
    if (trace && heli && s && f % 31 == 0)
        fprintf(trace, "f %d ph %d x %.2f y %.2f z %.2f vy %.3f rot %u coll %d fl %x pitch %.2f\n", f,
            (int)g_phase, heli->place.x / 65536.0, heli->place.y / 65536.0, heli->place.z / 65536.0,
            heli->velocity.y / 65536.0, s->rotorSpeed, s->collective, s->flags,
            (int32_t)heli->place.pitch / 11930464.7);
    if (trace && heli && f % 31 == 0)
        fprintf(trace, "   along %.2f across %.2f sa %.3f sx %.3f\n", Along(heli), Across(heli),
            SpeedAlong(heli), SpeedAcross(heli));
    if (trace && f % 31 == 0 && LocalPlayer.body) {
        Dcb* b = LocalPlayer.body;
        Dcb* o = nullptr;
        int32_t k = 0, p = 0, d = 0;
        const int32_t found = mount_FindNearest(b, &o, &k, &p, &d);
        fprintf(trace, "body %.2f %.2f %.2f near %d found %d kind %d point %d d %.2f\n", b->place.x / 65536.0,
            b->place.y / 65536.0, b->place.z / 65536.0, b->near_count, found, k, p, d / 65536.0);
    }
    if (trace) fflush(trace);
    if (g_make && g_phase == DONE && !g_quitFrom) g_quitFrom = f + 30;
    if (!g_make && rec_PlaybackEnded() && !g_quitFrom) {
        g_flight.endedByRecording = 1;
        g_quitFrom = f + 30;
    }
    if (f > 6000 && !g_quitFrom) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class HeliFlightRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

std::string BuiltRecording()
{
    return (fs::path(KVQ_TOOLS_DIR) / ".." / "recordings" / "heliflight.rcf").string();
}

// Not a test of the game, so never run with the tests: makes the recording.
TEST_F(HeliFlightRun, DISABLED_MakeTheRecording)
{
    const char* out = getenv("KVQ_MAKE_HELIFLIGHT");
    ASSERT_TRUE(out && out[0]) << "KVQ_MAKE_HELIFLIGHT=DIR makes the recording";
    gamerun_Mission = "iaheli.bms";
    g_make = true;
    Flight r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l", "/r" }, ChildFrame, g_flight, &r, "make.run"));
    std::error_code ec;
    fs::copy_file("kvqrc000.rcf", fs::path(out) / "heliflight.rcf", fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    printf("frames %d mounted %d lift %d hover %d box %.3f %.3f %.3f landed %d at %.2f %.2f again %d hp %d\n",
        r.gameFrames, r.mountedFrame, r.liftOffFrame, r.hoverFrames, r.hoverBox[0] / 65536.0,
        r.hoverBox[1] / 65536.0, r.hoverBox[2] / 65536.0, r.landedFrame, r.landedX / 65536.0,
        r.landedY / 65536.0, r.againFrame, r.endHp);
}

// Both plays of the recording: what the flight did, and the same end.
TEST_F(HeliFlightRun, TheRecordedFlightBoardsHoversFliesLandsAndLiftsOffTwiceAlike)
{
    gamerun_Mission = "iaheli.bms";
    g_make = false;
    const std::string bytes = test_ReadFile(BuiltRecording());
    ASSERT_FALSE(bytes.empty()) << BuiltRecording();
    ASSERT_TRUE(test_WriteFile("heliflight.rcf", bytes));
    Flight plays[2] = {};
    for (int k = 0; k < 2; k++) {
        ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l", "/p", "heliflight.rcf" }, ChildFrame, g_flight,
            &plays[k], k ? "play2.run" : "play1.run"));
        const Flight& r = plays[k];
        SCOPED_TRACE(k ? "second play" : "first play");
        ASSERT_EQ(r.heli, 1) << "the mission places the helicopter";
        EXPECT_GT(r.mountedFrame, 0) << "Use at its left door puts the player in the pilot's seat";
        ASSERT_GT(r.liftOffFrame, r.mountedFrame) << "the collective lifts it off its pad";
        EXPECT_EQ(r.hoverFrames, 5 * 62) << "five seconds of hover measured";
        for (int a = 0; a < 3; a++)
            EXPECT_LT(r.hoverBox[a], ONE) << "the hover keeps within a 1-unit box, axis " << a;
        EXPECT_GT(r.hoverHeight, 4 * ONE) << "it hovers off the ground";
        ASSERT_GT(r.landedFrame, r.liftOffFrame) << "it sets down again";
        EXPECT_GE(r.flown, 300 * ONE) << "after 300 units or more";
        const double off = std::hypot(r.landedX / 65536.0 - FARP_X, r.landedY / 65536.0 - FARP_Y);
        EXPECT_LT(off, 1.0) << "on the FARP's pad";
        EXPECT_EQ(r.served, 1) << "where the FARP serves it";
        EXPECT_EQ(r.spentRounds, 120);
        EXPECT_EQ(r.rearmedRounds, 500) << "the gun filled again";
        for (int p = 0; p < HLBN_HARDPOINTS; p++) {
            EXPECT_LT(r.spentStores[p], 0x10) << "rack " << p << " spent";
            EXPECT_EQ(r.rearmedStores[p], r.boardedStores[p]) << "rack " << p << " full again";
        }
        EXPECT_GT(r.againFrame, r.landedFrame) << "and lifts off from it again";
        EXPECT_GT(r.endZ, (int32_t)((FARP_GROUND + 4.0) * ONE));
        EXPECT_EQ(r.endHp, 400) << "no hard landing";
        EXPECT_EQ(r.resets, 0) << "the integration never overflowed";
    }
    const Flight &a = plays[0], &b = plays[1];
    EXPECT_EQ(a.landedFrame, b.landedFrame);
    EXPECT_EQ(a.endX, b.endX);
    EXPECT_EQ(a.endY, b.endY);
    EXPECT_EQ(a.endZ, b.endZ);
    EXPECT_EQ(a.endYaw, b.endYaw);
    EXPECT_EQ(a.endFlags, b.endFlags);
    EXPECT_EQ(a.endRotor, b.endRotor);
    EXPECT_EQ(a.endCollective, b.endCollective);
    EXPECT_EQ(a.endHp, b.endHp);
}

// ---- the pilot's views, drawn ----

// The drawn and the armed runs board as the recording did: Use each half
// second from frame 30 (up to frame 300) until the player sits in the
// pilot's seat. False
// while there is no helicopter or body.
bool Board(int32_t f, Dcb** heli, HeloState** s)
{
    *heli = Heli();
    *s = hlbn_State(*heli);
    Dcb* body = LocalPlayer.body;
    if (!*heli || !*s || !body) return false;
    if (f >= 30 && f < 300 && !body->mounted_on && f % 31 == 0) Queue(176, 0, 3);
    return true;
}

// The drawn run: the player boards, the rotor spins up, and the helicopter
// lifts off a little; F3 then shows the cockpit (its panel, dials and frame
// over the view ahead, the HUD model's green marks over all), F4 the chase
// view from behind and above it.
constexpr int32_t W = 1024, H = 768;
constexpr int32_t kCockpit = 560, kChase = 640, kDrawnQuit = 660;

struct Views
{
    int32_t gameFrames, menuFrames;
    int32_t mounted, airborne, cockpitMode, chaseMode, read;
    int32_t cockpitToChase; // pixels that differ between the two views
    int32_t rotorSeen; // the rotor register changed between two frames
    uint32_t cockpitModels; // HudModelsDrawn in the cockpit view
    RefShot cockpit, chase;
};
Views g_views;
std::vector<uint32_t> g_cockpitFrame;

void ViewsFrame()
{
    if (!gamerun_InMission(g_views.gameFrames, &g_views.menuFrames)) return;
    const int32_t f = ++g_views.gameFrames;
    Views& r = g_views;
    Dcb* heli = nullptr;
    HeloState* s = nullptr;
    if (Board(f, &heli, &s)) {
        r.mounted = LocalPlayer.body->mounted_on == heli;
        if (r.mounted && s->rotorSpeed >= (uint32_t)HLBN_ROTOR_FULL && heli->place.z < 51 * ONE)
            Queue(147, 0, 3);
        r.airborne = !(s->flags & HLBN_LANDED);
        if (f == kCockpit - 20) Queue(402, 0, 3);
        if (f == kChase - 40) Queue(403, 0, 3);
        int32_t w = 0, h = 0;
        if (f == kCockpit) {
            r.cockpitMode = FollowCamState.target == heli && FollowCamState.mode == TRACKCAM_OWN_VIEW;
            r.cockpitModels = HudModelsDrawn;
            g_cockpitFrame = gamerun_ReadBackBuffer(&w, &h);
            r.read = w == W && h == H;
            if (r.read)
                r.cockpit = refshot_Check(g_cockpitFrame, W, H, { 0, 0, W - 1, H - 1 }, "heli_cockpit", 48);
        }
        if (f == kChase) {
            r.chaseMode = FollowCamState.target == heli && FollowCamState.mode != TRACKCAM_OWN_VIEW;
            std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
            r.read &= w == W && h == H;
            if (r.read) {
                r.chase = refshot_Check(px, W, H, { 0, 0, W - 1, H - 1 }, "heli_chase", 48);
                r.cockpitToChase = refshot_CountChanged(g_cockpitFrame, px, W, { 0, 0, W - 1, H - 1 }, 24);
            }
        }
    }
    gamerun_QuitMission(f, kDrawnQuit);
    gamerun_QuitMission(f, 3000);
}

TEST_F(HeliFlightRun, F3ShowsTheCockpitAndF4TheChaseView)
{
    gamerun_Mission = "iaheli.bms";
    gamerun_UseOpenGl(6);
    Views r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, ViewsFrame, g_views, &r, "views.run");
    gamerun_UseOpenGl(0);
    ASSERT_TRUE(ran);
    ASSERT_GT(r.gameFrames, kDrawnQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.mounted, 1);
    EXPECT_EQ(r.airborne, 1);
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.cockpitMode, 1) << "F3: the camera sits in the helicopter's cockpit";
    EXPECT_EQ(r.chaseMode, 1) << "F4: the camera follows it from outside";
    EXPECT_EQ(r.cockpitModels & 1u, 1u) << "the HUD model over the pilot's view, its gun selected";
    EXPECT_GT(r.cockpitToChase, W * H / 4) << "the two views show different pictures";
    EXPECT_EQ(r.cockpit.found, 1);
    EXPECT_LE(r.cockpit.differing, r.cockpit.pixels / 50);
    EXPECT_EQ(r.chase.found, 1);
    EXPECT_LE(r.chase.differing, r.chase.pixels / 50);
}

// ---- the weapons and the engine's sounds ----

// On its pad with the rotor running, the pilot looking up a little: the
// trigger fires the nose gun, key 2
// picks the rockets, whose first pull opens the bay and whose next ones
// fire from it. Every shot is a round reported through the round path with
// the weapon's id.
constexpr int32_t kFireFrom = 520, kRocketsAt = 560, kArmsQuit = 700;

struct Arms
{
    int32_t gameFrames, menuFrames;
    int32_t mounted;
    int32_t gunRoundsBefore, gunRoundsAfter;
    int32_t gunReports, rocketReports, otherReports;
    int32_t bayOpened;
    int32_t rocketsBefore, rocketsAfter; // rockets on the bay's hardpoints
    int32_t emitters; // engine and rotor loops of the helicopter sounding
    int32_t emitterPitches; // different pitches they had while the rotor spun up
    int32_t leftSeat; // Use on the ground took the player out, his own commands back
};
Arms g_arms;

int32_t Rockets(const HeloState* s)
{
    int32_t n = 0;
    for (int i = 0; i < 6; i++)
        if ((s->hardpoints[i] & 0x0F) == HLBN_KIND_ROCKETS) n += s->hardpoints[i] >> 4;
    return n;
}

void ArmsFrame()
{
    if (!gamerun_InMission(g_arms.gameFrames, &g_arms.menuFrames)) return;
    const int32_t f = ++g_arms.gameFrames;
    Arms& r = g_arms;
    Dcb* heli = nullptr;
    HeloState* s = nullptr;
    if (Board(f, &heli, &s)) {
        r.mounted |= LocalPlayer.body->mounted_on == heli;
        // The pilot looks 16 degrees up: the rounds fly clear of the ground.
        if (f == kFireFrom - 20) Queue(164, 3000, 0);
        // The loops while the rotor spins up: their pitch follows it.
        static int32_t lastPitch;
        int32_t sounding = 0;
        for (const SoundEmitter& e : SoundEmitters)
            if (e.trigger && e.owner == heli) {
                sounding++;
                if (e.pitch != lastPitch) r.emitterPitches++, lastPitch = e.pitch;
            }
        r.emitters = std::max(r.emitters, sounding);
        if (f == kFireFrom - 1) {
            r.gunRoundsBefore = s->gunRounds;
            r.rocketsBefore = Rockets(s);
            roundrep_Clear();
        }
        if (f >= kFireFrom && f < kFireFrom + 20) Queue(149, 0, 3);
        if (f == kRocketsAt) Queue(202, 0, 3);
        if (f > kRocketsAt && f < kRocketsAt + 100 && f % 25 == 0) Queue(149, 0, 3);
        if (s->flags & HLBN_BAY_OPEN) r.bayOpened = 1;
        if (f == kArmsQuit - 30) Queue(176, 0, 3);
        if (f == kArmsQuit - 1) {
            Dcb* body = LocalPlayer.body;
            r.leftSeat = !body->mounted_on && !heli->link
                && LocalPlayer.controlHandler == body->def->control_command;
            r.gunRoundsAfter = s->gunRounds;
            r.rocketsAfter = Rockets(s);
            const int32_t gun = wpn_FindIndex("WPN_20MM"), rockets = wpn_FindIndex("WPN_HYDRA70");
            for (int32_t i = 0; i < roundrep_Count(); i++) {
                const RoundReport* p = roundrep_At(i);
                if (p->shooter != heli) continue;
                if (p->value == gun)
                    r.gunReports++;
                else if (p->value == rockets)
                    r.rocketReports++;
                else
                    r.otherReports++;
            }
        }
    }
    gamerun_QuitMission(f, kArmsQuit);
    gamerun_QuitMission(f, 3000);
}

TEST_F(HeliFlightRun, TheGunAndRocketsFireThroughTheRoundPathAndTheEngineSounds)
{
    gamerun_Mission = "iaheli.bms";
    Arms r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ArmsFrame, g_arms, &r, "arms.run"));
    ASSERT_GT(r.gameFrames, kArmsQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.mounted, 1);
    EXPECT_EQ(r.gunRoundsBefore, 500) << "a full gun";
    // 20 pulls, one round every 4 updates while the trigger is held: 5.
    EXPECT_EQ(r.gunRoundsBefore - r.gunRoundsAfter, 5);
    EXPECT_EQ(r.gunReports, 5) << "each a round of WPN_20MM";
    EXPECT_EQ(r.bayOpened, 1) << "the first pull for the rockets opens the bay";
    EXPECT_EQ(r.rocketsBefore, 24) << "four rockets on each of the six bay hardpoints";
    EXPECT_EQ(r.rocketsBefore - r.rocketsAfter, r.rocketReports);
    EXPECT_GE(r.rocketReports, 2) << "the later pulls fire rockets";
    EXPECT_EQ(r.otherReports, 0);
    EXPECT_GE(r.emitters, 2) << "the idle and rotor loops sound";
    EXPECT_GT(r.emitterPitches, 10) << "their pitch follows the rotor";
    EXPECT_EQ(r.leftSeat, 1) << "Use on the pad leaves the pilot's seat";
}

} // namespace
