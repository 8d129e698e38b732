// The helicopter's missiles and flares in the running game: "Helicopter
// Run" (iaheli.bms) from WinMain under the test clock. The player boards the
// helicopter, lifts it off its pad and flies it up the valley until the
// three target figures beyond the FARP lie about 165 units ahead; there he
// picks the air-to-air missiles (key 3), designates a target (the second
// trigger) and fires: the missile homes on that figure and kills it. Then
// the reload key lets a flare go out of the tail. Drawn, the locked figure
// carries the HUD's lock marker. In another run a figure fires a heat seeker
// at the hovering helicopter instead: the missile warning sounds, the
// dispenser answers with flares and a flare draws the missile off.
//
// The stores come from the mission's load-out file (halbatk.ldo): rockets
// in the bay, heat seekers on four stub-wing hardpoints and anti-tank
// missiles on the other four.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/squad.h"
#include "core/gamestate.h"
#include "hud/hud.h"
#include "mp/server.h"
#include "mp/csaction.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/msl.h"
#include "world/objclass.h"

namespace {

constexpr int32_t ONE = 0x10000;
constexpr int32_t HELI_ID = 2070;
// The way up the valley: from the start pad at (2, 3) toward the FARP's pad
// at (-265, 153); the figures stand 320 to 330 units along it.
constexpr double PAD_X = 2.0, PAD_Y = 3.0, TOWARD_X = -265.0, TOWARD_Y = 153.0;
constexpr double STOP_ALONG = 160.0, CLIMB_TO = 57.0;
constexpr int32_t kQuit = 3000;

struct Strike
{
    int32_t gameFrames, menuFrames;
    int32_t heli, mounted;
    // The mission's load-out: the stores before the first shot.
    uint8_t stores[HLBN_HARDPOINTS];
    int32_t storesSeen;
    int32_t stoppedFrame; // hovering at the firing point
    double stoppedAlong;
    int32_t selectedKind;
    int32_t lockedFigure; // the mission id of the figure designated
    int32_t lockBits;
    int32_t firedFrame;
    int32_t reportWeapon; // the weapon id the launch reported
    int32_t reportTarget; // the report named the locked figure
    int32_t missileSeen; // a heat seeker flew, locked on the figure
    int32_t missileLockedOn; // its target's mission id
    int32_t stingersBefore, stingersAfter;
    int32_t figureHpAfter, figureDead;
    int32_t killFrame;
    int32_t flaresBefore, flaresAfter;
    int32_t flareRounds; // flares in the air after the key
    int32_t wpnStinger, wpnFlare;
    // The incoming run: a figure's heat seeker homes on the helicopter.
    int32_t incomingFrame, missileOnHeli, warningSeen, autoFlares, decoyedFrame, heliHpBefore, heliHpAfter;
    int32_t missileGone;
    // The HUD's weapon group on the way up (the gun), with the missiles
    // picked, and after the launch.
    char hudGun[24], hudMissiles[24];
    int32_t hudGunCount, hudCountBefore, hudCountAfter;
    // Keys 6 (no squad here) and 5, then the trigger: the artillery call.
    int32_t kindAfterSix, kindAfterFive, squad;
    // The detection values (near, far) just before and after the launch.
    int32_t nearBefore, farBefore, nearAfter, farAfter;
    char hudArty[24];
    int32_t callsBefore, callsAfter, hudCallsBefore, hudCallsAfter;
    int32_t artyReports, artyMarker;
    double artyMiss; // the call's launch from the aim point, units
    double markerMiss; // the marker's place from the aim point, units
    // The drawn run: the screen just before and just after the lock.
    int32_t read, markerPixels;
    RefShot locked, hudGroup;
};
Strike g_strike;
bool g_drawn;
std::vector<uint32_t> g_beforeLock;
constexpr int32_t W = 1024, H = 768;

Dcb* Find(Dcb* pool, int32_t count, int32_t id, int32_t missionId = 0)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index != 0 && pool[i].def && pool[i].def->id == id
            && (!missionId || pool[i].mission_id == missionId))
            return &pool[i];
    return nullptr;
}

void Press(uint32_t id, int32_t hold = 3)
{
    cmd_Queue(id, CommandTick + 1, 0, hold, 0);
}

double Along(const Dcb* o, double* across)
{
    const double len = std::hypot(TOWARD_X - PAD_X, TOWARD_Y - PAD_Y);
    const double dx = (TOWARD_X - PAD_X) / len, dy = (TOWARD_Y - PAD_Y) / len;
    const double x = o->place.x / 65536.0 - PAD_X, y = o->place.y / 65536.0 - PAD_Y;
    *across = -x * dy + y * dx;
    return x * dx + y * dy;
}

// The pilot's hands: the cyclic pushed by the error in speed (units a
// step) along and across the way, the collective held to a height.
void Fly(const Dcb* heli, const HeloState* s, double wantAlong, double wantAcross)
{
    const double len = std::hypot(TOWARD_X - PAD_X, TOWARD_Y - PAD_Y);
    const double dx = (TOWARD_X - PAD_X) / len, dy = (TOWARD_Y - PAD_Y) / len;
    const double vx = heli->velocity.x / 65536.0, vy = heli->velocity.y / 65536.0;
    const double along = vx * dx + vy * dy, across = -vx * dy + vy * dx;
    auto push = [](double error, uint32_t plus, uint32_t minus) {
        const int32_t amount = (int32_t)std::lround(std::fmax(-255.0, std::fmin(255.0, error * 2000.0)));
        if (amount > 0) Press(plus, amount);
        if (amount < 0) Press(minus, -amount);
    };
    push(wantAlong - along, 152, 151); // W forward, S back
    push(wantAcross - across, 156, 157); // A and D
    const double z = heli->place.z / 65536.0;
    if (s->rotorSpeed >= (uint32_t)HLBN_ROTOR_FULL && z < CLIMB_TO) Press(147); // E: collective up
    if (z > CLIMB_TO + 1.5) Press(148); // Q: down
}

enum Phase
{
    BOARD,
    CLIMB,
    CRUISE,
    BRAKE,
    LOCK,
    FIRE,
    WATCH,
    FLARE,
    INCOMING,
    ARTY,
    DONE,
};
bool g_incoming;
bool g_arty;
Dcb* g_missile;
Phase g_phase;
int32_t g_phaseFrame;
Dcb* g_figure;

void Next(Phase p, int32_t f)
{
    g_phase = p;
    g_phaseFrame = f;
}

int32_t Stingers(const HeloState* s)
{
    int32_t n = 0;
    for (uint8_t h : s->hardpoints)
        if ((h & 0x0F) == HLBN_KIND_AIR_TO_AIR) n += h >> 4;
    return n;
}

// A figure still standing turns on the helicopter and fires a heat seeker
// at it from 3 units over its head.
void Launch(Dcb* heli, const HeloState* s, int32_t f)
{
    Strike& r = g_strike;
    Dcb* figure = nullptr;
    for (int32_t id = 501; id <= 503 && !figure; id++) {
        Dcb* o = Find(OItems, OItemCount, 1003, id);
        if (o && o->hit_points > 0 && o->ai_data) figure = o;
    }
    if (!figure) return;
    figure->ai_data->target = heli;
    Orient at = figure->place;
    at.z += 3 * ONE;
    FixedMatrix m;
    Orient level = at;
    level.yaw = level.pitch = level.roll = 0;
    math_OrientToFixedMatrix(&m, &level);
    const FixedVec to = { heli->place.x, heli->place.y, heli->place.z };
    TargetAngles a;
    objclass_TargetAngles(&a, &m, &to);
    at.yaw = a.azimuth;
    at.pitch = a.elevation;
    at.roll = 0;
    r.flaresBefore = s->flares;
    r.heliHpBefore = heli->hit_points;
    r.incomingFrame = f;
    wpn_LaunchAmmo(&at, figure, ammo_FindIndex("stinger"));
    Dcb* pool = round_GetPool();
    for (int32_t i = 0; i < ROUND_TABLE && !g_missile; i++)
        if (round_IsLive(&pool[i]) && round_Shooter(&pool[i]) == figure) g_missile = &pool[i];
}

void StrikeFrame()
{
    Strike& r = g_strike;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    Dcb* heli = Find(MItems, MItemCount, HELI_ID);
    HeloState* s = hlbn_State(heli);
    Dcb* body = LocalPlayer.body;
    if (!heli || !s || !body) {
        gamerun_QuitMission(f, kQuit);
        return;
    }
    r.heli = 1;
    r.mounted |= body->mounted_on == heli;
    if (!r.storesSeen) {
        memcpy(r.stores, s->hardpoints, sizeof r.stores);
        r.storesSeen = 1;
        r.wpnStinger = wpn_FindIndex("WPN_Stinger");
        r.wpnFlare = wpn_FindIndex("WPN_FLARE");
    }
    double across = 0.0;
    const double along = Along(heli, &across);
    switch (g_phase) {
    case BOARD:
        if (f >= 30 && f % 31 == 0 && !body->mounted_on) Press(176);
        if (body->mounted_on == heli) Next(CLIMB, f);
        break;
    case CLIMB:
        Fly(heli, s, 0.0, 0.0);
        if (heli->place.z > (int32_t)((CLIMB_TO - 1.0) * ONE)) Next(CRUISE, f);
        break;
    case CRUISE:
        if (f - g_phaseFrame == 2 && HudInfo.weapon) {
            snprintf(r.hudGun, sizeof r.hudGun, "%s", HudInfo.weapon->name);
            r.hudGunCount = HudInfo.reserve;
        }
        Fly(heli, s, std::fmin(0.4, (STOP_ALONG - along) / 60.0), -across / 40.0);
        if (along > STOP_ALONG - 2.0) Next(BRAKE, f);
        break;
    case BRAKE: {
        Fly(heli, s, 0.0, -across / 40.0);
        const double v = std::hypot(heli->velocity.x / 65536.0, heli->velocity.y / 65536.0);
        if (v < 0.02 && f - g_phaseFrame > 60) {
            r.stoppedFrame = f;
            r.stoppedAlong = along;
            if (g_incoming) {
                Launch(heli, s, f);
                Next(INCOMING, f);
                break;
            }
            if (g_arty) {
                Press(206); // 6: the squad's entry
                Next(ARTY, f);
                break;
            }
            Press(203); // 3: the air-to-air missiles
            Next(LOCK, f);
        }
        break;
    }
    case LOCK:
        Fly(heli, s, 0.0, 0.0);
        if (f - g_phaseFrame == 5) {
            r.selectedKind = s->weaponKind;
            Press(150); // the second trigger: the next target
            if (g_drawn) {
                int32_t w = 0, h = 0;
                g_beforeLock = gamerun_ReadBackBuffer(&w, &h);
                r.read = w == W && h == H;
            }
        }
        if (g_drawn && f - g_phaseFrame == 9 && r.read) {
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
            r.read = w == W && h == H;
            if (r.read) {
                // The view ahead under the nose, where the figures stand.
                const RefShotRect ahead = { 400, 400, 719, 599 };
                r.locked = refshot_Check(px, W, H, ahead, "heli_lock", 48);
                r.markerPixels = refshot_CountChanged(g_beforeLock, px, W, ahead, 60);
                // The weapon group: the missiles' count over their name.
                r.hudGroup = refshot_Check(px, W, H, { 840, 700, 1010, 760 }, "heli_hudweapon", 48);
            }
        }
        if (f - g_phaseFrame == 10) {
            r.nearBefore = (uint16_t)heli->heat_signature;
            r.farBefore = (uint16_t)heli->radar_signature;
        }
        if (f - g_phaseFrame == 10 && HudInfo.weapon) {
            snprintf(r.hudMissiles, sizeof r.hudMissiles, "%s", HudInfo.weapon->name);
            r.hudCountBefore = HudInfo.reserve;
        }
        if (f - g_phaseFrame == 10 && s->target) {
            r.lockedFigure = s->target->mission_id;
            r.lockBits = s->lockBits;
            g_figure = s->target;
            r.stingersBefore = Stingers(s);
            roundrep_Clear();
            Press(149); // fire
            Next(FIRE, f);
        }
        if (f - g_phaseFrame > 30) Next(DONE, f);
        break;
    case FIRE:
        Fly(heli, s, 0.0, 0.0);
        for (int32_t i = 0; i < roundrep_Count() && !r.firedFrame; i++) {
            const RoundReport* rep = roundrep_At(i);
            if (rep->shooter != heli) continue;
            r.firedFrame = f;
            r.reportWeapon = rep->value;
            r.reportTarget = rep->target == g_figure;
        }
        if (r.firedFrame) {
            r.stingersAfter = Stingers(s);
            Next(WATCH, f);
        }
        if (f - g_phaseFrame > 30) Next(DONE, f);
        break;
    case WATCH: {
        Fly(heli, s, 0.0, 0.0);
        if (f - g_phaseFrame == 3) {
            r.hudCountAfter = HudInfo.reserve;
            r.nearAfter = (uint16_t)heli->heat_signature;
            r.farAfter = (uint16_t)heli->radar_signature;
        }
        Dcb* pool = round_GetPool();
        for (int32_t i = 0; i < ROUND_TABLE; i++) {
            Dcb* m = &pool[i];
            if (!round_IsLive(m) || round_Shooter(m) != heli || !m->def || m->def->id != 6106) continue;
            MissileState ms;
            msl_GetState(m, &ms);
            r.missileSeen = 1;
            if (ms.target) r.missileLockedOn = ms.target->mission_id;
        }
        if (g_figure && !r.figureDead && ((g_figure->flags & DCB_NOT_ALIVE) || g_figure->hit_points <= 0)) {
            r.figureDead = 1;
            r.killFrame = f;
        }
        if (r.figureDead || f - g_phaseFrame > 400) {
            r.figureHpAfter = g_figure ? g_figure->hit_points : -1;
            r.flaresBefore = s->flares;
            Press(210); // the reload key: a flare
            Next(FLARE, f);
        }
        break;
    }
    case FLARE: {
        Fly(heli, s, 0.0, 0.0);
        if (f - g_phaseFrame == 20) {
            r.flaresAfter = s->flares;
            Dcb* pool = round_GetPool();
            for (int32_t i = 0; i < ROUND_TABLE; i++)
                if (round_IsLive(&pool[i]) && round_Shooter(&pool[i]) == heli && round_IsAirFlare(&pool[i]))
                    r.flareRounds++;
            Next(DONE, f);
        }
        break;
    }
    case INCOMING: {
        Fly(heli, s, 0.0, 0.0);
        MissileState ms;
        const bool live = g_missile && round_IsLive(g_missile);
        if (live) {
            msl_GetState(g_missile, &ms);
            if (ms.target == heli) r.missileOnHeli = 1;
            // Decoyed: no target any more, the aim on a flare's place.
            if (r.missileOnHeli && !r.decoyedFrame && !ms.target && (ms.aim.x || ms.aim.y))
                r.decoyedFrame = f;
        } else if (g_missile && !r.missileGone) {
            r.missileGone = f;
        }
        if (HeloPilotState.warning > 0) r.warningSeen = 1;
        r.autoFlares = r.flaresBefore - s->flares;
        if ((r.missileGone && f - r.missileGone > 60) || f - g_phaseFrame > 900) {
            r.heliHpAfter = heli->hit_points;
            Next(DONE, f);
        }
        break;
    }
    case ARTY: {
        Fly(heli, s, 0.0, 0.0);
        static FixedVec aim;
        const int32_t t = f - g_phaseFrame;
        if (t == 5) {
            r.kindAfterSix = s->weaponKind;
            r.squad = wingman_SquadAvailable();
            Press(205); // 5: the artillery call
        }
        if (t == 10) {
            r.kindAfterFive = s->weaponKind;
            if (HudInfo.weapon) snprintf(r.hudArty, sizeof r.hudArty, "%s", HudInfo.weapon->name);
            r.hudCallsBefore = HudInfo.reserve;
            r.callsBefore = server_FireMissionCount();
            roundrep_Clear();
            Press(149);
        }
        if (t > 10 && !r.artyReports) aim = s->aim;
        for (int32_t i = 0; t > 10 && i < roundrep_Count() && !r.artyReports; i++) {
            const RoundReport* rep = roundrep_At(i);
            if (rep->shooter != heli || rep->value != wpn_FindIndex("WPN_ARTY")) continue;
            r.artyReports = 1;
            r.artyMiss = std::hypot(std::hypot(rep->launch.x - aim.x, rep->launch.y - aim.y), rep->launch.z - aim.z)
                / 65536.0;
            Dcb* pool = round_GetPool();
            const int32_t ammo = ammo_FindIndex("artillery");
            for (int32_t k = 0; k < ROUND_TABLE; k++) {
                Dcb* m = &pool[k];
                if (!round_IsLive(m) || round_Shooter(m) != heli || round_AmmoIndex(m) != ammo) continue;
                r.artyMarker = 1;
                r.markerMiss = std::hypot(m->place.x - aim.x, m->place.y - aim.y) / 65536.0;
            }
        }
        if (t == 20) {
            r.callsAfter = server_FireMissionCount();
            r.hudCallsAfter = HudInfo.reserve;
            Next(DONE, f);
        }
        break;
    }
    case DONE:
        break;
    }
    if (g_phase == DONE) gamerun_QuitMission(f, g_phaseFrame + 10);
    gamerun_QuitMission(f, kQuit);
}

class HeliWeaponRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
    // One run of Helicopter Run with the pilot's frame: false when the game
    // did not run.
    static bool Run(bool drawn, bool incoming, const char* name, Strike* r, bool arty = false)
    {
        gamerun_Mission = "iaheli.bms";
        g_arty = arty;
        g_phase = BOARD;
        g_drawn = drawn;
        g_incoming = incoming;
        g_missile = nullptr;
        if (drawn) gamerun_UseOpenGl(6);
        *r = Strike {};
        const bool ran = gamerun_Run({ "kvq", "/w" }, StrikeFrame, g_strike, r, name);
        if (drawn) gamerun_UseOpenGl(0);
        return ran;
    }
};

TEST_F(HeliWeaponRun, ThePilotLocksAFigureAndHisMissileKillsItThenAFlareDrops)
{
    Strike r;
    ASSERT_TRUE(Run(false, false, "strike.run", &r));
    ASSERT_EQ(r.heli, 1) << "the mission places the helicopter";
    ASSERT_EQ(r.mounted, 1) << "the player boards it";
    // The load-out file's stores, by hand from halbatk.txt.
    const uint8_t want[HLBN_HARDPOINTS]
        = { 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x21, 0x21, 0x21, 0x21, 0x15, 0x15, 0x15, 0x15 };
    for (int p = 0; p < HLBN_HARDPOINTS; p++)
        EXPECT_EQ(r.stores[p], want[p]) << "position " << p;
    ASSERT_GT(r.stoppedFrame, 0) << "it flew up the valley and stopped";
    EXPECT_NEAR(r.stoppedAlong, STOP_ALONG, 12.0);
    EXPECT_EQ(r.selectedKind, HLBN_KIND_AIR_TO_AIR) << "key 3 picks the air-to-air missiles";
    // The HUD names the helicopter's group, not the pilot's own carbine, and
    // counts what is left of it: 500 gun rounds, then 4 x 2 heat seekers,
    // one fewer after the launch.
    EXPECT_STREQ(r.hudGun, "WPN_20MM");
    EXPECT_EQ(r.hudGunCount, 500);
    EXPECT_STREQ(r.hudMissiles, "WPN_Stinger");
    EXPECT_EQ(r.hudCountBefore, 8);
    EXPECT_EQ(r.hudCountAfter, 7);
    // Noticed farther once it has fired: far 300 -> 800 and near 300 -> 400
    // at the base, both grown alike by the stores and the gear (the height
    // moves far by at most a few units in the frames between).
    EXPECT_EQ(r.nearBefore, 300 + 150 + 50);
    EXPECT_EQ(r.nearAfter, 400 + 150 + 50);
    EXPECT_NEAR(r.farAfter - r.farBefore, 500, 8);
    ASSERT_GE(r.lockedFigure, 501) << "the second trigger designates a figure ahead";
    EXPECT_LE(r.lockedFigure, 503);
    EXPECT_EQ(r.lockBits, HLBN_LOCK_ON) << "the turret lies on it within the missile's limits";
    ASSERT_GT(r.firedFrame, 0) << "the trigger launched";
    EXPECT_EQ(r.reportWeapon, r.wpnStinger) << "a heat seeker";
    EXPECT_EQ(r.reportTarget, 1) << "aimed at the locked figure";
    EXPECT_EQ(r.stingersBefore - r.stingersAfter, 1) << "one missile off its rail";
    EXPECT_EQ(r.missileSeen, 1) << "the missile flew";
    EXPECT_EQ(r.missileLockedOn, r.lockedFigure) << "homing on the figure the pilot locked";
    EXPECT_EQ(r.figureDead, 1) << "and it killed it (hit points " << r.figureHpAfter << ")";
    EXPECT_EQ(r.flaresBefore - r.flaresAfter, 1) << "the reload key lets one flare go";
    EXPECT_EQ(r.flareRounds, 1) << "a flare falls behind the helicopter";
}

// A figure fires a heat seeker at the hovering helicopter: the pilot hears
// the missile warning, the dispenser lets flares go by itself, and the
// missile turns to a flare and leaves the helicopter unhurt.
TEST_F(HeliWeaponRun, AMissileOnThePilotRaisesTheWarningAndItsFlaresDecoyIt)
{
    Strike r;
    ASSERT_TRUE(Run(false, true, "incoming.run", &r));
    ASSERT_GT(r.incomingFrame, 0) << "the helicopter reached its hover and a figure fired";
    EXPECT_EQ(r.missileOnHeli, 1) << "the seeker homed on the helicopter";
    EXPECT_EQ(r.warningSeen, 1) << "the missile warning";
    EXPECT_GE(r.autoFlares, 2) << "flares went out without the pilot's key";
    EXPECT_GT(r.decoyedFrame, r.incomingFrame) << "a flare drew the missile off";
    EXPECT_EQ(r.heliHpAfter, r.heliHpBefore) << "the helicopter unhurt";
}

// Key 6 takes the squad's entry when the player has a squad; key 5 takes the
// artillery call: the HUD names it with the mission's three calls, and the
// trigger puts the barrage's marker down on the aim point, one call fewer.
TEST_F(HeliWeaponRun, KeyFiveCallsTheArtilleryOnTheAimPoint)
{
    Strike r;
    ASSERT_TRUE(Run(false, false, "arty.run", &r, true));
    ASSERT_GT(r.stoppedFrame, 0) << "it flew up the valley and stopped";
    EXPECT_EQ(r.kindAfterSix, r.squad ? HLBN_KIND_SQUAD : HLBN_KIND_GUN) << "key 6: the squad's entry with a squad";
    EXPECT_EQ(r.kindAfterFive, HLBN_KIND_ARTILLERY);
    EXPECT_STREQ(r.hudArty, "WPN_ARTY");
    EXPECT_EQ(r.callsBefore, 3) << "the mission's calls";
    EXPECT_EQ(r.hudCallsBefore, 3) << "counted on the HUD";
    ASSERT_EQ(r.artyReports, 1) << "the trigger called the artillery";
    EXPECT_LT(r.artyMiss, 0.5) << "from the aim point (it moves a little a step)";
    EXPECT_EQ(r.artyMarker, 1) << "the barrage's marker is down";
    EXPECT_LT(r.markerMiss, 1.0) << "at the aim point";
    EXPECT_EQ(r.callsAfter, 2) << "one call fewer";
    EXPECT_EQ(r.hudCallsAfter, 2);
}

// Drawn on the OpenGL device: the figure the pilot locks gets the lock
// marker on the HUD.
TEST_F(HeliWeaponRun, TheLockedFigureIsMarkedOnTheScreen)
{
    Strike r;
    ASSERT_TRUE(Run(true, false, "strikedrawn.run", &r));
    ASSERT_GE(r.lockedFigure, 501) << "a figure locked";
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.markerPixels, 40) << "the marker appeared";
    EXPECT_EQ(r.locked.found, 1);
    EXPECT_LE(r.locked.differing, r.locked.pixels / 50);
    EXPECT_EQ(r.hudGroup.found, 1) << "the HUD's weapon group: 8 over Air-to-Air Missiles";
    EXPECT_LE(r.hudGroup.differing, r.hudGroup.pixels / 50);
}

} // namespace
