// The helicopter against a building in the running game: "Helicopter Run"
// (iaheli.bms) from WinMain under the test clock. The player boards the
// helicopter, lifts it a unit and a half off its pad and slides it sideways
// into the house that stands beside the pad: the rotor strikes the wall
// (the cockpit's voice, the strike's sparks and sound, the blade's round,
// six hit points a strike with rotor damage off) and the helicopter is
// thrown back, never inside the house. In another run the pilot raises the
// gear in the air and lowers it again with its key (Insert): each way its
// motor sounds as it starts and the crew calls it once it is stowed or
// locked down, and opens the bay (Page Up); then he throws the wing stores
// off (F10): the stub wings fly off as
// debris and the stores drawn on them are gone. That run is drawn in the
// chase view, and its pictures are kept: the helicopter standing (blades,
// gear down, the stores on the wings), in the air with the gear up and the
// bay open (the rotor disc, the rocket pods in the bay) and after the
// jettison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/sound.h"
#include "core/gamestate.h"
#include "mp/csaction.h"
#include "platform/testing.h"
#include "render/models/gpmfile.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t ONE = 0x10000;
constexpr int32_t HELI_ID = 2070;
constexpr int32_t HOUSE_ID = 4002;
constexpr int32_t kQuit = 2400;
// The house's footprint: 8.0 by 6.0 about its origin.
constexpr double HOUSE_HALF_X = 4.0, HOUSE_HALF_Y = 3.0;

// The gear run's record.
struct Gear
{
    int32_t upFrames, downFrames; // steps from the key to the whole sequence's end
    uint32_t flagsUp, flagsDown;
    int32_t upSounds, downSounds, upVoices, downVoices;
    // Then the jettison key: the wing stores' rounds before and after, their
    // types after, the stores' flag and the sound.
    int32_t wingBefore, wingAfter, typesAfter, fittedAfter, jettisonSounds;
    // The parts the drawn model hid: standing with the rotor still, in the
    // air at full rotor speed, and after the jettison; and which bits the
    // blades, the disc and the wings are.
    uint32_t maskStill, maskFlying, maskJettisoned;
    uint32_t bladesBit, discBit, wingsBit;
    // The gear parts and the bay doors; the mask with the gear up.
    uint32_t gearBits, bayBits, maskUp;
    // The stores the draw hung on it (bit p for hardpoint p) and the rounds
    // they showed: with the bay open, just before and just after the
    // jettison.
    uint32_t storesBayOpen, storesBefore, storesAfter;
    int32_t roundsBefore, roundsAfter;
    // Debris pieces of the helicopter's model in the air after the
    // jettison, and how many of them fly outward from the cabin.
    int32_t pieces, outward;
    // The launch table at the hover: an outer wing rail's point (across and
    // up from the helicopter's origin) and the gun's muzzle (ahead and up).
    double railAcross, railUp, gunAhead, gunUp;
    int32_t read;
    RefShot still, flying, jettisoned;
};

struct Hit
{
    int32_t gameFrames, menuFrames;
    int32_t heli, mounted, house;
    double houseGround; // the terrain under the house's origin, less its base
    int32_t hoverFrame;
    double hoverHeight; // over the ground when the slide began
    int32_t hpBefore, hpAfter;
    int32_t strikeFrame; // first frame with the rotor damaged
    int32_t strikes; // rotor-strike sounds
    int32_t effects; // rotor-strike effects spawned
    int32_t bladeRounds; // the blade's rounds reported
    int32_t voices; // the rotor's damage voice, queued
    uint16_t damageAfter;
    int32_t inside; // frames with the helicopter's origin within the house's walls
    double nearest; // the least distance of the origin from the house's centre, units
    double pushedBack; // how far it was thrown back from the nearest, one second after the strike
    int32_t resets;
    Gear gear;
};
Hit g_hit;

Dcb* Find(Dcb* pool, int32_t count, int32_t id)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index != 0 && pool[i].def && pool[i].def->id == id) return &pool[i];
    return nullptr;
}

void Press(uint32_t id, int32_t hold = 3)
{
    cmd_Queue(id, CommandTick + 1, 0, hold, 0);
}

// The pilot's own keys, pressed for a frame: Insert the gear, Page Up the
// bay, F10 the jettison (SDL scancodes).
constexpr int SC_INSERT = 73, SC_PAGEUP = 75;
int g_tapKey, g_tapFrame;
void Tap(int scancode, int32_t f)
{
    gamerun_Key(scancode, 1);
    g_tapKey = scancode;
    g_tapFrame = f;
}
void ReleaseTap(int32_t f)
{
    if (g_tapKey && f > g_tapFrame) {
        gamerun_Key(g_tapKey, 0);
        g_tapKey = 0;
    }
}

enum Phase
{
    BOARD,
    LIFT,
    SLIDE,
    AFTER,
    DONE,
};
Phase g_phase;
int32_t g_phaseFrame;
bool g_gear; // the gear run instead of the slide

int32_t g_gearKey, g_bayKey;

void Next(Phase p, int32_t f)
{
    g_phase = p;
    g_phaseFrame = f;
}

// The helicopter's origin in the house's own axes (units).
void InHouse(const Dcb* heli, const Dcb* house, double* hx, double* hy)
{
    const double dx = (heli->place.x - house->place.x) / 65536.0;
    const double dy = (heli->place.y - house->place.y) / 65536.0;
    const double yaw = (uint32_t)house->place.yaw / 4294967296.0 * 2.0 * M_PI;
    *hx = dx * std::cos(yaw) + dy * std::sin(yaw);
    *hy = -dx * std::sin(yaw) + dy * std::cos(yaw);
}

// The cyclic pushes the speed toward (vx, vy) in world axes, by the
// helicopter's own forward and right; the collective holds a height.
void Fly(const Dcb* heli, const HeloState* s, double wantX, double wantY, double wantZ)
{
    const double yaw = (uint32_t)heli->place.yaw / 4294967296.0 * 2.0 * M_PI;
    const double fx = std::cos(yaw), fy = std::sin(yaw);
    const double vx = heli->velocity.x / 65536.0, vy = heli->velocity.y / 65536.0;
    const double errX = wantX - vx, errY = wantY - vy;
    const double along = errX * fx + errY * fy, left = -errX * fy + errY * fx;
    auto push = [](double error, uint32_t plus, uint32_t minus) {
        const int32_t amount = (int32_t)std::lround(std::fmax(-255.0, std::fmin(255.0, error * 2000.0)));
        if (amount > 0) Press(plus, amount);
        if (amount < 0) Press(minus, -amount);
    };
    push(along, 152, 151); // W forward, S back
    push(left, 156, 157); // A left, D right
    const double z = heli->place.z / 65536.0;
    if (s->rotorSpeed >= (uint32_t)HLBN_ROTOR_FULL && z < wantZ) Press(147); // collective up
    if (z > wantZ + 0.3) Press(148); // down
}

// The whole frame against its reference picture (the gear run only).
constexpr int32_t W = 1024, H = 768;
void Picture(RefShot* out, const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H) return;
    g_hit.gear.read++;
    *out = refshot_Check(px, W, H, { 0, 0, W - 1, H - 1 }, name, 48);
}

void HitFrame()
{
    Hit& r = g_hit;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    ReleaseTap(f);
    Dcb* heli = Find(MItems, MItemCount, HELI_ID);
    Dcb* house = Find(DItems, DItemCount, HOUSE_ID);
    if (!house) house = Find(OItems, OItemCount, HOUSE_ID);
    HeloState* s = hlbn_State(heli);
    Dcb* body = LocalPlayer.body;
    r.heli |= heli != nullptr;
    r.house |= house != nullptr;
    if (!heli || !s || !body || !house) {
        gamerun_QuitMission(f, kQuit);
        return;
    }
    r.heli = 1;
    r.house = 1;
    r.mounted |= body->mounted_on == heli;
    if (r.nearest == 0.0) {
        r.houseGround = (polytrn_HeightAt(house->place.x, house->place.y) - house->place.z) / 65536.0;
        r.nearest = 1e9;
    }
    double hx = 0.0, hy = 0.0;
    InHouse(heli, house, &hx, &hy);
    if (std::fabs(hx) < HOUSE_HALF_X && std::fabs(hy) < HOUSE_HALF_Y) r.inside++;
    const double d = std::hypot((heli->place.x - house->place.x) / 65536.0, (heli->place.y - house->place.y) / 65536.0);
    if (g_phase >= SLIDE && d < r.nearest) r.nearest = d;
    const double ground = house->place.z / 65536.0;
    switch (g_phase) {
    case BOARD:
        if (f == 20) r.gear.maskStill = heli->part_mask;
        if (f >= 30 && f % 31 == 0 && !body->mounted_on) Press(176);
        if (body->mounted_on == heli) {
            if (g_gear) Press(403); // F4: the chase view draws the outside
            Next(LIFT, f);
        }
        break;
    case LIFT:
        Fly(heli, s, 0.0, 0.0, ground + 1.5);
        if (g_gear && f - g_phaseFrame == 40) Picture(&r.gear.still, "heli_parts_still");
        if (g_gear && heli->place.z > (int32_t)((ground + 1.2) * ONE) && f - g_phaseFrame > 60) {
            r.hoverFrame = f;
            r.gear.maskFlying = heli->part_mask;
            for (int32_t i = 0; heli->model && i < heli->model->nodeCount && i < 32; i++) {
                const char* name = heli->model->nodes[i].name;
                if (std::strcmp(name, "rotor") == 0) r.gear.bladesBit = 1u << i;
                if (std::strcmp(name, "rotordisc") == 0) r.gear.discBit = 1u << i;
                if (std::strcmp(name, "wingleft") == 0 || std::strcmp(name, "wingright") == 0)
                    r.gear.wingsBit |= 1u << i;
                if (std::strncmp(name, "gear", 4) == 0) r.gear.gearBits |= 1u << i;
                if (std::strncmp(name, "bay", 3) == 0) r.gear.bayBits |= 1u << i;
            }
            const double yaw = (uint32_t)heli->place.yaw / 4294967296.0 * 2.0 * M_PI;
            const Orient rail = hlbn_LaunchPoint(heli, 9), gun = hlbn_LaunchPoint(heli, HLBN_POS_GUN);
            const double rx = (rail.x - heli->place.x) / 65536.0, ry = (rail.y - heli->place.y) / 65536.0;
            const double gx = (gun.x - heli->place.x) / 65536.0, gy = (gun.y - heli->place.y) / 65536.0;
            r.gear.railAcross = -rx * std::sin(yaw) + ry * std::cos(yaw);
            r.gear.railUp = (rail.z - heli->place.z) / 65536.0;
            r.gear.gunAhead = gx * std::cos(yaw) + gy * std::sin(yaw);
            r.gear.gunUp = (gun.z - heli->place.z) / 65536.0;
            snd_ClearRecord();
            Tap(SC_INSERT, f); // the gear key: up
            g_gearKey = f;
            Next(AFTER, f);
            break;
        }
        if (heli->place.z > (int32_t)((ground + 1.2) * ONE) && f - g_phaseFrame > 60) {
            r.hoverFrame = f;
            r.hoverHeight = heli->place.z / 65536.0 - ground;
            r.hpBefore = heli->hit_points;
            snd_ClearRecord();
            part_ClearSpawns();
            roundrep_Clear();
            Next(SLIDE, f);
        }
        break;
    case SLIDE: {
        // Toward the house's centre at 0.1 units a step, a unit and a half up.
        const double dx = (house->place.x - heli->place.x) / 65536.0;
        const double dy = (house->place.y - heli->place.y) / 65536.0;
        const double n = std::hypot(dx, dy);
        Fly(heli, s, 0.1 * dx / n, 0.1 * dy / n, ground + 1.5);
        if ((s->damage & HLBN_DMG_ROTOR) && !r.strikeFrame) r.strikeFrame = f;
        if (r.strikeFrame && f - r.strikeFrame >= 62) {
            r.pushedBack = d - r.nearest;
            Next(AFTER, f);
        }
        if (f - g_phaseFrame > 900) Next(DONE, f);
        break;
    }
    case AFTER:
        if (g_gear) {
            Gear& gr = r.gear;
            Fly(heli, s, 0.0, 0.0, ground + 1.5);
            const uint16_t* g = s->gear;
            if (!gr.upFrames && g[0] == 0 && g[1] == 0 && g[2] == 0) {
                gr.upFrames = f - g_gearKey;
                gr.flagsUp = s->flags;
                gr.upSounds = snd_RecordCountName("HLBRON_GEAR_UP");
                gr.upVoices = snd_RecordCountName("OCV_GEARUP");
                Tap(SC_PAGEUP, f); // the bay opens
                g_bayKey = f;
            }
            // With the gear up and the bay open: the picture, then the gear
            // goes down again.
            if (g_bayKey && f == g_bayKey + 40) {
                gr.maskUp = heli->part_mask;
                gr.storesBayOpen = s->drawnStores;
                Picture(&gr.flying, "heli_parts_flying");
                snd_ClearRecord();
                Tap(SC_INSERT, f);
                g_gearKey = f;
            }
            if (gr.upFrames && !gr.downFrames && g[0] == 0xFFFF && g[1] == 0xFFFF && g[2] == 0xFFFF) {
                gr.downFrames = f - g_gearKey;
                gr.flagsDown = s->flags;
                gr.downSounds = snd_RecordCountName("HLBRON_GEAR_DOWN");
            }
            // The call waits its turn after the last one (a quiet spell).
            if (gr.downFrames && f - g_gearKey - gr.downFrames == 250) {
                gr.downVoices = snd_RecordCountName("OCV_GEARDOWN");
                for (int p = 6; p < HLBN_HARDPOINTS; p++)
                    gr.wingBefore += s->hardpoints[p] >> 4;
                gr.storesBefore = s->drawnStores;
                gr.roundsBefore = s->drawnRounds;
                snd_ClearRecord();
                Tap(PLAT_SC_F10, f); // jettison
            }
            if (gr.downFrames && f - g_gearKey - gr.downFrames == 260) {
                for (int p = 6; p < HLBN_HARDPOINTS; p++) {
                    gr.wingAfter += s->hardpoints[p] >> 4;
                    gr.typesAfter += (s->hardpoints[p] & 0x0F) != 0;
                }
                gr.fittedAfter = (s->flags & HLBN_STORES_FITTED) != 0;
                gr.maskJettisoned = heli->part_mask;
                gr.jettisonSounds = snd_RecordCountName("EFAMS_OFF");
                gr.storesAfter = s->drawnStores;
                gr.roundsAfter = s->drawnRounds;
                for (const DebrisPiece& piece : DebrisPieces) {
                    if (piece.model != heli->model || !heli->model) continue;
                    gr.pieces++;
                    const double dx = (piece.place.x - heli->place.x) / 65536.0;
                    const double dy = (piece.place.y - heli->place.y) / 65536.0;
                    const double vx = (piece.velocity.x - heli->velocity.x) / 65536.0;
                    const double vy = (piece.velocity.y - heli->velocity.y) / 65536.0;
                    if (dx * vx + dy * vy > 0.0) gr.outward++;
                }
                Picture(&gr.jettisoned, "heli_parts_jettisoned");
                Next(DONE, f);
            }
            if (f - g_phaseFrame > 900) Next(DONE, f);
            break;
        }
        // Hands off: it settles where it was thrown.
        Fly(heli, s, 0.0, 0.0, ground + 1.5);
        if (f - g_phaseFrame > 30) {
            r.hpAfter = heli->hit_points;
            r.damageAfter = s->damage;
            r.strikes = snd_RecordCountName("IMP_ROTOR_THING");
            r.voices = snd_RecordCountName("OCV_ROTORDMG");
            for (int32_t i = 0; i < part_SpawnCount(); i++)
                if (std::strcmp(part_SpawnAt(i)->name, "Effect_RotorStrike") == 0 && part_SpawnAt(i)->instance)
                    r.effects++;
            const int32_t blade = ammo_FindIndex("ROTOR_BLADE");
            for (int32_t i = 0; i < roundrep_Count(); i++) {
                const RoundReport* rep = roundrep_At(i);
                if (rep->shooter == heli && (rep->flags & ROUNDREP_AMMO) && rep->value == blade && blade > 0)
                    r.bladeRounds++;
            }
            r.resets = s->resets;
            Next(DONE, f);
        }
        break;
    case DONE:
        break;
    }
    if (g_phase == DONE) gamerun_QuitMission(f, g_phaseFrame + 10);
    gamerun_QuitMission(f, kQuit);
}

class HeliObstacleRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
    // One run of Helicopter Run, the slide or the gear: false when the game
    // did not run.
    static bool Run(bool gear, const char* name, Hit* r)
    {
        gamerun_Mission = "iaheli.bms";
        g_phase = BOARD;
        g_gear = gear;
        g_bayKey = 0;
        if (gear) gamerun_UseOpenGl(6);
        const bool ran = gamerun_Run({ "kvq", "/w" }, HitFrame, g_hit, r, name);
        gamerun_UseOpenGl(0);
        return ran;
    }
};

TEST_F(HeliObstacleRun, TheRotorStrikesTheHouseAndTheHelicopterNeverPassesThrough)
{
    Hit r;
    ASSERT_TRUE(Run(false, "obstacle.run", &r));
    ASSERT_EQ(r.heli, 1) << "the mission places the helicopter";
    ASSERT_EQ(r.house, 1) << "and the house beside its pad";
    EXPECT_GE(r.houseGround, 0.0) << "the house stands on the slope, its base dug in";
    EXPECT_LE(r.houseGround, 1.5);
    ASSERT_EQ(r.mounted, 1) << "the player boards it";
    ASSERT_GT(r.hoverFrame, 0) << "it lifted off";
    EXPECT_NEAR(r.hoverHeight, 1.5, 0.6);
    ASSERT_GT(r.strikeFrame, 0) << "the rotor struck the house";
    EXPECT_EQ(r.inside, 0) << "the helicopter never entered the house";
    // The side of the rotor reaches 5.75 from the hub; the house's nearest
    // wall is at least 3.0 from its centre.
    EXPECT_GT(r.nearest, HOUSE_HALF_Y + 2.0) << "it stopped at the wall, rotor first";
    EXPECT_GT(r.pushedBack, 0.2) << "and was thrown back";
    EXPECT_GE(r.strikes, 1) << "the strike's sound";
    EXPECT_GE(r.effects, 1) << "the strike's sparks";
    EXPECT_GE(r.bladeRounds, 1) << "the blade's round into the wall";
    EXPECT_EQ(r.voices, 1) << "one rotor damage voice, the first strike only";
    EXPECT_TRUE(r.damageAfter & HLBN_DMG_ROTOR);
    // Six hit points a strike with rotor damage off (the pilot's default),
    // one strike for each blade round; a skid set down hard on the slope or
    // the roof may cost more.
    EXPECT_GE(r.hpBefore - r.hpAfter, 6 * r.bladeRounds);
    EXPECT_GE(r.strikes, r.bladeRounds);
    EXPECT_EQ(r.resets, 0);
}

// The gear key in the air: up, then down, 3 x 41 steps each way, with the
// motor's sound at the start and the crew's call at the end. Then the
// jettison throws the wings off as debris and empties the wing stores, and
// the stores drawn on them are gone.
TEST_F(HeliObstacleRun, TheGearRetractsAndExtendsWithItsSoundThenTheWingStoresGo)
{
    Hit r;
    ASSERT_TRUE(Run(true, "gear.run", &r));
    ASSERT_GT(r.hoverFrame, 0) << "it lifted off";
    const Gear& g = r.gear;
    ASSERT_GT(g.upFrames, 0) << "the gear came up";
    // 41 steps a phase (1598 of 65535 a step), the key's own pass first.
    EXPECT_GE(g.upFrames, 3 * 41);
    EXPECT_LE(g.upFrames, 3 * 41 + 3);
    EXPECT_FALSE(g.flagsUp & HLBN_GEAR_DOWN);
    EXPECT_EQ(g.upSounds, 1) << "the motor as it starts up";
    EXPECT_EQ(g.upVoices, 1) << "the crew: gear up";
    ASSERT_GT(g.downFrames, 0) << "and went down again";
    EXPECT_GE(g.downFrames, 3 * 41);
    EXPECT_LE(g.downFrames, 3 * 41 + 3);
    EXPECT_TRUE(g.flagsDown & HLBN_GEAR_DOWN);
    EXPECT_EQ(g.downSounds, 1);
    EXPECT_EQ(g.downVoices, 1) << "the crew: gear down, after a quiet spell";
    // halbatk.ldo: four racks of two heat seekers and four anti-tank
    // missiles on the wings.
    EXPECT_EQ(g.wingBefore, 4 * 2 + 4 * 1);
    EXPECT_EQ(g.wingAfter, 0) << "jettisoned";
    EXPECT_EQ(g.typesAfter, 8) << "the racks' types kept for the FARP";
    EXPECT_EQ(g.fittedAfter, 0);
    EXPECT_EQ(g.jettisonSounds, 1);
    // Drawn: the blades while the rotor stands, the disc at full speed, the
    // wings and their pods until they are thrown off.
    ASSERT_NE(g.bladesBit, 0u);
    ASSERT_NE(g.discBit, 0u);
    ASSERT_NE(g.wingsBit, 0u);
    const uint32_t ours = g.bladesBit | g.discBit | g.wingsBit;
    EXPECT_EQ(g.maskStill & ours, g.discBit) << "standing: blades and wings, no disc";
    EXPECT_EQ(g.maskFlying & ours, g.bladesBit) << "at speed: the disc in place of the blades";
    EXPECT_EQ(g.maskJettisoned & ours, g.bladesBit | g.wingsBit) << "the wings gone";
    // Three gear parts (two skids, the tail wheel) and two bay doors.
    EXPECT_EQ(__builtin_popcount(g.gearBits), 3);
    EXPECT_EQ(__builtin_popcount(g.bayBits), 2);
    EXPECT_EQ(g.maskStill & g.gearBits, 0u) << "standing on its gear";
    EXPECT_EQ(g.maskUp & g.gearBits, g.gearBits) << "the gear stowed out of sight";
    EXPECT_EQ(g.maskJettisoned & g.gearBits, 0u) << "the gear down again";
    EXPECT_EQ(g.maskUp & g.bayBits, 0u) << "the bay's doors";
    // halbatk.ldo: rocket pods on the six bay positions, drawn while the bay
    // stands open; the wings' eight stores until they go.
    EXPECT_EQ(g.storesBayOpen, 0x3FFFu) << "every loaded hardpoint, the bay's too";
    EXPECT_EQ(g.storesBefore & 0x3FC0u, 0x3FC0u) << "the wing stores drawn";
    EXPECT_EQ(g.roundsBefore - g.roundsAfter, 4 * 2 + 4 * 1) << "their rounds drawn, then gone";
    EXPECT_EQ(g.storesAfter & 0x3FC0u, 0u) << "no store drawn on a wing after the jettison";
    EXPECT_EQ(g.pieces, 2) << "both stub wings thrown off as debris";
    // EFAM_L4, the left wing's outer rail: 1.7 to the left, under the wing
    // (0.98 up); the gun's muzzle 2.4 ahead under the nose (0.7 up). The
    // helicopter hovers about level.
    EXPECT_NEAR(g.railAcross, 1.7, 0.1);
    EXPECT_NEAR(g.railUp, 0.98, 0.15);
    EXPECT_NEAR(g.gunAhead, 2.4, 0.1);
    EXPECT_NEAR(g.gunUp, 0.7, 0.15);
    EXPECT_EQ(g.outward, 2) << "each away from the cabin";
    ASSERT_EQ(g.read, 3) << "the three pictures";
    for (const RefShot* shot : { &g.still, &g.flying, &g.jettisoned }) {
        EXPECT_EQ(shot->found, 1);
        EXPECT_LE(shot->differing, shot->pixels / 50);
    }
}

} // namespace
