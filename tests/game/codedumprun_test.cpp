// The developer's code dump through the game's own entry: started with
// "/DUMP" beside a "kvlro.cht" that lists the start-up's functions, the game
// writes "1020004.dmp" holding their code as the program has it, and starts
// as usual; without the switch it writes nothing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/codedump.h"
#include "game/startup.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

struct Seen
{
    int32_t frames;
};
Seen g_seen;

void Frame()
{
    if (g_seen.frames++ == 0) PostQuitMessage(0);
}

class CodeDumpRun : public GameRunTest
{
};

TEST_F(CodeDumpRun, TheDumpSwitchWritesTheListedFunctionsAndTheGameStarts)
{
    ASSERT_TRUE(test_WriteFile("kvlro.cht", "/ start-up\nfunction game_Main\nFUNCTION game_Init\n"));
    g_seen = {};
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "codedump0.run"));
    EXPECT_GT(r.frames, 0);
    EXPECT_FALSE(std::filesystem::exists("1020004.dmp")) << "no switch, no dump";

    g_seen = {};
    r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/DUMP" }, Frame, g_seen, &r, "codedump1.run"));
    EXPECT_GT(r.frames, 0) << "the game went on to its menus";
    const std::string bytes = test_ReadFile("1020004.dmp");
    CodeDumpEntry got[4];
    uint32_t value = 0;
    char error[128] = "";
    ASSERT_EQ(codedump_Read((const uint8_t*)bytes.data(), bytes.size(), &value, got, 4, error, sizeof error), 2)
        << error;
    EXPECT_EQ(value, 0x01020004u);
    EXPECT_STREQ(got[0].name, "game_Main");
    EXPECT_STREQ(got[1].name, "game_Init");
    // The same program here: the code as this process has it at that place.
    const uintptr_t fn = (uintptr_t)&game_Main;
    Dl_info info {};
    ASSERT_NE(dladdr((void*)fn, &info), 0);
    EXPECT_EQ(got[0].start, (uint32_t)(fn - (uintptr_t)info.dli_fbase));
    ASSERT_GT(got[0].length, 16u);
    EXPECT_EQ(memcmp(got[0].code, (const void*)fn, got[0].length), 0);
}

} // namespace
