// Damaged files met by the game's own start, one a run: the campaign's first
// mission (in the game's folder, where a start that names its mission reads
// it), the helicopter range and its load-out (in the game's archive). What the game cannot use it refuses,
// what it can it reads past the damage; either way the error log names the
// file and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "../net/nettest.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

struct RunResult
{
    int32_t gameFrames; // frames of the mission
    int32_t menuFrames; // frames of the menus once the mission start was over
};
RunResult g_run;

// Plays a moment of the mission and leaves it; a mission that did not start
// leaves the game at the menus it came back to.
void Frame()
{
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_run.gameFrames;
        gamerun_QuitMission(f, 20);
        return;
    }
    if (StateStack.current == &MainMenuState && ++g_run.menuFrames >= 3) frontend_RequestQuit();
}

class DamagedRun : public GameRunTest
{
};

TEST_F(DamagedRun, EachDamagedFileIsNamedInTheErrorLog)
{
    const std::string data = std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/";
    const std::string c1m1 = test_ReadFile(data + "c1m1.bms"), iaheli = test_ReadFile(data + "iaheli.bms");
    ASSERT_GT(c1m1.size(), 1000u);
    ASSERT_GT(iaheli.size(), 1000u);
    const struct
    {
        const char* what;
        const char* mission; // the mission the run starts
        const char* file; // the damaged file
        std::string bytes;
        bool plays; // the mission still starts
        const char* said;
    } cases[] = {
        { "c1m1.bms cut short", "c1m1.bms", "c1m1.bms", c1m1.substr(0, c1m1.size() / 2), false,
            "Mission file c1m1.bms: " },
        { "c1m1.bms with bytes after its end", "c1m1.bms", "c1m1.bms", c1m1 + "\x1b\x07trailing", true,
            "Mission file c1m1.bms: 10 bytes after its last section are passed over" },
        // The range and its load-out are read from the archive: the damaged
        // file goes into a copy of resource.pff.
        { "iaheli.bms cut inside its header", "iaheli.bms", "iaheli.bms", iaheli.substr(0, 300), false,
            "Mission file iaheli.bms: shorter than its 616-byte header: refused" },
        { "halbatk.ldo emptied", "iaheli.bms", "halbatk.ldo", "", true,
            "Helicopter load-out halbatk.ldo line 1: no load-out line: the file is empty or damaged: the built-in "
            "load-out is used" },
    };
    const std::string resource = test_ReadFile("resource.pff");
    for (const auto& c : cases) {
        for (const char* f : { "c1m1.bms", "iaheli.bms", "halbatk.ldo", "_errlog.txt" })
            std::filesystem::remove(f);
        ASSERT_TRUE(test_WriteFile("resource.pff", resource));
        if (std::string(c.mission) == "iaheli.bms") {
            const std::string stage = std::filesystem::absolute("stage").string();
            std::filesystem::remove_all(stage);
            std::filesystem::copy(data, stage);
            ASSERT_TRUE(test_WriteFile(stage + "/" + c.file, c.bytes));
            int status = 0;
            const std::string packed = test_RunTool(
                "pfftool pack " + stage + " " + std::filesystem::absolute("resource.pff").string(), &status);
            ASSERT_EQ(status, 0) << packed;
            std::filesystem::remove_all(stage);
        } else {
            ASSERT_TRUE(test_WriteFile(c.file, c.bytes)) << c.what;
        }
        if (c.plays) {
            gamerun_Mission = c.mission;
            g_run = RunResult {};
            RunResult r = {};
            ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l" }, Frame, g_run, &r, "damaged.run")) << c.what;
            EXPECT_GT(r.gameFrames, 0) << c.what << ": the mission did not start";
        } else {
            // The mission the start names cannot be loaded: the game says so
            // in its "Program Error" box and ends, as the program itself
            // (not a test's child, which must end well).
            nettest::Child game;
            setenv("KVQ_MISSION", c.mission, 1);
            setenv("KVQ_HOME", std::filesystem::current_path().c_str(), 1);
            setenv("KVQ_DSOUND", "none", 1);
            const bool started = game.Start({ nettest::BuildDir() + "/kvq", "/w", "/l" });
            unsetenv("KVQ_MISSION");
            unsetenv("KVQ_DSOUND");
            ASSERT_TRUE(started) << c.what;
            const int code = game.Wait(120000);
            const std::string out = game.Rest(100);
            EXPECT_EQ(code, 255) << c.what << ":\n" << out;
            EXPECT_NE(out.find("[Program Error] "), std::string::npos) << c.what << ":\n" << out;
            EXPECT_NE(out.find(" mission file"), std::string::npos) << c.what << ":\n" << out;
        }
        const std::string log = test_ReadFile("_errlog.txt");
        EXPECT_NE(log.find(c.said), std::string::npos) << c.what << ":\n" << log;
        for (char ch : log)
            ASSERT_TRUE(ch == '\n' || ((unsigned char)ch >= 0x20 && (unsigned char)ch < 0x7F))
                << c.what << ": byte " << (int)(unsigned char)ch << " in the log";
    }
}

} // namespace
