// AI vehicle brains: the record every AI-driven helicopter, plane, ground
// vehicle, boat and train carries, its state machine (25 state numbers, four
// handlers a state) and the message queue through which other code talks to
// brains. States change by writing the next state; the change is carried
// out after a delivered message and at the end of the vehicle's think.
//
// Units: positions and distances 16.16 world units, angles BinAngle, speeds
// 16.16 units per 16 ms update, times updates.
#pragma once
#include <cstdint>

#include "ai/aidef.h"
#include "core/math.h"

struct Dcb;
struct ModelNode;

enum : int32_t
{
    AIVEH_NODES = 16, // weapon and flare nodes a list holds
    AIVEH_BRAINS = 256,
    AIVEH_QUEUE = 1024,
    AIVEH_SHOT_HEIGHT = -0x30000, // -3.0: the shot point's start offset
    AIVEH_SLOW = 0x421, // about 0.016 units an update: a vehicle at rest
    // The least arrival radius of a route marker: a marker placed without a
    // radius (0) would never be reached, and the vehicle would circle it for
    // good. Two units is about what a car covers between two thinks.
    AIVEH_ARRIVE_MIN = 0x20000,
};

// AiMessage codes
enum : int32_t
{
    AIMSG_ATTACKED = 1, // argument: the attacker's object index
    AIMSG_DYING = 3,
    AIMSG_DEAD = 4,
    AIMSG_DESTROYED_PARKED = 5,
    AIMSG_ALERT = 6,
    AIMSG_ORDER = 7,
    AIMSG_AIM_SKILL = 8,
    AIMSG_DRIVE_SKILL = 9,
    AIMSG_COMBAT_SPEED = 10,
    AIMSG_PATROL_SPEED = 11,
    AIMSG_ALARM = 12,
    AIMSG_WINGMAN_FIRST = 13,
    AIMSG_WINGMAN_LAST = 19,
    AIMSG_WAKE = 20, // handled by no state: its delivery applies a pending change
    AIMSG_FORCED_COMBAT = 21,
    AIMSG_WEAPON_PITCH = 22,
};

// Order codes of message 7
enum : int32_t
{
    AIORDER_FORMATION = 1,
    AIORDER_RETURN = 2,
    AIORDER_PARK = 3,
    AIORDER_LAND = 4,
    AIORDER_FOLLOWWP = 5,
};

// Order kinds of the order block
enum : int32_t
{
    AIORDER_KIND_NONE = 0,
    AIORDER_KIND_ROUTE = 1,
    AIORDER_KIND_HOLD = 2,
    AIORDER_KIND_POINT = 3,
};

struct AiMessage
{
    int32_t code;
    uint16_t sender; // a small number naming the poster (9 or 0); nothing reads it
    uint16_t brain; // index of the receiving brain
    float delay; // seconds until delivery, 0 = at the next queue pass
    int32_t argument;
    int32_t argument2; // not read by any handler
};

// Eight words zeroed with the brain: the manoeuvre in progress (ground
// evasion: word 0 turning, 1 heading offset, 2 turn pending).
struct AiSideRecord
{
    int32_t word[8];
};

// What the movement functions follow.
struct AiSteering
{
    int32_t x, y, height;
    int32_t heading, pitch, roll; // BinAngle
    int32_t yaw_rate;
    int32_t speed;
    int32_t climb;
    int32_t spare;
};

struct AiNodeList
{
    int32_t count;
    const ModelNode* node[AIVEH_NODES];
};

struct AiVehicleBrain
{
    Dcb* owner; // null = free record
    AiDef* def;
    AiSideRecord* side;
    void* wingman;
    int32_t current_state;
    int32_t next_state; // differs from current_state while a change is pending
    int32_t default_state;
    int32_t think_interval; // updates between two thinks
    int32_t tick_gatherer;
    int32_t flare_timer;
    int32_t next_flare_node;
    int32_t think_count;
    int32_t ride_height;
    int32_t wreck_ride_height;
    // The order block: what to follow and the values the last resolve gave.
    int32_t order_kind; // AIORDER_KIND_*
    int32_t route_group; // marker path group
    int32_t route_index; // place in the group's marker list
    int32_t waypoint_marker; // index in the markers pool, -1 = none
    FixedVec order_point;
    int32_t order_radius;
    int32_t point_radius; // arrival radius of the current point
    int32_t point_yaw;
    int32_t point_heading; // BinAngle from the vehicle to the point
    int32_t point_distance;
    Dcb* ordered_target;
    Dcb* target; // set only through aiveh_SetTarget
    Dcb* attacker;
    int32_t pursuit_timer;
    int32_t reaction_timer;
    int32_t reeval_counter;
    int32_t aim_skill;
    int32_t drive_skill;
    int32_t turn_side; // +1 or -1 once chosen
    int32_t requested_alert;
    int32_t alert;
    int32_t weapons_dry;
    int32_t combat_speed;
    int32_t patrol_speed;
    int32_t height_jitter;
    uint32_t reload; // low half primary, high half secondary
    int32_t primary_ammo;
    int32_t secondary_ammo;
    int32_t last_weapon;
    int32_t muzzle_counter;
    int32_t use_waypoint_z;
    Orient aim_placement;
    int32_t turret_yaw;
    Orient aim_target;
    int32_t turret_target_yaw;
    AiSteering steer;
    Orient net_place; // the start placement; on clients the server's
    int32_t shot_height_offset;
    uint8_t fire_byte;
    uint8_t forced_combat;
    int32_t weapon_pitch;
    // The saved game and the state record keep these too (aivstate.h): the
    // route-following and landing working words and the turret's pitch
    // beside its yaw.
    int32_t route_work[12];
    int32_t turret_pitch, turret_target_pitch;
    // The model's nodes whose names begin "prim", "sec" and "flare", in node
    // order, collected when the brain is attached.
    AiNodeList primary_nodes, secondary_nodes, flare_nodes;
    // Per weapon (primary, secondary) the last shot's offsets from the
    // vehicle's placement: x, y, z, yaw, pitch, roll. A locked burst keeps
    // firing along them.
    int32_t aim_offsets[2][6];
    int32_t lock_timer; // updates of the locked burst, 0 = none
    // Two winch channels (saved too): mode 0 idle, 1 paying out toward 1.0,
    // any other value hauling in toward 0; rate 16.16 an update; position
    // 0..0x10000.
    int32_t winch_mode[2];
    int32_t winch_rate[2];
    int32_t winch_position[2];
    // The rope under the "attach" point: its height the update before, the
    // rope end's height and its height now.
    int32_t winch_prev_attach, winch_rope_end, winch_attach;
    // Linked guns riding on this carrier: its own move function, run first
    // by the carrier's, and each gun with the model node it rides on (null:
    // it rides on none and is not moved).
    void (*saved_move)(Dcb* object);
    int32_t linked_count;
    struct
    {
        const ModelNode* node;
        Dcb* gun;
    } linked[AIVEH_NODES];
    // The mission's hold (AI settings 32 and 33): while 1 the vehicle stays
    // where it is, whatever its state asks. Not kept in saves.
    int32_t hold;
};

typedef void (*AiStateFn)(Dcb* object);
typedef int (*AiMessageFn)(Dcb* object, const AiMessage* message);
struct AiStateHandlerEntry
{
    AiStateFn enter, update, exit;
    AiMessageFn message;
};
extern const AiStateHandlerEntry AiStateHandlers[AIST_COUNT];

extern AiVehicleBrain AiBrains[AIVEH_BRAINS];
extern AiSideRecord AiSideRecords[AIVEH_BRAINS];
extern AiMessage AiQueue[AIVEH_QUEUE];
extern int32_t AiQueueCount;
extern int32_t AiThinkPhase; // 0..15

// Mission start: every brain, side record, queued message and definition.
void aiveh_ResetAll();
// A brain for the object from the definition file (see aidef.h); nothing
// when the pool is full or no definition can be had. The brain, or null.
AiVehicleBrain* aiveh_AttachBrain(Dcb* object, const char* defFile);
// The object's brain when it owns one, else null.
AiVehicleBrain* aiveh_Brain(const Dcb* object);
int32_t aiveh_BrainIndex(const AiVehicleBrain* brain);
// The object removal: the brain goes free and the object is forgotten.
void aiveh_OnRemove(Dcb* object);

// Copies the message into the queue; dropped when 1024 are queued.
void aiveh_PostMessage(const AiMessage* message);
// A message to the object's own brain without delay (nothing without one).
void aiveh_PostSelf(Dcb* object, int32_t code, int32_t argument);
// Once a world update: lowers every queued delay by 16 ms and delivers the
// due messages to their brains' current states.
void aiveh_Tick();
// Carries out a pending state change: exit, enter, current = next as the
// enter left it.
void aiveh_ApplyStateChange(Dcb* object);

int aiveh_CommonMessage(Dcb* object, const AiMessage* message);
int aiveh_WingmanMessage(Dcb* object, const AiMessage* message);
void aiveh_SetOrder(AiVehicleBrain* brain, int32_t order);
// The mission's order to follow a marker path from an index.
void aiveh_FollowPath(Dcb* object, int32_t pathGroup, int32_t start);
int32_t aiveh_IsAirborne(const Dcb* vehicle);
void aiveh_SetTarget(Dcb* object, Dcb* target);
void aiveh_ForgetObject(Dcb* object);
int32_t aiveh_GroundLevel(Dcb* object, int32_t radius);
int32_t aiveh_FlightFloor(Dcb* object);
// Refreshes the order's point, arrival radius, heading and distance; -1
// when there is no order to follow.
int32_t aiveh_ResolveOrder(AiVehicleBrain* brain);
// The BinAngle of the direction (dx, dy), 0 for none.
int32_t aiveh_Bearing(int32_t dx, int32_t dy);
void aiveh_ReleaseOrderedTarget(AiVehicleBrain* brain, int32_t value);
// The mission's hold: 1 stops the vehicle where it is (a helicopter hovers
// at its height) until 0 lets its state steer it again.
void aiveh_SetHold(AiVehicleBrain* brain, int32_t hold);
// A winch channel (0 or 1) of the mission: mode 0 idle, 1 paying out, -1
// hauling in, at rate (16.16 of the rope's length a tick, at least 1).
// Anything else is no channel or mode and changes nothing.
void aiveh_SetWinch(AiVehicleBrain* brain, int32_t channel, int32_t mode, int32_t rate);
// The mission's vehicle mode (AI setting 44): the state the vehicle goes to
// and falls back to, a helicopter's or a ground vehicle's as it is one. A
// value that is no such state, or a dying or dead one, changes nothing;
// neither does a vehicle that is dying or dead already. 1 when taken.
int aiveh_SetMode(AiVehicleBrain* brain, int32_t value);
// A carrier's linked guns (run by the class init when its definition has
// linked_guns): up to 16 vehicles of its link byte, each on the nearest free
// "agun" node of its model; the carrier's move function becomes
// aiveh_CarryLinkedMove. Nothing for a link byte of 0 or no guns.
void aiveh_LinkGuns(Dcb* carrier);
// The carrier's move: its own, then every gun with a node takes the
// carrier's placement at the node's offset, and its motion while alive.
void aiveh_CarryLinkedMove(Dcb* carrier);
// After its state's update: a held vehicle's steering keeps it where it is.
void aiveh_ApplyHold(Dcb* object, AiVehicleBrain* brain);
// Alert 2 for the caller and a request of 2 for the brains of every live
// vehicle of its side within 100.0.
void aiveh_NeighbourAlarm(Dcb* object);
// Alert byte, alert and requested alert to one level.
void aiveh_SetAlerts(Dcb* object, int32_t level);
// The flare timer step of the route, evasion and combat updates.
void aiveh_FlareTimerStep(Dcb* object, int32_t step);
// Speeds of messages 10 and 11: whole km/h in units per update.
int32_t aiveh_MessageSpeed(int32_t kmh);
// The 16-bit count of AI vehicles aiming at an object.
int32_t aiveh_AimCount(const Dcb* object);

// ---- ground vehicle states (aivground.cpp) ----
// The spotted or engaged facts of the four pairs of team and unit.
void aiveh_TargetFacts(const Dcb* vehicle, const Dcb* target, bool engaged);
// Alerts red, the team alarm and the neighbour alarm.
void aiveh_Alarmed(Dcb* object);
// The object's destruction, once: its husk, debris and death behaviour, and
// the clients told.
void aiveh_Destroy(Dcb* object);
void aiveh_GroundDeathCheck(Dcb* object, int* dead);
// The order resolved and, at a route marker, the route's progress recorded
// and the next marker taken; 0 when there is nothing to steer for (the
// steering then holds the vehicle where it is).
int32_t aiveh_ResolveAndAdvance(AiVehicleBrain* brain);
void aiveh_GroundFollowOrder(AiVehicleBrain* brain);
void aiveh_GroundAcquire(Dcb* object, Dcb* target, int32_t routeUpdate);
// Route and formation entry of every vehicle: a think every 16 updates;
// formation also calms it.
void aiveh_FollowEnter(Dcb* object);
void aiveh_FormationEnter(Dcb* object);
void aiveh_GroundFollowUpdate(Dcb* object);
void aiveh_GroundCombatEnter(Dcb* object);
void aiveh_GroundCombatUpdate(Dcb* object);
void aiveh_GroundCombatExit(Dcb* object);
void aiveh_GroundEvadeEnter(Dcb* object);
void aiveh_GroundEvadeUpdate(Dcb* object);
void aiveh_GroundDyingEnter(Dcb* object);
void aiveh_GroundDyingUpdate(Dcb* object);
void aiveh_GroundPrettyEnter(Dcb* object);
void aiveh_GroundPrettyUpdate(Dcb* object);
void aiveh_GroundDeadEnter(Dcb* object);
// The shared handling, then: attacked (stores the attacker and asks for the
// evade state, -1 none, unless dying or NO_ACTION), dying, dead.
int aiveh_StateMessages(Dcb* object, const AiMessage* message, int32_t evade, int32_t dying, int32_t dead);
int aiveh_GroundMessages(Dcb* object, const AiMessage* message);
// A falling or burning vehicle's messages: only dead, to that state.
int aiveh_DeadOnlyMessages(Dcb* object, const AiMessage* message, int32_t dead);
int aiveh_GroundDyingMessages(Dcb* object, const AiMessage* message);
int aiveh_GroundParkedMessages(Dcb* object, const AiMessage* message);
int aiveh_AcceptAll(Dcb* object, const AiMessage* message);

// ---- helicopter states (aivheli.cpp) ----
// Posts the dying or dead code when the hit points are gone; 1 then.
int32_t aiveh_HeloDeathCheck(Dcb* object);
// The route step: steering toward the order's point at the state's speed,
// within the altitude band over the flight floor.
void aiveh_HeloFollowOrder(AiVehicleBrain* brain);
// A target taken: the facts, the target, the timers and HELO_COMBAT asked for.
void aiveh_HeloAcquire(Dcb* object, Dcb* target);
void aiveh_HeloLandEnter(Dcb* object);
// Hunting: to where the threat was last, at combat speed, fighting what it
// finds; nothing found there (20.0) or after half a minute, back to the
// default state.
void aiveh_HeloHuntEnter(Dcb* object);
void aiveh_HeloHuntUpdate(Dcb* object);
// Returning to base: home (the start placement) at patrol speed and height,
// then landing there and staying parked.
void aiveh_HeloReturnEnter(Dcb* object);
void aiveh_HeloReturnUpdate(Dcb* object);
void aiveh_HeloLandUpdate(Dcb* object);
void aiveh_HeloFollowUpdate(Dcb* object);
void aiveh_HeloDyingEnter(Dcb* object);
void aiveh_HeloDyingUpdate(Dcb* object);
void aiveh_HeloPrettyEnter(Dcb* object);
void aiveh_HeloPrettyUpdate(Dcb* object);
void aiveh_HeloDeadEnter(Dcb* object);
int aiveh_HeloMessages(Dcb* object, const AiMessage* message);
int aiveh_HeloLandMessages(Dcb* object, const AiMessage* message);
int aiveh_HeloDyingMessages(Dcb* object, const AiMessage* message);
int aiveh_HeloParkedMessages(Dcb* object, const AiMessage* message);
