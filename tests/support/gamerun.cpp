// Running the whole game in a forked test child: see gamerun.h.
#include "support/gamerun.h"

#include "../tools/shotrun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "game/startup.h"
#include "gfx/ghw.h"
#include "mission/cine.h"
#include "mission/movie.h"
#include "mp/clientsession.h"
#include "mp/session.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/testfs.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

int gamerun_Backend = D3DBACKEND_RECORD;
int gamerun_RealSleeps;
int gamerun_KeepCalls;
int gamerun_Movies;
void (*gamerun_StepHook)(const char* step);

static void (*g_frame)();
static int32_t g_glDisplayMode;
static FrontendHook g_displayClear;

// Asked at every start-up step and frame, as the device may be made again.
static void QuietCallLog()
{
    // With gamerun_KeepCalls set the pointer is null here, so the device goes on recording;
    // otherwise the log is kept from growing through a long run.
    if (IDirect3DDevice8* dev = gamerun_KeepCalls ? nullptr : ghw_GetDevice()) d3dtest_RecordCalls(dev, 0);
}

// A game frame: the game never sleeps here, so the clock moves on by one
// update a frame.
static void ChildGameFrame()
{
    QuietCallLog();
    // The clock moves before the test's callback runs, so the callback already sees the new time.
    plat_SetTestClock(GetTickCount() + 16);
    if (g_frame) g_frame();
}

// A frame of the menu: its own screen, then the same step.
static void ChildFrame()
{
    // This is the hook that ChildFrame replaced, saved by Trace, so the menu still gets its own
    // clearing.
    if (g_displayClear) g_displayClear();
    ChildGameFrame();
}

// A wait for the server blocks inside one frame (a joining client's mission
// start): the clock moves on there as it does for a real one, a millisecond
// a pass, so that the waits' timed steps run.
static void (*g_waitPump)();
static void WaitPump()
{
    usleep(1000);
    plat_AdvanceTestClock(1);
    // The pump that WaitPump replaced is still called on each pass, so its work goes on during the
    // wait.
    if (g_waitPump) g_waitPump();
}

// Called by the game at each named start-up step. The test's own hook runs first, so a setting it
// makes can still be overridden by the changes below, such as the one that turns movies off.
static void Trace(const char* step)
{
    QuietCallLog();
    if (gamerun_StepHook) gamerun_StepHook(step);
    if (g_glDisplayMode && strcmp(step, "init: display mode") == 0)
        GameSettings.displayMode = g_glDisplayMode;
    // The display's frame hook is set by now; frames go through the test's.
    if (strcmp(step, "main: main loop") == 0) {
        // Movies play only where a test asks for them; their loop's passes
        // are frames too.
        if (!gamerun_Movies) GameSettings.no_anim = 1;
        MovieFrameHook = ChildGameFrame;
        g_displayClear = frontend_ClearScreenHook;
        frontend_ClearScreenHook = ChildFrame;
        GameFrameDoneHook = ChildGameFrame;
        // Without this check a second pass would save WaitPump as its own predecessor, and it
        // would then call itself without end.
        if (ClientWait.pump != WaitPump) {
            g_waitPump = ClientWait.pump;
            ClientWait.pump = WaitPump;
        }
    }
}

int gamerun_FirstStart = 0;
const char* gamerun_Mission = "starter.bms";
int gamerun_Cinematics;

// Runs the game from start to finish in the forked child and never returns. `result` is memory
// that the frame callback fills; it is written to the file only after WinMain has come back. The
// exit code tells the parent how it went: 0 for success, 3 when the result cannot be written, 4
// when the settings file cannot.
void gamerun_Child(const std::vector<std::string>& args, void (*frame)(), const void* result, size_t size,
    const char* resultFile)
{
    test_DieWithParent();
    g_frame = frame;
    g_displayClear = nullptr;
    setenv(MISSION_SETTING, gamerun_Mission, 1);
    CineOpeningsOff = gamerun_Cinematics ? 0 : 1;
    plat_UseTestClock(1);
    plat_SetTestClock(10000);
    plat_SetTestSleepReal(gamerun_RealSleeps);
    // gamerun_UseOpenGl picks the OpenGL device together with a display mode.
    d3dtest_SetBackend(g_glDisplayMode ? D3DBACKEND_GL : (D3DBackend)gamerun_Backend);
    game_SetStartupTrace(Trace);
    // The platform takes writable argument strings, so the arguments are copied; the copy must not
    // be resized once argv points into it.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    plat_Init((int)argv.size(), argv.data());
    // A first start takes the detail levels this machine's device suggests;
    // runs keep the settings' defaults instead, the same on every machine.
    char settings[1024];
    // Only a missing settings file is written, so a test that prepared its own before the run
    // keeps it.
    if (!gamerun_FirstStart && cfgfile_UserPath("kvq.cfg", settings, sizeof settings) == 0
        && !test_FileExists(settings) && !test_WriteFile(settings, "version = 8\n"))
        _exit(4);
    WinMain(plat_Instance(), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    FILE* f = fopen(resultFile, "wb");
    if (!f || fwrite(result, size, 1, f) != 1) _exit(3);
    fclose(f);
    // _exit skips the exit handlers and static destructors inherited from the test program; it
    // does not flush streams either, so the file is closed first.
    _exit(0);
}

bool gamerun_ReadResult(const char* resultFile, void* result, size_t size)
{
    const std::string bytes = test_ReadFile(resultFile);
    // `result` is left untouched when the sizes differ, so a caller must check the return value
    // before using it.
    if (bytes.size() != size) {
        ADD_FAILURE() << resultFile << " holds " << bytes.size() << " bytes, not " << size;
        return false;
    }
    memcpy(result, bytes.data(), size);
    return true;
}

// The child works on its own copy of memory after the fork, so what the callback stores at
// `childResult` never shows in the parent. The file carries those bytes back, and `out` receives
// them.
bool gamerun_RunBytes(const std::vector<std::string>& args, void (*frame)(), const void* childResult,
    void* out, size_t size, const char* resultFile)
{
    EXPECT_EXIT(gamerun_Child(args, frame, childResult, size, resultFile), ::testing::ExitedWithCode(0), "");
    return gamerun_ReadResult(resultFile, out, size);
}

// A non-zero mode does two things: gamerun_Child picks the OpenGL backend, and Trace puts the mode
// into the game settings. 0 goes back to gamerun_Backend.
void gamerun_UseOpenGl(int32_t displayMode)
{
    g_glDisplayMode = displayMode;
}

std::vector<uint32_t> gamerun_ReadBackBuffer(int32_t* width, int32_t* height)
{
    std::vector<uint32_t> px;
    if (!shotrun_ReadBackBuffer(&px, width, height)) px.clear();
    return px;
}

// An empty result stands both for a failed read and for a back buffer of another size.
std::vector<uint32_t> gamerun_ReadFrame(int32_t width, int32_t height)
{
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != width || h != height) px.clear();
    return px;
}

// Both ends of the rectangle are included, so x0 = 0 and x1 = 9 cover ten columns. `read` is false
// when the buffer is missing or of another size; a rectangle reaching outside a good buffer leaves
// `read` true and the counts at 0.
PureColours gamerun_CountPureColours(
    int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    PureColours c = {};
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    c.read = w == width && h == height && px.size() == (size_t)w * h;
    if (!c.read || x0 < 0 || y0 < 0 || x1 >= w || y1 >= h) return c;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            c.green += gamerun_PureGreen(p);
            c.red += r >= 240 && g <= 16 && b <= 16;
        }
    return c;
}

// The top byte is ignored. 0x00F010 passes with green 240 and blue 16, while 0x00EF00 fails with
// green 239.
bool gamerun_PureGreen(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return g >= 240 && r <= 16 && b <= 16;
}

bool gamerun_White(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r >= 250 && g >= 250 && b >= 250;
}

// The hit rectangle is relative to the button's window: a window at x 100 with hit edges 20 and 60
// gives 140, which is then turned into a screen position. It fails, leaving x and y alone, until
// the button has been measured.
bool gamerun_ButtonMiddle(const char* button, int32_t* x, int32_t* y)
{
    const MenuButton* b = menu_FindButton(button);
    const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
    if (!w || !b->measured) return false;
    *x = menu_ToScreenX(w->x + (b->hit[0] + b->hit[2]) / 2);
    *y = menu_ToScreenY(w->y + (b->hit[1] + b->hit[3]) / 2);
    return true;
}

// Call this every frame. The click is spread out, with the move at `at`, the press two frames
// later and the release two after that, so the game runs frames between them. The position is
// worked out anew each time, and an event is dropped if the button cannot be found on its frame.
void gamerun_ClickButton(int32_t frame, int32_t at, const char* button)
{
    int32_t x = 0, y = 0;
    if (frame < at || frame > at + 4 || !gamerun_ButtonMiddle(button, &x, &y)) return;
    HWND hwnd = SysSettings.mainWindow;
    if (frame == at) plat_TestMouseMove(hwnd, x, y);
    if (frame == at + 2) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 1, x, y);
    if (frame == at + 4) plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, 0, x, y);
}

void gamerun_Key(int scancode, int down)
{
    if (plat_TestKey(SysSettings.mainWindow, scancode, down, 0) != 0)
        ADD_FAILURE() << "key " << scancode << " refused";
}

void gamerun_MouseMotion(int dx, int dy)
{
    HWND hwnd = SysSettings.mainWindow;
    const int x = 320, y = 240;
    // The first move puts the pointer at a known point, so the second differs from it by exactly
    // dx and dy wherever the pointer was before.
    if (plat_TestMouseMove(hwnd, x, y) != 0 || plat_TestMouseMove(hwnd, x + dx, y + dy) != 0)
        ADD_FAILURE() << "mouse motion refused";
}

void gamerun_MouseButton(int button, int down)
{
    if (plat_TestMouseButton(SysSettings.mainWindow, button, down, 320, 240) != 0)
        ADD_FAILURE() << "mouse button " << button << " refused";
}

// Call this every frame; the key goes down on frame `at` and comes up on the next.
void gamerun_Press(int32_t frame, int32_t at, int scancode)
{
    if (frame == at) gamerun_Key(scancode, 1);
    if (frame == at + 1) gamerun_Key(scancode, 0);
}

// Types one character a frame, so it must be called on each: with `at` 50, frame 52 sends text[2].
// Frames outside the text do nothing.
void gamerun_Type(int32_t frame, int32_t at, const char* text)
{
    const int32_t i = frame - at;
    if (!text || i < 0 || i >= (int32_t)strlen(text)) return;
    const char c = text[i];
    int sc = PLAT_SC_SPACE;
    // Setting bit 0x20 folds case, so 'M' and 'm' both give PLAT_SC_A + 12. The 0 key follows 9 in
    // scancode order, and '%' shares the 5 key on a US keyboard. Other characters keep the space
    // key's code, but the text event below still carries the exact character.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') sc = PLAT_SC_A + ((c | 0x20) - 'a');
    if (c >= '1' && c <= '9') sc = PLAT_SC_1 + (c - '1');
    if (c == '0') sc = PLAT_SC_1 + 9;
    if (c == '%') sc = PLAT_SC_1 + 4;
    const char one[2] = { c, 0 };
    gamerun_Key(sc, 1);
    if (plat_TestText(SysSettings.mainWindow, one) != 0) ADD_FAILURE() << "text " << one << " refused";
    gamerun_Key(sc, 0);
}

// Sends Escape and then Y, each held for one frame: with `from` 100 the four events fall on frames
// 100 to 103. A `from` of 0 or less turns it off.
void gamerun_QuitMission(int32_t frame, int32_t from)
{
    if (from <= 0) return;
    const int yes = PLAT_SC_A + ('Y' - 'A');
    switch (frame - from) {
    case 0:
        gamerun_Key(PLAT_SC_ESCAPE, 1);
        break;
    case 1:
        gamerun_Key(PLAT_SC_ESCAPE, 0);
        break;
    case 2:
        gamerun_Key(yes, 1);
        break;
    case 3:
        gamerun_Key(yes, 0);
        break;
    default:
        break;
    }
}

void GameRunTest::SetUp()
{
    GTEST_FLAG_SET(death_test_style, "fast"); // a fork: the parent never starts the game
    // Kept before the test moves to the built data folder, so that TearDown can go back.
    home = std::filesystem::current_path();
    const std::string missing
        = test_EnterBuiltDataDir({ "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" });
    ASSERT_EQ(missing, "") << "is missing: build the kvq_data target first";
}

void GameRunTest::TearDown()
{
    // What a test chose for its run goes back to the plain run.
    gamerun_UseOpenGl(0);
    gamerun_Mission = "starter.bms";
    gamerun_FirstStart = 0;
    gamerun_Cinematics = 0;
    gamerun_StepHook = nullptr;
    std::filesystem::current_path(home);
    plat_ForgetFileIndex();
}

bool gamerun_FindFlat(int32_t* cx, int32_t* cy, int32_t* h)
{
    const int32_t U = 65536;
    for (int32_t y = -400; y <= 400; y += 16)
        for (int32_t x = -400; x <= 400; x += 16) {
            const int32_t h0 = polytrn_HeightAtSmooth(x * U, y * U);
            bool flat = h0 > EnvSettings.waterHeight;
            for (int32_t dy = -12; dy <= 12 && flat; dy += 2)
                for (int32_t dx = -12; dx <= 12 && flat; dx += 2) {
                    const int32_t d = polytrn_HeightAtSmooth((x + dx) * U, (y + dy) * U) - h0;
                    flat = d > -U / 16 && d < U / 16;
                }
            if (flat) {
                *cx = x * U;
                *cy = y * U;
                *h = h0;
                return true;
            }
        }
    return false;
}

Dcb* gamerun_Place(
    Dcb* pool, int32_t capacity, int32_t* used, int32_t shortId, int32_t x, int32_t y, int32_t z)
{
    Dcb* o = dcb_TakeSlot(pool, capacity, used, 0);
    const int32_t index = item_IndexById(shortId);
    if (!o || index <= 0) return nullptr;
    o->type_index = index;
    o->def = &ItemDefs[index];
    o->place = { x, y, z, 0, 0, 0 };
    // With both places equal, the object does not seem to have moved before its first update.
    o->prev_place = o->place;
    o->think_timer = 1000000;
    move_BuildTransform(o);
    return o;
}

// Returns 1 only while the game loop is the current state. `gameFrames` must stay 0 until the
// mission has run, or the menu frames before it would already ask to quit. `menuFrames` is the
// caller's counter and must last from call to call.
int gamerun_InMission(int32_t gameFrames, int32_t* menuFrames)
{
    if (StateStack.current == &GameLoopState) return 1;
    // Back in the menus after the mission: ask to leave from the third menu
    // frame on, every frame (the main menu's entry clears a request made
    // before it ran).
    if (gameFrames > 0 && StateStack.current == &MainMenuState && ++*menuFrames >= 3) frontend_RequestQuit();
    return 0;
}

// Gives -1 while the opening plays, then the frames since it ended: an end seen at frame 200 gives
// 0 there and 5 at frame 205. Escape is pressed on the opening's 30th frame and released on the
// next. An `endedAt` of 0 means not ended yet, so frames should count from 1, and the opening must
// be playing at the first call or it is taken as over.
int32_t gamerun_AfterOpening(int32_t frame, int32_t* openingFrames, int32_t* endedAt)
{
    if (!*endedAt) {
        if (cine_IsPlaying()) {
            gamerun_Press(++*openingFrames, 30, PLAT_SC_ESCAPE);
            return -1;
        }
        *endedAt = frame;
    }
    return frame - *endedAt;
}

int32_t gamerun_LayGrenade(const Orient& at)
{
    Orient from = at;
    RoundLaunch l = {};
    l.launchPoint = &from;
    l.shooter = LocalPlayer.body;
    l.ammo = ammo_FindIndex("grenade");
    const int32_t slot = round_Create(&l);
    if (slot < 0) return -1;
    Dcb* r = &round_GetPool()[slot];
    // The launch gives the round a speed; clearing it leaves the grenade at the given place
    // instead of in flight.
    r->velocity = FixedVec { 0, 0, 0 };
    return (int32_t)round_Id(r);
}

WeaponSlot* gamerun_ArmWithCarbine()
{
    return gamerun_ArmWith("WPN_CARBINE");
}

// Everything needed is checked first, so a null return leaves the player unchanged. Otherwise the
// body is moved to flat ground, its old weapons are removed, and the named one is added, loaded
// and selected.
WeaponSlot* gamerun_ArmWith(const char* weapon)
{
    Dcb* body = LocalPlayer.body;
    WeaponType* carbine = wpn_FindByName(weapon);
    int32_t cx = 0, cy = 0, h = 0;
    if (!body || !LocalPlayer.slots || !carbine || !gamerun_FindFlat(&cx, &cy, &h)) return nullptr;
    // The place is that of the body's root, not its feet, so it goes ORG_ROOT_HEIGHT above the
    // ground.
    body->place = { cx, cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    body->velocity = { 0, 0, 0 };
    body->flags &= ~DCB_INACTIVE;
    // The body has jumped to a new place, so near lists made for the old one no longer fit.
    world_RebuildNearLists();
    // The order matters: clearing later would take the new weapon out again, and the ammunition
    // count is set before the clips are filled.
    wpnslots_ClearAll(LocalPlayer.slots, body);
    WeaponSlot* slot = wpnslots_AddType(LocalPlayer.slots, carbine, body);
    ammo_SetCount(120, carbine->ammoclass, body);
    wpnslots_FillClips(LocalPlayer.slots, body);
    LocalPlayer.currentIndex = wpnslots_IndexOf(carbine);
    player_SelectSlot(LocalPlayer.currentIndex);
    return slot;
}

int32_t gamerun_HoldsWeapon(const char* name)
{
    for (const WeaponListItem& item : LocalPlayer.weaponList) {
        // The name may fill its whole field with no ending zero, so the copy has one byte more to
        // hold it. Disabled entries do not count, and case is ignored.
        char n[sizeof item.name + 1];
        str_CopyN(n, sizeof n, item.name, sizeof item.name);
        if (item.enabled && str_ICmp(n, name) == 0) return 1;
    }
    return 0;
}

namespace {

// Takes the place of the menu's mission start, using the mission that gamerun_Child put in the
// environment. It returns 0 when none can be chosen, before any network state is touched.
int32_t HostMission()
{
    if (!game_ChooseMissionFromSetting()) return 0;
    NetGame = 1;
    game_StartLocalServer();
    client_ApplyCharAttrOptions();
    return 1;
}

} // namespace

// Meant to be set as gamerun_StepHook; the start hook goes in when start-up reaches the main loop.
void gamerun_HostStep(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) frontend_StartMissionHook = HostMission;
}

// Marks every mission before `opening` as won in the first pilot's record: 4 marks missions 1 to
// 3, and 1 or less marks none. The loop also stops at PROFILE_MISSIONS, so a larger value cannot
// write past the table.
void gamerun_WritePilot(int32_t opening)
{
    profile_InitPilots();
    for (int32_t m = 1; m < opening && m <= PROFILE_MISSIONS; m++) {
        uint8_t* b = Pilots[0].missions[m - 1].bytes;
        b[0] = 1; // campaign
        b[1] = (uint8_t)m; // mission
        b[2] = 1; // won over lost
        b[3] = 0;
    }
    gamerun_SavePilots();
}

void gamerun_SavePilots()
{
    ByteBuffer out;
    bytebuf_Init(&out);
    EXPECT_EQ(profile_Format(&out), 0);
    char path[1024];
    EXPECT_EQ(cfgfile_UserPath("kvqplr.sav", path, sizeof path), 0);
    // The string is built with an explicit length because the save data can hold zero bytes.
    EXPECT_TRUE(
        test_WriteFile(path, std::string((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out))));
    bytebuf_Release(&out);
}

// Looks for the child's end ten times a second. It returns the exit code, 128 when a signal ended
// the child, or -1 when the time ran out and the child was killed.
int gamerun_WaitChild(int pid, int seconds)
{
    int status = 0;
    for (int i = 0; i < seconds * 10; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    // Waiting once more after the kill collects the child, so no zombie process stays behind.
    waitpid(pid, &status, 0);
    return -1;
}
