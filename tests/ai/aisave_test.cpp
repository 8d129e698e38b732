// A saved game keeps the AI and the power-ups: a team with its orders, the
// people's brains with their tasks, the room flags and a hidden power-up
// counting down come back from a save file; a file whose team or brain
// section is damaged is refused with the world left as the game has it.
#include "ai/aisave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "game/savehooks.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "weapons/powerup.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/savefile.h"
#include "world/saverq.h"
#include "world/world.h"

namespace {

AIBrain* Brain(Dcb* o)
{
    return (AIBrain*)o->ai_data->brain;
}

class AiSaveTest : public ::testing::Test
{
protected:
    ItemDef* kitDef = nullptr;
    WeaponSlotSet set {};
    Dcb* body = nullptr;
    Dcb* guardA = nullptr;
    Dcb* guardB = nullptr;
    Dcb* kit = nullptr;

    void SetUp() override
    {
        filestest_Setup();
        const std::string defs = filestest_Dir("aisave") + "/powerup.def";
        ASSERT_TRUE(test_WriteFile(defs, "powerup KIT\r\n  hp 25\r\n  respawn_time 10\r\n  max_respawns 3\r\nend\r\n"));
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        game_InstallSaveSections();
        ASSERT_EQ(powerup_LoadDefs(defs.c_str(), 0), 0);
        ASSERT_NE(item_NewDef(), nullptr); // type 0 is never placed
        ItemDef* soldier = item_NewDef();
        soldier->kind = ITEM_PERSON;
        soldier->hp = 100;
        body = worldtest_PutObject(OItems, &OItemCount, soldier, 0, 0, 0);
        body->mission_id = 1;
        body->hit_points = 50;
        LocalPlayer.object = body;
        LocalPlayer.slots = &set;
        wpnslots_ClearAll(&set, body);
        guardA = Guard(11);
        guardB = Guard(12);
        kitDef = item_NewDef();
        kitDef->kind = ITEM_OBJECT;
        kitDef->attrib |= ITEMA_POWERUP;
        memcpy(kitDef->class_params, "KIT", 3);
        memcpy(kitDef->disk_function, "POWERUP", 7);
        kit = worldtest_PutObject(MItems, &MItemCount, kitDef, 0x10000, 0, 0);
        kit->mission_id = 20;
        kit->model = (ModelHeader*)&set; // any non-null model: shown
        kitDef->model_normal = kit->model;
        powerup_Setup(kit);
        str_Copy(MissionFileName, sizeof MissionFileName, "aisave.bms");
        SavesAllowed = SavesLeft = 3;
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        LocalPlayer.slots = nullptr;
        powerup_FreeDefs();
        world_Clear();
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
    }
    // A person of team 3 with an AI record (its brain joins the team).
    Dcb* Guard(int32_t missionId)
    {
        Dcb* o = worldtest_PutObject(OItems, &OItemCount, body->def, 0, 0, 0);
        o->mission_id = missionId;
        o->team = 3;
        EXPECT_TRUE(dcb_AllocAiData(o));
        return o;
    }
    void Frames(int32_t n)
    {
        for (int32_t i = 0; i < n; i++)
            powerup_Think(kit);
    }
};

// What the save keeps of the AI and the kit.
struct AiState
{
    int32_t hold, formation, members, teamOfB, lastHp, hp75, roomFlags, countdown, appearances;
    bool task, kitShown;
    bool operator==(const AiState&) const = default;
};

AiState Snapshot(Dcb* a, Dcb* b, Dcb* kit)
{
    AiState s = {};
    const AITeam* t = aiteam_Find(3);
    s.hold = t ? t->hold : -1;
    s.formation = t ? t->formation : -1;
    s.members = t ? t->memberCount : -1;
    s.teamOfB = Brain(b)->team ? Brain(b)->team->number : -1;
    s.lastHp = Brain(a)->lastHp;
    s.hp75 = Brain(a)->hp75;
    uint32_t flags[256];
    ainode_SaveGroupFlags(flags);
    s.roomFlags = (int32_t)flags[7];
    s.countdown = powerup_State(kit)->countdown;
    s.appearances = powerup_State(kit)->appearances;
    s.task = Brain(a)->task != nullptr;
    s.kitShown = kit->model != nullptr;
    return s;
}

void SetRoomFlags(uint32_t group7)
{
    uint32_t flags[256] = {};
    flags[7] = group7;
    ainode_RestoreGroupFlags(flags, sizeof flags);
}

TEST_F(AiSaveTest, TeamsBrainsAndAHiddenPowerUpComeBackAndDamagedSectionsChangeNothing)
{
    AITeam* team = aiteam_Find(3);
    ASSERT_TRUE(team);
    ASSERT_EQ(team->memberCount, 2);
    aiteam_SetHold(team, 1);
    team->formation = 4;
    AIBrain* a = Brain(guardA);
    a->lastHp = 77;
    a->hp75 = 1;
    const FixedVec goal = { 5 << 16, 0, 7 << 16 };
    ai_SetTask(a, aitask_NewGoTo(a, &goal, 0, 1 << 16));
    SetRoomFlags(0x5);
    // The player takes the kit (health 50 -> 75): hidden for 10 s (620
    // frames at 62 a second), two appearances left; 20 frames later 600 are
    // left.
    powerup_Touch(body, kit);
    ASSERT_EQ(body->hit_points, 75);
    Frames(20);
    const AiState saved = { 1, 4, 2, 3, 77, 1, 5, 600, 2, true, false };
    ASSERT_EQ(Snapshot(guardA, guardB, kit), saved);
    ASSERT_EQ(save_WriteFile("ai.bmx", "ai"), SAVE_OK);

    // The game goes on: the team stands down, B moves to team 5, A forgets,
    // the room flags clear and the kit comes back (one appearance left).
    aiteam_SetHold(team, 0);
    team->formation = 0;
    aiteam_MoveMember(guardB, 3, 5);
    a->lastHp = 10;
    a->hp75 = 0;
    ai_DropTask(a);
    SetRoomFlags(0);
    Frames(600);
    const AiState later = { 0, 0, 1, 5, 10, 0, 0, -1, 1, false, true };
    ASSERT_EQ(Snapshot(guardA, guardB, kit), later);

    std::vector<uint8_t> file(1 << 20);
    {
        FILE* in = fopen("ai.bmx", "rb");
        ASSERT_NE(in, nullptr);
        file.resize(fread(file.data(), 1, file.size(), in));
        fclose(in);
    }
    SaveView v;
    ASSERT_EQ(savefile_Parse(file.data(), file.size(), &v, nullptr, 0), 0);
    int32_t count = 0, size = 0;
    const uint8_t* teams = savefile_Bytes(&v, SAVESEC_TEAMS, &count, &size);
    ASSERT_NE(teams, nullptr);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(size, 272) << "one team";
    EXPECT_EQ(le_I32(teams), 3);
    const uint8_t* brains = savefile_Bytes(&v, SAVESEC_BRAINS, &count, &size);
    ASSERT_NE(brains, nullptr);
    ASSERT_EQ(size, 256 * 304) << "a record for every people slot";
    const uint8_t* flags = savefile_Bytes(&v, SAVESEC_AIFLAGS, &count, &size);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(le_U32(flags + 7 * 4), 5u);
    const size_t teamAt = (size_t)(teams - file.data());
    const size_t brainA = (size_t)(brains - file.data()) + 1 * 304; // people slot 1
    EXPECT_EQ(le_I32(&file[brainA]), 11) << "guard A's mission id";
    EXPECT_EQ(le_I32(&file[brainA + 4]), 3) << "guard A's team";

    struct Case
    {
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        { teamAt, 64, "names team 64" }, // a team past 63
        { teamAt, 0xFFFFFFFF, "names team -1" },
        { SAVE_DIR_AT + 34 * 16 + 8, 271, "blocks of 271 bytes" }, // teams of a record short
        { brainA + 4, 70, "names team 70" },
        { SAVE_DIR_AT + 33 * 16 + 8, 255 * 304, "blocks of 77520 bytes" }, // a people slot short
        { SAVE_DIR_AT + 30 * 16 + 8, 1020, "blocks of 1020 bytes" }, // room flags
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = file;
        le_PutU32(&bad[c.at], c.value);
        char why[SAVE_REASON] = "";
        EXPECT_EQ(save_ReadBytes(bad.data(), bad.size(), why, sizeof why), 0) << c.reason;
        EXPECT_NE(strstr(why, c.reason), nullptr) << why;
        EXPECT_EQ(Snapshot(guardA, guardB, kit), later) << c.reason << ": the refused file changed the world";
    }

    char why[SAVE_REASON] = "";
    ASSERT_EQ(save_ReadBytes(file.data(), file.size(), why, sizeof why), 1) << why;
    EXPECT_EQ(Snapshot(guardA, guardB, kit), saved) << "the saved AI and kit are back";
    ASSERT_TRUE(a->task);
    EXPECT_STREQ(a->task->GetName(), "_AITaskGoTo");
    EXPECT_EQ(a->task->team, aiteam_Find(3));
    EXPECT_EQ(aiteam_MemberCount(5), 0);
    // The kit's countdown goes on from the save: shown again 600 frames on.
    Frames(599);
    EXPECT_EQ(kit->model, nullptr);
    Frames(1);
    EXPECT_EQ(kit->model, kitDef->model_normal);
    EXPECT_EQ(powerup_State(kit)->appearances, 1);
}

} // namespace
