// The player's helicopter ("hlbn" items): its tuning file "h7ctrl.cfg", its
// state, the 16-ms flight step that turns the pilot's control words into
// lift, attitude rates and velocity, its systems (rotor, gear, bay, engine
// loops), dead reckoning of other machines' copies, and its network state.
//
// Units: positions 16.16 world units, angles BinAngle, sines 2^22 = 1.0;
// velocities are units per step and rates BinAngle per step, a step being one
// 16-ms game update.
//
// The helicopter's own record is too large for the object's class words
// (pointers are 64 bits here): each helicopter holds one of HLBN_STATES
// records of a module pool, found through its first class word.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct Orient;
struct NetStateCursor;

enum : int32_t
{
    HLBN_STATES = 16,
    HLBN_ROTOR_FULL = 0x11C71C60, // 25 degrees a step
    HLBN_ROTOR_FRACTION_DIV = 4551, // rotor speed / this = 16.16 fraction of full speed
    HLBN_COLLECTIVE_MAX = 8191,
    HLBN_COLLECTIVE_HEIGHT = 2400, // raw height units per collective step
    HLBN_GRAVITY = 0x538, // 0.0204 units per step per step
    HLBN_NO_MODEL_CLEARANCE = 0x20000, // 2.0
    HLBN_HARDPOINTS = 14,
    HLBN_GUN_ROUNDS = 500,
    HLBN_GUN_ROUNDS_UNLIMITED = 999,
    HLBN_FLARES = 200,
    // Bounded integration: a position farther than this from the origin, a
    // speed above this many units a step or a rate above this BinAngle a step
    // is no flight but an overflow, and the helicopter is put back to rest.
    HLBN_SANE_POSITION = 0x7F000000,
    HLBN_SANE_SPEED = 0x100000, // 16 units a step (1000 a second)
    HLBN_SANE_RATE = 0x40000000, // 90 degrees a step
    HLBN_CHASE_DISTANCE = 0xE0000, // 14.0 behind the helicopter in the chase view
    // The chase orbit's pitch turns the camera's arm nose-up for a positive
    // offset, which puts the camera under the helicopter (in the grass on
    // the ground): the arm is pitched down to look on it from above.
    HLBN_CHASE_PITCH = -0x0B60B60B, // 16 degrees above it
    HLBN_SIGNATURE_MAX = 1500, // the detection values' ceiling, whole units
    HLBN_ROTOR_DISC_ABOVE = 99420533, // a third of full rotor speed: the disc shows above
    HLBN_ROTOR_BLADES_BELOW = 198841066, // two thirds: the blades show below
    HLBN_ROTOR_STRIKE_DAMAGE = 100, // a rotor strike with rotor damage on
    HLBN_ROTOR_STRIKE_SCRATCH = 6, // ... and with it off
};

// HeloFlag bits.
enum : uint32_t
{
    HLBN_GEAR_PARTS = 0x7,
    HLBN_GEAR_DOWN = 0x8,
    HLBN_ENGINE_ON = 0x10,
    HLBN_STORES_FITTED = 0x40,
    HLBN_BAY_OPEN = 0x400,
    HLBN_BAY_FITTED = 0x800,
    HLBN_ALTIMETER_MODE = 0x2000,
    HLBN_FREE_LOOK = 0x4000,
    HLBN_LANDED = 0x10000,
    HLBN_COLLECTIVE_AXIS = 0x20000,
    HLBN_AT_FARP_PAD = 0x40000,
    HLBN_GEAR_MOVED = 0x80000,
    HLBN_NEW_FLAGS = 0x4381F,
};

// HeloDamage bits.
enum : uint16_t
{
    HLBN_DMG_WORN = 0x1,
    HLBN_DMG_ROTOR = 0x2,
    HLBN_DMG_TAIL_ROTOR = 0x4,
    HLBN_DMG_ENGINES = 0x8,
    HLBN_DMG_GEAR = 0x10,
    HLBN_DMG_BAY = 0x20,
};

// The values of "h7ctrl.cfg"; one set for the program.
struct HeloFlightModel
{
    int32_t lowAlt, medAlt, highAlt; // 16.16
    int32_t spinUpTime, spinDownTime; // whole seconds
    int32_t medFadeInStart, medFadeInEnd, medFadeOutStart, medFadeOutEnd;
    int32_t medPitchStart, medPitchEnd, medPitchStartP, medPitchEndP;
    int32_t crsFadeInStart, crsFadeInEnd, crsPitchStartP, crsPitchEndP;
};
extern HeloFlightModel HeloModel;

// The pilot's control words of one input pass. The input pass clears them
// all at its start except the collective steps, which persist.
struct PilotControls
{
    uint32_t request; // bits 0..3 collective code; 0x10 flip free look; 0x40 cyclic axis; 0x100 collective
                      // axis; 0x200 full power
    uint32_t toggles; // 0x10 engine, 0x20 gear, 0x40 bay, 0x80 jettison
    int16_t cyclicPitch;
    int16_t spareAxis;
    int16_t cyclicRoll;
    int16_t collectiveAxis;
    int16_t collectiveSteps;
    int16_t pedal;
    int16_t lookPitch, lookYaw;
};
extern PilotControls PilotCtl;

// The flight options of the pilot the game started with.
struct HeloOptions
{
    int32_t slipControl, limitCyclic, rotorDamage, altitudeMode;
};
extern HeloOptions HeloOpts;

struct HeloState
{
    Dcb* owner; // null: a free record
    uint32_t flags; // HeloFlag
    uint32_t rotorSpeed;
    uint32_t rotorPhase;
    int32_t lastCollectiveAxis;
    int32_t collective, collectiveGoal, previousCollective;
    int32_t groundClearance;
    Dcb* designated;
    int16_t pedalAccumulator;
    uint16_t engineLoad;
    uint16_t gear[3];
    uint16_t bay;
    int16_t lookYaw, lookPitch;
    int16_t lookYawChange, lookPitchChange;
    int16_t sideslip, pitchWord;
    int16_t turretYaw, turretPitch;
    uint16_t gunRounds;
    uint8_t hardpoints[HLBN_HARDPOINTS];
    FixedVec aim;
    uint16_t damage; // HeloDamage
    int16_t firedTimer;
    uint8_t gunTail;
    uint8_t flares;
    FixedVec rates; // yaw, pitch, roll rate a step
    FixedVec goal; // dead reckoning: position ...
    Orient goalPlace; // ... and attitude received from the network
    uint32_t orthoTick;
    uint16_t downwash; // handle of the rotor's downwash volume
    int16_t pendingDamage; // client: own damage for the next report
    int32_t resets; // times the bounded integration put it back to rest
    int16_t weaponKind; // HLBN_KIND_*
    int16_t fireWait; // updates until the next round may leave
    Dcb* target; // the locked target, null when none
    uint8_t lockBits; // HLBN_LOCK_*
    // What its last outside draw hung on it: bit p for a store drawn at
    // hardpoint p, and the rounds those stores showed.
    uint16_t drawnStores;
    uint16_t drawnRounds;
    // Another machine's helicopter: 1 once a flight record has been taken
    // (the first only sets the state the copy starts from).
    uint8_t flightHeard;
};
extern HeloState HeloStates[HLBN_STATES];

// 1 for an object of the helicopter's class.
int hlbn_Is(const Dcb* object);
// The helicopter's record (taken from the pool on first use), or null for
// any other object or a full pool.
HeloState* hlbn_State(Dcb* object);
// The helicopter the local player flies, or null.
Dcb* hlbn_LocalHeli();
// 1 when this machine flies the helicopter: the local player's, or on the
// game's server one that nobody pilots.
int hlbn_FlownHere(const Dcb* heli);

// ---- the tuning file ----
void hlbn_DefaultFlightModel(HeloFlightModel* m);
// A line's key and value into the model: 1 when the key is one of the
// file's, else 0. Keys are compared without regard to case.
int hlbn_SetFlightValue(HeloFlightModel* m, const char* key, const char* value);
// The file's text (CR LF or LF lines, any length) into a model that starts
// from the defaults: the count of lines that set a value.
int32_t hlbn_ReadFlightModelText(HeloFlightModel* m, const char* text, size_t length);
// The model as the file's text (CR LF lines, every key the flight step
// uses, in the file's own numbers): bytes written, -1 when cap is short.
int32_t hlbn_WriteFlightModelText(const HeloFlightModel* m, char* out, size_t cap);
// The file's keys in order (the accepted keys without effect last): the
// name, the model's value for it (0 for those) and whether it is used; null
// past the last.
int32_t hlbn_FlightKeyCount();
const char* hlbn_FlightKeyName(int32_t i, int32_t* value, const HeloFlightModel* m, int32_t* used);
// Reads "h7ctrl.cfg" from the game's folder into HeloModel (defaults when it
// is missing).
void hlbn_LoadFlightModel();

// ---- the flight step ----
// Moves the angle to the goal when it is within maxStep (1), else by maxStep
// toward it (0); then clamps it to [low, high], -1 when a clamp applied.
int hlbn_StepToward(int32_t* angle, int32_t goal, int32_t maxStep, int32_t high, int32_t low);
// What the flight step reads of the world; the game's own by default, a test
// may put in its own.
struct HeloWorld
{
    int32_t (*support)(Dcb* heli, int32_t dx, int32_t dy); // support height under the offset point
    int32_t (*smoothGround)(int32_t x, int32_t y);
    int32_t (*waterLevel)();
    int32_t isHost;
    int32_t externalCamera;
};
extern HeloWorld HeloWorldIn;
// Makes HeloWorldIn the game's own queries.
void hlbn_UseGameWorld();
// One 16-ms flight step of a helicopter flown on this machine, from PilotCtl.
void hlbn_FlightControl(Dcb* heli, PilotControls* controls);
// Damage of the flight step: the host's hit points drop at once (floor 0); a
// client's own helicopter keeps it for its next report.
void hlbn_Damage(Dcb* heli, int32_t amount);
// The obstacle step of the flight step: the body and the rotor against the
// helicopter's near list. t is the translation (moved out of what it
// touches), v the horizontal velocity (kicked back by a rotor strike). The
// count of rotor strikes.
int32_t hlbn_Obstacles(Dcb* heli, int64_t t[3], int64_t v[2]);
// The model's parts the helicopter's state hides (bit i for node i): the
// blades at speed, the rotor disc when slow, the stub wings without the
// stores, the gear parts while the gear is stowed, the bay doors without
// the bay.
uint32_t hlbn_HiddenParts(const Dcb* heli);
// The hardpoints the outside draw hangs a store on (bit p for position p):
// those loaded with a store that has a model, the bay's only while the bay
// is not shut, the wings' only with the stores fitted.
uint32_t hlbn_StoresShown(const Dcb* heli);
// The crew's voice line (queued), a sound at the helicopter, and a shake of
// the local pilot's view (0..255), each by name; nothing for a name the
// mission's sounds lack.
// Jettison: the stub wings fly off as debris pieces, each pushed outward
// from the cabin (0.0645 units a step) on top of the helicopter's own speed.
// The count of pieces thrown.
int32_t hlbn_ThrowWings(Dcb* heli);
void hlbn_Voice(Dcb* heli, const char* name);
void hlbn_Sound(Dcb* heli, const char* name);
void hlbn_Shake(Dcb* heli, int32_t amount);
// Puts the helicopter to rest where it is, level, with no speed, and counts
// the reset (the bounded integration's way out).
void hlbn_ResetSafe(Dcb* heli, const char* why);

// ---- the helicopter over its life ----
void hlbn_MissionSetup();
void hlbn_Init(Dcb* heli);
void hlbn_Event(Dcb* heli, int32_t event, int32_t argument);
// The move function: once a game update.
void hlbn_Tick(Dcb* heli);
void hlbn_SystemsStep(Dcb* heli);
// The detection values of every step: near (the object's heat signature)
// and far (its radar signature), whole units, grown for a while after a
// store is fired, by the stores, an open bay, the gear and the height.
void hlbn_UpdateSignature(Dcb* heli);
void hlbn_Destroy(Dcb* heli);
void hlbn_StopMotion(Dcb* heli);
void hlbn_StartEngine(Dcb* heli);
void hlbn_Repair(Dcb* heli);
// The engine and rotor loops of the helicopter (layers of the emitter table).
void hlbn_Sounds(Dcb* heli, int32_t local);

// ---- the network state ----
enum : int32_t
{
    HLBN_NET_TARGET = 1,
    HLBN_NET_STORES = 2,
    HLBN_NET_HEALTH = 3,
    HLBN_NET_OWN = 10,
    HLBN_NET_FULL = 11,
    HLBN_NET_POSITION = 12,
    HLBN_NET_FULL_BYTES = 41,
    HLBN_NET_OWN_BYTES = 43,
    HLBN_NET_STORES_BYTES = 16,
    HLBN_NET_HEALTH_BYTES = 4,
    HLBN_NET_TARGET_BYTES = 4,
};
// The flight record of kinds 10, 11 and 12.
struct HeloNetFlight
{
    int32_t x, y, z;
    uint8_t yaw, pitch, roll; // top bytes of the angles
    int32_t vx, vy, vz;
    uint32_t flags;
    int32_t turret; // low 16 bits yaw, high 16 bits pitch
    uint16_t aimX, aimY, aimZ; // top 16 bits of the aim point
    uint16_t pendingDamage; // kind 10 only
};
// Writes the record (with the damage field when own is set): bytes written,
// -1 when the room is short.
int32_t hlbn_WriteFlight(const HeloNetFlight* f, int32_t own, uint8_t* out, int32_t room);
// Reads a record of exactly the kind's length: 0, or -1 for a short or
// long one.
int32_t hlbn_ReadFlight(const uint8_t* in, int32_t length, int32_t own, HeloNetFlight* out);
// A received flight's range check: 1 when every value is one a helicopter
// in flight can have.
int hlbn_FlightInRange(const HeloNetFlight* f);
// The class's state packer.
int32_t hlbn_StatePacker(NetStateCursor* c);
// The server's test of a client's report on a helicopter: 1 only when the
// sender's living body holds its pilot's seat.
int hlbn_SenderFlies(const Dcb* heli, const Dcb* senderBody);

// ---- weapons ----
// Weapon kinds (the groups the pilot selects); a store type on a hardpoint
// is the kind it fires.
enum : int32_t
{
    HLBN_KIND_AIR_TO_AIR = 1,
    HLBN_KIND_ROCKETS = 3,
    HLBN_KIND_ANTI_TANK = 5,
    HLBN_KIND_GUN = 6,
    HLBN_KIND_ARTILLERY = 7, // a call for the game's artillery onto the aim point
    HLBN_KIND_SQUAD = 8, // the squad's commands: fires nothing
    HLBN_KIND_FLARE = 9,
    HLBN_GUN_WAIT = 4, // updates between gun rounds
    HLBN_ROCKET_WAIT = 20,
    HLBN_MISSILE_WAIT = 40,
    HLBN_FLARE_WAIT = 6,
    HLBN_POS_ARTILLERY = 14, // an artillery call's position
    HLBN_POS_FLARE = 15, // the flare dispenser's position
    HLBN_POS_GUN = 16,
    HLBN_FIRE_COMMAND = 149, // the pilot's trigger ("attack_1")
};
// Lock bits: the turret is on the locked target; the aim lies beyond the
// selected weapon's turret limits.
enum : uint8_t
{
    HLBN_LOCK_ON = 0x1,
    HLBN_LOCK_LIMITS = 0x2,
};
// The weapon type a kind fires ("WPN_20MM" for a kind without one).
const char* hlbn_WeaponName(int32_t kind);
// The launch table: where the rounds of a position leave, at the model's
// point of that name (a hardpoint's by its load-out name, "BAY_L1" ...
// "EFAM_R4"; "gunmuzzle" for the gun and the artillery call, "flaredisp"
// for the flares), with the airframe's yaw and pitch. A spent hardpoint
// uses the gun's point; a model without the point, a place ahead of the
// nose (under the tail for the flares).
const char* hlbn_LaunchPointName(int32_t position);
Orient hlbn_LaunchPoint(const Dcb* heli, int32_t position);
// The built-in load-out 0: rockets in the bay, missiles on the wings (each
// store only where the helicopter can carry it); gun rounds and flares full.
void hlbn_DefaultLoadout(Dcb* heli);
// The stores a load-out file names (the gun and flares full), and the
// mission's own: the file its header names, read whole, else the built-in
// load-out (with a log line when a named file is missing or refused).
struct LdoFile;
void hlbn_ApplyLoadoutFile(Dcb* heli, const LdoFile* file);
void hlbn_MissionLoadout(Dcb* heli);
// What is left to fire of a kind: gun rounds, flares, or the rounds of
// every store of the kind where the helicopter carries it.
int32_t hlbn_StoreCount(const HeloState* s, int32_t kind);
// The store type with a count of the hardpoint to fire for that kind: the
// wing stores first, then the bay; -1 when none is loaded.
int32_t hlbn_PickHardpoint(const HeloState* s, int32_t kind);
// The selected weapon by the number keys: 2 rockets, 3 air-to-air
// missiles, 4 anti-tank missiles, 5 the artillery call, 6 the squad's
// commands, anything else the gun.
void hlbn_SelectByNumber(Dcb* heli, int32_t n);
// The next group in the order gun, rockets, air-to-air, anti-tank,
// artillery, squad (only while a squad is available) (backward for a
// negative direction; 0 does nothing).
void hlbn_CycleWeapon(Dcb* heli, int32_t direction);
// A flare out of the dispenser under the tail (nothing without flares).
void hlbn_FireFlare(Dcb* heli);

// ---- targets ----
// The pilot's target choice: the selection mode (4 the best not chosen of
// late, 6 the scan's own best), whether friends may be chosen, and the last
// three targets.
struct HeloPilot
{
    int32_t targetMode;
    int32_t targetFriendlies;
    Dcb* history[3];
    int32_t historyAt;
    // The missile warning: level (31 when a missile homes on the pilot,
    // falling by the think's countdown), the tick of its last check and the
    // tick the warning began (0 none).
    int32_t warning;
    uint32_t warnChecked, warnStarted;
};
extern HeloPilot HeloPilotState;
enum : int32_t
{
    HLBN_TARGET_RANGE = 2000 << 16, // heat and radar
    HLBN_TARGET_DIRECT = 200 << 16, // seen
    HLBN_LOCK_CONE = 0x15555555, // 30 degrees
    HLBN_KEEP_CONE = 0x238E38E3, // 50 degrees: a locked target farther off is dropped
    HLBN_WARNING_LEVEL = 31,
    HLBN_WARNING_FLARES_TICKS = 93, // flares go out only this long into a warning
    HLBN_WARNING_CHECK_TICKS = 12,
};
// The scan the pilot's designation and the think's check run: from the
// helicopter's nose, people and vehicles seen or sensed within the ranges
// and the cone, of the other side (any side with friends allowed and mode 6).
// Up to max candidates best first; the count.
int32_t hlbn_ScanTargets(Dcb* heli, BinAngle cone, Dcb** out, int32_t max);
// Command 230: the next target (a candidate not among the last three in
// mode 4); no candidate clears the target.
void hlbn_NextTarget(Dcb* heli);
// Command 231.
void hlbn_ClearTarget(Dcb* heli);
// The target changed: in a network game the other machines are told.
void hlbn_TargetChanged(Dcb* heli);
// The store counts changed on the machine that flies the helicopter (a store
// fired, the wings jettisoned, the FARP's rearm): in a network game its
// stores record goes to the others, reliably.
void hlbn_StoresChanged(Dcb* heli);
// One of the helicopter's state records (HLBN_NET_*) to the other machines: a
// client's to the server; the server's to every player in the game but the
// slot `except` (-1: none).
void hlbn_SendRecord(Dcb* heli, int32_t kind, int32_t except);
// On the server, for the player in slot `slot` entering the game: the world
// transfer gives his copies the full load-out, so the stores record of every
// helicopter is owed to him, and paid (sent) with his first state report,
// once his world is set up. Slots out of range are ignored.
void hlbn_OweStores(int32_t slot);
void hlbn_PayStores(int32_t slot);
// A stores record a machine may take: at most the full count of a known
// store type on each hardpoint (a type without a count is a jettisoned
// rack's), at most the unlimited gun's rounds. 1 or 0.
int hlbn_StoresInRange(uint16_t gunRounds, const uint8_t hardpoints[HLBN_HARDPOINTS]);
// The class's aim query (its target handler, which the missiles it fires
// ask): the locked target, else the object the pilot's look designates, and
// its aim point; without either the point the pilot aims at (the lofted
// missile flies there), with the target's angles or else the helicopter's.
void hlbn_AimQuery(Dcb* heli, int32_t mode, Orient* place, Dcb** target);
// The weapon aim of the flight step: the turret follows the locked target
// within the selected weapon's limits (lock bits), or the pilot's look.
void hlbn_WeaponAim(Dcb* heli);
// The think's part for the weapons: the missile warning's tone and its
// flares, and the locked target dropped once it leaves the 50-degree cone,
// its reach or the world.
void hlbn_ThinkWeapons(Dcb* heli);
// A seeker homes on this object: when it is the local player or the
// helicopter he flies, the missile warning is raised.
void hlbn_MissileWarning(const Dcb* target);

// The hardpoint services a FARP uses. Store types: 1 air-to-air (full 0x21),
// 3 rockets (0x43), 5 anti-tank (0x15); positions 0..5 the bay (only with
// the bay fitted), 6..13 the stub wings (only with the stores fitted).
// SetStore: 0 stored, 1 refused (type 6 fills the gun; type 9 sets the
// flares to `position` and empties that position).
int32_t hlbn_SetStore(Dcb* heli, int32_t type, int32_t position);
void hlbn_ClearStores(Dcb* heli);
int32_t hlbn_FreeHardpoint(Dcb* heli); // first empty position, -1 none
void hlbn_ClearHardpoint(Dcb* heli, int32_t position);
int32_t hlbn_FindStore(Dcb* heli, int32_t type); // highest position holding it, -1 none
// Stores not fitted: fits them (1). Fitted: removes them (0), keeping the
// wing positions' types (counts 0) with keepTypes, else emptying them.
int32_t hlbn_ToggleStores(Dcb* heli, int32_t keepTypes);
// Gun and flares full; every loaded type refilled where it may be carried.
void hlbn_Rearm(Dcb* heli);
// The store type of each position (0 for wing positions without the stores
// fitted), and back.
void hlbn_SaveLoadout(Dcb* heli, int32_t types[HLBN_HARDPOINTS]);
void hlbn_RestoreLoadout(Dcb* heli, const int32_t types[HLBN_HARDPOINTS]);
// The game's weapon permissions (all on outside a network game).
struct HeloWeaponRules
{
    int32_t gun, rockets, airToAir, antiTank, external;
};
extern HeloWeaponRules HeloRules;
void hlbn_ApplyWeaponRules(Dcb* heli);
// Every empty position gets the first permitted of air-to-air, rockets,
// anti-tank (the wings emptied without external stores).
void hlbn_FillAllowedStores(Dcb* heli);

// What the think asks of a FARP (set by the game where a FARP module is;
// a null call does nothing): the pad distance (65536 = the pad's reach),
// the service of a helicopter standing on a pad with its engine off, and
// the entering and leaving of a pad.
enum : int32_t
{
    HLBN_ON_PAD = 6144,
};
struct HeloFarpHooks
{
    int32_t (*padDistance)(Dcb* heli);
    void (*service)(Dcb* heli);
    void (*enter)(Dcb* heli);
    void (*leave)(Dcb* heli);
};
extern HeloFarpHooks HeloFarp;
// The local player's helicopter's think (every 8 updates): the FARP pad.
void hlbn_Think(Dcb* heli);

// ---- the pilot ----
// The "pilot" control type's command handler and camera.
int hlbn_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
int hlbn_Camera(Dcb* heli, Orient* out);
// Called when a person takes or leaves a helicopter's controls on this
// machine: the local player's commands go to the pilot's handler and the
// camera to the helicopter, and back.
void hlbn_Boarded(Dcb* person, Dcb* heli);
void hlbn_Left(Dcb* person, Dcb* heli);
// The pilot's trigger: the selected weapon fires (gun rounds from the nose,
// rockets from the stores) through the round path.
void hlbn_Fire(Dcb* heli);
// The start of every input pass: the control words are cleared, the
// collective steps kept.
void hlbn_ClearControls();
