// The world-object record and its pools. Every thing in a running mission is
// one Dcb; the five pools are made once at program start, lie back to back in
// one block, and are emptied at every mission start and end. An object's index
// is its place in the five pools taken as one sequence.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "world/dcbperson.h"

struct ItemDef;
struct ModelHeader;
struct ItemAiData;
struct AnimController;
struct EffectInstance;
struct Dcb;

typedef void (*DcbMoveFn)(Dcb* object);
typedef void (*DcbEventFn)(Dcb* object, int32_t event, int32_t argument);

// DcbFlags
enum : uint32_t
{
    DCB_PLAYER_BODY = 0x1,
    DCB_INACTIVE = 0x2,
    DCB_NOT_ALIVE = 0x4,
    DCB_HUSK = 0x8, // destruction finished, the husk model shows
    DCB_INDOORS = 0x10,
    DCB_AIRBORNE = 0x2000, // people: jumping or falling (the body's landing rule)
    DCB_STATIC = 0x80000, // the transform is rebuilt only when code moves the object
    DCB_ON_LADDER = 0x400000,
    DCB_TOUCHED_MARK6 = 0x1000000, // the body touched a volume of type 6 this tick
    DCB_INDESTRUCTIBLE = 0x40000000,
    DCB_NO_TARGET = 0x80000000,
};

// DcbEvent
enum : int32_t
{
    DCBEV_THINK = 0,
    DCBEV_HIT = 1,
    DCBEV_HIT2 = 2,
    DCBEV_HIT3 = 3,
    DCBEV_DESTROYED = 4,
    DCBEV_TOUCHED = 6,
    DCBEV_OPEN = 7,
    DCBEV_CLOSE = 8,
};

// One world object. Unnamed "work" fields belong to the classes that use them;
// pointer-sized words are real pointers here, so the record is larger than the
// 668 bytes of a 32-bit build; nothing stores it whole.
struct Dcb
{
    int32_t type_index; // 0 = free slot
    int32_t radius; // 16.16
    Orient place;
    uint32_t flags; // DcbFlags
    ItemDef* def;
    ModelHeader* model;
    ModelHeader* husk_model;
    ModelHeader* final_husk_model;
    void* vehicle_brain;
    ItemAiData* ai_data;
    FixedVec body_offset;
    int32_t work0;
    int32_t mission_id;
    int32_t work1;
    Orient prev_place;
    FixedVec velocity;
    BinAngle spin[3];
    int32_t lean;
    FixedMatrix transform;
    int32_t work2[4];
    char name[20];
    void* seat;
    int16_t team;
    int16_t hit_points;
    int16_t mana;
    int16_t unit;
    int16_t values[6];
    int16_t weapon_word;
    int8_t side;
    uint8_t work_byte0;
    int32_t protection;
    int32_t work3;
    uint32_t flags2;
    uint32_t broken_parts;
    uint32_t part_mask;
    int32_t work4[2];
    int32_t lifetime;
    int32_t timer;
    int16_t mission_words[4];
    uint8_t owner_slot;
    uint8_t bounce_count;
    uint8_t work_bytes1[6];
    uint32_t scale; // 16.16, 0 = the definition's
    Dcb* mounted_on;
    Dcb* link;
    Dcb* damage_source;
    Dcb* support;
    void* work_ptr; // a crane's linked object
    uint8_t seat_number;
    uint8_t work_byte2;
    int16_t heat_signature;
    int16_t radar_signature;
    int32_t class_words_a[2]; // [0] want_yaw of the movers
    int32_t destroy_timer;
    int16_t light;
    uint16_t shadow;
    uint16_t face;
    int16_t last_hit_kind;
    int32_t class_words_b[4]; // [0] speed, [3] want_speed of the movers
    union {
        Dcb* puller; // cargo cars and locomotives
        intptr_t class_word_b5;
    };
    union {
        Dcb* carried;
        int32_t yaw_rate; // movers
    };
    uint32_t class_word_c;
    int32_t work5[4];
    union {
        char key_text[32]; // keyed markers
        int32_t class_word[8];
        void* effects[4];
    } class_block;
    uint8_t effect_groups[32];
    uint8_t work_bytes3[6];
    int16_t first_door; // -1 = none
    uint8_t work_storage[60];
    uint8_t stagger_part;
    uint8_t blocked_counter;
    uint8_t work_byte4;
    uint8_t hurt_flag;
    uint8_t work_bytes5[3];
    uint8_t still_counter;
    int32_t think_timer;
    void* near_first;
    int32_t near_count;
    DcbMoveFn move_fn;
    int32_t move_word;
    DcbEventFn event_handler;
    EffectInstance* effect;
    uint32_t region_entries[4];
    int32_t char_class;
    int32_t work6[7];
    uint8_t work_bytes7[3];
    uint8_t dirty;
    FixedVec centre;
    int32_t box_radius;
    uint32_t waypoint_word;
    AnimController* anim;
    int16_t waypoint_link;
    uint8_t attach_slot;
    uint8_t group;
    uint8_t placement_byte;
    uint8_t waypoint_flag;
    uint8_t waypoint_byte;
    uint8_t placement_byte2;
    uint8_t work_bytes8[14];
    int32_t removed_index;
    // A destroyed object's running effects: the groups of four at the water
    // surface, at its "Fire", "Dead" and "Other" parts (DEATH_FX_*), and a
    // ship's eight hull smokes. The 32-bit record keeps these pointers in
    // class storage, which is too small for 64-bit pointers.
    EffectInstance* death_fx[4][4];
    EffectInstance* hull_smoke[8];
    int32_t oil_fire; // a sinking ship's oil fire has started
    uint32_t hull_fire_mask; // bit (node + node count): that hull node burns
    int32_t label_on; // people: non-zero shows the name label over the body
    DcbPerson person; // people only (world/dcbperson.h)
};

// Mover class words by name.
inline int32_t& dcb_WantYaw(Dcb* o)
{
    return o->class_words_a[0];
}
// The direction a person wants to walk (BinAngle).
inline int32_t& dcb_Heading(Dcb* o)
{
    return o->class_words_a[0];
}
inline int32_t& dcb_Speed(Dcb* o)
{
    return o->class_words_b[0];
}
inline int32_t& dcb_WantSpeed(Dcb* o)
{
    return o->class_words_b[3];
}

enum
{
    DCB_OITEMS = 256, // people
    DCB_MITEMS = 1200, // vehicles and moving things
    DCB_DITEMS = 1200, // static things
    DCB_MARKERS = 768,
    DCB_EXTRA = 128, // player waypoints
    DCB_TOTAL = DCB_OITEMS + DCB_MITEMS + DCB_DITEMS + DCB_MARKERS + DCB_EXTRA, // 3552
    DCB_FIRST_MITEM = DCB_OITEMS, // 256
    DCB_FIRST_DITEM = DCB_OITEMS + DCB_MITEMS, // 1456
    DCB_FIRST_MARKER = DCB_FIRST_DITEM + DCB_DITEMS, // 2656
    DCB_FIRST_EXTRA = DCB_FIRST_MARKER + DCB_MARKERS, // 3424
};

// Pool bases, back to back in one block; NULL outside dcb_AllocPools..dcb_FreePools.
extern Dcb* OItems;
extern Dcb* MItems;
extern Dcb* DItems;
extern Dcb* MarkerItems;
extern Dcb* ExtraItems;
// Used counts: one more than the highest slot filled since the last world_Clear.
extern int32_t OItemCount;
extern int32_t MItemCount;
extern int32_t DItemCount;
extern int32_t MarkerCount;

// Program start: one zeroed block from the runtime's general heap holding the
// five pools, starting 8 x ((GetTickCount / 4) mod 16) bytes into the block.
// 0, or -1 when the block cannot be had (the bases stay NULL).
int dcb_AllocPools();
// The same with a given start offset (0..120, a multiple of 8); tests.
int dcb_AllocPoolsAt(size_t offset);
// Program end: frees the block; the bases become NULL.
void dcb_FreePools();

// The objects of all five pools in one index space, as messages name them:
// the object at that index, or null outside 0..DCB_TOTAL-1 or without pools.
Dcb* dcb_ByNetIndex(int32_t index);
// An object's index in that space, -1 for a pointer outside the pools.
int32_t dcb_NetIndex(const Dcb* object);

// Takes the first free slot (type index 0) of a pool and raises its used
// count; null when the pool is full. neverUsed also requires removed_index 0.
Dcb* dcb_TakeSlot(Dcb* pool, int32_t capacity, int32_t* used, int neverUsed);
// Zeroes the record and stores its own 1-based index; the used count stays.
void dcb_Remove(Dcb* object);
// Makes a cleared slot an object of item type `typeIndex`: definition,
// handlers, models, timers and hit points bound (its init handler runs), an
// AI record when the type asks for one and, for a type with an animation map,
// its animation controller. Nothing for a type outside the table.
void dcb_MakeOfType(Dcb* object, int32_t typeIndex);
// The game server's spawn of a player's body in OITEMS: the body of item
// definition `typeIndex` (the character's camouflage), owned by player slot
// `ownerSlot`, on `side`, of character class `charClass`; flagged a player
// body and inactive, team 1. NULL when OITEMS is full or the type is not
// a definition.
Dcb* dcb_SpawnPerson(int32_t typeIndex, int32_t ownerSlot, int32_t side, int32_t charClass);

// Makes the object's transform current: rebuilt from its place unless it is
// static (flag 0x80000) and was built before.
void dcb_ReadyTransform(Dcb* object);
// The carrier a vehicle rides on (a linked gun on its mount stands on its
// carrier: its support), else null. Neither the gun's sight nor its rounds
// are stopped by it. People are never carried this way.
Dcb* dcb_RidesOn(const Dcb* object);
// The point others aim at, which it returns: 4 people (the point wanders
// over the body with the world tick), 3 an object without a model (its
// position), 1 the definition's target node, 2 the model's centre.
int32_t dcb_GetAimPoint(FixedVec* out, Dcb* object);
// The point an object looks from: 1 people (a quarter of the way up the
// body) or the look node, 2 the position raised by 0.75, 3 the position.
int32_t dcb_GetLookPoint(FixedVec* out, Dcb* object);

void dcb_MarkDirty(Dcb* object);
void dcb_ClearDirty(Dcb* object);

// ---- per-object AI data ----
enum
{
    DCB_AI_RECORDS = 1456
};
struct ItemAiData
{
    Dcb* owner; // null = free
    uint32_t order_pending;
    char ai_name[16];
    uint32_t options;
    int32_t alert_level;
    int32_t ai_byte[2];
    int32_t skill[2];
    int32_t ratio[2]; // 16.16 fractions
    int32_t distance[3]; // 16.16
    int32_t facing; // fraction of a turn, 16.16
    int32_t turn_angle; // 256 a turn
    int32_t time[5]; // ticks
    int32_t path_group;
    int32_t path_start;
    Dcb* target;
    int16_t nav_node[2]; // -1 = none
    void* brain;
    // Where the object was placed (position and yaw): flags return here.
    FixedVec home;
    BinAngle home_yaw;
    // The rounds' tracer count of this shooter's stream and the update of its
    // last shot.
    int32_t tracer_count;
    uint32_t last_shot_frame;
};
extern ItemAiData AiDataPool[DCB_AI_RECORDS];
// ItemAiData options
enum : uint32_t
{
    AIOPT_NO_PUSH = 0x2, // collision never moves the body
    AIOPT_LADDERS = 0x400, // the body climbs ladders it touches
};
// The first free record for the object, or null when all are taken (the
// object then has none).
ItemAiData* dcb_AllocAiData(Dcb* object);

// ---- teams and groups ----
enum
{
    WORLD_GROUPS = 256
};
// 1 when group number n (1..255) is taken.
int world_GroupTaken(int32_t n);
void world_TakeGroup(int32_t n);
// The lowest free group 1..255, taken; 0 when none is left.
int32_t world_NewGroup();
// Counts every slot of the static, people and moving pools below the used
// counts into its team's total (free slots count for team 0), then alive = total.
void world_CountTeams();
// Adds the living members (flag 0x4 clear, hit points above 0) of the static,
// people and moving pools below their used counts to alive[team].
void world_CountPoolsAlive(int32_t alive[64]);

// ---- the whole world ----
// Mission start and teardown: empties the pools, the AI data, the teams, the
// door parts, the paths, the areas, the header copy (its name then reads
// "No Name Loaded") and the counters.
void world_Clear();
// Hook set by the mission code: its fact tables are cleared with the world.
extern void (*WorldClearFactsHook)();

// ---- mission object primitives by id and by team ----
// Mission events, triggers and the script name objects by mission id (the
// placement row's id) or by team number; an id or team of 0 names nothing.
// The id searches look at the whole capacity of the pools they are given, in
// the order people, moving, static, markers; the team walks go to the used
// counts.
enum : uint32_t
{
    DCB_IN_PEOPLE = 1,
    DCB_IN_MOVING = 2,
    DCB_IN_STATIC = 4,
    DCB_IN_MARKERS = 8,
};
// fn(object, arg) for every object of the team in the pools given (DCB_IN_*),
// walked to their used counts in the order static, people, moving, markers;
// team 0 is nobody's.
void dcb_ForTeam(int32_t team, uint32_t pools, void (*fn)(Dcb* object, void* arg), void* arg);
// The first object with a definition and that mission id in the pools given
// (DCB_IN_*); null for id 0 or none.
Dcb* dcb_FindInPools(int32_t id, uint32_t pools);
// The queries give 0 or 1.
int dcb_IsAliveById(int32_t id);
int dcb_AlertLevelIsById(int32_t id, int32_t level);
int dcb_LostHitPointsById(int32_t id, int32_t value);
int dcb_HasHitPointsById(int32_t id, int32_t value);
int dcb_IsUndamagedById(int32_t id);
// A person or moving object with the id inside area row areaRow.
int dcb_InAreaById(int32_t id, int32_t areaRow);
// The first person with the id carries an object of the team.
int dcb_CarriesTeamById(int32_t id, int32_t team);

// A person or moving object with AI data takes the order to walk marker path
// group pathGroup from index start (-1: the group's marker nearest to it); a
// person drops its AI task, leaves its navigation node and gets off a gun.
void dcb_FollowPath(Dcb* object, int32_t pathGroup, int32_t start);
// dcb_FollowPath for every person and moving object of the team with AI data.
void dcb_TeamFollowPath(int32_t team, int32_t pathGroup, int32_t start);
// Every static, person and moving object of the team: hit points 0, the last
// hit's shooter and weapon forgotten, then its event 1, through which its
// class dies as from a round.
void dcb_KillTeam(int32_t team);
// Server only: every object of the team (markers too) leaves the world through
// the server's removal, which tells the clients.
void dcb_RemoveTeam(int32_t team);
// AI setting kind with value for every object of the team; second and third
// are the further arguments settings 34 and 42 take (the action's a3, a4).
void dcb_ApplyAiSettingToTeam(int32_t team, int32_t kind, int32_t value, int32_t second, int32_t third);
// For every person of the side whose x and y lie in the box (inclusive).
void dcb_ApplyAiSettingInArea(
    int32_t side, int32_t kind, int32_t value, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
// For the first person, moving or static object with the id; then, unless it
// is a player body, kind 5 alerts it (2), 6 quiets it (0), 22 makes it
// cautious (1) for 3720 ticks. second and third as for the team.
void dcb_ApplyAiSettingById(int32_t id, int32_t kind, int32_t value, int32_t second, int32_t third);
void dcb_SetTeamSide(int32_t team, int32_t side);
// Static and moving objects of the team take the new team; its living people
// change AI team too; then the teams' living members are recounted.
void dcb_ChangeTeam(int32_t team, int32_t newTeam);
// The first keyed marker (item 6088) whose key (first class word b) is key;
// null when none.
Dcb* dcb_FindKeyedMarker(int32_t key);
// Every person, moving and static object of the team takes the place of the
// first keyed marker with the key (nothing when none has it); people also take
// its indoors flag and start a clean motion there. Then the near lists are
// rebuilt.
void dcb_TeleportTeamToMarker(int32_t team, int32_t key);
void dcb_FollowPathById(int32_t id, int32_t pathGroup, int32_t start);
// The first object with the id (people, moving, static, markers): as
// dcb_KillTeam, and a person also forgets its attacker; a marker gets event 4.
void dcb_KillById(int32_t id);
// Server only: the first object with the id (markers too) leaves the world.
void dcb_RemoveById(int32_t id);
// The want_speed of the first moving or static object with the id.
void dcb_SetSpeedById(int32_t id, int32_t kmh);
void dcb_SetSideById(int32_t id, int32_t side);
// A person changes AI team too; then the teams' living members are recounted.
void dcb_SetTeamById(int32_t id, int32_t team);
// The same for the first person, moving or static object with the id.
void dcb_TeleportToMarker(int32_t id, int32_t key);
// Door event 7 (open) or 8 (close) to every static, then moving, door of the team.
void dcb_TeamDoorEvent(int32_t team, int32_t event);
// Carrying: the carrier's carried word takes the object, the object's link
// the carrier, and the object goes inactive (hidden while carried). A
// game-mode flag item (short ids 4091, 4093, 4095) takes its definition's
// move function back. Least form for the rest (decals, sounds, the game
// logic's notice): the call is written to the service log.
void dcb_PickUp(Dcb* carrier, Dcb* object);
// dcb_PickUp when the object has a definition, nobody carries it and the game
// is single-player or this machine is the server.
void dcb_TryPickUp(Dcb* carrier, Dcb* object);
// The carrier lets go of what it carries: the object takes the carrier's
// x, y (z 0.25 above), yaw + 90 degrees and indoors flag, is shown again and
// falls (move_Fall) with 16 bounces, thrown up or down by the sine of the
// carrier's pitch; its definition's interrupt sound plays at the carrier and
// the server of a network game sends its state. Nothing when it carries none.
void dcb_Drop(Dcb* carrier);
// Puts an object (a flag item) back at the home its AI data keeps (where it
// was placed): nothing without AI data or when it stands exactly there; within
// 2.0 of home across and 2.0 up or down only its building cover is refreshed.
// Otherwise it takes home's position and yaw, its transform is rebuilt and
// what lies from 0.5 above to 10.0 below becomes its support. The server of a
// network game sends its state. 1 when it moved.
int dcb_ReturnHome(Dcb* object);
// The person with the id, when not mounted, mounts the nearest free gun.
void dcb_MountNearestGunById(int32_t id);
// The mission values (the four mission words, which people and AI code
// read): by id the first person or moving object, by team every person and
// moving object of the team. Only-id is word 1, preferred-id word 2,
// only-team word 3, preferred-team word 4.
void dcb_SetPreferredIdById(int32_t id, int32_t value);
void dcb_SetOnlyIdById(int32_t id, int32_t value);
void dcb_SetPreferredTeamById(int32_t id, int32_t value);
void dcb_SetOnlyTeamById(int32_t id, int32_t value);
void dcb_SetTeamPreferredId(int32_t team, int32_t value);
void dcb_SetTeamOnlyId(int32_t team, int32_t value);
void dcb_SetTeamPreferredTeam(int32_t team, int32_t value);
void dcb_SetTeamOnlyTeam(int32_t team, int32_t value);
