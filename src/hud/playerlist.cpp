/*
 * Keeps the players of a network game in a fixed table of numbered slots, and counts the game's
 * updates. A list is a single heap block: the header, then its entries, then three text areas the
 * entries point into. Each slot is on either the used or the free chain according to its inUse
 * flag; adding or releasing a player changes the flag and then rebuilds both chains. The setters
 * pass their entry back, null included, so calls can be nested. The client holds one such list,
 * which has to be created before lookups find anything.
 */
#include "hud/playerlist.h"

#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/str.h"
#include "mp/client.h"

namespace {

// A list bigger than this is a broken argument, not a game: refused before
// the size arithmetic can wrap.
constexpr int64_t kMaxBlock = 64 << 20;

// The references let one routine serve both chains. Head and tail must both start null, as the
// first entry becomes head only while tail is null.
void Append(PlayerListEntry*& head, PlayerListEntry*& tail, int32_t& count, PlayerListEntry* e)
{
    e->prev = tail;
    e->next = nullptr;
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
    count++;
}

// What a new player starts with; the identity text, the person index and
// the mark flag stay until the server's next message overwrites them.
void ClearPlayer(PlayerListEntry* e)
{
    e->team = 0;
    e->markValue = 0;
    e->ping = 0;
    e->unitValue = 0;
    e->name[0] = '\0';
    e->secondText[0] = '\0';
    e->person = nullptr;
}

// The member pointers pick the buffer and its matching size, which is read from the owning list
// because the entry stores none. Null text becomes an empty string.
PlayerListEntry* SetText(
    PlayerListEntry* entry, char* PlayerListEntry::*buffer, int32_t PlayerList::*size, const char* text)
{
    if (!entry) return nullptr;
    str_Copy(entry->*buffer, (size_t)(entry->owner->*size), text ? text : "");
    return entry;
}

} // namespace

PlayerList* playerlist_Create(int32_t capacity, int32_t nameSize, int32_t secondSize, int32_t identitySize)
{
    if (capacity < 1) capacity = 1;
    if (nameSize < 1) nameSize = 1;
    if (secondSize < 1) secondSize = 1;
    if (identitySize < 1) identitySize = 1;
    // Widened to 64 bits before adding, since three large int32_t sizes would overflow a 32-bit
    // sum.
    const int64_t perEntry = (int64_t)sizeof(PlayerListEntry) + nameSize + secondSize + identitySize;
    // Compared by division first: huge sizes must not wrap the product.
    if (perEntry > kMaxBlock || capacity > (kMaxBlock - (int64_t)sizeof(PlayerList)) / perEntry) return nullptr;
    const int64_t bytes = (int64_t)sizeof(PlayerList) + capacity * perEntry;
    // Zeroed memory leaves inUse at 0 and the texts empty, so the final relink puts every slot on
    // the free chain.
    auto* block = (uint8_t*)calloc(1, (size_t)bytes);
    if (!block) return nullptr;
    auto* list = (PlayerList*)block;
    list->capacity = capacity;
    list->nameSize = nameSize;
    list->secondSize = secondSize;
    list->identitySize = identitySize;
    list->entries = (PlayerListEntry*)(block + sizeof(PlayerList));
    // The text areas hold plain chars with no alignment needs, so they can directly follow the
    // entries.
    char* names = (char*)(list->entries + capacity);
    char* seconds = names + (size_t)capacity * nameSize;
    char* identities = seconds + (size_t)capacity * secondSize;
    for (int32_t i = 0; i < capacity; i++) {
        PlayerListEntry* e = &list->entries[i];
        e->owner = list;
        e->index = i;
        e->name = names + (size_t)i * nameSize;
        e->secondText = seconds + (size_t)i * secondSize;
        e->identityText = identities + (size_t)i * identitySize;
    }
    return playerlist_Relink(list);
}

// Entries and texts live in the same block, so this one call ends them all; entry pointers kept
// elsewhere dangle afterwards.
void playerlist_Free(PlayerList* list)
{
    free(list);
}

// Rebuilds both chains from the flags in slot order, whatever order players joined: with 0 and 2
// used, adding 1 gives 0, 1, 2. It costs a pass over the whole capacity.
PlayerList* playerlist_Relink(PlayerList* list)
{
    if (!list) return nullptr;
    list->usedHead = list->usedTail = list->freeHead = list->freeTail = nullptr;
    list->usedCount = list->freeCount = 0;
    for (int32_t i = 0; i < list->capacity; i++) {
        PlayerListEntry* e = &list->entries[i];
        if (e->inUse)
            Append(list->usedHead, list->usedTail, list->usedCount, e);
        else
            Append(list->freeHead, list->freeTail, list->freeCount, e);
    }
    return list;
}

PlayerListEntry* playerlist_Get(PlayerList* list, int32_t number)
{
    if (!list || number < 0 || number >= list->capacity) return nullptr;
    PlayerListEntry* e = &list->entries[number];
    return e->inUse ? e : nullptr;
}

PlayerListEntry* playerlist_GetOrAdd(PlayerList* list, int32_t number)
{
    if (!list || number < 0 || number >= list->capacity) return nullptr;
    PlayerListEntry* e = &list->entries[number];
    if (e->inUse) return e;
    // The flag must be set before relinking, which sorts by it alone.
    e->inUse = 1;
    ClearPlayer(e);
    playerlist_Relink(list);
    return e;
}

// The returned entry is already on the free chain, so a loop releasing players must read next
// beforehand.
PlayerListEntry* playerlist_Release(PlayerListEntry* entry)
{
    if (!entry) return nullptr;
    entry->inUse = 0;
    ClearPlayer(entry);
    playerlist_Relink(entry->owner);
    return entry;
}

// A null person matches the first used entry that has none set.
PlayerListEntry* playerlist_FindByPerson(PlayerList* list, const Dcb* person)
{
    if (!list) return nullptr;
    for (PlayerListEntry* e = list->usedHead; e; e = e->next)
        if (e->person == person) return e;
    return nullptr;
}

PlayerListEntry* playerlist_FindByPersonIndex(PlayerList* list, int32_t index)
{
    if (!list) return nullptr;
    for (PlayerListEntry* e = list->usedHead; e; e = e->next)
        if ((int32_t)e->personIndex == index) return e;
    return nullptr;
}

PlayerListEntry* playerlist_SetName(PlayerListEntry* entry, const char* text)
{
    return SetText(entry, &PlayerListEntry::name, &PlayerList::nameSize, text);
}

PlayerListEntry* playerlist_SetSecondText(PlayerListEntry* entry, const char* text)
{
    return SetText(entry, &PlayerListEntry::secondText, &PlayerList::secondSize, text);
}

PlayerListEntry* playerlist_SetIdentityText(PlayerListEntry* entry, const char* text)
{
    return SetText(entry, &PlayerListEntry::identityText, &PlayerList::identitySize, text);
}

PlayerListEntry* playerlist_SetPerson(PlayerListEntry* entry, Dcb* person)
{
    if (entry) entry->person = person;
    return entry;
}

PlayerListEntry* playerlist_SetPersonIndex(PlayerListEntry* entry, int32_t index)
{
    // Only the low eight bits are kept: 300 is stored as 44, and a search for 300 won't find it.
    if (entry) entry->personIndex = (uint8_t)index;
    return entry;
}

PlayerListEntry* playerlist_SetTeam(PlayerListEntry* entry, int32_t team)
{
    if (entry) entry->team = (int8_t)team;
    return entry;
}

PlayerListEntry* playerlist_SetMark(PlayerListEntry* entry, int32_t value, int32_t flag)
{
    if (entry) {
        // Keeps the low seven bits, so 200 becomes 72.
        entry->markValue = (uint8_t)(value & 0x7F);
        entry->markFlag = (uint8_t)flag;
    }
    return entry;
}

PlayerListEntry* playerlist_SetPing(PlayerListEntry* entry, int32_t ping)
{
    if (entry) entry->ping = ping;
    return entry;
}

PlayerListEntry* playerlist_SetUnit(PlayerListEntry* entry, int32_t unit)
{
    if (entry) entry->unitValue = (uint8_t)unit;
    return entry;
}

static PlayerList* s_clientList;

PlayerList* client_GetPlayerList()
{
    return s_clientList;
}

int32_t client_CreatePlayerList()
{
    // The old list goes first, so a failed creation leaves no list, and entries fetched earlier
    // are invalid either way.
    client_FreePlayerList();
    s_clientList
        = playerlist_Create(Client.slotCount, CLIENT_PLAYER_TEXT, CLIENT_PLAYER_TEXT, CLIENT_PLAYER_TEXT);
    return s_clientList ? 0 : -1;
}

void client_FreePlayerList()
{
    playerlist_Free(s_clientList);
    s_clientList = nullptr;
}

UpdateCounters_t UpdateCounters;

void game_ResetUpdateCounters()
{
    UpdateCounters = UpdateCounters_t {};
}

// Each counter is a subset of the one before: ten updates, three paused and two more during a
// cinematic, give 10, 7 and 5.
void game_CountUpdate()
{
    UpdateCounters.updates++;
    if (GamePaused) return;
    UpdateCounters.unpausedUpdates++;
    if (!CinePlaying) UpdateCounters.liveUpdates++;
}
