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
//   the in-game state; the host then opens the chat prompt with T, types a
//   line and sends it, and the line shows in B's chat log with the host's
//   name in front; B answers the same way, and its line shows in the host's
//   chat log (the host's own slot is in the game too).
// And from a new player's start, on the missions the data build makes: A's
// host screen lists the built "mp_tdm.bms" under team deathmatch (the type's
// plate naming it once its arrow is pressed, every option row with its
// value); A starts it; B, whose own end has to give way to the port A's
// server holds, finds it with Search and joins it.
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
#include "soldiers/console.h"
#include "soldiers/msglog.h"
#include "net/net.h"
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
    HOST_BUILT, // hosts the built team deathmatch mission from the host screen
    JOIN_BUILT, // joins it without a client port of its own
};

// The missions the data build compiles, as a player's data folder has them.
const char* const kBuiltMissions[]
    = { "mp_dm.bms", "mp_tdm.bms", "mp_koth.bms", "mp_ctf.bms", "mp_sd.bms", "mp_outpost.bms" };

enum
{
    kTypeSteps = 2, // the host screen as opened (deathmatch), then after the type's up arrow
    kListText = 160,
};

struct Seen
{
    int32_t step; // the last script step reached
    int32_t gameName; // the host typed "Test1" into the name field
    int32_t hosting; // the host reached its game loop as a network server
    int32_t joinedSlots; // the host: slots of other players seen in the game
    int32_t listed; // the joiner: "Test1" was in the list
    double listedAfter; // seconds from the search to the listing
    double unlisted; // seconds from the search to the last frame without it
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
    // The host screen (HOST_BUILT), as opened and after the type's up arrow:
    // the game type, its plate's label and the mission files listed.
    int32_t hostType[kTypeSteps];
    char typeLabel[kTypeSteps][32];
    char hostList[kTypeSteps][kListText];
    char typeText[kTypeSteps][32]; // the menu strings of game types 0 and 1
    int32_t startState; // Start before a mission is chosen
    char options[64]; // the game tab's values: time, team kills, score, respawn, players
    char tabLabel[32]; // the option tab's plate after its up arrow
    char tabText[32]; // the menu string of tab 2
    int32_t scoreRows; // score windows shown over that tab
    int32_t searchPort; // the joiner: the local port its search took
    char chat[kText]; // the other side's chat line, as this side's chat log holds it
    int32_t chatPromptOpen; // T opened this side's chat prompt
    int32_t ownSlot; // the host: its own slot's highest state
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
    GameSettings.mp_ClientGamePort = g_role == JOIN_BUILT ? 0 : g_clientPort;
    MpScreenLanAddress = "127.0.0.1";
}

MenuButton* FindButton(const char* name)
{
    MenuPrimitiveEntry* e = menu_FindEntry(&Menu.buttons, name);
    return e ? (MenuButton*)e->record : nullptr;
}

// What a button shows: its string's text, else its own label.
void Shown(const char* name, char* out, size_t cap)
{
    const MenuButton* b = FindButton(name);
    str_Copy(out, cap, !b ? "" : b->string && b->string->text ? b->string->text : b->label);
}

void MenuString(const char* key, char* out, size_t cap)
{
    const MenuStringRes* r = menu_GetString(key);
    str_Copy(out, cap, r && r->text ? r->text : "");
}

std::string TextOf(const char* name)
{
    const MenuText* t = menu_FindText(name);
    return t && t->text ? t->text : "";
}

// The host screen as it stands: type, its plate, the listed mission files.
void NoteHostScreen(int32_t at)
{
    g_seen.hostType[at] = GameSettings.mp_gametype;
    Shown("bHG_Type", g_seen.typeLabel[at], sizeof g_seen.typeLabel[at]);
    MenuString(at == 0 ? "DEATHMATCH_MP" : "TEAM_DEATHMATCH_MP", g_seen.typeText[at], sizeof g_seen.typeText[at]);
    std::string files;
    for (int32_t i = 0; i < MissionList.count; i++)
        files += std::string(files.empty() ? "" : " ") + MissionList.entries[i].fileName;
    str_Copy(g_seen.hostList[at], sizeof g_seen.hostList[at], files.c_str());
}

// Frames a step waits for the screen to draw what its click changed.
bool Settled()
{
    if (++g_wait <= 3) return false;
    g_wait = 0;
    return true;
}

int32_t JoinedSlots()
{
    int32_t n = 0;
    for (int32_t i = 0; i < PLAYER_SLOTS; i++)
        if (PlayerSlots[i].inUse && !PlayerSlots[i].hostOwn && PlayerSlots[i].state == SLOT_IN_GAME) n++;
    return n;
}

// A host's first two steps, Multiplayer and Host: false until both are done.
bool ToHostScreen()
{
    if (g_step == 0 && ClickOn("Startup", "bMM_MultiPlayer")) Next();
    else if (g_step == 1 && ClickOn("MultiPlayer", "bMP_Host")) Next();
    return g_step >= 2;
}

// A click on the host list's row of that mission file.
bool ClickMission(const char* file)
{
    const int32_t n = missionlist_Find(file);
    char row[16];
    str_Format(row, sizeof row, "bHost_Mis%d", (int)n);
    return n >= 0 && n < 10 && Click(row);
}

void HostFrame()
{
    if (!ToHostScreen()) return;
    switch (g_step) {
    case 2:
        if (!OnScreen("HostGame")) break;
        if (GameSettings.mp_gametype == 1) {
            Next();
            break;
        }
        Click("bHG_TypeUp");
        break;
    case 3:
        if (ClickMission(kMission)) Next();
        break;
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

void HostBuiltFrame()
{
    if (!ToHostScreen()) return;
    switch (g_step) {
    case 2:
        if (!OnScreen("HostGame") || !Settled()) break;
        NoteHostScreen(0);
        if (const MenuButton* start = FindButton("bHG_Start")) g_seen.startState = start->state;
        str_Format(g_seen.options, sizeof g_seen.options, "%s %s %s %s %s", TextOf("tHost_Time").c_str(),
            TextOf("tHost_FFKills").c_str(), TextOf("tHost_Score").c_str(), TextOf("tHost_Timeout").c_str(),
            TextOf("tHost_Players").c_str());
        Next();
        break;
    case 3:
        if (Click("bHG_TypeUp")) Next();
        break;
    case 4:
        if (!Settled()) break;
        NoteHostScreen(1);
        Next();
        break;
    case 5:
        if (Click("bHG_TabUp")) Next();
        break;
    case 6:
        if (!Settled()) break;
        Shown("bHG_Tab", g_seen.tabLabel, sizeof g_seen.tabLabel);
        MenuString("HO_TAB_TEAM", g_seen.tabText, sizeof g_seen.tabText);
        for (const char* w : { "MP_HGAME_SCORE", "MP_HGAME_KOTHTIME" })
            if (const MenuWindow* mw = menu_FindWindow(w)) g_seen.scoreRows += mw->visible ? 1 : 0;
        Next();
        break;
    case 7:
        if (ClickMission("mp_tdm.bms")) Next();
        break;
    case 8:
        if (Click("bHG_Start")) Next();
        break;
    default:
        break;
    }
}

void JoinFrame(const char* password, const char* game = "Test1")
{
    switch (g_step) {
    case 0:
        if (ClickOn("Startup", "bMM_MultiPlayer")) Next();
        break;
    case 1:
        if (ClickOn("MultiPlayer", "bMP_Search")) {
            g_searchAt = std::chrono::steady_clock::now();
            uint16_t bound = 0;
            net_GetBoundPort(&bound);
            g_seen.searchPort = bound;
            Next();
        }
        break;
    case 2:
        if (MpScreenList.count == 0 || strcmp(MpScreenList.games[0].name, game) != 0)
            g_seen.unlisted = Seconds(g_searchAt);
        if (MpScreenList.count > 0 && strcmp(MpScreenList.games[0].name, game) == 0) {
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

// The host's chat line, typed once the joiner is in the game, and the
// joiner's answer, typed once it has heard the host.
const char* const kChatLine = "ChatFromA7";
const char* const kAnswerLine = "AnswerFromB3";
const int32_t kChatAt = 0;

// A chat line typed from frame 0 of `f`: T opens the chat prompt, one key
// and its character a frame, Enter sends it.
void ChatFrame(int32_t f, const char* line)
{
    const int32_t n = (int32_t)strlen(line);
    gamerun_Press(f, kChatAt, PLAT_SC_A + ('T' - 'A'));
    if (f == kChatAt + 4) g_seen.chatPromptOpen = console_IsPromptOpen();
    gamerun_Type(f, kChatAt + 6, line);
    gamerun_Press(f, kChatAt + 6 + n + 1, PLAT_SC_RETURN);
}

// The other side's chat line once this side's chat log has it.
void NoteChat(const char* line)
{
    if (g_seen.chat[0]) return;
    for (int32_t k = 0; k < 4; k++)
        if (strstr(ChatLogRaw.lines[k].text, line))
            str_Copy(g_seen.chat, sizeof g_seen.chat, ChatLogRaw.lines[k].text);
}

bool IsHost()
{
    return g_role == HOST || g_role == HOST_BUILT;
}

void Frame()
{
    if (++g_frame % 30 == 0) NoteProgress();
    // A run that goes wrong still ends.
    if (Seconds(g_start) > 150) frontend_RequestQuit();
    if (StateStack.current == &GameLoopState) {
        const int32_t f = ++g_gameFrames;
        if (IsHost()) {
            if (!g_seen.hosting && NetGame && LocalServer) {
                g_seen.hosting = 1;
                FILE* flag = fopen(g_flag.c_str(), "wb");
                if (flag) fclose(flag);
            }
            for (int32_t i = 0; i < PLAYER_SLOTS; i++) {
                const PlayerSlot& s = PlayerSlots[i];
                if (s.inUse && !s.hostOwn && s.state > g_seen.bestSlot) g_seen.bestSlot = s.state;
                if (s.inUse && s.hostOwn && s.state > g_seen.ownSlot) g_seen.ownSlot = s.state;
            }
            const int32_t joined = JoinedSlots();
            if (joined > g_seen.joinedSlots) g_seen.joinedSlots = joined;
            // Once the joiner has played a while, or after two minutes.
            static int32_t joinedAt;
            if (joined && !joinedAt) joinedAt = f;
            // The first test's host talks once the joiner is in, and stays
            // until it has heard the joiner's answer.
            static int32_t heardAt;
            if (g_role == HOST) {
                if (joinedAt) ChatFrame(f - (joinedAt + 30), kChatLine);
                NoteChat(kAnswerLine);
                if (g_seen.chat[0] && !heardAt) heardAt = f;
            }
            const bool done = g_role == HOST ? heardAt && f > heardAt + 30 : joinedAt && f > joinedAt + 600;
            if (!g_quitFrom && (done || Seconds(g_start) > 140)) g_quitFrom = f;
        } else {
            g_seen.inGame = 1;
            if (Client.worldDone) g_seen.worldDone = 1;
            if (xfer_StaticCount() > g_seen.staticObjects) g_seen.staticObjects = xfer_StaticCount();
            if (xfer_MarkerCount() > g_seen.markers) g_seen.markers = xfer_MarkerCount();
            if (!ClientWorldLoading) g_seen.entered = 1;
            str_Copy(g_seen.mission, sizeof g_seen.mission, MissionFileName);
            // The joiner answers once it has heard the host, and stays a
            // while for its line to reach the host (at most the run's two
            // minutes).
            static int32_t heardAt;
            if (g_role == JOINER) {
                NoteChat(kChatLine);
                if (g_seen.chat[0] && !heardAt) heardAt = f;
                if (heardAt) ChatFrame(f - (heardAt + 30), kAnswerLine);
            }
            const bool heard = g_role != JOINER || (heardAt && f > heardAt + 30 + 300);
            if (!g_quitFrom && ((f > 120 && heard) || Seconds(g_start) > 140)) g_quitFrom = f;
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
    if (!IsHost() && g_step >= 6 && failed && !g_seen.refused) {
        g_seen.refused = 1;
        str_Copy(g_seen.status, sizeof g_seen.status, PreGame.statusText);
        str_Copy(g_seen.expected, sizeof g_seen.expected,
            frontend_GetText(FrontendErrTable, "MP Errors", "CVINCORRECTPW"));
    }
    if (g_seen.refused && StateStack.current == &MainMenuState && ++g_menuFrames > 3) frontend_RequestQuit();
    if (g_frame < 5) return;
    if (g_role == HOST)
        HostFrame();
    else if (g_role == HOST_BUILT)
        HostBuiltFrame();
    else if (g_role == JOIN_BUILT)
        JoinFrame("", "Untitled");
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
        for (const char* name : { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" })
            fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
        if (role == HOST_BUILT || role == JOIN_BUILT) {
            for (const char* name : kBuiltMissions)
                fs::copy_file(fs::path(KVQ_TOOLS_DIR) / ".." / name, dir / name, fs::copy_options::overwrite_existing);
        } else {
            fs::copy_file(kMission, dir / kMission, fs::copy_options::overwrite_existing);
        }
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
    // Waits up to a minute for the host's flag: true once it hosts.
    static bool Hosting()
    {
        for (int i = 0; i < 600; i++) {
            if (fs::exists(g_flag)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits up to `seconds` for the child; kills it when it does not end.
    static int Wait(pid_t pid, int seconds)
    {
        return gamerun_WaitChild(pid, seconds);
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
    if (!Hosting()) {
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
        // Listed within seconds: the last frame without it began within
        // them. The frame that lists it may come later on a loaded machine,
        // whose frames come late.
        EXPECT_LT(b->unlisted, 10.0);
        EXPECT_GE(b->listedAfter, b->unlisted);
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

    // The host's chat reached the joiner's screen: its chat log (which the
    // HUD's message lines and the recent messages draw) holds the line with
    // the host's name in front.
    EXPECT_EQ(a.chatPromptOpen, 1) << "T opened the host's chat prompt";
    const char* colon = strstr(b2.chat, ": ");
    ASSERT_NE(colon, nullptr) << "the joiner's chat log: \"" << b2.chat << "\"";
    EXPECT_STREQ(colon + 2, kChatLine);

    // The joiner's answer reached the host's screen: the server hands chat
    // to the players in the game, and the host's own slot entered it with
    // the host's mission start.
    EXPECT_GE(a.ownSlot, SLOT_IN_GAME) << "the host's own slot";
    EXPECT_EQ(b2.chatPromptOpen, 1) << "T opened the joiner's chat prompt";
    const char* answer = strstr(a.chat, ": ");
    ASSERT_NE(answer, nullptr) << "the host's chat log: \"" << a.chat << "\"";
    EXPECT_STREQ(answer + 2, kAnswerLine);
    EXPECT_GT(answer, a.chat) << "the joiner's name in front";
}

// A new player's walk on the missions the data build makes: the host screen
// lists each under the game types its source names, the type's plate and
// the tab's plate say what their arrows chose, the option rows show their
// values; the team deathmatch mission hosted from it is found by a second
// copy of the game on this machine, whose search gives way to the port the
// server holds, and joined.
TEST_F(MpWalkRun, TheBuiltTeamDeathmatchMissionIsListedHostedFoundAndJoined)
{
    g_serverPort = test_FreeUdpPort();
    ASSERT_GT(g_serverPort, 0);
    const fs::path here = fs::current_path();
    g_flag = (here / "hosting.flag").string();

    const pid_t host = Start(HOST_BUILT, here / "a");
    Seen a {};
    if (!Hosting()) {
        Wait(host, 1);
        Read(here / "a", &a);
        FAIL() << "the host did not start its game (script step " << a.step << ", screen " << a.screen
               << ", state " << a.state << "; listed for type " << a.hostType[1] << ": \"" << a.hostList[1]
               << "\")";
    }
    const pid_t joiner = Start(JOIN_BUILT, here / "b");
    const int joinerExit = Wait(joiner, 150);
    const int hostExit = Wait(host, 150);
    EXPECT_EQ(hostExit, 0);
    EXPECT_EQ(joinerExit, 0);
    Seen b {};
    ASSERT_TRUE(Read(here / "a", &a));
    ASSERT_TRUE(Read(here / "b", &b));

    // Opened on deathmatch: "Ring" and "Outpost", no team deathmatch
    // mission; the type's up arrow gives team deathmatch with "Outpost" and
    // "Four Corners" (the archive holds no multiplayer mission: these are the
    // folder's files, in the order the folder lists them).
    auto listed = [](const char* list, const char* file) {
        return (" " + std::string(list) + " ").find(" " + std::string(file) + " ") != std::string::npos;
    };
    EXPECT_EQ(a.hostType[0], 0);
    EXPECT_TRUE(listed(a.hostList[0], "mp_dm.bms")) << a.hostList[0];
    EXPECT_TRUE(listed(a.hostList[0], "mp_outpost.bms")) << a.hostList[0];
    EXPECT_FALSE(listed(a.hostList[0], "mp_tdm.bms")) << a.hostList[0];
    EXPECT_EQ(std::string(a.hostList[0]).size(), strlen("mp_dm.bms mp_outpost.bms")) << a.hostList[0];
    EXPECT_EQ(a.hostType[1], 1);
    EXPECT_TRUE(listed(a.hostList[1], "mp_tdm.bms")) << a.hostList[1];
    EXPECT_TRUE(listed(a.hostList[1], "mp_outpost.bms")) << a.hostList[1];
    EXPECT_EQ(std::string(a.hostList[1]).size(), strlen("mp_tdm.bms mp_outpost.bms")) << a.hostList[1];

    // The plates name the type and the tab ("Deathmatch", "Team
    // deathmatch", "Teams" in the game's strings); Start waits for a
    // mission; the game tab's rows show time 30, team kills 3, kill limit
    // 20, respawn 20 and 16 players (the settings' defaults).
    EXPECT_STRNE(a.typeText[0], "");
    EXPECT_STREQ(a.typeLabel[0], a.typeText[0]);
    EXPECT_STRNE(a.typeText[1], a.typeText[0]);
    EXPECT_STREQ(a.typeLabel[1], a.typeText[1]);
    EXPECT_STRNE(a.tabText, "");
    EXPECT_STREQ(a.tabLabel, a.tabText);
    EXPECT_EQ(a.scoreRows, 0) << "the score row lies over the team tab";
    EXPECT_EQ(a.startState, MENU_STATE_DISABLED);
    EXPECT_STREQ(a.options, "30 3 20 20 16");

    // Hosted, found as team deathmatch under the default name, joined.
    EXPECT_EQ(a.hosting, 1);
    EXPECT_EQ(b.listed, 1) << "script step " << b.step << ", " << b.count << " listed, the first \""
                           << b.firstGame << "\"";
    EXPECT_EQ(b.listedType, 1);
    EXPECT_NE(b.searchPort, g_serverPort) << "the search took the server's own port";
    EXPECT_GT(b.searchPort, 0);
    EXPECT_EQ(b.refused, 0) << b.status;
    EXPECT_EQ(b.inGame, 1) << "the joiner stopped in state " << b.state;
    EXPECT_STREQ(b.mission, "mp_tdm.bms");
    EXPECT_EQ(b.worldDone, 1);
    // Ten first spawn markers, eight second ones (two a team) and a start point.
    EXPECT_EQ(b.markers, 19) << "Four Corners' spawn and start markers";
    EXPECT_EQ(b.entered, 1);
    EXPECT_GE(a.bestSlot, SLOT_IN_GAME);
    EXPECT_GE(a.joinedSlots, 1);
}

} // namespace
