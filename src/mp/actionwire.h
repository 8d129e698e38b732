// The byte layouts of the player-action messages (client to server) and of
// the server's round, effect, sound and load-out messages, each with a
// writer and a bounded reader. Writers return the length written (-1 when
// the buffer is too small); readers take a peer's bytes, check every length
// against the payload and return 0, or -1 for a short or malformed payload
// (the record is then not to be used).
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    ROUND_REPORT_BYTES = 50,
    ROUND_FIRED_BYTES = 28,
    RELOAD_BYTES = 3,
    DROP_WEAPON_BYTES = 47,
    DROP_OBJECT_BYTES = 17,
    LOADOUT_BYTES = 10,
    DEBRIS_BYTES = 18,
    CHAT_TEXT = 128, // with its NUL
    WAYPOINT_NAME = 16,
    PERSON_NAME_TEXT = 32,
    SOUND_NAME = 32,
    RELOAD_WHOLE_ITEM = 255, // the reload slot of an item that reloads as a whole
};

// CS_ROUND_FIRED (3).
struct RoundReportMsg
{
    uint32_t syncCounter;
    uint16_t shooter; // NetObjectIndex, not + 1
    uint8_t fireFlags; // bit 0 direct round, bit 1 weapon fire
    int16_t id; // weapon id or ammunition index
    uint32_t roundId; // the round the client created
    int32_t x, y, z;
    uint32_t yaw, pitch; // upper 16 bits of the angle
    int16_t target; // -1 none
    uint16_t weaponId; // the shooter's creating-weapon id
    uint8_t shotValue; // low byte of the round generator's state
    uint8_t aimByte; // bit 7 zoom view, bits 0-6 aim steadiness 0..39
    uint8_t byteB;
    int16_t diff[5]; // x, y, z, yaw, pitch minus the shooter's own, low 16 bits
};
int32_t wire_WriteRoundReport(const RoundReportMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadRoundReport(const uint8_t* p, int32_t n, RoundReportMsg* m);

// SC_ROUND_FIRED (3).
struct RoundFiredMsg
{
    uint8_t fireFlags;
    uint8_t id;
    uint32_t shotValue; // the round generator's state at launch
    int32_t x, y, z;
    int16_t yaw, pitch; // upper 16 bits
    uint16_t shooterLink; // index + 1, 0 none
    uint16_t launchValue; // the round's target link or kind value
    uint8_t byteA, byteB;
};
int32_t wire_WriteRoundFired(const RoundFiredMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadRoundFired(const uint8_t* p, int32_t n, RoundFiredMsg* m);

// CS_RELOAD (37) and SC_RELOAD (70): the same three bytes.
struct ReloadMsg
{
    uint16_t person;
    uint8_t slot; // category x 18 + rank, or RELOAD_WHOLE_ITEM
};
int32_t wire_WriteReload(const ReloadMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadReload(const uint8_t* p, int32_t n, ReloadMsg* m);

// CS_CHAT (11) and SC_TEXT (15): {u8 kind, text}.
struct ChatMsg
{
    uint8_t kind; // 1 all, 2 team, 4 team 2, 5 team 1
    char text[CHAT_TEXT];
};
int32_t wire_WriteChat(const ChatMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadChat(const uint8_t* p, int32_t n, ChatMsg* m);

// CS_DROP_WEAPON (24).
struct DropWeaponMsg
{
    int16_t itemId; // the weapon's pick-up object
    int16_t weaponId;
    int16_t device[6];
    uint32_t body; // NetObjectIndex of the dropping body
    uint32_t selection; // the weapon to select next, 0xFFFFFFFF none
    uint32_t token;
    int32_t x, y, z;
    int8_t yaw, pitch; // top 8 bits of the angle
    uint8_t flags; // bit 0 indoors, bit 1 slow
    uint32_t lifetime;
};
int32_t wire_WriteDropWeapon(const DropWeaponMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadDropWeapon(const uint8_t* p, int32_t n, DropWeaponMsg* m);

// CS_DROP_OBJECT (15).
struct DropObjectMsg
{
    int16_t itemId;
    int32_t x, y, z;
    int8_t yaw, pitch;
    uint8_t flags;
};
int32_t wire_WriteDropObject(const DropObjectMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadDropObject(const uint8_t* p, int32_t n, DropObjectMsg* m);

// CS_LOADOUT (47) and SC_LOADOUT (87).
struct LoadoutMsg
{
    uint8_t classId;
    uint8_t weapons[3]; // CS: categories 1, 2, 0; SC: A, B, C
    uint8_t items[3]; // category 3
    uint8_t counts[3];
};
int32_t wire_WriteLoadout(const LoadoutMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadLoadout(const uint8_t* p, int32_t n, LoadoutMsg* m);

// CS_PART_STATE_REQUEST (26) and SC_OBJECT_PART_STATE (52).
struct PartStateMsg
{
    uint16_t object;
    int16_t state;
    uint8_t part;
};
int32_t wire_WritePartState(const PartStateMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadPartState(const uint8_t* p, int32_t n, PartStateMsg* m);

// CS_PLAYER_BLOCK (20).
struct BlockMsg
{
    uint8_t player;
    uint8_t bit; // 1 chat, 2 waypoints
};
int32_t wire_ReadBlock(const uint8_t* p, int32_t n, BlockMsg* m);

// CS_WAYPOINT (23) and SC_WAYPOINT (48).
struct WaypointMsg
{
    int16_t player; // CS: the receiving player, -1 the whole team; SC: the sender
    char name[WAYPOINT_NAME];
    int32_t x, y, z;
};
int32_t wire_WriteWaypointRequest(const WaypointMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadWaypointRequest(const uint8_t* p, int32_t n, WaypointMsg* m);
int32_t wire_WriteWaypoint(const WaypointMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadWaypoint(const uint8_t* p, int32_t n, WaypointMsg* m);

// SC_EFFECT (35).
struct EffectMsg
{
    int32_t x, y, z;
    uint16_t handle;
    char sound[SOUND_NAME];
};
int32_t wire_WriteEffect(const EffectMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadEffect(const uint8_t* p, int32_t n, EffectMsg* m);

// SC_DEBRIS (29).
struct DebrisMsg
{
    uint8_t kind, count;
    int16_t object; // -1 none
    int32_t x, y, z;
    int16_t yaw;
};
int32_t wire_WriteDebris(const DebrisMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadDebris(const uint8_t* p, int32_t n, DebrisMsg* m);

// SC_SOUND (49).
struct SoundMsg
{
    uint8_t kind; // 0 no position, 1 at the position
    char name[SOUND_NAME];
    int16_t x, y, z; // upper 16 bits, kind 1 only
};
int32_t wire_WriteSound(const SoundMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadSound(const uint8_t* p, int32_t n, SoundMsg* m);

// SC_DROP_ANSWER (53).
struct DropAnswerMsg
{
    uint32_t selection, token;
};
int32_t wire_WriteDropAnswer(const DropAnswerMsg* m, uint8_t* out, int32_t cap);
int32_t wire_ReadDropAnswer(const uint8_t* p, int32_t n, DropAnswerMsg* m);

// A name for the tools: "CS_RELOAD" and the like; null for an id of neither
// direction's action and round messages.
const char* wire_ActionName(int32_t serverToClient, uint8_t id);
// One line describing the payload of such a message as its reader sees it,
// or "(malformed)". Returns the length of the text.
int32_t wire_DescribeAction(
    int32_t serverToClient, uint8_t id, const uint8_t* p, int32_t n, char* out, size_t cap);
