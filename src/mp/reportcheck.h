// The server's checks on what clients report: the validation of a fired
// round and the punt. Least form until the checks are built: a round is
// accepted when its shooter is the sending slot's body and its id names a
// weapon or an ammunition definition; it is then created and relayed to the
// other players. A punt is recorded in a small table and the kick closes the
// player's slot.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;

// Fire flags of a round report.
enum : uint8_t
{
    FIRE_DIRECT = 1, // the id is an ammunition (AmmoDef) index
    FIRE_WEAPON = 2, // the id is a weapon id; its round type is fired
};

// A fired round as the server checks it: from a client's CS_ROUND_FIRED
// (network set) or from the host's own fire report.
struct FiredRound
{
    PlayerSlot* slot; // the sender's slot; null: none (a shooter without a player)
    int32_t network; // 1: a remote client's report
    Dcb* shooter;
    uint8_t fireFlags; // FIRE_*
    int32_t id; // weapon id or ammunition index
    int32_t launch[6]; // x, y, z (16.16), yaw, pitch, roll (BinAngle) as the client sent them
    int32_t muzzle[6]; // the same, restored on the server's copy of the shooter from the differences
    uint16_t roundTag; // the id of the round the client created
    uint16_t weaponState; // the shooter's creating-weapon id
    uint32_t shotStamp; // the client's sync counter
    uint32_t shotValue; // the round generator's state the round is created with
    uint8_t aimByte; // bit 7 zoom view, bits 0-6 aim steadiness
    uint8_t launchByteB;
    Dcb* target;
};

// Result codes of server_ValidateRound.
enum : int32_t
{
    FIRE_OK = 0,
    FIRE_NO_ROUND = -3, // the id names no weapon or ammunition
    FIRE_NO_SLOT_REMOTE = -7,
    FIRE_NO_BODY = -8,
    FIRE_NOT_OWNER = -9, // the shooter is not the sender's body
    FIRE_OUT_OF_RANGE = -17, // the launch point is not at the body
};

// Checks the round and, when it passes, creates it on the server (the id it
// takes: see the .cpp) and relays SC_ROUND_FIRED to the in-game players
// other than the sender and the host's own slot. FIRE_OK or a negative code.
int32_t server_ValidateRound(const FiredRound* round);

// Records a punt of the player (reason, the client's and the server's value).
// Nothing for a number outside the table, a free slot or the host's own.
void server_Punt(int32_t playerNumber, int32_t reason, uint32_t value1, uint32_t value2);
// Removes the player from the game: SC_END_ORDER {1} and the slot closed.
// Never the host's own slot or a robot.
void server_PuntNotice(int32_t playerNumber);

// The punts recorded since the server started (reason 0: empty record).
enum
{
    PUNT_RECORDS = 256,
    PUNT_FIRE_RATE = 29
};
struct PuntRecord
{
    int8_t reason;
    uint32_t time;
    char name[16];
    uint32_t address;
    uint32_t value1, value2;
};
extern PuntRecord PuntTable[PUNT_RECORDS];
int32_t server_PuntCount();
void server_ClearPunts();
