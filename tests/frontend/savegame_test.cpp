// The saved-game list's buttons: a slot button's index is checked against
// the 128 slots, a save file's mission is read from its header with its size
// checked, and a save whose name the load request could not keep whole is
// not played.
#include "frontend/savegame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// A save of no sections by hand: header size 1064, "701B", the mission and
// an empty description, the rest of the 1064-byte header 0.
std::string EmptySave(const char* mission)
{
    std::string b = test_Hex("28 04 00 00  37 30 31 42");
    std::string name(24, '\0');
    memcpy(name.data(), mission, strlen(mission));
    b += name;
    b += std::string(1064 - 32, '\0');
    return b;
}

class SaveGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        memset(SavedGames, 0, sizeof SavedGames);
        MissionFileName[0] = 0;
    }
};

TEST_F(SaveGameTest, TheMissionComesFromAWholeSaveHeader)
{
    const std::string save = EmptySave("c1m2.bms");
    ASSERT_EQ(save.size(), 1064u);
    ASSERT_TRUE(test_WriteFile("0c1m21.bmx", save));
    ASSERT_TRUE(test_WriteFile("short.bmx", save.substr(0, 1063)));
    ASSERT_TRUE(test_WriteFile("other.bmx", save.substr(0, 4) + "701C" + save.substr(8)));
    char mission[32];
    ASSERT_EQ(savegame_MissionOf("0c1m21.bmx", mission, sizeof mission), 0);
    EXPECT_STREQ(mission, "c1m2.bms");
    for (const char* bad : { "short.bmx", "other.bmx", "missing.bmx", "" }) {
        strcpy(mission, "x");
        EXPECT_EQ(savegame_MissionOf(bad, mission, sizeof mission), -1) << bad;
        EXPECT_STREQ(mission, "") << bad;
    }
    EXPECT_EQ(savegame_MissionOf("0c1m21.bmx", nullptr, 4), -1);
}

TEST_F(SaveGameTest, SlotButtonsAnswerOnlyForListedFiles)
{
    ASSERT_TRUE(test_WriteFile("0c1m21.bmx", EmptySave("c1m2.bms")));
    str_Copy(SavedGames[0].file, sizeof SavedGames[0].file, "0c1m21.bmx");
    SavedGames[0].present = 1;
    str_Copy(SavedGames[1].file, sizeof SavedGames[1].file, "gone.bmx");
    SavedGames[1].present = 1;
    SavedGames[1].marked = 1;
    for (int32_t index : { -1, 1, 2, (int32_t)SAVED_GAME_SLOTS, 100000 }) {
        MenuButton b = {};
        b.index = index;
        EXPECT_EQ(savegame_SelectSlot(&b, 0), 0) << index;
        savegame_SelectSlot(&b, 3);
        EXPECT_EQ(SavedGames[0].marked, 0) << index;
    }
    MenuButton b = {};
    b.index = 0;
    EXPECT_EQ(savegame_SelectSlot(&b, 0), 1);
    savegame_SelectSlot(&b, 3);
    EXPECT_EQ(SavedGames[0].marked, 1);
    EXPECT_EQ(SavedGames[1].marked, 0) << "one slot marked at a time";
}

// The folder's list keeps each save's description (control characters
// shown as '?'; a file that is no save has none), and deleting a marked
// save takes its picture and object list with it.
TEST_F(SaveGameTest, TheListKeepsDescriptionsAndDeletingTakesTheWholeSlot)
{
    std::string save = EmptySave("c1m2.bms");
    memcpy(&save[32], "By the gate\a", 13);
    ASSERT_TRUE(test_WriteFile("0c1m21.bmx", save));
    ASSERT_TRUE(test_WriteFile("0c1m21.pcx", "picture"));
    ASSERT_TRUE(test_WriteFile("0c1m21.nfo", "objects"));
    ASSERT_TRUE(test_WriteFile("junk.bmx", "not a save"));
    const int32_t count = savegame_Scan();
    int32_t listed = -1, junk = -1;
    for (int32_t i = 0; i < count; i++) {
        if (strcmp(SavedGames[i].file, "0c1m21.bmx") == 0) listed = i;
        if (strcmp(SavedGames[i].file, "junk.bmx") == 0) junk = i;
    }
    ASSERT_GE(listed, 0);
    ASSERT_GE(junk, 0);
    EXPECT_STREQ(SavedGames[listed].description, "By the gate?");
    EXPECT_STREQ(SavedGames[junk].description, "");
    EXPECT_TRUE(test_FileExists("0c1m21.pcx")) << "a save without a slot stamp keeps its picture";

    SavedGames[listed].marked = 1;
    savegame_DeleteMarked(nullptr, 1);
    for (const char* f : { "0c1m21.bmx", "0c1m21.pcx", "0c1m21.nfo" })
        EXPECT_FALSE(test_FileExists(f)) << f;
    EXPECT_TRUE(test_FileExists("junk.bmx"));
}

TEST_F(SaveGameTest, ASaveNameTooLongForTheLoadIsNotPlayed)
{
    const std::string name = std::string(36, 'a') + ".bmx";
    ASSERT_TRUE(test_WriteFile(name, EmptySave("c1m2.bms")));
    str_Copy(SavedGames[0].file, sizeof SavedGames[0].file, name.c_str());
    SavedGames[0].present = 1;
    SavedGames[0].marked = 1;
    EXPECT_EQ(savegame_PlayMarked(nullptr, 1), 0);
    EXPECT_STREQ(MissionFileName, "");
    // Nothing marked: nothing plays.
    SavedGames[0].marked = 0;
    EXPECT_EQ(savegame_PlayMarked(nullptr, 1), 0);
}

} // namespace
