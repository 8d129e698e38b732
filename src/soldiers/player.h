// The local player: the one person this machine's user controls. Its state
// is one global block that player_initPlayer clears and fills at every
// mission start: the body, the weapon slots it carries, its reserves, view
// and scope state, hit flashes and timers. The "troop" control type's
// callbacks (soldiers/troop.h) drive it from the command queue.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "weapons/wpnslots.h"
#include "world/playerstart.h" // PlayerStart: the drawing reads it too
#include "world/tick.h" // WorldFrozenFlag: the terrain reads it too

// A command handler: non-zero when it consumed the command.
typedef int (*CmdHandlerFn)(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
typedef void (*CmdPerPassFn)();

struct Dcb;
struct WsndTrigger;

enum
{
    PLAYER_START_INDEX = 54, // category 3, rank 0
    PLAYER_GOALS = 64,
    PLAYER_WEAPON_LIST_BYTES = 40,
};

struct LocalPlayer_t
{
    // The player's body; null when it has no player in the world. The
    // message layer knows it as `object` and never overwrites it with a
    // state from the server.
    union {
        Dcb* body;
        Dcb* object;
    };
    WeaponSlot* pendingSlot; // the slot most recently equipped
    WeaponSlotSet* slots; // the set in use
    int32_t heloWord; // the helicopter's
    uint8_t* savedSlotState; // 1440 bytes
    WeaponSlot* specialSlot;
    WeaponSlot* slotBeforeSpecial;
    int32_t reserves[WPN_CLASSES];
    int32_t sharedClips[WPN_SHARED_CLIPS];
    int32_t currentIndex; // category x 18 + rank of the current slot
    int32_t scopeOn;
    int32_t crouched, prone;
    int32_t radarRange, mapRange; // 16.16
    Dcb* linkedObject;
    int32_t hitShake; // 0..255
    int32_t hitFlash; // 0..255
    int32_t blastFlash;
    int32_t screenTint;
    const WsndTrigger* lockOnSound;
    Orient viewOrient;
    FixedMatrix viewMatrix;
    int32_t viewShake[3];
    int32_t weaponOffset[3];
    int32_t inputLocked; // fire, throw, weapon choice and reload wait while set
    uint8_t binocularsOn;
    int32_t randomShake[2];
    int32_t nightVision;
    int32_t goalCount;
    void* goals[PLAYER_GOALS];
    int32_t dotSize; // 0..2
    int32_t grenadeHoldStart; // tick the right button went down with a grenade; 0 = none
    int32_t medicWait;
    WeaponListItem weaponList[WPN_LIST_ENTRIES];

    // The input passes' words.
    int32_t hasBody; // a body exists (a mission runs)
    int32_t bodyAlive;
    // The control type of the body's item definition ("troop", "pilot"; null
    // has neither).
    CmdHandlerFn controlHandler;
    CmdPerPassFn controlPerPass;
    int32_t moveRequest; // soldier movement request word, cleared every pass
    int32_t viewRequest; // bits 0x10 and 0x40 (camera left, right) cleared every pass
    int32_t zoomLevel; // > 0 while the zoomed view of a scoped weapon is in use
    int32_t grenadeReady; // current weapon is a grenade that can take a fire request and has ammunition

    // The game frame's words: the update count at the body's death, the
    // follow-camera mode the player chose, and 1 while the camera circles
    // the dead body (cleared with the record, so every mission starts at 0).
    // The binocular aim offsets are randomShake; the white flash is
    // blastFlash and the blue tint screenTint.
    int32_t deathUpdate;
    int32_t chosenCamMode;
    int32_t deathCamera;

    // The player's aim, taken every 16th tick by the body's tick: the object
    // the line of sight from the eyes meets first (null when none), the point
    // it meets (the object's, the ground's or 1000 units ahead) and the
    // distance to that point (16.16). The HUD's target marker reads them.
    Dcb* lookObject;
    FixedVec aimPoint;
    int32_t aimDistance;
};
extern LocalPlayer_t LocalPlayer;
// The player's option word: 0x2 no keyboard turning, 0x800 the player's
// object is never a seeker's target, 0x40000 nearest-object queries hit
// triangles in place of volumes.
extern int32_t GameOptionBits;

// The local set (the player's own when no server slot holds it), the area
// the saved slot state is kept in, and the slot current at teardown.
extern WeaponSlotSet LocalSlotSet;
extern uint8_t LocalSavedSlotState[WPN_SAVED_SLOTS_BYTES];
extern int32_t SavedCurrentIndex;
// Set at teardown when the mission ended with a restart (end code 8).
extern int32_t KeepWeapons;

void player_Reset();
// 1 when the player's body exists and is alive.
int player_IsAlive();

// Mission start: 1, or 0 when no body of this machine's player exists (the
// mission cannot run; the error log says so).
int player_initPlayer();
void player_EquipSlot(WeaponSlot* slot);
int player_SelectSlot(int32_t index);
void player_SelectCategory(int32_t index);
void player_CycleWeapon(int32_t direction);
int player_PickUpWeapon(Dcb* taker, Dcb* weaponObject);
int player_RequestDropWeapon(Dcb* person);
int player_DropWeapon(Dcb* person);
void player_SaveSlots();
// Mission teardown: the end code decides whether the next start keeps the
// weapons.
void player_EndMission(int32_t endCode);
void player_RefillAmmo(Dcb* person);
void player_StepZero(int32_t step);
void player_GetZoomLevel(int32_t* level, int32_t* maximum);
void player_Zoom(int32_t in);
void player_HitFlash(Dcb* victim, Dcb* source);
void player_RandomShake();
void player_FrameUpdate();
// The current slot of the body (its current-slot link); null without.
WeaponSlot* player_CurrentSlot();

// What the player's commands ask of modules not built yet: the weapon state
// machine's requests, messages to the server, and sounds. Each answers 0 /
// does nothing until its owner installs it; tests record the calls.
struct PlayerHooks
{
    int (*requestFire)(WeaponSlot* slot);
    int (*pullTrigger)(WeaponSlot* slot, int32_t command, int32_t strength);
    int (*requestReload)(WeaponSlot* slot);
    int (*requestSwitchRank)(WeaponSlot* slot);
    int (*requestSwitchFrom)(WeaponSlot* slot);
    // Message 29 with the requested stance (170 crouch, 171 prone, 173 stand).
    void (*sendStance)(int32_t stance);
    // Message 25 (pick-up) and message 24 (drop: create an object).
    void (*sendPickUp)(int32_t poolIndex);
    void (*sendDrop)(Dcb* person, int32_t itemType, int32_t weaponId, const FixedVec* at, BinAngle yaw,
        BinAngle pitch, int32_t mode);
    void (*use)(Dcb* body); // mount_Use
    void (*noWeaponSound)();
    void (*zeroSound)();
    void (*zoomSound)();
    // The mission script's "fired" flag for a category: non-zero when the
    // script blocks that category.
    int (*scriptFired)(int32_t category);
    void (*nightVisionSound)(int32_t on);
    void (*scrollLockOff)();
};
// Null puts every hook back to its absent form.
void player_SetHooks(const PlayerHooks* hooks);
const PlayerHooks* player_Hooks();

// Set by mission start: a mission runs (the player code reads it).
extern int32_t PlayerMissionRunning;
