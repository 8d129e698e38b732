// The server's side of the join: the client-to-server catalogue, the checks
// of CS_JOIN, the link probe, the per-slot join step that sends the
// configuration and the world at a pace the slot's channel can take, a
// player's entry into the mission, and the end of a mission.
#pragma once
#include <cstdint>

#include "mp/msgtable.h"

struct PlayerSlot;

// The client-to-server handler table: one row per id 3..65 but 14 and 18.
extern const MessageHandlerEntry ServerCatalogue[];
enum { SERVER_CATALOGUE_ROWS = 61 };

// Join answer codes.
enum : int32_t {
    JOIN_ACCEPTED = 1,
    JOIN_OLDER = -2,
    JOIN_BAD_KEY = -4,
    JOIN_NEWER = -5,
    JOIN_INCOMPATIBLE = -6,
    JOIN_BAD_PASSWORD = -7,
    JOIN_BANNED = -8,
    JOIN_CLOSED = -9,
    JOIN_NO_LOGIN = -19,
    JOIN_LOGIN_BANNED = -20,
};

// The check of a join request for a slot: the answer code.
struct JoinRequest;
int32_t server_JoinCheck(PlayerSlot* slot, const JoinRequest* request);

// Run by the per-frame step whenever the slot's pacing countdown runs out.
void server_JoinStep(PlayerSlot* slot);
// A player's body enters the running mission (CS_ENTER_REPORT, robots).
void server_EnterMission(PlayerSlot* slot, const char* text, uint32_t crc1, uint32_t crc2, uint32_t value);
// The mission ended: slots past the configuration go back to state 3.
void server_EndMission();
// SC_CHARATTR_OPTION for each of the host's character options that is set.
void server_SendClassOptions(int32_t playerNumber);
// The character-attribute value codes that the host's four options lock, for
// those set, in order: no abilities 0, no recoil 5, no crosshair spread 6, no
// scope drift 7. Their count.
int32_t server_ClassOptionCodes(int32_t codes[4]);
// Byte n = the number of restricted weapon types, then {index, value} for
// each; bytes past size are skipped. Returns the full length 1 + 2n.
enum { WEAPON_TYPES = 60 };
extern uint8_t ServerWeaponRules[WEAPON_TYPES]; // 1 allowed, 0 or 2 restricted
int32_t server_BuildWeaponRules(uint8_t* buffer, int32_t size);

// The six command words the configuration step sends, each {code, length,
// eight keyword bytes XORed with COMMAND_WORD_KEY}, and the server's own
// 16-entry table that start-up fills with them.
enum { COMMAND_WORD_ROWS = 6, COMMAND_WORD_TABLE = 16, COMMAND_WORD_KEY = 0x5A };
struct CommandWordRow
{
    int32_t minLevel;
    uint8_t record[10];
};
extern const CommandWordRow ServerCommandWordRows[COMMAND_WORD_ROWS];
extern uint8_t ServerCommandWords[COMMAND_WORD_TABLE][10];
void server_RegisterCommandWords();

// Where the join check finds a player's IPv4 address: the network library's
// by default. 0 with the address, or non-zero when the player has none.
typedef int32_t (*ServerAddressFn)(uint32_t netPlayerId, uint32_t* address);
extern ServerAddressFn ServerPlayerAddress;

// Reloads the slot's weapons at its entry (a mission restarted in place
// keeps them). By default the weapon list is rebuilt from the slot's
// profile list; the weapons code replaces it.
typedef void (*ServerReloadWeaponsFn)(PlayerSlot* slot);
extern ServerReloadWeaponsFn ServerReloadWeapons;
