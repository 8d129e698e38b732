/*
 * Checks a player list whose entries all exist from its creation and sit on one of two doubly
 * linked chains, used or free, each kept in number order. playerlist_GetOrAdd moves an entry to
 * the used chain, the setters fill it and return it so that calls can be nested, and
 * playerlist_Release moves it back. The finders look only among used entries. The last tests turn
 * to the client's own list, sized from Client.slotCount, and to the update counters; they set the
 * slot count and the pause and cinematic flags back to 0 when done.
 */
#include "hud/playerlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/gamestate.h"
#include "mp/client.h"
#include "world/dcb.h"

namespace {

std::vector<int32_t> Numbers(const PlayerListEntry* head)
{
    std::vector<int32_t> out;
    // The limit of 1000 ends the walk if bad links form a ring, so the comparison fails instead of
    // the test hanging.
    for (const PlayerListEntry* e = head; e && out.size() < 1000; e = e->next)
        out.push_back(e->index);
    return out;
}

// Walking back from the tail gives the same numbers reversed.
std::vector<int32_t> NumbersBack(const PlayerListEntry* tail)
{
    std::vector<int32_t> out;
    // Each number goes in at the front, so the result reads forwards and can be compared with the
    // same numbers as the forward walk; a wrong prev link shows as a difference.
    for (const PlayerListEntry* e = tail; e && out.size() < 1000; e = e->prev)
        out.insert(out.begin(), e->index);
    return out;
}

// Lets a unique_ptr free the list through playerlist_Free, also when an ASSERT leaves the test
// early.
struct ListDeleter
{
    void operator()(PlayerList* l) const { playerlist_Free(l); }
};
using ListPtr = std::unique_ptr<PlayerList, ListDeleter>;

TEST(PlayerList, SizesBelowOneCountAsOne)
{
    ListPtr list(playerlist_Create(0, 0, 16, -3));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 1);
    EXPECT_EQ(list->nameSize, 1);
    EXPECT_EQ(list->secondSize, 16);
    EXPECT_EQ(list->identitySize, 1);
    // A one-byte name buffer holds only the terminator.
    PlayerListEntry* e = playerlist_SetName(playerlist_GetOrAdd(list.get(), 0), "Ann");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "");
    EXPECT_STREQ(playerlist_SetSecondText(e, "Ann")->secondText, "Ann");
}

TEST(PlayerList, OneBlockWithTheTextBuffersInKindOrder)
{
    ListPtr list(playerlist_Create(3, 4, 5, 6));
    ASSERT_NE(list, nullptr);
    // The block holds the list header, its entries and then the texts; base is the first byte
    // after the three entries. Second texts start at 3 x 4 = 12 and identity texts at 12 + 3 x 5 =
    // 27.
    const char* base = (const char*)(list->entries + 3);
    EXPECT_EQ((const void*)list->entries, (const void*)(list.get() + 1));
    // names 3 x 4, then second texts 3 x 5, then identity texts 3 x 6
    for (int32_t i = 0; i < 3; i++) {
        const PlayerListEntry& e = list->entries[i];
        EXPECT_EQ(e.owner, list.get());
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(e.name, base + 4 * i);
        EXPECT_EQ(e.secondText, base + 12 + 5 * i);
        EXPECT_EQ(e.identityText, base + 27 + 6 * i);
    }
    EXPECT_EQ(Numbers(list->usedHead), std::vector<int32_t> {});
    EXPECT_EQ(list->usedCount, 0);
    EXPECT_EQ(Numbers(list->freeHead), (std::vector<int32_t> { 0, 1, 2 }));
    EXPECT_EQ(NumbersBack(list->freeTail), (std::vector<int32_t> { 0, 1, 2 }));
    EXPECT_EQ(list->freeCount, 3);
}

TEST(PlayerList, ListsStayInNumberOrderWhateverTheOrderOfArrival)
{
    ListPtr list(playerlist_Create(10, 16, 16, 16));
    ASSERT_NE(list, nullptr);
    for (int32_t n : { 5, 2, 9 })
        ASSERT_NE(playerlist_GetOrAdd(list.get(), n), nullptr) << n;
    EXPECT_EQ(Numbers(list->usedHead), (std::vector<int32_t> { 2, 5, 9 }));
    EXPECT_EQ(NumbersBack(list->usedTail), (std::vector<int32_t> { 2, 5, 9 }));
    EXPECT_EQ(list->usedCount, 3);
    EXPECT_EQ(Numbers(list->freeHead), (std::vector<int32_t> { 0, 1, 3, 4, 6, 7, 8 }));
    EXPECT_EQ(list->freeCount, 7);

    // 5 has to be linked back between 4 and 6, not at an end of the free chain.
    EXPECT_NE(playerlist_Release(playerlist_Get(list.get(), 5)), nullptr);
    EXPECT_EQ(Numbers(list->usedHead), (std::vector<int32_t> { 2, 9 }));
    EXPECT_EQ(NumbersBack(list->usedTail), (std::vector<int32_t> { 2, 9 }));
    EXPECT_EQ(Numbers(list->freeHead), (std::vector<int32_t> { 0, 1, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(list->usedCount + list->freeCount, 10);
}

TEST(PlayerList, NumbersOutsideTheListAndNullArgumentsGiveNull)
{
    ListPtr list(playerlist_Create(4, 16, 16, 16));
    ASSERT_NE(list, nullptr);
    for (int32_t n : { -1, 4, 1000, INT32_MIN }) {
        EXPECT_EQ(playerlist_GetOrAdd(list.get(), n), nullptr) << n;
        EXPECT_EQ(playerlist_Get(list.get(), n), nullptr) << n;
    }
    EXPECT_EQ(playerlist_Get(list.get(), 3), nullptr) << "in range but free";
    EXPECT_EQ(list->usedCount, 0);
    // Null goes in and null comes out, so the result of a failed lookup can be handed straight to
    // a setter or to playerlist_Release.
    EXPECT_EQ(playerlist_Get(nullptr, 0), nullptr);
    EXPECT_EQ(playerlist_GetOrAdd(nullptr, 0), nullptr);
    EXPECT_EQ(playerlist_Relink(nullptr), nullptr);
    EXPECT_EQ(playerlist_Release(nullptr), nullptr);
    EXPECT_EQ(playerlist_FindByPerson(nullptr, nullptr), nullptr);
    EXPECT_EQ(playerlist_FindByPersonIndex(nullptr, 0), nullptr);
    EXPECT_EQ(playerlist_SetName(nullptr, "x"), nullptr);
    EXPECT_EQ(playerlist_SetMark(nullptr, 1, 1), nullptr);
    // A list too big to be a game is refused instead of wrapping its size.
    EXPECT_EQ(playerlist_Create(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), nullptr);
}

TEST(PlayerList, TextsAreCutToTheirBufferAndAlwaysTerminated)
{
    ListPtr list(playerlist_Create(2, 16, 16, 16));
    ASSERT_NE(list, nullptr);
    PlayerListEntry* e = playerlist_GetOrAdd(list.get(), 1);
    // A 16-byte buffer keeps 15 characters and the terminator, so the text stops at O.
    playerlist_SetName(e, "ABCDEFGHIJKLMNOPQRST"); // 20 characters
    EXPECT_STREQ(e->name, "ABCDEFGHIJKLMNO");
    playerlist_SetIdentityText(e, "PCID-0123456789ABCDEF");
    EXPECT_STREQ(e->identityText, "PCID-0123456789");
    playerlist_SetSecondText(e, nullptr);
    EXPECT_STREQ(e->secondText, "");
    // The neighbour's buffers are untouched.
    EXPECT_STREQ(list->entries[0].name, "");
    EXPECT_STREQ(list->entries[0].identityText, "");
}

TEST(PlayerList, AddingKeepsAPlayerAndANewPlayerKeepsOnlyTheIdentity)
{
    ListPtr list(playerlist_Create(4, 16, 16, 16));
    ASSERT_NE(list, nullptr);
    Dcb body {};
    PlayerListEntry* e = playerlist_GetOrAdd(list.get(), 2);
    playerlist_SetName(e, "Ann");
    playerlist_SetSecondText(e, "Red");
    playerlist_SetIdentityText(e, "PC-1");
    playerlist_SetPerson(e, &body);
    playerlist_SetPersonIndex(e, 7);
    playerlist_SetTeam(e, -2);
    playerlist_SetMark(e, 0x85, 1); // only the low 7 bits are the value
    playerlist_SetPing(e, 180);
    playerlist_SetUnit(e, 3);
    // 0x85 is 0x80 + 5, and the top bit is dropped.
    EXPECT_EQ(e->markValue, 5);
    EXPECT_EQ(e->team, -2);

    EXPECT_EQ(playerlist_GetOrAdd(list.get(), 2), e);
    EXPECT_STREQ(e->name, "Ann") << "a player already in the list is left alone";
    EXPECT_EQ(e->ping, 180);

    playerlist_Release(e);
    EXPECT_EQ(playerlist_Get(list.get(), 2), nullptr);
    // An entry's number is its index, so adding 2 again gives the same address. The checks below
    // tell the cleared fields from the three that outlive a release.
    ASSERT_EQ(playerlist_GetOrAdd(list.get(), 2), e);
    EXPECT_STREQ(e->name, "");
    EXPECT_STREQ(e->secondText, "");
    EXPECT_EQ(e->person, nullptr);
    EXPECT_EQ(e->team, 0);
    EXPECT_EQ(e->markValue, 0);
    EXPECT_EQ(e->ping, 0);
    EXPECT_EQ(e->unitValue, 0);
    // Until the server's next message overwrites them:
    EXPECT_STREQ(e->identityText, "PC-1");
    EXPECT_EQ(e->personIndex, 7);
    EXPECT_EQ(e->markFlag, 1);
}

TEST(PlayerList, FindersTakeTheFirstPlayerInNumberOrder)
{
    ListPtr list(playerlist_Create(8, 16, 16, 16));
    ASSERT_NE(list, nullptr);
    Dcb a {}, b {};
    // Entries 6 and 3 share person and index, and 6 is added first: finding 3 shows that the
    // number decides, not the order of arrival.
    playerlist_SetPersonIndex(playerlist_SetPerson(playerlist_GetOrAdd(list.get(), 6), &a), 40);
    playerlist_SetPersonIndex(playerlist_SetPerson(playerlist_GetOrAdd(list.get(), 3), &a), 40);
    playerlist_SetPersonIndex(playerlist_SetPerson(playerlist_GetOrAdd(list.get(), 5), &b), 255);
    // A free entry with a matching index is not found.
    playerlist_SetPersonIndex(&list->entries[1], 40);

    EXPECT_EQ(playerlist_FindByPerson(list.get(), &a), &list->entries[3]);
    EXPECT_EQ(playerlist_FindByPerson(list.get(), &b), &list->entries[5]);
    EXPECT_EQ(playerlist_FindByPersonIndex(list.get(), 40), &list->entries[3]);
    EXPECT_EQ(playerlist_FindByPersonIndex(list.get(), 255), &list->entries[5]);
    // The index is stored as a byte but compared in full: 296 is not 40.
    EXPECT_EQ(playerlist_FindByPersonIndex(list.get(), 296), nullptr);
    // Cut to a byte, -1 would be 255 and match entry 5; compared in full it matches nothing.
    EXPECT_EQ(playerlist_FindByPersonIndex(list.get(), -1), nullptr);
    EXPECT_EQ(playerlist_FindByPerson(list.get(), nullptr), nullptr);
    // Storing does cut the index to a byte: 296 - 256 = 40.
    playerlist_SetPersonIndex(&list->entries[3], 296);
    EXPECT_EQ(list->entries[3].personIndex, 40);
}

TEST(PlayerList, TheClientsListHasTheSessionsSlotCount)
{
    Client.slotCount = 12;
    ASSERT_EQ(client_CreatePlayerList(), 0);
    PlayerList* first = client_GetPlayerList();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->capacity, 12);
    EXPECT_EQ(first->nameSize, 16);
    EXPECT_EQ(first->secondSize, 16);
    EXPECT_EQ(first->identitySize, 16);
    // A player is added so that the count of 0 below proves a fresh list and not the old one kept.
    playerlist_GetOrAdd(first, 4);
    Client.slotCount = 3;
    // Creating again replaces the client's list with one of the new size, so first must not be
    // taken for the current list after this.
    ASSERT_EQ(client_CreatePlayerList(), 0);
    EXPECT_EQ(client_GetPlayerList()->capacity, 3);
    EXPECT_EQ(client_GetPlayerList()->usedCount, 0) << "a new list starts empty";
    client_FreePlayerList();
    EXPECT_EQ(client_GetPlayerList(), nullptr);
    EXPECT_EQ(playerlist_GetOrAdd(client_GetPlayerList(), 0), nullptr);
    Client.slotCount = 0;
}

// One pause and cinematic setting, with what each counter should read after three updates.
struct CountCase
{
    int32_t paused, cinematic;
    uint32_t updates, unpaused, live;
};

TEST(UpdateCounters, PauseAndCinematicsHoldTheirClocks)
{
    // updates counts regardless, unpausedUpdates stops for a pause, and liveUpdates stops for a
    // pause or a cinematic.
    const CountCase cases[] = {
        { 0, 0, 3, 3, 3 },
        { 1, 0, 3, 0, 0 },
        { 0, 1, 3, 3, 0 },
        { 1, 1, 3, 0, 0 },
    };
    for (const CountCase& c : cases) {
        // Starting from values other than 0 makes the reset below show.
        UpdateCounters = { 50, 60, 70 };
        game_ResetUpdateCounters();
        EXPECT_EQ(UpdateCounters.updates + UpdateCounters.unpausedUpdates + UpdateCounters.liveUpdates, 0u);
        GamePaused = c.paused;
        CinePlaying = c.cinematic;
        for (int i = 0; i < 3; i++)
            game_CountUpdate();
        EXPECT_EQ(UpdateCounters.updates, c.updates) << c.paused << c.cinematic;
        EXPECT_EQ(UpdateCounters.unpausedUpdates, c.unpaused) << c.paused << c.cinematic;
        EXPECT_EQ(UpdateCounters.liveUpdates, c.live) << c.paused << c.cinematic;
    }
    GamePaused = CinePlaying = 0;
}

} // namespace
