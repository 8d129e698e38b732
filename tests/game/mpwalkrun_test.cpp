// Two machines' games on 127.0.0.1, each the whole game from its own entry in
// its own folder, driven through the multiplayer screens by the window
// system's mouse and key events:
//   A opens Multiplayer, then Host, picks team deathmatch and its mission,
//   types the game's name "Test1" and a join password and starts it;
//   B opens Multiplayer, searches, finds "Test1" within seconds, picks it,
//   types a wrong password and joins: the server refuses and B's pre-game
//   status shows the refusal;
//   a second B does the same with the right password and is let in: its
//   mission start waits for the server's configuration and the world,
//   loads the mission the server named, reaches its game loop with the
//   world's objects and enters the game, and the host's slot for it reaches
//   the in-game state.
// The LAN search asks the host's address instead of broadcasting, and the
// ports are free ones picked here, so that parallel runs do not meet.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/mpscreen.h"
#include "frontend/premenu.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "mp/server.h"
#include "mp/worldxfer.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/testfs.h"

namespace fs = std::filesystem;

namespace {

enum
{
    kText = 128,
};

const char* const kPassword = "rook7";
const char* const kMission = "tdmtest.bms";

enum Role
{
    HOST,
    WRONG_PASSWORD,
    JOINER,
};

struct Seen
{
    int32_t step; // the last script step reached
    int32_t gameName; // the host typed "Test1" into the name field
    int32_t hosting; // the host reached its game loop as a network server
    int32_t joinedSlots; // the host: slots of other players seen in the game
    int32_t listed; // the joiner: "Test1" was in the list
    double listedAfter; // seconds from the search to the listing
    int32_t listedType; // its game type
    int32_t verified; // the joiner: the server accepted the join ("PreMenu" connected)
    int32_t bestSlot; // the host: the furthest slot state of another player
    int32_t inGame; // the joiner reached its game loop
    int32_t worldDone;
    int32_t staticObjects; // the joiner: objects of the world transfer in its game loop
    int32_t markers;
    int32_t entered; // the joiner: the server placed its player (the world load ended)
    char mission[32]; // the joiner: the mission file it loaded
    int32_t refused; // the pre-game step failed
    char status[kText]; // the joiner's pre-game status text then
    char expected[kText]; // the refusal text of the error table
    int32_t count; // games listed at the last progress note
    char firstGame[32]; // the first of them
    char nameField[32]; // the game's name in the settings then
    char screen[32]; // the menu screen open at the last progress note
    char state[32]; // the application state then
};

Role g_role;
Seen g_seen;
std::string g_flag; // the host writes it once hosting
int g_serverPort, g_clientPort;
int32_t g_step, g_wait, g_frame, g_menuFrames, g_gameFrames, g_quitFrom;
std::chrono::steady_clock::time_point g_start, g_searchAt;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A click over three frames: move, press, release. true once released.
bool Click(const char* name)
{
    return menuclick_Click(&g_wait, name);
}

// The key a letter or digit is typed with.
int KeyOf(char c)
{
    if (c >= 'a' && c <= 'z') return PLAT_SC_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return PLAT_SC_A + (c - 'A');
    if (c >= '1' && c <= '9') return PLAT_SC_1 + (c - '1');
    return PLAT_SC_1 + 9; // '0'
}

// Types into the field focused by a click on its button, a key and its
// character a letter as the window system sends them, then Enter.
int32_t g_typing;
bool Type(const char* button, const char* text)
{
    if (!g_typing) {
        if (Click(button)) g_typing = 1;
        return false;
    }
    const int32_t n = (int32_t)strlen(text);
    const int32_t at = (g_typing - 1) / 2;
    const bool down = (g_typing - 1) % 2 == 0;
    g_typing++;
    if (at < n) {
        const int key = KeyOf(text[at]);
        gamerun_Key(key, down ? 1 : 0);
        if (down) {
            const char one[2] = { text[at], 0 };
            plat_TestText(SysSettings.mainWindow, one);
        }
        return false;
    }
    if (at == n) {
        gamerun_Key(PLAT_SC_RETURN, down ? 1 : 0);
        return false;
    }
    g_typing = 0;
    return true;
}

bool OnScreen(const char* screen)
{
    return menuclick_OnScreen(screen);
}

// A click that starts on that screen (and ends wherever it leads).
bool ClickOn(const char* screen, const char* button)
{
    return menuclick_ClickOn(&g_wait, screen, button);
}

// What the run has seen so far, left every 30 frames: a run that has to be
// stopped still tells how far it came.
void NoteProgress()
{
    str_Copy(g_seen.screen, sizeof g_seen.screen, MenuScreenState.openScreen);
    g_seen.count = MpScreenList.count;
    str_Copy(g_seen.firstGame, sizeof g_seen.firstGame, MpScreenList.games[0].name);
    str_Copy(g_seen.nameField, sizeof g_seen.nameField, GameSettings.game_name);
    str_Copy(g_seen.state, sizeof g_seen.state, StateStack.current ? StateStack.current->name : "");
    FILE* f = fopen("seen.run", "wb");
    if (!f) return;
    fwrite(&g_seen, sizeof g_seen, 1, f);
    fclose(f);
}

void Next()
{
    g_step++;
    g_wait = 0;
    g_seen.step = g_step;
    NoteProgress();
}

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") != 0) return;
    // The menus only: no mission of the setting, the agreement taken.
    FrontendMissionOffered = 1;
    GameSettings.mp_eula_accepted = 1;
    GameSettings.mp_service = 2;
    GameSettings.mp_gametype = 0;
    GameSettings.mp_ServerGamePort = g_serverPort;
    GameSettings.mp_gameport = g_serverPort;
    GameSettings.mp_ClientGamePort = g_clientPort;
    MpScreenLanAddress = "127.0.0.1";
}

int32_t JoinedSlots()
{
    int32_t n = 0;
    for (int32_t i = 0; i < PLAYER_SLOTS; i++)
        if (PlayerSlots[i].inUse && !PlayerSlots[i].hostOwn && PlayerSlots[i].state == SLOT_IN_GAME) n++;
    return n;
}

void HostFrame()
{
    switch (g_step) {
    case 0:
        if (ClickOn("Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (ClickOn("MultiPlayer", "bMP_Host")) Next();
        break;
    case 2:
        if (!OnScreen("HostGame")) break;
        if (GameSettings.mp_gametype == 1) {
            Next();
            break;
        }
        Click("bHG_TypeUp");
        break;
    case 3: {
        const int32_t n = missionlist_Find(kMission);
        char row[16];
        str_Format(row, sizeof row, "bHost_Mis%d", (int)n);
        if (n >= 0 && n < 10 && Click(row)) Next();
        break;
    }
    case 4:
        if (Type("bHG_Name", "Test1")) {
            g_seen.gameName = strcmp(GameSettings.game_name, "Test1") == 0;
            Next();
        }
        break;
    case 5:
        if (Type("bHG_Password", kPassword)) Next();
        break;
    case 6:
        if (Click("bHG_Start")) Next();
        break;
    default:
        break;
    }
}

void JoinFrame(const char* password)
{
    switch (g_step) {
    case 0:
        if (ClickOn("Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (ClickOn("MultiPlayer", "bMP_Search")) {
            g_searchAt = std::chrono::steady_clock::now();
            Next();
        }
        break;
    case 2:
        if (MpScreenList.count > 0 && strcmp(MpScreenList.games[0].name, "Test1") == 0) {
            g_seen.listed = 1;
            g_seen.listedAfter = Seconds(g_searchAt);
            g_seen.listedType = MpScreenList.games[0].gameType;
            Next();
        }
        break;
    case 3:
        if (Click("bMP_Game0")) Next();
        break;
    case 4:
        if (Type("bMP_JoinPw", password)) Next();
        break;
    case 5:
        if (Click("bMP_Join")) Next();
        break;
    default:
        break;
    }
}

void Frame()
{
    if (++g_frame % 30 == 0) NoteProgress();
    // A run that goes wrong still ends.
    if (Seconds(g_start) > 150) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_gameFrames;
        if (g_role == HOST) {
            if (!g_seen.hosting && NetGame && LocalServer) {
                g_seen.hosting = 1;
                FILE* flag = fopen(g_flag.c_str(), "wb");
                if (flag) fclose(flag);
            }
            for (int32_t i = 0; i < PLAYER_SLOTS; i++)
                if (PlayerSlots[i].inUse && !PlayerSlots[i].hostOwn && PlayerSlots[i].state > g_seen.bestSlot)
                    g_seen.bestSlot = PlayerSlots[i].state;
            const int32_t joined = JoinedSlots();
            if (joined > g_seen.joinedSlots) g_seen.joinedSlots = joined;
            // Once the joiner has played a while, or after two minutes.
            static int32_t joinedAt;
            if (joined && !joinedAt) joinedAt = f;
            if (!g_quitFrom && ((joinedAt && f > joinedAt + 600) || Seconds(g_start) > 140)) g_quitFrom = f;
        } else {
            g_seen.inGame = 1;
            if (Client.worldDone) g_seen.worldDone = 1;
            if (xfer_StaticCount() > g_seen.staticObjects) g_seen.staticObjects = xfer_StaticCount();
            if (xfer_MarkerCount() > g_seen.markers) g_seen.markers = xfer_MarkerCount();
            if (!ClientWorldLoading) g_seen.entered = 1;
            str_Copy(g_seen.mission, sizeof g_seen.mission, MissionFileName);
            if (!g_quitFrom && (f > 120 || Seconds(g_start) > 140)) g_quitFrom = f;
        }
        gamerun_QuitMission(f, g_quitFrom);
        return;
    }
    if (g_gameFrames > 0) {
        gamerun_InMission(g_gameFrames, &g_menuFrames);
        return;
    }
    // The server's verdict on the join, noted at once: the mission load
    // that follows runs without frames.
    const bool accepted = PreGame.connection == PREGAME_CONN_CONNECTED || Client.joinResult == 1;
    if (g_role == JOINER && !g_seen.verified && accepted) {
        g_seen.verified = 1;
        NoteProgress();
    }
    // A refused join comes back to the menus with the reason as its status.
    const bool failed = PreGame.result == PREGAME_RES_JOIN_FAILED || PreGame.joinPasswordPrompt;
    if (g_role != HOST && g_step >= 6 && failed && !g_seen.refused) {
        g_seen.refused = 1;
        str_Copy(g_seen.status, sizeof g_seen.status, PreGame.statusText);
        str_Copy(g_seen.expected, sizeof g_seen.expected,
            frontend_GetText(FrontendErrTable, "MP Errors", "CVINCORRECTPW"));
    }
    if (g_seen.refused && StateStack.current == &MainMenuState && ++g_menuFrames > 3) frontend_RequestQuit();
    if (g_frame < 5) return;
    if (g_role == HOST)
        HostFrame();
    else
        JoinFrame(g_role == JOINER ? kPassword : "wrong");
}


class MpWalkRun : public GameRunTest
{
protected:
    // A child running the game in its own folder (a copy of the data).
    pid_t Start(Role role, const fs::path& dir)
    {
        fs::create_directories(dir);
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms", kMission })
            fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir.c_str()) != 0) _exit(4);
        unsetenv("KVQ_HOME");
        g_role = role;
        g_start = std::chrono::steady_clock::now();
        gamerun_StepHook = Step;
        gamerun_RealSleeps = 1;
        gamerun_Child({ "kvq", "/w" }, Frame, &g_seen, sizeof g_seen, "seen.run");
    }
    // Waits up to `seconds` for the child; kills it when it does not end.
    static int Wait(pid_t pid, int seconds)
    {
        int status = 0;
        for (int i = 0; i < seconds * 10; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    static bool Read(const fs::path& dir, Seen* out)
    {
        return gamerun_ReadResult((dir / "seen.run").c_str(), out, sizeof *out);
    }
};

TEST_F(MpWalkRun, HostedTeamDeathmatchIsFoundRefusesAWrongPasswordAndPlaysWithTheRightOne)
{
    // The team deathmatch mission: the starter mission with the type's bit
    // in its header's game-type mask (byte 136, little-endian).
    std::string bms = test_ReadFile("starter.bms");
    ASSERT_GT(bms.size(), 616u);
    bms[136 + 3] = (char)((uint8_t)bms[136 + 3] | 0x20);
    ASSERT_TRUE(test_WriteFile(kMission, bms));
    g_serverPort = test_FreeUdpPort();
    g_clientPort = test_FreeUdpPort();
    ASSERT_GT(g_serverPort, 0);
    ASSERT_GT(g_clientPort, 0);
    const fs::path here = fs::current_path();
    g_flag = (here / "hosting.flag").string();

    const pid_t host = Start(HOST, here / "a");
    bool hosting = false;
    for (int i = 0; i < 600 && !hosting; i++) {
        hosting = fs::exists(g_flag);
        if (!hosting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!hosting) {
        Wait(host, 1);
        Seen a {};
        Read(here / "a", &a);
        FAIL() << "the host did not start its game (script step " << a.step << ", screen " << a.screen
               << ", state " << a.state << ")";
    }

    const pid_t wrong = Start(WRONG_PASSWORD, here / "b1");
    const int wrongExit = Wait(wrong, 120);
    const pid_t joiner = Start(JOINER, here / "b2");
    const int joinerExit = Wait(joiner, 150);
    const int hostExit = Wait(host, 150);
    EXPECT_EQ(wrongExit, 0);
    EXPECT_EQ(hostExit, 0);

    Seen a {}, b1 {}, b2 {};
    ASSERT_TRUE(Read(here / "a", &a));
    ASSERT_TRUE(Read(here / "b1", &b1));
    ASSERT_TRUE(Read(here / "b2", &b2));

    EXPECT_EQ(a.gameName, 1) << "the name field holds \"" << a.nameField << "\"";
    EXPECT_EQ(a.hosting, 1);

    // Found within seconds, as team deathmatch.
    for (const Seen* b : { &b1, &b2 }) {
        EXPECT_EQ(b->listed, 1) << "script step " << b->step << ", " << b->count << " listed, the first \""
                                << b->firstGame << "\"";
        EXPECT_LT(b->listedAfter, 10.0);
        EXPECT_EQ(b->listedType, 1);
    }

    // The wrong password is refused with the error table's text.
    EXPECT_EQ(b1.refused, 1) << "script step " << b1.step;
    EXPECT_EQ(b1.inGame, 0);
    EXPECT_STRNE(b1.expected, "");
    EXPECT_STREQ(b1.status, b1.expected);

    // The right one is let in: the server accepted the join with the
    // password, and the joiner's mission start took the configuration (the
    // mission's name) and the world from the server, reached the game loop
    // and entered the game; the host's slot for it is in the game.
    EXPECT_EQ(b2.refused, 0) << b2.status;
    EXPECT_EQ(b2.step, 6) << "the joiner did not press Join";
    EXPECT_EQ(b2.inGame, 1) << "the joiner stopped in state " << b2.state << " (exit " << joinerExit << ")";
    EXPECT_STREQ(b2.mission, kMission);
    EXPECT_EQ(b2.worldDone, 1);
    // The starter mission's buildings, devices and spawn markers came over.
    EXPECT_GT(b2.staticObjects, 0);
    EXPECT_GT(b2.markers, 0);
    EXPECT_EQ(b2.entered, 1);
    EXPECT_EQ(joinerExit, 0);
    EXPECT_EQ(a.bestSlot >= SLOT_IN_GAME, true)
        << "the host's slot for the joiner reached state " << a.bestSlot;
    EXPECT_GE(a.joinedSlots, 1);
}

} // namespace
