// Save requests: the slot a quick save takes, refusals, the alternating
// message colour, message texts that are never formats; the saved game's
// header pinned with hand-written bytes, a world brought back from a save,
// and damaged saves and saves of another mission refused with the world
// left as it was.
#include "world/saverq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <vector>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "game/savehooks.h"
#include "mission/event.h"
#include "mission/save.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/killstep.h"
#include "support/testfs.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/savefile.h"
#include "world/tick.h"
#include "world/world.h"

namespace {

class SaveRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        game_InstallSaveSections();
        m_defs = ItemDefCount;
        ItemDefCount = 4; // item types 1..3 exist
        OItems[0].type_index = 1;
        OItemCount = 1;
        LocalPlayer.object = &OItems[0];
        LocalPlayer.slots = &LocalSlotSet;
        NetGame = 0;
        str_Copy(MissionFileName, sizeof MissionFileName, "starter.bms");
    }
    void TearDown() override
    {
        ItemDefCount = m_defs;
        LocalPlayer.object = nullptr;
        LocalPlayer.slots = nullptr;
        world_Clear();
        dcb_FreePools();
    }
    int32_t m_defs = 0;
};

TEST_F(SaveRequest, AQuickSaveTakesTheNextSlot)
{
    SavesAllowed = 3;
    SavesLeft = 3;
    ASSERT_EQ(save_RequestSave(-1, "one"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("0starter1.bmx"));
    EXPECT_EQ(SavesLeft, 2);
    SavesLeft = 1;
    const uint32_t colour = save_MessageColour();
    ASSERT_EQ(save_RequestSave(-1, "three"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("0starter3.bmx"));
    EXPECT_EQ(save_MessageColour(), colour ^ 0x3F3F3Fu) << "consecutive messages alternate colour";
    // No saves left: refused with two messages.
    EXPECT_EQ(save_RequestSave(-1, "none"), 0);
    EXPECT_EQ(save_MessageColour(), colour ^ 0x3F3F3Fu);
}

TEST_F(SaveRequest, ASaveKeepsTheGameTimeAndALoadCarriesItOn)
{
    // A minute of world updates after the mission's start (its clock at 0),
    // the tick count not starting at 0.
    filestest_Setup(); // the load reads through the file manager
    SavesAllowed = SavesLeft = 3;
    WorldTick.tickCount = 5000;
    save_SetGameTime(0);
    WorldTick.tickCount += 3720;
    ASSERT_EQ(save_RequestSave(1, "a minute in"), 1);
    FILE* f = fopen("0starter1.bmx", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    SaveView v;
    ASSERT_EQ(savefile_Parse(bytes.data(), bytes.size(), &v, nullptr, 0), 0);
    EXPECT_EQ(v.header.ticks, 3720u);
    // The mission starts again and loads it: the clock goes on from there.
    WorldTick.tickCount = 90000;
    save_SetGameTime(0);
    save_RequestLoadFile("0starter1.bmx");
    ASSERT_EQ(save_LoadPending(), 1);
    WorldTick.tickCount += 62;
    EXPECT_EQ(save_GameTime(), 3720u + 62u);
}

TEST_F(SaveRequest, RefusedInNetworkGamesAndForADeadBody)
{
    SavesAllowed = SavesLeft = 3;
    const uint32_t colour = save_MessageColour();
    OItems[0].flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(save_RequestSave(5, "dead"), 0);
    OItems[0].flags = 0;
    NetGame = 1;
    EXPECT_EQ(save_RequestSave(5, "net"), 0);
    NetGame = 0;
    EXPECT_EQ(save_MessageColour(), colour) << "refusals show nothing";
    EXPECT_FALSE(std::filesystem::exists("0starter5.bmx"));
}

// The game's own save killed at each step of its write (the object list,
// the saved game, the renames): the slot then loads as the old save or the
// new one, and its object list is the one of the save that loads.
int WriteNewSave()
{
    OItems[0].place.x = 2 * 65536;
    return save_RequestSave(1, "new") == 1 ? 0 : 1;
}

void InstallSlotHook(void (*hook)(int32_t))
{
    save_SetSlotStepHook(hook);
}

TEST_F(SaveRequest, ASaveKilledAtAnyStepLoadsAsTheOldSaveOrTheNewOne)
{
    filestest_Setup();
    int32_t kills = 0, newLoads = 0;
    for (int32_t step = 1;; step++) {
        ASSERT_LT(step, 100) << "the save never ran to its end";
        save_DeleteSlots("starter.bms");
        SavesAllowed = SavesLeft = 9;
        OItems[0].place.x = 1 * 65536;
        ASSERT_EQ(save_RequestSave(1, "old"), 1);
        const int status = test_RunKilledAtCount(step, WriteNewSave, InstallSlotHook);
        ASSERT_NE(status, -1);
        OItems[0].place.x = 0;
        char why[SAVE_REASON];
        ASSERT_EQ(save_ReadFile("0starter1.bmx", why, sizeof why), 1) << "step " << step << ": " << why;
        const int32_t x = OItems[0].place.x;
        EXPECT_TRUE(x == 1 * 65536 || x == 2 * 65536) << step;
        EXPECT_EQ(save_SettleSlot("0starter1.bmx"), 0)
            << "step " << step << ": the files are not of one save";
        SaveSlotHeader h;
        ASSERT_EQ(save_ReadSlotHeader("0starter1.bmx", &h), 0);
        EXPECT_STREQ(h.description, x == 2 * 65536 ? "new" : "old") << step;
        ASSERT_TRUE(test_FileExists("0starter1.nfo")) << step;
        newLoads += x == 2 * 65536;
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(x, 2 * 65536) << "a save that ran to its end loads as the new one";
            break;
        }
        kills++;
    }
    EXPECT_GE(kills, 4);
    EXPECT_GE(newLoads, 2) << "kills after the saved game was put in place";
}

// A save made before the slot stamp (its area all 0xFF) still loads, and its
// picture and object list beside it stay.
TEST_F(SaveRequest, ASaveWithoutTheSlotStampStillLoads)
{
    filestest_Setup();
    SavesAllowed = SavesLeft = 3;
    OItems[0].place.x = 7 * 65536;
    ASSERT_EQ(save_RequestSave(2, "older"), 1);
    std::string bytes = test_ReadFile("0starter2.bmx");
    ASSERT_GT(bytes.size(), (size_t)SAVE_HEADER_SIZE);
    SaveStamp st;
    ASSERT_EQ(savefile_GetStamp((const uint8_t*)bytes.data(), &st), 0) << "the game stamps its saves";
    bytes.replace(SAVE_STAMP_AT, SAVE_STAMP_SIZE, std::string(SAVE_STAMP_SIZE, '\xFF'));
    ASSERT_TRUE(test_WriteFile("0starter2.bmx", bytes));
    ASSERT_TRUE(test_WriteFile("0starter2.pcx", "an older picture"));
    OItems[0].place.x = 0;
    char why[SAVE_REASON];
    ASSERT_EQ(save_ReadFile("0starter2.bmx", why, sizeof why), 1) << why;
    EXPECT_EQ(OItems[0].place.x, 7 * 65536);
    EXPECT_EQ(test_ReadFile("0starter2.pcx"), "an older picture");
    EXPECT_TRUE(test_FileExists("0starter2.nfo"));
}

TEST(SaveText, MessageTextsAreNeverFormats)
{
    struct Case
    {
        const char* text;
        int32_t n;
        const char* want;
    } cases[] = {
        { "Saves left: %d", 2, "Saves left: 2" },
        { "%i of them", -4, "-4 of them" },
        { "100%% and %d", 7, "100% and 7" },
        { "%s%n%x %d %d", 3, "%s%n%x 3 %d" },
        { "no number", 1, "no number" },
        { "ends with %", 1, "ends with %" },
    };
    char out[64];
    for (const Case& c : cases) {
        save_FormatCount(out, sizeof out, c.text, c.n);
        EXPECT_STREQ(out, c.want) << c.text;
    }
    save_FormatCount(out, 6, "Saves left: %d", 2);
    EXPECT_STREQ(out, "Saves");
    save_FormatCount(out, sizeof out, nullptr, 2);
    EXPECT_STREQ(out, "");
}

TEST(SaveFile, SlotNames)
{
    char name[64];
    save_SlotFileName("starter.bms", 3, name, sizeof name);
    EXPECT_STREQ(name, "0starter3.bmx");
    save_SlotFileName("rescue", 0, name, sizeof name);
    EXPECT_STREQ(name, "0rescue0.bmx");
}

// A header by hand: size 1064, "701B", mission "m.bms", description "desc",
// checksum 0x11223344, the four objective masks 1, 2, 4, 8, alternate flag
// 1, game ticks 230,000 (1:01:49), held weapon 5, 0xFF in 88..215 and
// 808..1063, and one directory entry: the HUD switch (entry 712) at 1064, one
// record of 16 bytes.
std::vector<uint8_t> HandHeader()
{
    std::vector<uint8_t> h(1064 + 16, 0);
    const uint8_t head[88] = {
        0x28, 0x04, 0, 0, '7', '0', '1', 'B', //
        'm', '.', 'b', 'm', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
        'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
        0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, //
        0x70, 0x82, 0x03, 0x00, 5, 0, 0, 0,
    };
    memcpy(h.data(), head, sizeof head);
    memset(h.data() + 88, 0xFF, 128);
    memset(h.data() + 808, 0xFF, 256);
    const uint8_t entry[16] = { 0x28, 0x04, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0 };
    memcpy(h.data() + 712, entry, 16);
    h[1064] = 1; // the HUD switch
    return h;
}

TEST(SaveFile, TheHeaderLayoutIsPinnedByHandWrittenBytes)
{
    const std::vector<uint8_t> f = HandHeader();
    SaveView v;
    char why[SAVE_REASON];
    ASSERT_EQ(savefile_Parse(f.data(), f.size(), &v, why, sizeof why), 0) << why;
    EXPECT_EQ(v.header.headerSize, 1064u);
    EXPECT_EQ(v.header.magic, 0x42313037u);
    EXPECT_STREQ(v.header.mission, "m.bms");
    EXPECT_STREQ(v.header.description, "desc");
    EXPECT_EQ(v.header.missionCrc, 0x11223344u);
    EXPECT_EQ(v.header.winReached, 1u);
    EXPECT_EQ(v.header.loseRaised, 2u);
    EXPECT_EQ(v.header.winDirectives, 4u);
    EXPECT_EQ(v.header.loseDirectives, 8u);
    EXPECT_EQ(v.header.alternateFlag, 1);
    EXPECT_EQ(v.header.ticks, 230000u);
    EXPECT_EQ(v.header.heldWeapon, 5);
    int32_t count, size;
    const uint8_t* hud = savefile_Bytes(&v, SAVESEC_HUD, &count, &size);
    ASSERT_EQ(hud, f.data() + 1064);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(savefile_Bytes(&v, SAVESEC_OITEMS, &count, &size), nullptr) << "an entry of 0 is left out";

    // The writer lays the same header down byte for byte.
    SaveHeader h = v.header;
    std::vector<uint8_t> out(1064);
    savefile_PutHeader(out.data(), &h);
    std::vector<uint8_t> want(f.begin(), f.begin() + 1064);
    memset(want.data() + 712, 0, 16); // the directory is the writer's to fill
    EXPECT_EQ(out, want);
}

TEST(SaveFile, DamagedHeadersAndSectionsAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> f = HandHeader();
    struct Case
    {
        size_t at;
        std::vector<uint8_t> bytes;
        const char* reason; // a word of the reason
    } cases[] = {
        { 4, { '7', '0', '1', 'C' }, "version" }, // another magic
        { 0, { 0x29, 0x04 }, "another version" }, // another header size
        { 712, { 0x20, 0x04 }, "outside" }, // the section starts inside the header
        { 716, { 2 }, "outside" }, // two records: past the end of the file
        { 712, { 0x29, 0x04 }, "outside" }, // one byte past the end
        { 720, { 0, 0, 0, 0 }, "size" }, // records of no bytes
        { 716, { 0xFF, 0xFF, 0xFF, 0xFF }, "size" }, // count x size past any file
        { 8, std::vector<uint8_t>(24, 'x'), "name" }, // a mission name without its end
        { 32, std::vector<uint8_t>(24, 'x'), "name" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = f;
        memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
        char why[SAVE_REASON] = "";
        EXPECT_EQ(savefile_Parse(bad.data(), bad.size(), nullptr, why, sizeof why), -1) << c.at;
        EXPECT_NE(strstr(why, c.reason), nullptr) << c.at << ": " << why;
    }
    char why[SAVE_REASON];
    for (size_t cut : { (size_t)0, (size_t)7, (size_t)1063 })
        EXPECT_EQ(savefile_Parse(f.data(), cut, nullptr, why, sizeof why), -1) << cut;
}

// What the save keeps of three objects and the facts, then changed, then
// loaded back.
struct WorldState
{
    Orient place[3];
    int16_t hp[3];
    uint32_t flags[3];
    Dcb* link;
    uint32_t fact, sysA, sysC;
    int32_t var;
};

WorldState Snapshot()
{
    WorldState w = {};
    Dcb* objects[3] = { &OItems[0], &OItems[5], &MItems[2] };
    for (int i = 0; i < 3; i++) {
        w.place[i] = objects[i]->place;
        w.hp[i] = objects[i]->hit_points;
        w.flags[i] = objects[i]->flags;
    }
    w.link = OItems[5].damage_source;
    w.fact = FactBits.unitHitsUnit[3][1];
    w.sysA = RandomStateA;
    w.sysC = RandomStateC;
    w.var = MissionVars[7];
    return w;
}

bool Same(const WorldState& a, const WorldState& b)
{
    for (int i = 0; i < 3; i++)
        if (memcmp(&a.place[i], &b.place[i], sizeof a.place[i]) != 0 || a.hp[i] != b.hp[i] || a.flags[i] != b.flags[i])
            return false;
    return a.link == b.link && a.fact == b.fact && a.sysA == b.sysA && a.sysC == b.sysC && a.var == b.var;
}

TEST_F(SaveRequest, TheWorldComesBackAndDamagedOrForeignSavesChangeNothing)
{
    filestest_Setup();
    SavesAllowed = SavesLeft = 3;
    OItems[5].type_index = 2;
    MItems[2].type_index = 3;
    OItemCount = 6;
    MItemCount = 3;
    OItems[0].place = { 65536, -32768, 48 * 65536, 0x40000000u, 0, 0 };
    OItems[5].place = { 3 * 65536, 4 * 65536, 0, 0, 0, 0 };
    OItems[5].hit_points = 40;
    OItems[5].damage_source = &MItems[2];
    MItems[2].hit_points = 7;
    MItems[2].flags = DCB_NOT_ALIVE | DCB_HUSK;
    FactBits.unitHitsUnit[3][1] = 0x10;
    RandomStateA = 1234;
    RandomStateC = 99;
    MissionVars[7] = 3;
    const WorldState saved = Snapshot();
    ASSERT_EQ(save_WriteFile("w.bmx", "kept"), SAVE_OK);
    EXPECT_EQ(SavesLeft, 2);

    // The game goes on.
    OItems[0].place.x += 10 * 65536;
    OItems[5].hit_points = -1;
    OItems[5].flags |= DCB_NOT_ALIVE;
    OItems[5].damage_source = nullptr;
    MItems[2].flags = 0;
    FactBits.unitHitsUnit[3][1] = 0;
    RandomStateA = 5;
    RandomStateC = 6;
    MissionVars[7] = 0;
    const WorldState later = Snapshot();

    std::vector<uint8_t> file;
    {
        FILE* in = fopen("w.bmx", "rb");
        ASSERT_NE(in, nullptr);
        file.resize(1 << 20);
        file.resize(fread(file.data(), 1, file.size(), in));
        fclose(in);
    }
    SaveView v;
    ASSERT_EQ(savefile_Parse(file.data(), file.size(), &v, nullptr, 0), 0);
    int32_t count, size;
    const uint8_t* people = savefile_Bytes(&v, SAVESEC_OITEMS, &count, &size);
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(count, 1) << "the player's body goes with the player's block";
    ASSERT_EQ(size, 1460);
    const size_t person = (size_t)(people - file.data());
    EXPECT_EQ(file[person + 32], 6) << "its own index, 1-based";

    // Damaged: each refused with the world left as the game has it.
    struct Case
    {
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        { person + 224, 3553, "links to object 3553" }, // a link past the pools
        { person + 32, 257, "outside its pool" }, // a person record naming a moving object's slot
        { person, 4, "item type 4" }, // a type the mission has not
        { 8, 0x74737973, "saved in mission" }, // "syst..." in place of "star..."
        { 56, 0xBADC0DE, "another version of mission" }, // the mission file's checksum
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = file;
        for (int k = 0; k < 4; k++)
            bad[c.at + k] = (uint8_t)(c.value >> (8 * k));
        char why[SAVE_REASON] = "";
        EXPECT_EQ(save_ReadBytes(bad.data(), bad.size(), why, sizeof why), 0) << c.reason;
        EXPECT_NE(strstr(why, c.reason), nullptr) << why;
        EXPECT_TRUE(Same(Snapshot(), later)) << c.reason << ": the refused file changed the world";
    }
    // Cut anywhere inside a section: refused.
    char why[SAVE_REASON];
    EXPECT_EQ(save_ReadBytes(file.data(), file.size() - 1, why, sizeof why), 0);
    EXPECT_TRUE(Same(Snapshot(), later));

    ASSERT_EQ(save_ReadFile("w.bmx", why, sizeof why), 1) << why;
    // The generators wait for the first update after the load (the start of
    // the mission and its frames draw from them till then).
    EXPECT_EQ(RandomStateA, 5u);
    game_ResumeSavedGenerators();
    EXPECT_TRUE(Same(Snapshot(), saved)) << "the saved world is back";
    EXPECT_EQ(SavesLeft, 2);
}

// Objects made during play are not in the mission as it starts: a load
// makes each again in its slot (a dropped weapon with its size and class
// words, a severed part with the parts it shows, also where the start put a
// placed object of its type again), and an object the start put in a slot
// the save had empty goes.
TEST_F(SaveRequest, ObjectsMadeInPlayComeBackAndOnesTheSaveHadNotGo)
{
    filestest_Setup();
    SavesAllowed = SavesLeft = 3;
    Dcb& dropped = MItems[4];
    dropped.type_index = 3;
    dropped.place = { 7 * 65536, -2 * 65536, 65536, 0x20000000u, 0, 0 };
    dropped.radius = 0x8000;
    dropped.class_block.class_word[6] = 77;
    dropped.think_timer = 120;
    dropped.link = &OItems[0];
    Dcb& part = OItems[7];
    part.type_index = 2;
    part.broken_parts = ~0x30u;
    part.hit_points = 0;
    part.flags = DCB_NOT_ALIVE;
    part.velocity = { 100, -200, 300 };
    part.body_offset = { 0, 0, 3 * 65536 };
    // A placed object's class words may hold its type's pointers: not kept.
    Dcb& placed = MItems[1];
    placed.type_index = 3;
    placed.mission_id = 12;
    placed.class_block.class_word[0] = 55;
    OItemCount = 8;
    MItemCount = 5;
    ASSERT_EQ(save_WriteFile("made.bmx", ""), SAVE_OK);

    // A new start of the mission: the made objects are not there, and the
    // start put something where the save had nothing.
    memset(&dropped, 0, sizeof dropped);
    // The part took the slot of a placed man of its type who had gone: the
    // start puts him there again.
    memset(&part, 0, sizeof part);
    part.type_index = 2;
    part.mission_id = 9;
    part.hit_points = 100;
    placed.class_block.class_word[0] = 66;
    MItems[9].type_index = 2;
    MItemCount = 10;
    char why[SAVE_REASON] = "";
    ASSERT_EQ(save_ReadFile("made.bmx", why, sizeof why), 1) << why;
    EXPECT_EQ(dropped.type_index, 3);
    EXPECT_EQ(dropped.place.x, 7 * 65536);
    EXPECT_EQ(dropped.place.yaw, 0x20000000u);
    EXPECT_EQ(dropped.radius, 0x8000);
    EXPECT_EQ(dropped.class_block.class_word[6], 77);
    EXPECT_EQ(dropped.think_timer, 120);
    EXPECT_EQ(dropped.link, &OItems[0]);
    EXPECT_EQ(part.type_index, 2);
    EXPECT_EQ(part.mission_id, 0) << "the placed man made way for the part";
    EXPECT_EQ(part.hit_points, 0);
    EXPECT_EQ(part.broken_parts, ~0x30u);
    EXPECT_EQ(part.flags, (uint32_t)DCB_NOT_ALIVE);
    EXPECT_EQ(part.velocity.z, 300);
    EXPECT_EQ(part.body_offset.z, 3 * 65536);
    EXPECT_EQ(placed.class_block.class_word[0], 66) << "a placed object keeps its start's class words";
    EXPECT_EQ(MItems[9].type_index, 0) << "the object the save had not is gone";
    EXPECT_EQ(MItems[9].removed_index, 0) << "its slot as never used, as in the saved game";
    EXPECT_GE(OItemCount, 8);
}

// The music section: the script's 144-byte state, then where the music was
// {1, piece, bytes heard, fade, fade target, fade step}; a save with the
// script's state alone is taken too.
TEST_F(SaveRequest, TheMusicSectionIsBoundedAndMayHoldTheScriptStateAlone)
{
    const SaveSection* m = savefile_Section(SAVESEC_MUSIC);
    ASSERT_NE(m, nullptr);
    int32_t count = 0, size = 0;
    m->shape(&count, &size);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 144);
    uint8_t good[288] = {};
    good[0] = 144; // the size word
    good[144] = 1; // where the music was
    good[148] = 3; // piece 3
    struct Case
    {
        size_t at;
        uint32_t value;
        int32_t count, size;
        bool taken;
    } cases[] = {
        { 0, 144, 2, 144, true },
        { 0, 144, 1, 144, true }, // the script's state alone
        { 0, 144, 3, 144, false },
        { 0, 144, 2, 143, false },
        { 0, 143, 2, 144, false }, // the size word
        { 4, 33, 2, 144, false }, // 33 script values
        { 144, 2, 2, 144, false }, // not a position
        { 148, 0xFFFFFFFEu, 2, 144, false }, // piece -2
        { 152, 0xFFFFFFFFu, 2, 144, false }, // -1 bytes heard
    };
    for (const Case& c : cases) {
        uint8_t bytes[3 * 144] = {};
        memcpy(bytes, good, sizeof good);
        for (int k = 0; k < 4; k++)
            bytes[c.at + k] = (uint8_t)(c.value >> (8 * k));
        char why[SAVE_REASON] = "";
        EXPECT_EQ(m->check(bytes, c.count, c.size, why, sizeof why) == 0, c.taken)
            << "at " << c.at << " value " << c.value << " " << c.count << " x " << c.size << ": " << why;
    }
}

TEST(SaveFile, LinksAsIndices)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    EXPECT_EQ(save_ObjectToIndex(&OItems[0]), 1);
    EXPECT_EQ(save_ObjectToIndex(&ExtraItems[127]), 3552);
    EXPECT_EQ(save_ObjectToIndex(nullptr), 0);
    EXPECT_EQ(save_IndexToObject(1), &OItems[0]);
    EXPECT_EQ(save_IndexToObject(3552), &ExtraItems[127]);
    EXPECT_EQ(save_IndexToObject(0), nullptr);
    EXPECT_EQ(save_IndexToObject(3553), nullptr);
    EXPECT_EQ(save_IndexToObject(-1), nullptr);
    dcb_FreePools();
}

} // namespace
