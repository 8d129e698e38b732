// Campaign mission 1 ("Range Day") played as a person plays it: the whole
// game starts headless from WinMain with KVQ_MISSION naming the mission,
// and every action of the player is a synthetic key or mouse event as the
// window system delivers it, with the default keys (W forward, D strafe
// right, X crouch, Z prone, C stand, Space jump, the left button fire, R
// reload, "]" next weapon, 5 the frag grenade column, the right button throw,
// Shift use, Return past the end prompt). The mouse turns and pitches the
// view; where the player has to get somewhere or aim at something, the
// script steers the mouse toward a point it reads off the world, as a
// player's eyes would. Six runs: the controls; the eyes (the first-person
// camera's height in each stance and through a jump); walking to the emplaced gun,
// manning, firing and leaving it; walking into the house by its front
// doorway, opening the inner door by walking into it (its trigger) and going
// on into the second room; clearing the range with the rifle, which wins the
// mission and opens mission 2 on the single-player screen; a grenade at the
// player's own feet, which loses it; and the weapon keys 1 to 7 with the
// error log on ("/l"), each taking the weapon of its label from a fresh
// pilot's load-out, the start having found every weapon it names.
//
// The whole game runs once a process: each run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "mission/cine.h"
#include "hud/overlay.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "terrain/trnquery.h"
#include "weapons/action.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objutil.h"

namespace {

const int32_t U = 65536;

// SDL scancodes of the default keys.
enum : int
{
    SC_A = PLAT_SC_A,
    SC_C = PLAT_SC_A + ('C' - 'A'),
    SC_D = PLAT_SC_A + ('D' - 'A'),
    SC_R = PLAT_SC_A + ('R' - 'A'),
    SC_S = PLAT_SC_A + ('S' - 'A'),
    SC_W = PLAT_SC_A + ('W' - 'A'),
    SC_X = PLAT_SC_A + ('X' - 'A'),
    SC_Z = PLAT_SC_Z,
    SC_RIGHTBRACKET = 48,
};

double Degrees(int32_t binAngle)
{
    return binAngle * (360.0 / 4294967296.0);
}

int32_t BinAngleOf(double radians)
{
    return (int32_t)(int64_t)std::llround(radians * (2147483648.0 / M_PI));
}

Dcb* Body()
{
    return LocalPlayer.body;
}

void Key(int scancode, int down)
{
    gamerun_Key(scancode, down);
}

// A key pressed on frame `at` and let go on the next.
void Tap(int32_t f, int32_t at, int scancode)
{
    if (f == at) Key(scancode, 1);
    if (f == at + 1) Key(scancode, 0);
}

// The signed difference of two angles.
int32_t AngleOff(int32_t want, int32_t have)
{
    return (int32_t)((uint32_t)want - (uint32_t)have);
}

// One frame of a player's hand on the mouse: a motion toward the wanted yaw
// and pitch, larger the further off the view is, none once it is on.
// Moving the mouse right turns the view right (the yaw goes down); up
// raises it.
void SteerView(int32_t wantYaw, int32_t wantPitch, bool pitchToo)
{
    Dcb* b = Body();
    if (!b) return;
    const double yawOff = Degrees(AngleOff(wantYaw, (int32_t)b->place.yaw));
    const double pitchOff = pitchToo ? Degrees(AngleOff(wantPitch, (int32_t)b->place.pitch)) : 0.0;
    auto pixels = [](double deg) {
        double px = deg * 2.0; // a pixel turns the view about 0.18 degrees
        if (px > 60) px = 60;
        if (px < -60) px = -60;
        if (px > 0 && px < 1) px = 1;
        if (px < 0 && px > -1) px = -1;
        return (int)std::lround(px);
    };
    const int dx = std::fabs(yawOff) < 0.05 ? 0 : -pixels(yawOff);
    const int dy = std::fabs(pitchOff) < 0.05 ? 0 : -pixels(pitchOff);
    if (dx || dy) gamerun_MouseMotion(dx, dy);
}

int32_t YawTo(const Dcb* b, int32_t x, int32_t y)
{
    return BinAngleOf(std::atan2((double)y - b->place.y, (double)x - b->place.x));
}

int32_t Flat(const Dcb* b, int32_t x, int32_t y)
{
    const double dx = (double)x - b->place.x, dy = (double)y - b->place.y;
    return (int32_t)std::lround(std::sqrt(dx * dx + dy * dy));
}

// Walking to a point: the view turned toward it and W held while it is more
// than `within` away; true once there (W is let go).
bool WalkTo(int32_t x, int32_t y, int32_t within, bool* walking)
{
    Dcb* b = Body();
    if (!b) return false;
    const int32_t d = Flat(b, x, y);
    const int32_t want = YawTo(b, x, y);
    if (d <= within) {
        if (*walking) Key(SC_W, 0);
        *walking = false;
        return true;
    }
    SteerView(want, 0, false);
    // Walk only roughly facing it, so that the path bends toward it.
    const bool facing = std::fabs(Degrees(AngleOff(want, (int32_t)b->place.yaw))) < 30.0;
    if (facing && !*walking) Key(SC_W, 1);
    if (!facing && *walking) Key(SC_W, 0);
    *walking = facing;
    return false;
}

// Rounds made since the last look, counted by who fired them and with what.
struct RoundCount
{
    int32_t last = -1;
    int32_t byBody = 0, byBodyWithStat = 0;
};

void CountRounds(RoundCount* c, int32_t stat)
{
    const int32_t now = round_RingIndex();
    if (c->last < 0) {
        c->last = now;
        return;
    }
    Dcb* pool = round_GetPool();
    for (int32_t i = c->last; i != now && pool;) {
        i = (i + 1) % ROUND_TABLE;
        Dcb* r = pool + i;
        if (round_Shooter(r) == Body()) {
            c->byBody++;
            if (round_WeaponStat(r) == stat) c->byBodyWithStat++;
        }
    }
    c->last = now;
}

int32_t SlotIndexOf(const WeaponSlot* s)
{
    if (!s || !LocalPlayer.slots) return -1;
    const ptrdiff_t i = s - LocalPlayer.slots->slots;
    return i >= 0 && i < WPN_SLOTS ? (int32_t)i : -1;
}

int32_t Clip()
{
    WeaponSlot* s = player_CurrentSlot();
    return s && Body() ? wpn_ClipCount(s, Body()) : -1;
}

int32_t Reserve()
{
    WeaponSlot* s = player_CurrentSlot();
    return s && s->type && Body() ? ammo_GetCount(s->type->ammoclass, Body()) : -1;
}

// ---- the controls --------------------------------------------------------------------------

struct ControlsSeen
{
    int32_t gameFrames, menuFrames;
    int32_t startX, startY, startYaw;
    int32_t forwardX, forwardY;
    int32_t strafeX, strafeY;
    int32_t turnedYaw, turnedPitch, pitchBefore;
    int32_t crouched, crouchBits, prone, proneBits, stoodCrouched, stoodProne;
    int32_t groundZ, jumpTop;
    int32_t startSlot, clipBefore, clipAfterShot, roundsByShot;
    int32_t clipBeforeReload, reserveBeforeReload, reloading, clipAfterReload, reserveAfterReload;
    int32_t pendingAfterSwitch, slotAfterSwitch, slotTypeAfterSwitch;
};

ControlsSeen g_controls;
RoundCount g_controlRounds;
int32_t g_quitFrom;

void ControlsFrame()
{
    ControlsSeen& s = g_controls;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (!b) {
        if (f == 100) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    CountRounds(&g_controlRounds, 0);
    // Walking: a second forward, then a second to the right.
    if (f == 20) {
        s.startX = b->place.x;
        s.startY = b->place.y;
        s.startYaw = (int32_t)b->place.yaw;
        s.startSlot = SlotIndexOf(player_CurrentSlot());
        Key(SC_W, 1);
    }
    if (f == 82) Key(SC_W, 0);
    if (f == 90) {
        s.forwardX = b->place.x;
        s.forwardY = b->place.y;
        Key(SC_D, 1);
    }
    if (f == 152) Key(SC_D, 0);
    if (f == 160) {
        s.strafeX = b->place.x;
        s.strafeY = b->place.y;
    }
    // The mouse: ten motions to the right, then five up.
    if (f >= 161 && f <= 170) gamerun_MouseMotion(20, 0);
    if (f == 175) {
        s.turnedYaw = AngleOff((int32_t)b->place.yaw, s.startYaw);
        s.pitchBefore = (int32_t)b->place.pitch;
    }
    if (f >= 176 && f <= 180) gamerun_MouseMotion(0, -20);
    if (f == 185) s.turnedPitch = AngleOff((int32_t)b->place.pitch, s.pitchBefore);
    // Stances: crouch, prone, stand.
    Tap(f, 190, SC_X);
    if (f == 200) {
        s.crouched = LocalPlayer.crouched;
        s.crouchBits = (int32_t)(b->flags2 & 0x60);
    }
    Tap(f, 205, SC_Z);
    if (f == 215) {
        s.prone = LocalPlayer.prone;
        s.proneBits = (int32_t)(b->flags2 & 0x60);
    }
    Tap(f, 220, SC_C);
    if (f == 230) {
        s.stoodCrouched = LocalPlayer.crouched;
        s.stoodProne = LocalPlayer.prone;
        s.groundZ = b->place.z;
        s.jumpTop = b->place.z;
    }
    // A jump.
    Tap(f, 235, PLAT_SC_SPACE);
    if (f > 235 && f <= 300 && b->place.z > s.jumpTop) s.jumpTop = b->place.z;
    // One shot with the left button.
    if (f == 310) {
        s.clipBefore = Clip();
        g_controlRounds.byBody = 0;
        gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    }
    if (f == 311) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (f == 330) {
        s.clipAfterShot = Clip();
        s.roundsByShot = g_controlRounds.byBody;
    }
    // A reload.
    if (f == 340) {
        s.clipBeforeReload = Clip();
        s.reserveBeforeReload = Reserve();
    }
    Tap(f, 340, SC_R);
    if (f > 340 && f < 400 && player_CurrentSlot() && player_CurrentSlot()->state == WA_RELOAD)
        s.reloading = 1;
    if (f == 560) {
        s.clipAfterReload = Clip();
        s.reserveAfterReload = Reserve();
    }
    // The next weapon.
    Tap(f, 570, SC_RIGHTBRACKET);
    if (f == 572) s.pendingAfterSwitch = SlotIndexOf(LocalPlayer.pendingSlot);
    if (f == 700) {
        WeaponSlot* cur = player_CurrentSlot();
        s.slotAfterSwitch = SlotIndexOf(cur);
        s.slotTypeAfterSwitch = cur && cur->type ? cur->type->statid : -1;
        g_quitFrom = f + 2;
    }
    if (!g_quitFrom && f == 2000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- the emplaced gun ------------------------------------------------------------------------

struct GunSeen
{
    int32_t gameFrames, menuFrames;
    int32_t gunFound, useNodeFound, arrived, arrivedFrame, distanceToNode;
    int32_t mountedOn, holdsGunSlot, gunAmmoBefore, gunAmmoAfter, gunRounds, rifleRoundsOnGun;
    int32_t leftGun, ownSlotBack;
};

GunSeen g_gun;
Dcb* g_gunObject;
FixedVec g_useNode;
bool g_walking;
RoundCount g_gunRounds;

Dcb* FindByShortId(Dcb* pool, int32_t count, int32_t shortId)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index && pool[i].def && pool[i].def->id == shortId) return &pool[i];
    return nullptr;
}

// The world position of a named point of an object's model.
bool NodePosition(const Dcb* o, const char* name, FixedVec* out)
{
    const ModelHeader* m = o ? o->model : nullptr;
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount; i++)
        if (strcmp(m->nodes[i].name, name) == 0) {
            Orient at;
            model_NodeWorldPos(&at, nullptr, o, &m->nodes[i], m);
            *out = FixedVec { at.x, at.y, at.z };
            return true;
        }
    return false;
}

const int32_t kRifleSlot = 3 * WPN_RANKS + 1;

void GunFrame()
{
    GunSeen& s = g_gun;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (f == 20) {
        g_gunObject = FindByShortId(MItems, MItemCount, 7010);
        s.gunFound = g_gunObject != nullptr;
        s.useNodeFound = NodePosition(g_gunObject, "UseGun", &g_useNode);
    }
    if (!b || !s.useNodeFound) {
        if (f == 100) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    CountRounds(&g_gunRounds, 13); // the emplaced gun's statid
    // Walk up to the gun's use point.
    if (f > 20 && !s.arrived && f < 1500 && WalkTo(g_useNode.x, g_useNode.y, U, &g_walking)) {
        s.arrived = 1;
        s.arrivedFrame = f;
        s.distanceToNode = Flat(b, g_useNode.x, g_useNode.y);
    }
    const int32_t a = s.arrivedFrame;
    if (a) {
        // Shift is the use key; it acts when it comes up.
        Tap(f, a + 10, PLAT_SC_LSHIFT);
        if (f == a + 100) {
            s.mountedOn = b->mounted_on == g_gunObject;
            s.holdsGunSlot = player_CurrentSlot() == objclass_GunState(g_gunObject);
            s.gunAmmoBefore = objclass_GetAmmo(g_gunObject, 0);
            g_gunRounds.byBody = g_gunRounds.byBodyWithStat = 0;
            gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
        }
        if (f == a + 130) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
        if (f == a + 150) {
            s.gunAmmoAfter = objclass_GetAmmo(g_gunObject, 0);
            s.gunRounds = g_gunRounds.byBodyWithStat;
            s.rifleRoundsOnGun = g_gunRounds.byBody - g_gunRounds.byBodyWithStat;
        }
        Tap(f, a + 160, PLAT_SC_LSHIFT);
        if (f == a + 260) {
            s.leftGun = b->mounted_on == nullptr;
            s.ownSlotBack = SlotIndexOf(player_CurrentSlot()) == kRifleSlot;
            g_quitFrom = f + 2;
        }
    }
    if (!g_quitFrom && f == 2000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- the house's door --------------------------------------------------------------------------

// The house of c1m1 stands at (-30, -30), its model's x along the world's
// y: the front doorway is in the wall y = -33 at x -32.6..-31.6 and opens
// into room 1 (x below -30); the inner doorway is in the partition x = -30
// at y -31.9..-31.0, its door hinged at y = -31.88; room 2 lies beyond (x
// above -30).
struct DoorSeen
{
    int32_t gameFrames, menuFrames;
    int32_t houseFound, doorRecord, stateAtStart;
    int32_t reached[5], stuckAt, stuckX, stuckY, stuckZ;
    int32_t indoorsInRoom1, stateSeen, openedFrame, openFrame;
    int32_t finalX, finalY, finalIndoorBits, finalIndoorFlag;
};

DoorSeen g_door;
Dcb* g_house;
int32_t g_leg, g_legFrame;

// The walk: round the house's east side to its front, in by the front
// doorway, up to the inner door and through it into room 2.
const int32_t kDoorWalk[5][3] = {
    { -20 * U, -38 * U, U / 2 },
    { -32 * U - 6554, -36 * U, U / 4 }, // -32.1: before the front doorway's middle
    { -32 * U - 6554, -31 * U - 29491, U / 4 }, // -31.45: in room 1, level with the inner doorway
    { -30 * U, -31 * U - 29491, U / 16 }, // into the door (x -30), till it gives
    { -28 * U, -31 * U - 19661, U / 4 }, // room 2 (y -31.3, clear of the open door)
};

void DoorFrame()
{
    DoorSeen& s = g_door;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (f == 20) {
        g_house = FindByShortId(DItems, DItemCount, 4003);
        s.houseFound = g_house != nullptr;
        s.doorRecord = g_house ? g_house->first_door : -1;
        const DoorPart* p = door_Part(s.doorRecord);
        s.stateAtStart = p ? p->state : -1;
        g_leg = 0;
        g_legFrame = f;
    }
    if (!b || !g_house || s.doorRecord < 0) {
        if (f == 100) g_quitFrom = f;
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    const DoorPart* door = door_Part(s.doorRecord);
    if (door && door->state > s.stateSeen && !s.openedFrame) s.stateSeen = door->state;
    if (door && door->state == DOOR_OPENING && !s.openedFrame) s.openedFrame = f;
    if (door && door->state == DOOR_OPEN && !s.openFrame) s.openFrame = f;
    if (f > 20 && g_leg < 5 && !g_quitFrom) {
        const int32_t* to = kDoorWalk[g_leg];
        // Once the inner door gives he steps back off its trigger (a touch
        // while it stands open would swing it shut again) and waits for it
        // to swing open before he walks on.
        if (g_leg == 4 && f == g_legFrame + 1) Key(SC_S, 1);
        if (g_leg == 4 && f == g_legFrame + 25) Key(SC_S, 0);
        const bool wait = g_leg == 4 && (!s.openFrame || f < g_legFrame + 40);
        // Walking into the inner door ends once it starts to open.
        const bool given = g_leg == 3 && s.openedFrame;
        if (given && g_walking) {
            Key(SC_W, 0);
            g_walking = false;
        }
        if (!wait && (given || WalkTo(to[0], to[1], to[2], &g_walking))) {
            s.reached[g_leg] = f;
            if (g_leg == 2) s.indoorsInRoom1 = (LocalIndoorBits & 2) && (b->flags & DCB_INDOORS);
            g_leg++;
            g_legFrame = f;
        } else if (f - g_legFrame > 1500) {
            s.stuckAt = g_leg + 1;
            s.stuckX = b->place.x;
            s.stuckY = b->place.y;
            s.stuckZ = b->place.z;
            g_quitFrom = f;
        }
        if (g_leg == 5) {
            s.finalX = b->place.x;
            s.finalY = b->place.y;
            s.finalIndoorBits = LocalIndoorBits;
            s.finalIndoorFlag = (b->flags & DCB_INDOORS) != 0;
            g_quitFrom = f + 2;
        }
    }
    if (!g_quitFrom && f == 6000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- winning and losing ---------------------------------------------------------------------

struct EndSeen
{
    int32_t gameFrames, menuFrames, afterFrames;
    int32_t targetsAtStart, targetsDownFrame, reloads, grenadeInHand;
    int32_t overFrame, outcome, playerHitPoints;
    char screen[32];
    int32_t row0, row1;
    char label0[64];
    uint32_t c1m1Flags, c1m2Flags;
    int32_t plays, failures, best;
};

EndSeen g_end;
bool g_firing;
int32_t g_arrivedFrame, g_reloadAt;

// The living targets of the range (group 3), nearest first.
Dcb* NextTarget()
{
    Dcb* best = nullptr;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb& o = OItems[i];
        if (!o.type_index || o.team != 3 || (o.flags & DCB_NOT_ALIVE) || o.hit_points <= 0) continue;
        if (!best || Flat(Body(), o.place.x, o.place.y) < Flat(Body(), best->place.x, best->place.y))
            best = &o;
    }
    return best;
}

int32_t CountTargets()
{
    int32_t n = 0;
    for (int32_t i = 0; OItems && i < OItemCount; i++)
        n += OItems[i].type_index && OItems[i].team == 3 && !(OItems[i].flags & DCB_NOT_ALIVE)
            && OItems[i].hit_points > 0;
    return n;
}

// The pitch from the body's eye to a point a little above the target's root
// (its chest).
int32_t PitchTo(const Dcb* b, const Dcb* t)
{
    const double dz = (double)t->place.z + U / 4 - b->place.z;
    return BinAngleOf(std::atan2(dz, (double)Flat(b, t->place.x, t->place.y)));
}

// The left button held while `on`; a weapon that has gone idle under a
// held button (after a reload) needs a fresh press, as a player's finger
// gives it.
void Fire(bool on)
{
    WeaponSlot* cur = player_CurrentSlot();
    if (on && g_firing && cur && cur->state == WA_IDLE && cur->requestedState == WA_IDLE) on = false;
    if (on != g_firing) gamerun_MouseButton(PLAT_BUTTON_LEFT, on ? 1 : 0);
    g_firing = on;
}

// A button's middle on the display, clicked over frames: move at `at`,
// press two frames later, release two after that.
void Click(int32_t f, int32_t at, const char* button)
{
    const MenuButton* b = menu_FindButton(button);
    const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
    if (f < at || f > at + 4 || !w) return;
    const int32_t x = menu_ToScreenX(w->x + (b->hit[0] + b->hit[2]) / 2);
    const int32_t y = menu_ToScreenY(w->y + (b->hit[1] + b->hit[3]) / 2);
    HWND hwnd = SysSettings.mainWindow;
    if (f == at) plat_TestMouseMove(hwnd, x, y);
    if (f == at + 2) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 1, x, y);
    if (f == at + 4) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 0, x, y);
}

// Back on the menus: the single-player screen opened from the main menu's
// button, and the pilot's record as the profile file holds it.
void AfterMission()
{
    EndSeen& s = g_end;
    const int32_t f = ++s.afterFrames;
    Click(f, 5, "bMM_SinglePlayer");
    if (f == 20) {
        str_Copy(s.screen, sizeof s.screen, MenuScreenState.openScreen);
        const MenuButton* b0 = menu_FindButton("bSP_Camp0");
        const MenuButton* b1 = menu_FindButton("bSP_Camp1");
        s.row0 = b0 ? b0->state : -1;
        s.row1 = b1 ? b1->state : -1;
        str_Copy(s.label0, sizeof s.label0, b0 ? b0->label : "");
        const int32_t m1 = missionlist_Find("c1m1.bms"), m2 = missionlist_Find("c1m2.bms");
        s.c1m1Flags = m1 < 0 ? 0xFFFFFFFFu : MissionList.entries[m1].flags;
        s.c1m2Flags = m2 < 0 ? 0xFFFFFFFFu : MissionList.entries[m2].flags;
        if (profile_Load() && CurrentProfile) {
            for (const MissionRecord& m : CurrentProfile->missions)
                if (m.bytes[0] == 1 && m.bytes[1] == 1) {
                    s.plays = m.bytes[2];
                    s.failures = m.bytes[3];
                }
            s.best = CurrentProfile->campaignBest[0];
        }
    }
    if (f >= 20) frontend_RequestQuit();
}

// Winning: walk out to the range, stop short of the targets, and fire on
// each in turn with the view laid on it by the mouse (the rifle reloads by
// itself when a clip runs out), until the range is clear and the mission
// won; its end prompt is left with Return.
void WinFrame()
{
    EndSeen& s = g_end;
    if (StateStack.current != &GameLoopState) {
        if (s.gameFrames > 0 && StateStack.current == &MainMenuState) AfterMission();
        return;
    }
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (f == 20) s.targetsAtStart = CountTargets();
    if (b && f > 20 && !s.overFrame) {
        if (!g_arrivedFrame) {
            if (WalkTo(-192 * U, -30 * U, U, &g_walking)) g_arrivedFrame = f;
        } else if (f > g_arrivedFrame + 30) {
            Dcb* t = NextTarget();
            WeaponSlot* cur = player_CurrentSlot();
            if (!t) {
                Fire(false);
                if (!s.targetsDownFrame) s.targetsDownFrame = f;
            } else if (Clip() == 0 && cur && cur->state != WA_RELOAD) {
                // An empty clip: let go and reload with R.
                Fire(false);
                if (!g_reloadAt || f > g_reloadAt + 30) g_reloadAt = f;
                Tap(f, g_reloadAt, SC_R);
                s.reloads += f == g_reloadAt;
            } else {
                const int32_t yaw = YawTo(b, t->place.x, t->place.y), pitch = PitchTo(b, t);
                SteerView(yaw, pitch, true);
                const bool on = std::fabs(Degrees(AngleOff(yaw, (int32_t)b->place.yaw))) < 1.0
                    && std::fabs(Degrees(AngleOff(pitch, (int32_t)b->place.pitch))) < 1.0;
                Fire(on);
            }
        }
    }
    if (!s.overFrame && MissionOver) {
        Fire(false);
        s.overFrame = f;
        s.outcome = MissionOutcome;
        s.playerHitPoints = b ? b->hit_points : -1;
    }
    if (s.overFrame) Tap(f, s.overFrame + 2, PLAT_SC_RETURN);
    if (!s.overFrame && !g_quitFrom && f == 5000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- killed by the patrol --------------------------------------------------------------

// From the menus (Single Player, the first campaign row, Start) the player
// walks at the patrol until it brings him down (with his own grenade at his
// feet should it not have within a minute), watches the camera circle his
// body, then leaves with Escape and Y.
struct DeathSeen
{
    int32_t menuFrames, gameFrames, afterFrames;
    char mission[32];
    int32_t patrolSeen, grenadeUsed;
    int32_t deadFrame, overFrame, outcome;
    // Over the second after the end: frames the camera circles the body
    // (mode 1 on it), and of them those it is 2.5 units or more away.
    int32_t orbitFrames, orbitFar;
    uint32_t orbitYawA, orbitYawB; // the orbit's yaw offset at the start and end of that second
    int32_t escFrame, leftFrame;
    char screen[32];
    char reason[128]; // the lose screen's reason, as the ending shows it
};

DeathSeen g_death;
bool g_deathWalking;

constexpr int32_t kDeathGiveUp = 62 * 60; // a minute of walking at the patrol

// The nearest living man of the patrol (group 2).
Dcb* NearestPatrolman(const Dcb* b)
{
    Dcb* best = nullptr;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb& o = OItems[i];
        if (!o.type_index || &o == b || o.team != 2 || (o.flags & DCB_NOT_ALIVE) || o.hit_points <= 0) continue;
        if (!best || Flat(b, o.place.x, o.place.y) < Flat(b, best->place.x, best->place.y)) best = &o;
    }
    return best;
}

// The menus choose the mission, not the setting.
void DeathStep(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void DeathMenus()
{
    DeathSeen& s = g_death;
    if (s.gameFrames == 0) {
        const int32_t f = ++s.menuFrames;
        gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
        gamerun_ClickButton(f, 16, "bSP_Camp0");
        gamerun_ClickButton(f, 26, "bSP_Start");
        if (f >= 1200) frontend_RequestQuit();
        return;
    }
    const int32_t a = ++s.afterFrames;
    if (a == 1) s.leftFrame = s.gameFrames;
    if (a == 4) str_Copy(s.screen, sizeof s.screen, MenuScreenState.openScreen);
    if (a >= 4) frontend_RequestQuit();
}

void DeathFrame()
{
    DeathSeen& s = g_death;
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current == &MainMenuState) DeathMenus();
        return;
    }
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (f == 5) str_Copy(s.mission, sizeof s.mission, MissionFileName);
    const bool alive = b && !(b->flags & DCB_NOT_ALIVE) && b->hit_points > 0;
    if (alive && !s.overFrame) {
        const int32_t g = f - kDeathGiveUp;
        if (g < 0) {
            if (Dcb* man = NearestPatrolman(b)) {
                s.patrolSeen = 1;
                WalkTo(man->place.x, man->place.y, 3 * U, &g_deathWalking);
            }
        } else {
            // Still up: his grenade, dropped at his feet as in the losing run.
            if (g == 0 && g_deathWalking) Key(SC_W, 0);
            g_deathWalking = false;
            Tap(g, 1, PLAT_SC_1 + 4); // the frag, key 5
            if (g >= 40 && g < 100) SteerView((int32_t)b->place.yaw, -60 * WPN_DEGREE, true);
            for (int32_t at : { 110, 600 }) {
                if (g == at) gamerun_MouseButton(PLAT_BUTTON_RIGHT, 1);
                if (g == at + 2) gamerun_MouseButton(PLAT_BUTTON_RIGHT, 0);
            }
            s.grenadeUsed = 1;
        }
    }
    if (b && !alive && !s.deadFrame) {
        s.deadFrame = f;
        if (g_deathWalking) Key(SC_W, 0);
        g_deathWalking = false;
    }
    if (!s.overFrame && MissionOver) {
        s.overFrame = f;
        s.outcome = MissionOutcome;
        str_Copy(s.reason, sizeof s.reason, OvrEpilogueText);
    }
    if (s.overFrame && b && f > s.overFrame + 10 && f <= s.overFrame + 72) {
        const FollowCam_t& c = FollowCamState;
        if (c.mode == TRACKCAM_CIRCLE && c.target == b) {
            s.orbitFrames++;
            const double dx = (double)c.place.x - b->place.x, dy = (double)c.place.y - b->place.y,
                         dz = (double)c.place.z - b->place.z;
            s.orbitFar += std::sqrt(dx * dx + dy * dy + dz * dz) >= 2.5 * U;
        }
        if (f == s.overFrame + 11) s.orbitYawA = c.yawOffset;
        if (f == s.overFrame + 72) s.orbitYawB = c.yawOffset;
    }
    if (s.overFrame && f == s.overFrame + 80) s.escFrame = g_quitFrom = f;
    if (!s.overFrame && !g_quitFrom && f == kDeathGiveUp + 2000) g_quitFrom = f; // it never ended
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- the eyes --------------------------------------------------------------------------

// The first-person camera (FollowCamState.place, as the game frame drew it)
// while the player stands, crouches (X), goes prone (Z), stands again (C)
// and jumps (Space, pressed and let go again before the game's next pass, as
// a quick tap arrives).
struct EyesSeen
{
    int32_t gameFrames, menuFrames;
    int32_t mode; // the camera's mode: 0, the body's own eyes
    int32_t stand, crouch, prone, stood; // the camera's height, settled in each stance
    int32_t jumpTop; // its highest in the jump
    int32_t airborneFrames, lowInAir; // frames in the air; of them, with the view not above standing
    int32_t landed; // its height once down again
};

EyesSeen g_eyes;

void EyesFrame()
{
    EyesSeen& s = g_eyes;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    const int32_t eye = FollowCamState.place.z;
    if (b && f == 30) {
        s.mode = FollowCamState.mode;
        s.stand = eye;
    }
    Tap(f, 31, SC_X);
    if (f == 90) s.crouch = eye;
    Tap(f, 91, SC_Z);
    if (f == 150) s.prone = eye;
    Tap(f, 151, SC_C);
    if (f == 210) s.stood = s.jumpTop = eye;
    if (f == 211) {
        Key(PLAT_SC_SPACE, 1);
        Key(PLAT_SC_SPACE, 0);
    }
    if (b && f > 211 && f <= 330) {
        if (eye > s.jumpTop) s.jumpTop = eye;
        if (b->flags & DCB_AIRBORNE) {
            s.airborneFrames++;
            s.lowInAir += eye <= s.stood;
        }
    }
    if (f == 330) s.landed = eye;
    if (f == 340) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// Losing: the player takes his frag grenade (key 5), looks at his feet and
// drops it there with a quick click of the right button, twice if need be,
// until he is down and the mission lost.
void LoseFrame()
{
    EndSeen& s = g_end;
    if (StateStack.current != &GameLoopState) {
        if (s.gameFrames > 0 && StateStack.current == &MainMenuState) AfterMission();
        return;
    }
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (b && !s.overFrame) {
        Tap(f, 20, PLAT_SC_1 + 4);
        if (f >= 60 && f < 120) SteerView((int32_t)b->place.yaw, -60 * WPN_DEGREE, true);
        for (int32_t at : { 130, 600 }) {
            if (f == at) {
                WeaponSlot* cur = player_CurrentSlot();
                s.grenadeInHand += cur && cur->type && cur->type->weapon_class == WCLASS_GRENADE;
                gamerun_MouseButton(PLAT_BUTTON_RIGHT, 1);
            }
            if (f == at + 2) gamerun_MouseButton(PLAT_BUTTON_RIGHT, 0);
        }
    }
    if (!s.overFrame && MissionOver) {
        s.overFrame = f;
        s.outcome = MissionOutcome;
        s.playerHitPoints = b ? b->hit_points : -1;
    }
    if (s.overFrame) Tap(f, s.overFrame + 2, PLAT_SC_RETURN);
    if (!s.overFrame && !g_quitFrom && f == 2000) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- the weapon keys -------------------------------------------------------------

// The keys pressed in turn: 1 to 7, 3 twice.
constexpr int32_t kKeys = 8;
const int kKeyOf[kKeys] = { 1, 2, 3, 3, 4, 5, 6, 7 };
constexpr int32_t kFirstKey = 30; // the game frame of the first press
constexpr int32_t kKeyGap = 100; // a switch lowers one weapon and raises the next

struct KeysSeen
{
    int32_t gameFrames, menuFrames;
    char startName[32];
    char names[kKeys][32]; // the weapon in hand after each press
    int32_t categories[kKeys];
};

KeysSeen g_keys;

void TakeInHand(char (&name)[32], int32_t* category)
{
    const WeaponSlot* cur = player_CurrentSlot();
    str_Copy(name, sizeof name, cur && cur->type ? cur->type->name : "");
    if (category) *category = cur && cur->type ? cur->type->category : -1;
}

void KeysFrame()
{
    KeysSeen& s = g_keys;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    if (f == kFirstKey - 5) TakeInHand(s.startName, nullptr);
    for (int32_t k = 0; k < kKeys; k++) {
        const int32_t at = kFirstKey + k * kKeyGap;
        Tap(f, at, PLAT_SC_1 + kKeyOf[k] - 1);
        if (f == at + kKeyGap - 5) TakeInHand(s.names[k], &s.categories[k]);
    }
    if (f == kFirstKey + kKeys * kKeyGap) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// The grenade in hand on the screen: the knife and then the frag taken with
// their keys, the lower right of the view read back from the OpenGL device
// with each in hand. The frag's body is olive drab: green no brighter than
// its red, well above its blue, darker than the grass; the knife is steel
// and wood in a brown glove.
struct HandSeen
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    int32_t oliveWithKnife, oliveWithFrag;
    char fragName[32];
};

HandSeen g_hand;

int32_t OliveInHandArea()
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != 1024 || h != 768 || px.size() != (size_t)w * h) return -1;
    int32_t n = 0;
    // Right of the middle and below it, above the HUD's bottom row.
    for (int32_t y = 480; y < 720; y++)
        for (int32_t x = 560; x < 860; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += g > b + 20 && g >= r - 5 && g < r + 30 && g < 150;
        }
    return n;
}

void HandFrame()
{
    HandSeen& s = g_hand;
    if (!gamerun_InMission(s.gameFrames, &s.menuFrames)) return;
    const int32_t f = ++s.gameFrames;
    Tap(f, 20, PLAT_SC_1);
    if (f == 120) s.oliveWithKnife = OliveInHandArea();
    Tap(f, 125, PLAT_SC_1 + 4);
    if (f == 225) {
        s.oliveWithFrag = OliveInHandArea();
        s.read = s.oliveWithKnife >= 0 && s.oliveWithFrag >= 0;
        TakeInHand(s.fragName, nullptr);
        g_quitFrom = f + 2;
    }
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- the automatic rifle's rate and reload -------------------------------------------

// A fresh pilot's automatic rifle in hand, the left button held: a round
// every cycle of its fire and recoil actions, until the magazine is empty;
// it reloads by itself, which holds the rifle for its reload action's time,
// and a fresh press fires on.
struct RateSeen
{
    int32_t gameFrames, menuFrames;
    char weapon[32];
    int32_t fireDelay, recoilDelay, reloadDelay; // its fire, recoil and reload actions' delays (frames)
    int32_t clipAtStart;
    int32_t shotFrame[40]; // the frame of each round, in order
    int32_t shots;
    int32_t rounds; // rounds the body made while the button was held
};

RateSeen g_rate;
RoundCount g_rateRounds;
int32_t g_lastClip;
constexpr int32_t kRatePress = 40;

void RateFrame()
{
    if (!gamerun_InMission(g_rate.gameFrames, &g_rate.menuFrames)) return;
    RateSeen& s = g_rate;
    const int32_t f = ++s.gameFrames;
    WeaponSlot* cur = player_CurrentSlot();
    if (f == 30 && cur && cur->type) {
        str_Copy(s.weapon, sizeof s.weapon, cur->type->name);
        const ActionDef* const* a = cur->type->actions;
        s.fireDelay = a[WA_FIRE] ? a[WA_FIRE]->delay : -1;
        s.recoilDelay = a[WA_RECOIL] ? a[WA_RECOIL]->delay : -1;
        s.reloadDelay = a[WA_RELOAD] ? a[WA_RELOAD]->delay : -1;
        s.clipAtStart = g_lastClip = Clip();
        CountRounds(&g_rateRounds, 0);
    }
    if (f >= kRatePress && !g_quitFrom) {
        // Held (Fire presses again once the reload has ended).
        Fire(true);
        CountRounds(&g_rateRounds, 0);
        s.rounds = g_rateRounds.byBody;
        const int32_t clip = Clip();
        for (int32_t k = clip; k < g_lastClip && s.shots < 40; k++)
            s.shotFrame[s.shots++] = f;
        g_lastClip = clip;
        if (s.shots >= 40 || f >= kRatePress + 900) {
            Fire(false);
            g_quitFrom = f + 1;
        }
    }
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- rifle hits on a patrolman ---------------------------------------------------------

// The player stands 10 units east of the patrol's man 401 with the
// automatic rifle and fires single rounds (a tap of the button each), the
// view laid on the man's chest by the mouse, until he is down. His men's
// rounds are healed off the player: the run counts the rifle's hits.
struct HitsSeen
{
    int32_t gameFrames, menuFrames;
    int32_t placed;
    int32_t manHitPoints; // before the first hit
    int32_t hits; // the man's hit-point losses
    int32_t lost[12]; // hit points each took
    int32_t taps;
    int32_t downFrame; // the frame he was down (dead), 0: never
};

HitsSeen g_hits;
int32_t g_manHp;
constexpr int32_t kHitsLimit = 62 * 30;

void HitsFrame()
{
    if (!gamerun_InMission(g_hits.gameFrames, &g_hits.menuFrames)) return;
    HitsSeen& s = g_hits;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    Dcb* man = dcb_FindById(401);
    if (f == 30 && b && man) {
        const int32_t x = man->place.x + 10 * U, y = man->place.y;
        b->place.x = x;
        b->place.y = y;
        b->place.z = polytrn_HeightAtSmooth(x, y) + ORG_ROOT_HEIGHT;
        b->prev_place = b->place;
        b->velocity = { 0, 0, 0 };
        move_BuildTransform(b);
        s.placed = 1;
        s.manHitPoints = g_manHp = man->hit_points;
    }
    if (b && b->hit_points < 100 && b->hit_points > 0) b->hit_points = 100;
    if (s.placed && man && !s.downFrame && !g_quitFrom) {
        if (man->hit_points < g_manHp) {
            if (s.hits < 12) s.lost[s.hits] = g_manHp - man->hit_points;
            s.hits++;
        }
        g_manHp = man->hit_points;
        if ((man->flags & DCB_NOT_ALIVE) || man->hit_points <= 0) {
            s.downFrame = f;
            Fire(false);
            g_quitFrom = f + 30;
        } else {
            const int32_t yaw = YawTo(b, man->place.x, man->place.y), pitch = PitchTo(b, man);
            SteerView(yaw, pitch, true);
            const bool on = std::fabs(Degrees(AngleOff(yaw, (int32_t)b->place.yaw))) < 1.0
                && std::fabs(Degrees(AngleOff(pitch, (int32_t)b->place.pitch))) < 1.0;
            // A tap: a frame down, then up until the next; one every 20 frames.
            const bool tap = on && (f % 20) == 0;
            s.taps += tap;
            Fire(tap);
        }
    }
    if (!g_quitFrom && f == kHitsLimit) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// ---- cover and fire back ------------------------------------------------------------

// A newcomer's win with the opening played through: he waits it out, walks
// toward the range until the patrol is in rifle reach (40 units, outside
// its sight of 25), crouches there and fires on the nearest man, the view
// laid on him by the mouse, until both are down; then he walks round the
// wall's north end to the targets and brings them down. The patrol's rounds
// are not healed.
struct CoverSeen
{
    int32_t gameFrames, menuFrames;
    int32_t openingFrames; // game frames the opening played
    int32_t coverFrame; // the frame he crouched in cover
    int32_t patrolDownFrame, targetsDownFrame;
    int32_t lowestHealth;
    int32_t overFrame, outcome, playerHitPoints;
    int32_t phase, targetsLeft, x, y; // where the run stood at its end
};

CoverSeen g_cover;
int32_t g_coverPhase;
constexpr int32_t kCoverLimit = 62 * 240; // four minutes of play

// The view laid on a person's chest and the button held while it is on.
void FireAt(const Dcb* b, const Dcb* t)
{
    const int32_t yaw = YawTo(b, t->place.x, t->place.y), pitch = PitchTo(b, t);
    SteerView(yaw, pitch, true);
    const bool on = std::fabs(Degrees(AngleOff(yaw, (int32_t)b->place.yaw))) < 1.0
        && std::fabs(Degrees(AngleOff(pitch, (int32_t)b->place.pitch))) < 1.0;
    Fire(on);
}

void CoverFrame()
{
    if (!gamerun_InMission(g_cover.gameFrames, &g_cover.menuFrames)) return;
    CoverSeen& s = g_cover;
    const int32_t f = ++s.gameFrames;
    Dcb* b = Body();
    if (f == 1) s.lowestHealth = 100;
    // The opening, untouched (the lose ending, should it come, plays too).
    if (g_coverPhase == 0 && !s.coverFrame && cine_IsPlaying() && !MissionOver) {
        s.openingFrames++;
        return;
    }
    if (b && b->hit_points < s.lowestHealth) s.lowestHealth = b->hit_points;
    const bool alive = b && !(b->flags & DCB_NOT_ALIVE) && b->hit_points > 0;
    if (alive && !s.overFrame) {
        Dcb* man = NearestPatrolman(b);
        if (g_coverPhase == 0) {
            // Toward the range until the nearest man is 40 units off.
            const int32_t near = man ? Flat(b, man->place.x, man->place.y) : 0;
            if (!man || near > 40 * U) {
                WalkTo(-150 * U, -35 * U, 2 * U, &g_walking);
            } else {
                if (g_walking) Key(SC_W, 0);
                g_walking = false;
                s.coverFrame = f;
                g_coverPhase = 1;
            }
        } else if (g_coverPhase == 1) {
            Tap(f, s.coverFrame + 1, SC_X); // crouch
            if (man) {
                FireAt(b, man);
            } else {
                Fire(false);
                s.patrolDownFrame = f;
                g_coverPhase = 2;
            }
        } else if (g_coverPhase == 2) {
            Tap(f, s.patrolDownFrame + 1, SC_C); // up again
            if (f > s.patrolDownFrame + 10 && WalkTo(-192 * U, -30 * U, U, &g_walking)) g_coverPhase = 3;
        } else if (Dcb* t = NextTarget()) {
            FireAt(b, t);
        } else {
            Fire(false);
            if (!s.targetsDownFrame) s.targetsDownFrame = f;
        }
    }
    if (!s.overFrame && MissionOver) {
        Fire(false);
        if (g_walking) Key(SC_W, 0);
        g_walking = false;
        s.overFrame = f;
        s.outcome = MissionOutcome;
        s.playerHitPoints = b ? b->hit_points : -1;
    }
    if (s.overFrame) Tap(f, s.overFrame + 2, PLAT_SC_RETURN);
    if (!s.overFrame && !g_quitFrom && f == kCoverLimit) {
        g_quitFrom = f;
        s.phase = g_coverPhase;
        s.targetsLeft = CountTargets();
        s.x = b ? b->place.x / U : 0;
        s.y = b ? b->place.y / U : 0;
    }
    gamerun_QuitMission(f, g_quitFrom);
}

class PlayRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        gamerun_Mission = "c1m1.bms";
        g_quitFrom = 0;
    }
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(PlayRun, KilledByThePatrolThePlayerSeesHisBodyCircledAndEscapeYLeavesToTheSinglePlayerScreen)
{
    gamerun_StepHook = DeathStep;
    g_deathWalking = false;
    DeathSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, DeathFrame, g_death, &r, "death.run"));
    gamerun_StepHook = nullptr;
    ASSERT_GT(r.gameFrames, 0) << "the menus did not start the mission";
    EXPECT_STREQ(r.mission, "c1m1.bms");
    EXPECT_EQ(r.patrolSeen, 1);
    ASSERT_GT(r.deadFrame, 0) << "the player did not die";
    ASSERT_GT(r.overFrame, 0) << "the mission did not end";
    EXPECT_EQ(r.outcome, 2) << "lost";
    EXPECT_LE(r.overFrame - r.deadFrame, 62 * 3) << "the loss follows the death within seconds";
    if (r.grenadeUsed) printf("the patrol did not kill the player within a minute: his grenade did\n");
    // The camera circles the body from outside, turning as the game goes on.
    EXPECT_EQ(r.orbitFrames, 62);
    EXPECT_EQ(r.orbitFar, 62);
    EXPECT_NE(r.orbitYawA, r.orbitYawB);
    // The lose screen gives the mission's reason (its lose condition 1).
    EXPECT_STREQ(r.reason, "You were killed on the range.");
    // Escape and Y: out of the Game Loop within 10 seconds (625 updates), on
    // the single-player screen the mission was started from.
    ASSERT_GT(r.escFrame, 0);
    ASSERT_GT(r.leftFrame, 0) << "the game never left the mission";
    EXPECT_LE(r.leftFrame - r.escFrame, 625);
    EXPECT_STREQ(r.screen, "SinglePlayer");
}

TEST_F(PlayRun, TheEyesFollowTheStanceAndAJumpRaisesTheView)
{
    EyesSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, EyesFrame, g_eyes, &r, "eyes.run"));
    ASSERT_GE(r.gameFrames, 330) << "the mission did not run";
    EXPECT_EQ(r.mode, TRACKCAM_OWN_VIEW);
    // The eyes sit at the body's top: 1.75 over the feet standing, 1.25
    // crouched, 0.6875 prone (the body lowers itself onto the ground).
    EXPECT_NEAR(r.stand - r.crouch, U / 2, U / 64);
    EXPECT_NEAR(r.stand - r.prone, U + U / 16, U / 64);
    EXPECT_EQ(r.stood, r.stand);
    // A tap of Space jumps: the view rises over a unit and stays above the
    // standing eyes for the whole time in the air, then comes back down.
    EXPECT_GT(r.jumpTop - r.stood, U);
    EXPECT_GT(r.airborneFrames, 30);
    EXPECT_LE(r.lowInAir, 2) << "the view lags the body by at most a frame each way";
    EXPECT_EQ(r.landed, r.stood);
}

TEST_F(PlayRun, TheKeysAndTheMouseMoveTurnCrouchJumpFireReloadAndSwitchTheWeapon)
{
    ControlsSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ControlsFrame, g_controls, &r, "controls.run"));
    ASSERT_GE(r.gameFrames, 700) << "the mission did not run";

    // The pilot's load-out is in hand: the rifle of the primary column
    // (category 3; the first rank that holds a weapon).
    EXPECT_EQ(r.startSlot, kRifleSlot);

    // A second of W: several units along the heading (yaw 0 is +x).
    EXPECT_EQ(r.startYaw, 0);
    EXPECT_GT(r.forwardX - r.startX, 2 * U);
    EXPECT_NEAR(r.forwardY, r.startY, U / 4);
    // A second of D: to the right of the heading, which is -y.
    EXPECT_LT(r.strafeY - r.forwardY, -2 * U);
    EXPECT_NEAR(r.strafeX, r.forwardX, U / 2); // the walk's last momentum

    // The mouse to the right turns right (the yaw goes down), up looks up.
    // A pass's movement counts four times, spread over its updates, and each
    // update reads its own share plus the one before: 8 x the pixels, times
    // the sensitivity (128) x 2048 >> 16 turn words of 65536. 200 pixels
    // right: 200 x 8 x 4 x 65536 (35.16 degrees); 100 up: half that.
    EXPECT_EQ(r.turnedYaw, -200 * 8 * 4 * U) << Degrees(r.turnedYaw);
    EXPECT_EQ(r.turnedPitch, 100 * 8 * 4 * U) << Degrees(r.turnedPitch);

    // X crouches, Z goes prone, C stands; the stance is in the body's input bits.
    EXPECT_EQ(r.crouched, 1);
    EXPECT_EQ(r.crouchBits, 0x40);
    EXPECT_EQ(r.prone, 1);
    EXPECT_EQ(r.proneBits, 0x20);
    EXPECT_EQ(r.stoodCrouched, 0);
    EXPECT_EQ(r.stoodProne, 0);
    // Space: off the ground and back.
    EXPECT_GT(r.jumpTop - r.groundZ, U / 4);

    // A click fires one round of the 30 in the clip.
    EXPECT_EQ(r.clipBefore, 30);
    EXPECT_EQ(r.clipAfterShot, 29);
    EXPECT_EQ(r.roundsByShot, 1);
    // R reloads: the clip is full again and the reserve paid for it.
    EXPECT_EQ(r.clipBeforeReload, 29);
    EXPECT_EQ(r.reloading, 1);
    EXPECT_EQ(r.clipAfterReload, 30);
    EXPECT_EQ(r.reserveAfterReload, r.reserveBeforeReload - 1);
    // "]" takes the next weapon of the set: the flashbang (category 4, rank
    // 0; statid 18).
    EXPECT_EQ(r.pendingAfterSwitch, 4 * WPN_RANKS);
    EXPECT_EQ(r.slotAfterSwitch, 4 * WPN_RANKS);
    EXPECT_EQ(r.slotTypeAfterSwitch, 18);
}

TEST_F(PlayRun, ThePlayerWalksToTheGunMansItFiresItAndLeavesIt)
{
    GunSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, GunFrame, g_gun, &r, "gun.run"));
    ASSERT_EQ(r.gunFound, 1) << "the mission has its emplaced gun";
    ASSERT_EQ(r.useNodeFound, 1) << "the gun's model has its UseGun point";
    ASSERT_EQ(r.arrived, 1) << "the player did not reach the gun";
    EXPECT_LE(r.distanceToNode, U);

    // Shift beside it mans it: he holds the gun's own weapon.
    EXPECT_EQ(r.mountedOn, 1);
    EXPECT_EQ(r.holdsGunSlot, 1);
    // Half a second of the left button: the gun's rounds (a shot every
    // second update while the button is held), none of the rifle's, each
    // taken from the gun's own store.
    EXPECT_EQ(r.gunAmmoBefore, 250);
    EXPECT_GE(r.gunRounds, 12);
    EXPECT_EQ(r.rifleRoundsOnGun, 0);
    EXPECT_EQ(r.gunAmmoAfter, r.gunAmmoBefore - r.gunRounds);
    // Shift again leaves it, with his rifle back in hand.
    EXPECT_EQ(r.leftGun, 1);
    EXPECT_EQ(r.ownSlotBack, 1);
}

TEST_F(PlayRun, ThePlayerWalksIntoTheHouseOpensTheInnerDoorAndGoesThrough)
{
    DoorSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, DoorFrame, g_door, &r, "door.run"));
    ASSERT_EQ(r.houseFound, 1) << "the mission has its door house";
    ASSERT_GE(r.doorRecord, 0) << "the house has its door part";
    EXPECT_EQ(r.stateAtStart, DOOR_CLOSED);
    EXPECT_EQ(r.stuckAt, 0) << "stuck on leg " << r.stuckAt << " at frame " << r.gameFrames << " at ("
                            << r.stuckX / 65536.0 << ", " << r.stuckY / 65536.0 << ", " << r.stuckZ / 65536.0 << ")";

    // In by the front doorway: room 1 is indoors (region code 4 gives bit 0x2).
    ASSERT_GT(r.reached[2], 0) << "the player did not get into room 1";
    EXPECT_EQ(r.indoorsInRoom1, 1);
    // Walking into the inner door touches its trigger: it swings open
    // (opening, then open).
    ASSERT_GT(r.reached[3], 0) << "the player did not reach the inner door";
    ASSERT_GT(r.openedFrame, 0) << "the door did not start to open";
    EXPECT_EQ(r.stateSeen, DOOR_OPENING);
    EXPECT_GT(r.openFrame, r.openedFrame);
    // Through it into room 2: past the partition (x -30) and still indoors.
    ASSERT_GT(r.reached[4], 0) << "the player did not get through the doorway";
    EXPECT_GT(r.finalX, -30 * U + U / 4);
    EXPECT_GT(r.finalY, -33 * U);
    EXPECT_LT(r.finalY, -27 * U);
    EXPECT_EQ(r.finalIndoorBits & 2, 2);
    EXPECT_EQ(r.finalIndoorFlag, 1);
}

TEST_F(PlayRun, ClearingTheRangeWithTheRifleWinsTheMissionAndOpensTheWall)
{
    EndSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, WinFrame, g_end, &r, "win.run"));
    ASSERT_GE(r.gameFrames, 100) << "the mission did not run";
    EXPECT_EQ(r.targetsAtStart, 2);
    // The targets take a soldier's hits: the range is cleared with a clip, or
    // a clip and a reload at most.
    EXPECT_LE(r.reloads, 1);
    ASSERT_GT(r.targetsDownFrame, 0) << "the targets still stand";
    ASSERT_GT(r.overFrame, 0) << "the mission did not end";
    EXPECT_EQ(r.outcome, 1) << "won";
    EXPECT_GT(r.playerHitPoints, 0);

    // The pilot's record holds the win, and the single-player screen now
    // heads its campaign list with mission 2, open; mission 3 stays locked.
    EXPECT_EQ(r.plays, 1);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.best, 1);
    EXPECT_STREQ(r.screen, "SinglePlayer");
    EXPECT_EQ(r.c1m1Flags, (uint32_t)MIS_INSTANT_ACTION);
    EXPECT_EQ(r.c1m2Flags, (uint32_t)MIS_CAMPAIGN);
    EXPECT_STREQ(r.label0, "The Wall");
    EXPECT_NE(r.row0, MENU_STATE_DISABLED);
    EXPECT_EQ(r.row1, MENU_STATE_DISABLED);
}

TEST_F(PlayRun, AGrenadeDroppedAtHisFeetKillsThePlayerAndLosesTheMission)
{
    EndSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, LoseFrame, g_end, &r, "lose.run"));
    ASSERT_GE(r.gameFrames, 100) << "the mission did not run";
    EXPECT_GE(r.grenadeInHand, 1) << "key 5 takes the frag grenade";
    ASSERT_GT(r.overFrame, 0) << "the mission did not end";
    EXPECT_EQ(r.outcome, 2) << "lost";
    EXPECT_LE(r.playerHitPoints, 0);
    // The loss is recorded; mission 2 stays locked.
    EXPECT_EQ(r.plays, 1);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.c1m2Flags, (uint32_t)(MIS_CAMPAIGN | MIS_LOCKED));
}

TEST_F(PlayRun, KeysOneToSevenTakeTheWeaponOfTheirLabelAndTheStartFindsEveryWeapon)
{
    KeysSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l" }, KeysFrame, g_keys, &r, "keys.run"));
    ASSERT_GE(r.gameFrames, kFirstKey + kKeys * kKeyGap) << "the mission did not run";

    // A fresh pilot's list: the automatic rifle in hand, then each key's
    // weapon from the list (the command table's labels). The primary column
    // holds the rifle twice: key 3 gives its first rank (single shot), and
    // again the next (automatic).
    EXPECT_STREQ(r.startName, "WPN_CAR15AUTO");
    static const struct
    {
        const char* label;
        const char* weapon;
    } kWant[kKeys] = {
        { "Knife", "WPN_KNIFE" },
        { "Sidearm", "WPN_colt45" },
        { "Primary", "WPN_CAR15" },
        { "Primary", "WPN_CAR15AUTO" },
        { "Flashbang", "WPN_GRENADEFB" },
        { "FragGrenade", "WPN_GRENADEHE" },
        { "SmokeGrenade", "WPN_GRENADESM" },
        { "Accessory", "WPN_AT4" },
    };
    for (int32_t k = 0; k < kKeys; k++) {
        EXPECT_STREQ(r.names[k], kWant[k].weapon) << "key " << kKeyOf[k] << " (" << kWant[k].label << ")";
        EXPECT_EQ(r.categories[k], kKeyOf[k]) << "key " << kKeyOf[k] << " (" << kWant[k].label << ")";
    }

    // The start's error log: the mission ran, and every weapon of the
    // pilot's list and the fallback clip were found.
    std::istringstream log(test_ReadFile("_errlog.txt"));
    bool started = false;
    for (std::string line; std::getline(log, line);) {
        started |= line.find("Weapon Table CRC") != std::string::npos;
        std::string lower = line;
        for (char& c : lower)
            c = (char)tolower((unsigned char)c);
        EXPECT_EQ(lower.find("couldn't find"), std::string::npos) << "the error log says: " << line;
    }
    EXPECT_TRUE(started) << "no mission start in the error log";
}

TEST_F(PlayRun, TheGrenadeInHandIsDrawnInTheView)
{
    gamerun_UseOpenGl(6);
    HandSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, HandFrame, g_hand, &r, "hand.run"));
    ASSERT_EQ(r.read, 1) << "the frames were not read";
    ASSERT_STREQ(r.fragName, "WPN_GRENADEHE");
    // The knife shows no olive. The frag, 0.07 units across half a unit
    // ahead, covers some 80 x 80 pixels, its lower part in the hand.
    EXPECT_LT(r.oliveWithKnife, 200);
    EXPECT_GT(r.oliveWithFrag - r.oliveWithKnife, 3000)
        << r.oliveWithKnife << " olive pixels with the knife, " << r.oliveWithFrag << " with the frag";
}

TEST_F(PlayRun, TheAutomaticRifleFiresAtItsDefinitionsRateAndPausesToReload)
{
    g_rateRounds = RoundCount {};
    g_firing = false;
    RateSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, RateFrame, g_rate, &r, "rate.run"));
    EXPECT_STREQ(r.weapon, "WPN_CAR15AUTO");
    // "weapon.def": a fire action of 1 frame and a recoil of 2, a reload of
    // 155. A round takes both and a frame for each move of the state
    // machine, into fire and into recoil: 5 frames, 12.4 a second.
    EXPECT_EQ(r.fireDelay, 1);
    EXPECT_EQ(r.recoilDelay, 2);
    EXPECT_EQ(r.reloadDelay, 155);
    EXPECT_EQ(r.clipAtStart, 30);
    ASSERT_EQ(r.shots, 40) << "the rifle stopped firing";
    // Over the first 2 s (124 frames) of the held button: a round at 0, 5,
    // ..., 120: 25 rounds.
    int32_t inTwo = 0;
    for (int32_t i = 0; i < r.shots; i++)
        inTwo += r.shotFrame[i] < r.shotFrame[0] + 124;
    EXPECT_EQ(inTwo, 25);
    for (int32_t i = 1; i < 30; i++)
        EXPECT_EQ(r.shotFrame[i] - r.shotFrame[i - 1], 5) << "round " << i;
    EXPECT_GE(r.rounds, 40) << "rounds the body made";
    // The reload holds the rifle for its time (the magazine is full at
    // once, as the server answers the notice), then it fires on.
    EXPECT_GE(r.shotFrame[30] - r.shotFrame[29], 155);
    EXPECT_LE(r.shotFrame[30] - r.shotFrame[29], 155 + 20);
}

TEST_F(PlayRun, RifleHitsOnAPatrolmanKillHimWithinTheHitsOfOurDamageData)
{
    g_firing = false;
    HitsSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, HitsFrame, g_hits, &r, "hits.run"));
    ASSERT_EQ(r.placed, 1);
    // "items.def": the patrolman has 100 hit points and armour 10; "ammo.def":
    // a rifle round of the player takes 20 (past the armour), three times
    // that in the head. Five body hits at most.
    EXPECT_EQ(r.manHitPoints, 100);
    ASSERT_GT(r.downFrame, 0) << r.hits << " hits in " << r.taps << " taps did not drop him";
    EXPECT_GE(r.hits, 1);
    EXPECT_LE(r.hits, 5);
    // Every hit takes a round's damage or more (the last what was left).
    for (int32_t i = 0; i + 1 < r.hits && i < 12; i++)
        EXPECT_GE(r.lost[i], 20) << "hit " << i;
}

TEST_F(PlayRun, ANewcomerWhoTakesCoverAndFiresBackWinsAfterTheOpening)
{
    gamerun_Cinematics = 1;
    g_coverPhase = 0;
    g_walking = g_firing = false;
    CoverSeen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, CoverFrame, g_cover, &r, "cover.run"));
    gamerun_Cinematics = 0;
    EXPECT_GT(r.openingFrames, 800) << "the opening did not play through";
    ASSERT_GT(r.coverFrame, 0) << "never came within reach of the patrol";
    ASSERT_GT(r.patrolDownFrame, 0) << "the patrol still stands (lowest health " << r.lowestHealth << ")";
    ASSERT_GT(r.overFrame, 0) << "the mission did not end: step " << r.phase << " at " << r.x << ", " << r.y
                              << " with " << r.targetsLeft << " targets up";
    EXPECT_EQ(r.outcome, 1) << "won";
    EXPECT_GT(r.playerHitPoints, 0);
}

} // namespace
