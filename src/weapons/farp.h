// FARP pads: landing pads placed in a mission where the local player's
// helicopter is re-armed and repaired, and, with its engine off, the FARP
// menu in which the player picks the stores of its fourteen hardpoints. The
// helicopter's think calls farp_CheckPad, farp_ServiceOnLanding and
// farp_MarkPadUsed (see "Calls from the helicopter" below) and gives the
// module its store operations through FarpHeli. A soldier or a ground
// vehicle of the local player that comes to rest on a pad is served too:
// ammunition filled and hit points back to full (farp_UpdateLocal, every
// update). The game models no fuel.
#pragma once
#include <cstdint>

#include "core/lineread.h"
#include "core/math.h"

struct Dcb;

enum
{
    FARP_HARDPOINTS = 14,
    FARP_INTERNAL_HARDPOINTS = 6, // 6..13 need the external stores fitted
    FARP_PIECES = 9,
    FARP_POSITIONS = 17,
    FARP_PIECE_NAME = 13, // 12 characters
    FARP_PAD_ITEM = 4356, // the pad's item, by short id
    FARP_ON_PAD = 6144, // pad distance (65536 = the pad's reach) that counts as on it
    FARP_OPTIONS = 7, // 0..6, then 7 the accept button
    FARP_ACCEPT = 7,
    FARP_COMMAND_FILTER = 8, // the command category the menu lets through
    FARP_GUN_ROUNDS = 500,
    FARP_GUN_ROUNDS_UNLIMITED = 999,
};
constexpr int32_t FARP_NO_PAD = 0x7FFFFFFF;

// Store kinds (the low four bits of a hardpoint byte).
enum : int32_t { FARP_NONE = 0, FARP_STINGER = 1, FARP_HYDRA = 3, FARP_HELLFIRE = 5 };

struct FarpLoadout
{
    int32_t kind[FARP_HARDPOINTS];
};
extern const FarpLoadout FarpPresetA, FarpPresetB;

// Which stores a FARP offers: the server's settings (its own in single
// player), or on a client the copy the server sent at join.
struct FarpServices
{
    int32_t gun, hydra, stinger, hellfire, external;
};
extern FarpServices FarpServerServices;
// The game's gun-rounds setting: -1 fills the gun with 999 rounds.
extern int32_t FarpGunRoundsSetting;

// "farppos.def": the menu's box and its pictures, on the virtual
// 1024 x 768 screen; colours are 0xFF000000 | r << 16 | g << 8 | b.
struct FarpLayout
{
    int32_t x, y, w, h;
    char piece[FARP_PIECES][FARP_PIECE_NAME];
    int32_t pos[FARP_POSITIONS][2]; // in picture 0's pixels
    int32_t armhp[FARP_HARDPOINTS][2];
    uint32_t colour, grayed, font, highlight;
    int32_t count[4][2]; // Hydra, Stinger, Hellfire, hardpoints
};
extern FarpLayout FarpPos;

// What the menu shows of the helicopter's stores.
struct FarpSummary
{
    int32_t storesFitted;
    int32_t hydra, stinger, hellfire, hardpoints;
    int32_t kind[FARP_HARDPOINTS];
};

struct FarpMenu_t
{
    int32_t open;
    int32_t selection; // 0..7
    FarpServices offered; // taken when the menu opens
    Dcb* usedPad; // multiplayer: a pad that is no FARP for this player
    FarpLoadout saved;
    int32_t savedFlag;
    FarpSummary summary;
    Dcb* heli; // the helicopter the menu serves
};
extern FarpMenu_t FarpMenu;

// Set while the local player is being served at a FARP pad (the missions'
// events read it).
extern int32_t FarpServiceFlag;

// The helicopter's store operations (its module installs them; a null one
// does nothing). Hardpoint indexes 0..13; -1 for none.
struct FarpHeliOps
{
    void (*setStore)(Dcb* heli, int32_t hardpoint, int32_t kind);
    int32_t (*freeHardpoint)(Dcb* heli); // the first free one, -1 when full
    int32_t (*findStore)(Dcb* heli, int32_t kind); // a hardpoint holding the kind, -1 none
    void (*clearHardpoint)(Dcb* heli, int32_t hardpoint);
    void (*clearStores)(Dcb* heli);
    void (*toggleStores)(Dcb* heli); // fits or removes the external stores
    void (*rearm)(Dcb* heli);
    void (*saveLoadout)(Dcb* heli, FarpLoadout* out);
    void (*restoreLoadout)(Dcb* heli, const FarpLoadout* loadout);
    void (*applyWeaponRules)(Dcb* heli);
    void (*fillAllowedStores)(Dcb* heli);
    void (*repair)(Dcb* heli);
    void (*startEngine)(Dcb* heli);
    void (*setGunRounds)(Dcb* heli, int32_t rounds);
    // The stores as they are: the external stores fitted (1/0), and the kind
    // of each hardpoint.
    int32_t (*readStores)(Dcb* heli, int32_t kinds[FARP_HARDPOINTS]);
    // A client sends the helicopter's state to the server (packer mode 2 or 3).
    void (*sendState)(Dcb* heli, int32_t packerMode);
};
extern FarpHeliOps FarpHeli;

// ---- mission start and teardown ----
// "farppos.def" through the keyed reader (cleared first, the menu closed):
// 0, or the reader's error.
int farp_LoadLayout(const char* fileName, uint32_t key);
int farp_ParseLayoutLine(TokenLine* line, int32_t lineNumber);
// The menu's pictures of the layout; a missing one is left out.
void farp_LoadPieces();
void farp_FreePieces();
// The pad item type (short id 4356, its models loaded); outside
// multiplayer the saved load-out is forgotten.
void farp_Init();

// ---- pads ----
// 1 when the object is a pad (its item is the pad type), except the pad this
// player used last in a multiplayer game.
int farp_IsFarpObject(const Dcb* object);
// Distance to the nearest pad but the used one, relative to its reach
// (65536 = half the pad's diagonal + 87.5 units); FARP_NO_PAD for any
// object but the local player's (body or vehicle), or with no pad.
int32_t farp_PadDistance(const Dcb* vehicle);
// Forgets the used pad, then makes the nearest pad to the point (over all
// pads) the used one and moves the point to it: 1, or 0 with no pad.
int farp_FindNearestPad(FixedVec* point, Dcb** usedPad);

// ---- calls from the helicopter's think and set-up ----
void farp_CheckPad(Dcb* heli); // engine off: the menu opens on a pad
void farp_ServiceOnLanding(Dcb* heli);
void farp_MarkPadUsed(Dcb* heli);
int farp_OpenMenu(Dcb* heli);
void farp_CloseMenu(Dcb* heli);
void farp_ApplySavedLoadout(Dcb* heli);
// Store steps of one kind: 1 when something changed (step 1 adds one,
// -1 removes one, 0 removes all of the kind).
int farp_StepHydra(Dcb* heli, int32_t step);
int farp_StepStinger(Dcb* heli, int32_t step);
int farp_StepHellfire(Dcb* heli, int32_t step);

// ---- the menu ----
// The first modal consumer of the command dispatch: 1 swallows the command.
int farp_MenuCommand(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
// 1 when the option (0..6) can be chosen with the offers the menu took.
int farp_OptionAvailable(int32_t option);
// The HUD pass: draws the menu while it is open.
void farp_DrawMenu();

// ---- a soldier or ground vehicle on a pad ----
// Every update: the local player's body (or the vehicle it rides) alive, on
// the ground and at rest on a pad is served once per arrival: its
// ammunition filled and its hit points back to the maximum; the service
// flag stays set while it is there.
void farp_UpdateLocal();
