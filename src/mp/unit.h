// Units: small named groups of players of one team with their own chat,
// made and run by the players' console commands (sent as CS_CONSOLE_LINE):
//
//     UNITHELP                       the unit commands
//     SHOWUNIT / SHOWUNITS           one's own unit / every unit of one's team
//     CREATEUNIT <name>              a new unit with oneself as first member
//     JOINUNIT [<unit #>]            ask to join (or take the invitation)
//     LEAVEUNIT / DISBANUNIT         leave / break up one's unit
//     GRANTUNITENTRY [<player #>]    invite a player (or take those who asked)
//     UNITCHAT <text>                chat to one's unit
//
// The host's own console adds BAN <player #>, UNBAN <player #> (the identity
// ban list, mp/banlist.h) and PUNT ALL | <player #>. Replies are SC_TEXT: kind
// 8 for the unit texts, 3 for the ban texts. Unit and member numbers come
// from server-wide counters starting at 1 at server start and never reused.
#pragma once
#include <cstdint>

struct PlayerSlot;
struct Unit;
struct UnitList;

enum
{
    UNIT_NAME = 32, // bytes of a unit's name, terminator included
};

struct UnitMember
{
    Unit* unit;
    UnitMember* prev;
    UnitMember* next;
    int32_t number;
    PlayerSlot* slot;
};
struct Unit
{
    UnitList* list;
    Unit* prev;
    Unit* next;
    int32_t number;
    char name[UNIT_NAME];
    int32_t team;
    UnitMember* first;
    UnitMember* last;
    int32_t memberCount;
};
struct UnitList
{
    Unit* first;
    Unit* last;
    int32_t count;
};

// The server's units: made empty by server start, freed by its shutdown.
extern UnitList* ServerUnits;
void unit_Init();
void unit_FreeAll();

Unit* unit_Create(UnitList* list, const char* name, int32_t team);
UnitMember* unit_AddMember(Unit* unit, PlayerSlot* slot);
void unit_RemoveMember(UnitMember** member);
void unit_Free(Unit** unit);
// The unit of a number, or null.
Unit* unit_Find(int32_t number);
// The unit the slot belongs to, or null.
Unit* unit_Of(const PlayerSlot* slot);

void unit_CommandCreate(PlayerSlot* slot, const char* name);
void unit_Join(PlayerSlot* slot, Unit* unit);
void unit_Invite(PlayerSlot* slot, int32_t playerNumber);
void unit_Disband(Unit* unit);
void unit_ShowUnits(PlayerSlot* slot);
// A freed slot leaves its unit as LEAVEUNIT does.
void unit_SlotFreed(PlayerSlot* slot);

// A player's console line (slot null: the host's own console): 1 when it was
// one of the commands above, 0 otherwise.
int32_t server_ChatCommand(PlayerSlot* slot, const char* line);
