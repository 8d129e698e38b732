// The connection icon in the running game: a player's game, started from
// WinMain on the OpenGL device at 1024 x 768, joins a dedicated server (the
// game's own program, KVQ_HOST) on 127.0.0.1. Once the player is in the game
// the server is stopped (SIGSTOP): after a quiet second the mast comes up at
// the top left, white; the server goes on (SIGCONT) and the icon fades away.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../net/nettest.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/neticon.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

pid_t g_serverPid = -1;

struct IconResult
{
    int32_t gameFrames, menuFrames;
    int32_t stoppedAt, shownAt, resumedAt, fadedAt;
    int32_t read, white; // white pixels of the icon's square while shown
    int32_t whiteBefore; // the same square before the server stopped
    int32_t quiet, frame; // quiet updates and the icon's frame when shown
};
IconResult g_icon;

// The icon's square: x = width / 25, y = height x 16 / 250, 32 pixels.
int32_t IconWhite(int32_t* read)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    *read = w == 1024 && h == 768 && px.size() == (size_t)w * h;
    if (!*read) return 0;
    int32_t n = 0;
    for (int32_t y = 49; y < 49 + 32; y++)
        for (int32_t x = 40; x < 40 + 32; x++)
            n += gamerun_White(px[(size_t)y * w + x]);
    return n;
}

void IconFrame()
{
    if (!gamerun_InMission(g_icon.gameFrames, &g_icon.menuFrames)) return;
    const int32_t f = ++g_icon.gameFrames;
    IconResult& r = g_icon;
    if (!r.stoppedAt && f >= 120 && NetGame && !ClientWorldLoading && !ClientGameOver) {
        int32_t read = 0;
        r.whiteBefore = IconWhite(&read);
        kill(g_serverPid, SIGSTOP);
        r.stoppedAt = f;
    }
    // Shown at full strength and not blinking: the mast and its bars.
    if (r.stoppedAt && !r.shownAt && NetIcon.alpha == 255 && Client.framesSinceLastPacket > 130
        && !NetIcon.blink) {
        r.shownAt = f;
        r.quiet = Client.framesSinceLastPacket;
        r.frame = neticon_DrawnFrame(&NetIcon);
        r.white = IconWhite(&r.read);
        kill(g_serverPid, SIGCONT);
        r.resumedAt = f;
    }
    if (r.resumedAt && !r.fadedAt && NetIcon.alpha == 0) r.fadedAt = f;
    const int32_t quitFrom = r.fadedAt ? r.fadedAt + 5 : 0;
    gamerun_QuitMission(f, quitFrom);
    gamerun_QuitMission(f, 4000);
}

std::string BuiltFolder(const char* name)
{
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    const std::string dir = test_MakeTempDir(name);
    for (const char* file : { "localres.pff", "resource.pff", "earlyerr.txt", "mp_tdm.bms" })
        if (!test_WriteFile(dir + "/" + file, test_ReadFile(build + "/" + file))) return "";
    return dir;
}

class NetIconRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_RealSleeps = 0;
        gamerun_Mission = "starter.bms";
        unsetenv("KVQ_JOIN");
        unsetenv("KVQ_CLIENT_PORT");
        GameRunTest::TearDown();
    }
};

TEST_F(NetIconRun, AQuietServerRaisesTheIconAndItFadesWhenPacketsReturn)
{
    std::string build = KVQ_TOOLS_DIR;
    build.resize(build.find_last_of('/'));
    const std::string serverDir = BuiltFolder("neticon_server");
    ASSERT_FALSE(serverDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, build, serverDir, port, 0, 0));
    g_serverPid = server.pid;
    // Until the server runs its first game (a minute at most).
    for (int waited = 0; waited < 60000; waited += 100) {
        if (test_ReadFile(serverDir + "/server.log").find("\ngame 1 ") != std::string::npos) break;
        server.Rest(0);
        usleep(100000);
    }

    setenv("KVQ_JOIN", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    setenv("KVQ_CLIENT_PORT", std::to_string(test_FreeUdpPort()).c_str(), 1);
    gamerun_Mission = "";
    gamerun_RealSleeps = 1;
    gamerun_UseOpenGl(6);
    IconResult r = {};
    const bool ran = gamerun_Run({ "kvq", "/w" }, IconFrame, g_icon, &r, "neticon.run");
    kill(server.pid, SIGCONT);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
    ASSERT_TRUE(ran);
    ASSERT_GT(r.stoppedAt, 0) << "the player never entered the game";
    ASSERT_GT(r.shownAt, 0) << "no icon while the server was quiet";
    EXPECT_GE(r.quiet, 130);
    EXPECT_EQ(r.frame, 2) << "two quiet seconds: two crosses";
    ASSERT_EQ(r.read, 1);
    EXPECT_GT(r.white, 40) << "no white mast in the icon's square";
    EXPECT_GT(r.white, r.whiteBefore + 30);
    EXPECT_GT(r.fadedAt, r.resumedAt) << "the icon did not fade once packets came again";
}

} // namespace
