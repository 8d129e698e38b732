// Object utilities: finding objects by mission id over whole pool capacities,
// pool membership, death animations, health by difficulty, removal, the
// spawn-point list, the mission's point total, the hit-part sound and the
// ".nfo" object list (pinned by hand-written text).
#include "world/objutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sound.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "render/models/gpmfile.h"
#include "soldiers/persondcb.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/spawnarea.h"
#include "world/world.h"

namespace {

// Exercises the object helpers on hand-filled pool records: lookup, health, removal, spawn points,
// score, hit sounds and the text object list. SetUp allocates the pools, installs a three-row
// definition table and resets the globals that the helpers read, such as NetGame, GameDifficulty
// and LocalPlayer.object. Put turns a slot into a soldier but leaves the pool's used count alone,
// so a test whose helper goes by the counts sets them itself. TearDown clears the world before it
// frees the pools and drops the table.
class ObjUtil : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        memset(defs, 0, sizeof defs);
        ItemDefs = defs;
        ItemDefCount = 3; // 0: no type, 1: the soldier, 2: a plain object
        def = &defs[1];
        str(def->name, "Soldier");
        str(def->ai_function, "org1");
        def->hp = 100;
        def->kind = ITEM_PERSON;
        svclog_Clear();
        snd_ClearRecord();
        NetGame = 0;
        GameDifficulty = 0;
        LocalPlayer.object = nullptr;
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        GameDifficulty = 0;
        world_Clear();
        dcb_FreePools();
        ItemDefs = nullptr;
        ItemDefCount = 0;
    }
    ItemDef defs[3];
    // The limit is 8 bytes with the terminator, which "Soldier" fills exactly.
    static void str(char* field, const char* text) { str_Copy(field, 8, text); }
    Dcb* Put(Dcb* o, int32_t id)
    {
        // Always the soldier row; a test that wants the plain object sets type_index and def by
        // hand.
        o->type_index = 1;
        o->def = &ItemDefs[o->type_index];
        o->mission_id = id;
        return o;
    }
    ItemDef* def = nullptr;
};

TEST_F(ObjUtil, FindByIdSearchesWholeCapacitiesInPoolOrder)
{
    // Used counts stay 0: the search must not stop at them.
    Put(&DItems[1199], 77);
    Put(&ExtraItems[127], 88);
    Put(&MarkerItems[700], 77);
    // MarkerItems holds 77 too, so this shows that static objects are searched before markers. The
    // moving object added below then wins over both.
    EXPECT_EQ(dcb_FindById(77), &DItems[1199]);
    EXPECT_EQ(dcb_FindById(88), &ExtraItems[127]);
    Put(&MItems[1100], 77);
    EXPECT_EQ(dcb_FindById(77), &MItems[1100]);
    // A record without a definition is not found, nor is id 0.
    OItems[3].mission_id = 77;
    EXPECT_EQ(dcb_FindById(77), &MItems[1100]);
    // Empty records have a mission_id of 0, so a search for 0 that did not refuse at once could
    // match an unused slot.
    EXPECT_EQ(dcb_FindById(0), nullptr);
    EXPECT_EQ(dcb_FindById(99), nullptr);
}

TEST_F(ObjUtil, PoolObjectsAreRecordStartsOfThePeopleMovingAndStaticPools)
{
    EXPECT_EQ(dcb_IsPoolObject(&OItems[0]), 1);
    EXPECT_EQ(dcb_IsPoolObject(&MItems[1199]), 1);
    EXPECT_EQ(dcb_IsPoolObject(&DItems[1199]), 1);
    // Markers and extras are found by dcb_FindById, yet they do not count as pool objects here.
    EXPECT_EQ(dcb_IsPoolObject(&MarkerItems[0]), 0);
    EXPECT_EQ(dcb_IsPoolObject(&ExtraItems[5]), 0);
    // Inside the pool's memory but 4 bytes into a record: a range check alone would accept it.
    EXPECT_EQ(dcb_IsPoolObject((const char*)&MItems[3] + 4), 0);
    EXPECT_EQ(dcb_IsPoolObject(nullptr), 0);
    int local = 0;
    EXPECT_EQ(dcb_IsPoolObject(&local), 0);
}

TEST_F(ObjUtil, DeathAnimationsByPartQuadrantAndCause)
{
    // For cause 1 the number is 178 + quadrant + 4 x the part's class: part 18 is class 14, so
    // quadrant 1 gives 178 + 1 + 56 = 235. Cause 2 uses only the quadrant, causes 3 to 5 have one
    // number each, and other causes fall back to 178.
    struct Case
    {
        int32_t part, quadrant, cause, want;
    } cases[] = {
        { 0, 2, 1, 180 }, // no part: 178 + quadrant
        { 40, 1, 1, 179 }, // part above 31 counts as 0
        { 7, 0, 1, 178 + 36 }, // part 7 is class 9
        { 7, 3, 1, 178 + 3 + 36 },
        { 1, 0, 1, 182 }, // class 1
        { 18, 1, 1, 178 + 1 + 56 }, // class 14
        { 31, 2, 1, 178 + 2 + 4 }, // class 1
        { 3, 9, 1, 178 + 4 }, // quadrant above 3 counts as 0
        { 5, 3, 2, 241 }, // explosion: 238 + quadrant
        { 5, 0, 3, 242 },
        { 5, 0, 4, 243 },
        { 5, 0, 5, 244 },
        { 5, 2, 0, 178 },
        { 5, 2, 9, 178 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dcb_PickDeathAnim(nullptr, c.part, c.quadrant, c.cause), c.want)
            << c.part << " " << c.quadrant << " " << c.cause;
}

TEST_F(ObjUtil, TheLocalPlayersHealthFollowsTheDifficultyOutsideNetworkGames)
{
    Dcb* body = Put(&OItems[0], 1);
    Dcb* other = Put(&OItems[1], 2);
    // Difficulty applies only to this object; the other soldier keeps the plain 100.
    LocalPlayer.object = body;
    GameDifficulty = -1;
    // Difficulty -1 doubles the defined health and 1 halves it, so 101 becomes 50 below.
    EXPECT_EQ(dcb_MaxHealth(body), 200);
    EXPECT_EQ(dcb_MaxHealth(other), 100);
    GameDifficulty = 1;
    def->hp = 101;
    EXPECT_EQ(dcb_MaxHealth(body), 50);
    def->hp = -101;
    EXPECT_EQ(dcb_MaxHealth(body), -50); // towards zero
    GameDifficulty = -1;
    def->hp = 100;
    NetGame = 1;
    EXPECT_EQ(dcb_MaxHealth(body), 100);
    NetGame = 0;
    // Doubling holds at the 16-bit limits instead of wrapping.
    def->hp = 20000;
    // Twice 20000 is 40000, beyond the 32767 a 16-bit value can hold.
    EXPECT_EQ(dcb_MaxHealth(body), 32767);
    def->hp = -20000;
    EXPECT_EQ(dcb_MaxHealth(body), -32768);
    // Twice 16383 is 32766, the largest doubling that fits, so it must come through unclamped.
    def->hp = 16383;
    EXPECT_EQ(dcb_MaxHealth(body), 32766);
    def->hp = 100;
    body->hit_points = 150;
    dcb_RaiseHealthToMax(body);
    EXPECT_EQ(body->hit_points, 200);
    body->hit_points = 250;
    dcb_RaiseHealthToMax(body);
    // Raising never lowers: health already above the maximum of 200 is left as it is.
    EXPECT_EQ(body->hit_points, 250);
    OItems[2].hit_points = 7;
    EXPECT_EQ(dcb_MaxHealth(&OItems[2]), 0); // no definition
}

TEST_F(ObjUtil, RemovalZeroesTheRecordAndLeavesNoOwner)
{
    Dcb* o = Put(&MItems[4], 12);
    o->owner_slot = 3;
    o->hit_points = 40;
    ItemAiData* ai = dcb_AllocAiData(o);
    ASSERT_NE(ai, nullptr);
    dcb_Remove(o);
    EXPECT_EQ(o->type_index, 0);
    EXPECT_EQ(o->def, nullptr);
    EXPECT_EQ(o->hit_points, 0);
    // Not zeroed like the other fields, because 0 would read as a slot number; 255 stands for no
    // owner.
    EXPECT_EQ(o->owner_slot, 255);
    // The removed index survives the clearing and records pool and slot: 256 for the moving pool,
    // slot 4, plus 1, which is 261. The added 1 keeps it from ever being 0, the mark of a slot
    // never used.
    EXPECT_EQ(o->removed_index, 256 + 4 + 1);
    // Clearing the owner is what hands the AI record back for reuse.
    EXPECT_EQ(ai->owner, nullptr);
    EXPECT_EQ(dcb_FindById(12), nullptr);
}

TEST_F(ObjUtil, SpawnPointsComeFromStaticThenMovingObjectsWithTheirBox)
{
    def->attrib |= ITEMA_SPAWN_POINT;
    Put(&MItems[0], 1)->place = { 5 << 16, -3 << 16, 0, 0, 0, 0 };
    Put(&DItems[2], 2)->place = { -7 << 16, 9 << 16, 0, 0, 0, 0 };
    DItems[1].type_index = 2; // a plain object is no spawn point
    DItems[1].def = &ItemDefs[2];
    // Set by hand because Put does not raise them; 3 static slots take in the empty slot 0 and the
    // plain object in slot 1.
    MItemCount = 1;
    DItemCount = 3;
    world_BuildSpawnPoints();
    ASSERT_EQ(world_SpawnPointCount(), 2);
    EXPECT_EQ(world_SpawnPoint(0), &DItems[2]);
    EXPECT_EQ(world_SpawnPoint(1), &MItems[0]);
    EXPECT_EQ(world_SpawnPoint(2), nullptr);
    EXPECT_EQ(world_SpawnPoint(-1), nullptr);
    EXPECT_EQ(world_HasSpawnPoints(), 1);
    int32_t x0, y0, x1, y1;
    ASSERT_EQ(world_SpawnBounds(&x0, &y0, &x1, &y1), 0);
    // Each corner mixes both objects: the low one has x from the static object and y from the
    // moving one, the high one the reverse. A box copied from a single object would fail.
    EXPECT_EQ(x0, -7 << 16);
    EXPECT_EQ(y0, -3 << 16);
    EXPECT_EQ(x1, 5 << 16);
    EXPECT_EQ(y1, 9 << 16);
    // More than 66: the first 66 found are kept.
    for (int i = 0; i < 80; i++)
        Put(&DItems[i], 0);
    DItemCount = 80;
    world_BuildSpawnPoints();
    EXPECT_EQ(world_SpawnPointCount(), 66);
    // Static objects come first and fill the list, so the moving spawn point no longer gets a
    // place.
    EXPECT_EQ(world_SpawnPoint(65), &DItems[65]);
}

TEST_F(ObjUtil, MissionScoreScalesBySavesLeft)
{
    // The counters' sum is scaled by a quarter and then by saves left over saves allowed, so 2 of
    // 4 gives 12 x 2 / 4 = 6. The allowed number is held to 1 to 9 first, which also prevents a
    // division by zero.
    int32_t c[MISSION_RESULT_COUNTERS] = { 40, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }; // 48 x 0.25 = 12
    EXPECT_EQ(world_MissionScoreOf(c, 2, 4), 6);
    EXPECT_EQ(world_MissionScoreOf(c, 3, 3), 12);
    EXPECT_EQ(world_MissionScoreOf(c, 1, 0), 12); // allowed taken as 1
    EXPECT_EQ(world_MissionScoreOf(c, 9, 20), 12); // allowed taken as 9
    EXPECT_EQ(world_MissionScoreOf(c, 1, 3), 4);
    // The counters not listed are zero, so the total is negative and the score stops at 0.
    int32_t neg[MISSION_RESULT_COUNTERS] = { -100 };
    EXPECT_EQ(world_MissionScoreOf(neg, 3, 3), 0);
    int32_t odd[MISSION_RESULT_COUNTERS] = { 7 }; // 1.75 truncates to 1
    EXPECT_EQ(world_MissionScoreOf(odd, 1, 1), 1);
}

TEST_F(ObjUtil, HitPartSoundOnlyForAnUnbrokenPartOfAModelledObject)
{
    ModelHeader model = {};
    Dcb* o = Put(&MItems[0], 5);
    o->model = &model;
    const FixedVec at = { 1 << 16, 2 << 16, 3 << 16 };
    // Bit n stands for part n, so valid parts run from 0 to 31. Part 4 is silent as already
    // broken; 32 and -1 have no bit.
    o->broken_parts = 1u << 4;
    struct Case
    {
        int32_t part, sounds;
    } cases[] = { { 0, 0 }, { 4, 0 }, { 3, 1 }, { 31, 1 }, { 32, 0 }, { -1, 0 } };
    for (const Case& c : cases) {
        svclog_Clear();
        // The record adds up over calls, so it is emptied for each part.
        snd_ClearRecord();
        destruct_HitPartEffect(o, c.part, nullptr, &at);
        EXPECT_EQ(snd_RecordCount(), c.sounds) << c.part;
    }
    o->model = nullptr;
    svclog_Clear();
    snd_ClearRecord();
    // Part 3 made a sound above, so only the missing model can silence it now.
    destruct_HitPartEffect(o, 3, nullptr, &at);
    EXPECT_EQ(snd_RecordCount(), 0);
}

TEST_F(ObjUtil, NfoNamesReplaceTheExtensionWithinFifteenCharacters)
{
    char name[32];
    // The name is cut at its first dot, so "a.b.c" gives "a", then to 15 characters, and only then
    // is ".nfo" added; the longest result has 19 characters.
    const char* cases[][2] = { { "starter.bms", "starter.nfo" }, { "m01", "m01.nfo" },
        { "averyveryverylongname.bms", "averyveryverylo.nfo" }, { "a.b.c", "a.nfo" }, { "", ".nfo" } };
    for (auto& c : cases) {
        world_NfoFileName(c[0], name, sizeof name);
        EXPECT_STREQ(name, c[1]) << c[0];
    }
}

TEST_F(ObjUtil, TheObjectListIsWrittenLineByLineAndReadBack)
{
    Put(&OItems[0], 1);
    ItemAiData* ai = dcb_AllocAiData(&OItems[0]);
    ASSERT_NE(ai, nullptr);
    str_Copy(ai->ai_name, sizeof ai->ai_name, "guard");
    Put(&OItems[1], 2);
    // This record gets no ai_name, so its line takes the "old" form with the function name alone,
    // while the first prints "new" with both names.
    ASSERT_NE(dcb_AllocAiData(&OItems[1]), nullptr);
    OItemCount = 2;
    Put(&MItems[1], 3);
    MItemCount = 2; // slot 0 is free
    char text[4096];
    ASSERT_GT(world_FormatObjects(text, sizeof text), 0);
    // The free moving slot lies inside the used count and still gets a line, the "CRASH
    // PREVENTION" one. That keeps the number of lines equal to the number in the header, which
    // nfo_Parse insists on.
    const char* want = "\nNumber of OITEMS (people and players):\t2\n\n"
                       "Item AI (new):\torg1\tguard\n"
                       "Item AI (old):\torg1\n"
                       "\nNumber of MITEMS (vehicles and moving things):\t2\n\n"
                       "Item CRASH PREVENTION\n"
                       "Item Static:\t      org1 Soldier\n"
                       "\nNumber of DITEMS (static things):\t0\n\n"
                       "\n\n";
    EXPECT_STREQ(text, want);
    NfoSummary s;
    ASSERT_EQ(nfo_Parse(text, strlen(text), &s), 0);
    EXPECT_EQ(s.used[0], 2);
    EXPECT_EQ(s.used[1], 2);
    EXPECT_EQ(s.aiNew, 1);
    EXPECT_EQ(s.aiOld, 1);
    EXPECT_EQ(s.statics, 1);
    EXPECT_EQ(s.free, 1);
    // Too small a buffer is refused rather than cut.
    EXPECT_EQ(world_FormatObjects(text, 40), -1);
    // The file goes out under the mission's name.
    ASSERT_EQ(world_DumpObjects("starter.bms"), 1);
    // Binary mode returns the bytes as stored, so a changed line ending would show in the
    // comparison.
    FILE* f = fopen("starter.nfo", "rb");
    ASSERT_NE(f, nullptr);
    char back[4096] = {};
    const size_t n = fread(back, 1, sizeof back - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(back, n), want);
}

TEST_F(ObjUtil, MalformedObjectListsAreRefused)
{
    const char* bad[] = {
        "", // no headers
        "Item Static:\tx y\n", // a line before any header
        "Number of MITEMS (vehicles and moving things):\t0\n", // out of order
        ("Number of OITEMS (people and players):\t1\n" // count and lines differ
         "Number of MITEMS (vehicles and moving things):\t0\n"
         "Number of DITEMS (static things):\t0\n"),
        "Number of OITEMS (people and players):\t99999\n", // beyond a pool
        "Number of OITEMS (people and players):\t-1\n", "Number of OITEMS (people and players):\t\n",
        ("Number of OITEMS (people and players):\t0\n"
         "Number of OITEMS (people and players):\t0\n"), // repeated
    };
    // The summary pointer may be null when only the verdict is wanted.
    for (const char* t : bad)
        EXPECT_EQ(nfo_Parse(t, strlen(t), nullptr), -1) << t;
    // The length bounds the read: the same text cut before its last header.
    const char* good = "Number of OITEMS (people and players):\t0\n"
                       "Number of MITEMS (vehicles and moving things):\t0\n"
                       "Number of DITEMS (static things):\t0\n";
    EXPECT_EQ(nfo_Parse(good, strlen(good), nullptr), 0);
    // The last header line is 36 characters long, so taking off 40 removes it and also the final
    // four of the MITEMS line. The text in memory is still whole, so a parser that read on to the
    // terminator would wrongly accept it.
    EXPECT_EQ(nfo_Parse(good, strlen(good) - 40, nullptr), -1);
}

} // namespace
