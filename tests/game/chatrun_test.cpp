// Chat and the respawn bar in a hosted network game, through the game's own
// entry: the starter mission hosted on this machine with the host playing,
// drawn on the OpenGL device at 1024 x 768 and driven by the window system's
// key and text events.
//   T opens the chat prompt titled "Say to everyone"; the typed line shows in
//   it as it is typed; Enter sends it to the server, which hands it to every
//   player's client, this machine's among them: the line comes back into the
//   chat log as "<name>: <line>", its "%s" shown as typed, and U's recent
//   messages window shows it.
//   The host's body falls: the respawn bar counts its wait down in green.
// The prompt, the recent messages and the bar are compared with reference
// pictures in tests/game/data/refshots/.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/netgame.h"
#include "core/str.h"
#include "hud/overlay.h"
#include "mp/client.h"
#include "platform/testing.h"
#include "soldiers/console.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "world/dcb.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    kText = 120,
};

const char* const kLine = "Hold the ridge 100%s";

enum Shot
{
    PROMPT, // the chat prompt with the line typed
    MESSAGES, // the recent messages after the line came back
    RESPAWN, // the respawn bar while the body waits
    SHOTS
};

struct ShotSpec
{
    const char* name;
    RefShotRect rect;
};
const ShotSpec kShots[SHOTS] = {
    { "chat_prompt", { 46, 604, 978, 676 } },
    { "chat_messages", { 4, 84, 1020, 460 } },
    { "overlay_respawnbar", { 400, 76, 624, 112 } },
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t net;
    int32_t read[SHOTS];
    RefShot shots[SHOTS];
    char title[PROMPT_TEXT]; // the prompt's title as typed into
    char typed[PROMPT_TEXT]; // and its text
    char chat[kText]; // the chat log's newest line after the send
    int32_t respawnWait; // seconds, as the bar was taken
    int32_t barGreen; // pure green pixels in the bar's rectangle
};

RunResult g_run;

void Take(Shot which)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    g_run.read[which] = w == W && h == H && px.size() == (size_t)W * H;
    if (g_run.read[which]) g_run.shots[which] = refshot_Check(px, w, h, kShots[which].rect, kShots[which].name);
}



const int SC_T = PLAT_SC_A + ('T' - 'A'), SC_U = PLAT_SC_A + ('U' - 'A');
const int32_t kChat = 60, kTyped = kChat + 8 + 24, kSend = kTyped + 2, kLook = kSend + 30, kFall = kLook + 20;

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 1) g_run.net = NetGame;
    gamerun_Press(f, kChat, SC_T);
    gamerun_Type(f, kChat + 6, kLine);
    if (f == kTyped) {
        Take(PROMPT);
        str_Copy(g_run.title, sizeof g_run.title, console_PromptTitle());
        str_Copy(g_run.typed, sizeof g_run.typed, console_PromptText());
    }
    gamerun_Press(f, kSend, PLAT_SC_RETURN);
    gamerun_Press(f, kLook - 8, SC_U);
    if (f == kLook) {
        str_Copy(g_run.chat, sizeof g_run.chat, ChatLogRaw.lines[0].text);
        Take(MESSAGES);
    }
    gamerun_Press(f, kLook + 2, SC_U);
    Dcb* body = LocalPlayer.body;
    if (f == kFall && body) body->hit_points = 0;
    if (f == kFall + 40) {
        g_run.respawnWait = client_GetRespawnDelay();
        Take(RESPAWN);
        const PureColours c = gamerun_CountPureColours(W, H, 412, 80, 612, 90);
        g_run.barGreen = c.green;
    }
    gamerun_QuitMission(f, kFall + 60);
    gamerun_QuitMission(f, 3000);
}

class ChatRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(ChatRun, AChatLineGoesThroughTheServerAndShowsInTheRecentMessages)
{
    gamerun_UseOpenGl(6);
    gamerun_StepHook = gamerun_HostStep;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "chat.run"));
    ASSERT_EQ(r.net, 1) << "the mission was not hosted";
    ASSERT_GT(r.gameFrames, kFall + 40) << "the mission did not run";
    for (int i = 0; i < SHOTS; i++)
        ASSERT_EQ(r.read[i], 1) << kShots[i].name << ": not read back at 1024 x 768";

    EXPECT_STREQ(r.title, "Say to everyone");
    EXPECT_STREQ(r.typed, kLine);
    // The server's copy, with the sender's name in front: the line was not
    // refused (a refused line would show alone, without the round trip).
    const char* colon = strstr(r.chat, ": ");
    ASSERT_NE(colon, nullptr) << "the chat log's newest line: \"" << r.chat << "\"";
    EXPECT_STREQ(colon + 2, kLine);
    EXPECT_GT(colon, r.chat) << "the sender's name";

    EXPECT_GT(r.respawnWait, 0) << "the body was waiting to respawn";
    EXPECT_GT(r.barGreen, 100) << "the bar is green below 2240 ticks";
    for (int i = 0; i < SHOTS; i++) {
        const RefShot& s = r.shots[i];
        ASSERT_EQ(s.found, 1) << kShots[i].name << ": no reference picture of that size";
        EXPECT_LE(s.differing, s.pixels / 50) << kShots[i].name << " differs from its reference";
    }
}

} // namespace
