// The client's player list: one entry per player number of the server with
// the player's name, team, ping, mark and unit as the server reports them,
// and the person that stands for the player in the world. A list is one
// block (header, entries, then their text buffers) of a capacity and three
// text sizes fixed at creation; the client keeps exactly one.
//
// The same module counts the game's updates: the frame clocks the HUD's
// blinking and pulsing read.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerList;

struct PlayerListEntry
{
    PlayerList* owner;
    PlayerListEntry* prev; // links in whichever list (in use or free) holds it
    PlayerListEntry* next;
    int32_t index; // the player number, equal to the entry's position
    uint8_t inUse;
    int8_t team;
    uint8_t personIndex; // in the people pool; 255 none
    uint8_t markValue; // 0..127; a dead player's revive countdown
    char* name;
    char* secondText;
    char* identityText; // the player's PCID as the server keeps it
    Dcb* person;
    int32_t ping;
    uint8_t markFlag; // a dead player a medic can revive
    uint8_t unitValue;
};

struct PlayerList
{
    int32_t capacity;
    int32_t nameSize, identitySize, secondSize;
    PlayerListEntry* usedHead;
    PlayerListEntry* usedTail;
    int32_t usedCount;
    PlayerListEntry* freeHead;
    PlayerListEntry* freeTail;
    int32_t freeCount;
    PlayerListEntry* entries;
};

// Arguments below 1 count as 1. Null when the block cannot be had. Free
// with playerlist_Free.
PlayerList* playerlist_Create(int32_t capacity, int32_t nameSize, int32_t secondSize, int32_t identitySize);
void playerlist_Free(PlayerList* list);
// Rebuilds both lists in index order from the in-use bytes.
PlayerList* playerlist_Relink(PlayerList* list);
// The entry of a number in 0..capacity-1 that is in use, else null.
PlayerListEntry* playerlist_Get(PlayerList* list, int32_t number);
// The entry of a number in range, made in use (an entry already in use is
// returned unchanged); null out of range.
PlayerListEntry* playerlist_GetOrAdd(PlayerList* list, int32_t number);
PlayerListEntry* playerlist_Release(PlayerListEntry* entry);
// The first entry in use (in index order) with that person / person index.
PlayerListEntry* playerlist_FindByPerson(PlayerList* list, const Dcb* person);
PlayerListEntry* playerlist_FindByPersonIndex(PlayerList* list, int32_t index);
// Copy at most the buffer's size - 1 characters, always terminated; a null
// text stores the empty text.
PlayerListEntry* playerlist_SetName(PlayerListEntry* entry, const char* text);
PlayerListEntry* playerlist_SetSecondText(PlayerListEntry* entry, const char* text);
PlayerListEntry* playerlist_SetIdentityText(PlayerListEntry* entry, const char* text);
PlayerListEntry* playerlist_SetPerson(PlayerListEntry* entry, Dcb* person);
PlayerListEntry* playerlist_SetPersonIndex(PlayerListEntry* entry, int32_t index);
PlayerListEntry* playerlist_SetTeam(PlayerListEntry* entry, int32_t team);
// value: the mark's low 7 bits; flag: its bit 7.
PlayerListEntry* playerlist_SetMark(PlayerListEntry* entry, int32_t value, int32_t flag);
PlayerListEntry* playerlist_SetPing(PlayerListEntry* entry, int32_t ping);
PlayerListEntry* playerlist_SetUnit(PlayerListEntry* entry, int32_t unit);

// The client's list; null outside a multiplayer game (and after a failed
// creation).
PlayerList* client_GetPlayerList();
enum
{
    CLIENT_PLAYER_TEXT = 16
};
// Replaces the client's list with an empty one of the session's slot count
// (Client.slotCount): 0, or -1 when it could not be made.
int32_t client_CreatePlayerList();
void client_FreePlayerList();

// Updates since mission start: all of them, those while not paused
// (GamePaused), and those while neither paused nor in a cinematic
// (CinePlaying).
struct UpdateCounters_t
{
    uint32_t updates;
    uint32_t unpausedUpdates;
    uint32_t liveUpdates;
};
extern UpdateCounters_t UpdateCounters;
void game_ResetUpdateCounters();
// Once per game update.
void game_CountUpdate();
