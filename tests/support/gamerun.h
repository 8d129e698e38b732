// The whole game run from a test. It runs once a process, so each run is a
// forked child (a death test that exits 0) which leaves what it saw in a
// file the test then reads:
//
//     Seen r = {};
//     ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "x.run"));
#pragma once
#include "core/math.h"
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The child: the program from WinMain with `args` as its command line, on the
// starter mission ("starter.bms"), the recording device and the test clock.
// Once a main-loop frame the display's own frame step runs, the clock moves on
// by one update (16 ms) and `frame` is called. When the program ends, `size`
// bytes at `result` go to `resultFile` and the child exits 0 (3 when the file
// cannot be written).
[[noreturn]] void gamerun_Child(const std::vector<std::string>& args, void (*frame)(), const void* result, size_t size,
                                const char* resultFile);
// 1: the child starts as on a first start (no "kvq.cfg"), taking the detail
// levels of the device; 0 (the default): a child without a settings file
// gets one with the defaults first.
extern int gamerun_FirstStart;
// The mission the child's main menu starts (KVQ_MISSION): "starter.bms"
// unless a test names another before its run.
extern const char* gamerun_Mission;
// 1: the child's missions open with their opening cinematics (Range Day's
// flight); 0 (the default) starts them in the player's view at once.
extern int gamerun_Cinematics;
// The child's graphics device (D3DBACKEND_RECORD unless a test asks for
// D3DBACKEND_GL) and a hook that sees the name of every start-up step as the
// game reaches it; a test sets both before its run.
extern int gamerun_Backend;
extern void (*gamerun_StepHook)(const char* step);
// The child's recording device keeps no log of its calls unless a test
// that reads them sets this to 1 before its run: a mission's frames make a
// million calls, and keeping them cost more than the frames themselves.
// Call observers see every call either way.
extern int gamerun_KeepCalls;
// 0 (the default): the child plays no movies (the settings' no_anim), so
// that a run starts on its first screen at once. 1: movies play; each pass
// of a movie's loop is a frame (the clock moves on, `frame` is called).
extern int gamerun_Movies;
// 1 in a child that talks to other processes: its sleeps also take the real
// time, so its waits for a server's or a client's answer last as long as
// they mean to (the test clock alone would spin through them).
extern int gamerun_RealSleeps;
// The parent's side: what the child left; a test failure and false when the
// file does not hold exactly `size` bytes.
bool gamerun_ReadResult(const char* resultFile, void* result, size_t size);
// Both sides: the child run as a death test that must exit 0, then what it
// left in resultFile read into out. false (with a test failure) when the run
// left no result of that size.
bool gamerun_RunBytes(const std::vector<std::string>& args, void (*frame)(), const void* childResult, void* out,
                      size_t size, const char* resultFile);
template <class T>
bool gamerun_Run(const std::vector<std::string>& args, void (*frame)(), const T& childResult, T* out,
                 const char* resultFile)
{
    return gamerun_RunBytes(args, frame, &childResult, out, sizeof(T), resultFile);
}
// The parent's side of a child it forked itself (a game beside others): its
// exit code once it ends within `seconds`, 128 when it ended otherwise; a
// child still running then is killed and -1 returned.
int gamerun_WaitChild(int pid, int seconds);

// The next child draws on the OpenGL device (D3DBACKEND_GL) in that
// display mode (6 = 1024 x 768) instead of on the recording device; 0 goes
// back to the recording device.
void gamerun_UseOpenGl(int32_t displayMode);
// In the child: the back buffer as 0xFFRRGGBB, rows top first (empty when it
// cannot be read).
std::vector<uint32_t> gamerun_ReadBackBuffer(int32_t* width, int32_t* height);
// The back buffer when it is width x height, else empty (a frame of another
// size is no frame to compare).
std::vector<uint32_t> gamerun_ReadFrame(int32_t width, int32_t height);
// In the child: the pure green and pure red pixels (one channel 240 or
// more, the others 16 or less) of the back buffer's rectangle x0..x1,
// y0..y1 (inclusive). read is 0 when the frame is not width x height.
struct PureColours
{
    int32_t read, green, red;
};
PureColours gamerun_CountPureColours(
    int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// HUD pixels told from the world by colour (0xFFRRGGBB): the HUD's pure
// green (green 240 or more, red and blue 16 or less) and white (every
// channel 250 or more).
bool gamerun_PureGreen(uint32_t pixel);
bool gamerun_White(uint32_t pixel);
// In the child: a menu button's middle on the display, from its hit
// rectangle in its window; false while the button is missing or not
// measured.
bool gamerun_ButtonMiddle(const char* button, int32_t* x, int32_t* y);
// In the child, called every frame: a click on a menu button as the window
// system delivers it, spread over frames: the mouse moves there on frame
// `at`, presses two frames later and lets go two after that.
void gamerun_ClickButton(int32_t frame, int32_t at, const char* button);
// A key as the window system delivers it to the game's window (a failure of
// the test when it is refused).
void gamerun_Key(int scancode, int down);
// The mouse as the window system delivers it to the game's window, in the
// 640 x 480 input area whose middle (320, 240) the game puts the cursor back
// to at every poll: a motion of (dx, dy) for the next poll (sent from the
// middle, so that a motion equal to the last one still moves), and a
// button (PLAT_BUTTON_*) going down or up at the middle. A refused event is
// a failure of the test.
void gamerun_MouseMotion(int dx, int dy);
void gamerun_MouseButton(int button, int down);
// A key pressed as the window system delivers it: down on frame `at`, up on
// the next (called every frame with the frame number).
void gamerun_Press(int32_t frame, int32_t at, int scancode);
// Typing as a keyboard does it: one character a frame from frame `at`, each
// its key down, its character (which the game gives to that key's event)
// and its key up. Letters, digits, blank and '%' (on the 5 key).
void gamerun_Type(int32_t frame, int32_t at, const char* text);
// Leaves the mission as a player does: Escape opens the quit prompt and its
// yes letter confirms it, each key down on one frame and up on the next.
// Called every frame with the frame number and the frame the quit began on
// (0 or less: not yet).
void gamerun_QuitMission(int32_t frame, int32_t from);

// A start-up step hook (gamerun_StepHook) that has the front end's offer
// hosted as a network game on this machine with the host playing: the
// mission is chosen as the game chooses it, the server started and the host's
// slot taken to "world sent" once its player is created (the menus' join walk
// does that over the network in a full game), so that the mission start's
// enter report takes it into the game.
void gamerun_HostStep(const char* step);

// A frame step's first question: 1 while the "Game Loop" state runs. Back on
// the main menu after a mission (gameFrames above 0) it counts menu frames and
// asks the front end to quit on the third, so that the child ends.
int gamerun_InMission(int32_t gameFrames, int32_t* menuFrames);

// In the child, every game frame of a mission started with its opening
// (gamerun_Cinematics): while the opening plays the player skips it with
// Escape, 30 frames in (counted in *openingFrames), and -1 is returned;
// from the first frame after it, the frames since it ended (0 on that frame,
// whose number goes to *endedAt).
int32_t gamerun_AfterOpening(int32_t frame, int32_t* openingFrames, int32_t* endedAt);

// The player's pilot file ("kvqplr.sav" in the player's folder) with one
// fresh pilot who has won campaign 1's missions before `opening`, so that
// it opens for him (1: none won; the first mission is always open). A test
// failure when it cannot be written.
void gamerun_WritePilot(int32_t opening);
// The pilot table as it stands written to the player's pilot file.
void gamerun_SavePilots();

struct Dcb;
// A flat patch of dry land on the mission's terrain (every sample within
// 1/16 unit over 24 x 24 units, above the water), searched over the
// terrain's middle: its centre and height (16.16). false when there is none.
bool gamerun_FindFlat(int32_t* cx, int32_t* cy, int32_t* h);
// An object of the item with that short id taken from a pool and placed at
// (x, y, z) (16.16), its transform built and its thinking put off; null when
// the pool is full or the item is unknown.
Dcb* gamerun_Place(Dcb* pool, int32_t capacity, int32_t* used, int32_t shortId, int32_t x, int32_t y, int32_t z);

// A hand grenade ("grenade" ammunition) of the local player's body lying
// still at the point: its round id, or -1 when no round was made.
int32_t gamerun_LayGrenade(const Orient& at);

struct WeaponSlot;
// The player's body put on a flat patch of the terrain (gamerun_FindFlat),
// woken, and given a carbine ("WPN_CARBINE") with 120 rounds and full clips,
// selected, as a spawn's load-out would. The carbine's slot; null when
// there is no body, slot table, carbine or flat patch.
WeaponSlot* gamerun_ArmWithCarbine();
// The same with another weapon (by its name in the weapon table).
WeaponSlot* gamerun_ArmWith(const char* weapon);
// 1 when the local player's weapon list holds the weapon of that name
// (letter case ignored) enabled.
int32_t gamerun_HoldsWeapon(const char* name);

// A test that runs the game: the built data in a fresh working folder, the
// forking death-test style, and the first folder back afterwards.
class GameRunTest : public ::testing::Test
{
protected:
    std::filesystem::path home;
    void SetUp() override;
    void TearDown() override;
};
