// Settings a player changes on the options screens are kept, walked through
// the game's own entry with the mouse as the window system delivers it:
// "Options", "Audio", five clicks on the effects slider's up arrow, "Back"
// twice and "Exit". "kvq.cfg" then holds the new effects volume; the game
// started again in the same folder shows the slider where it was left, and
// no text of the audio screen draws a number.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menulist.h"
#include "frontend/menuscreen.h"
#include "frontend/profile.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
#include "support/refshot.h"
#include "support/testfs.h"

namespace {

enum
{
    kName = 32,
    kUpClicks = 5,
    kLastFrame = 4000, // a walk that goes wrong still ends
};

struct Seen
{
    int32_t startLevel; // SFXLevel on the audio screen's first frame
    int32_t levelAfterClicks;
    char afterBack[kName], afterSecondBack[kName];
    int32_t barPosition; // the effects slider's position as the screen shows it
    int32_t numbersShown; // texts of the audio screen's windows holding a digit
    char numberText[64];
    int32_t frames, fallback;
};

Seen g_seen;
int32_t g_step, g_wait, g_clicks, g_rest;
bool g_restart; // the second run only looks

void CopyName(char* out, const char* name)
{
    str_Copy(out, kName, name);
}

// The texts the audio screen's windows draw: a registered text draws its
// buffer, any other its string.
void CountNumbers()
{
    static const char* const windows[] = { "wAU_Title", "wAU_Rows", "wAU_Bottom" };
    for (const char* name : windows) {
        const MenuWindow* w = menu_FindWindow(name);
        if (!w || !w->visible) continue;
        for (int32_t i = 0; i < w->children.count; i++) {
            const MenuPrimitiveEntry& e = w->children.entries[i];
            if (e.family != MENU_FAMILY_TEXT) continue;
            const MenuText* t = (const MenuText*)e.record;
            const char* s = t->registered ? t->text : t->string ? t->string->text : nullptr;
            if (!s) continue;
            for (const char* p = s; *p; p++)
                if (isdigit((unsigned char)*p)) {
                    if (!g_seen.numbersShown++) str_Copy(g_seen.numberText, sizeof g_seen.numberText, s);
                    break;
                }
        }
    }
}

// On the audio screen: what the screen shows.
void Look()
{
    g_seen.startLevel = GameSettings.SFXLevel;
    const MenuScrollBar* bar = menu_FindScrollBar("sAU_Fx");
    g_seen.barPosition = bar ? bar->position : -1;
    CountNumbers();
}

void Frame()
{
    // A screen rests a few frames before the walk goes on.
    if (!menuclick_WalkFrame(&g_seen.frames, &g_seen.fallback, &g_rest, kLastFrame)) return;
    switch (g_step) {
    case 0:
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Options")) g_step++, g_rest = 10;
        break;
    case 1:
        if (menuclick_ClickOn(&g_wait, "Options", "bOP_Audio")) g_step++, g_rest = 10;
        break;
    case 2:
        if (!menuclick_OnScreen("Audio")) break;
        Look();
        if (g_restart) {
            frontend_RequestQuit();
            g_step = 99;
            break;
        }
        g_step++;
        break;
    case 3: // the effects slider's up arrow, a step a click
        if (menuclick_ClickOn(&g_wait, "Audio", "bAU_FxUp")) {
            g_rest = 20; // a pushed button rests a while
            if (++g_clicks == kUpClicks) {
                g_seen.levelAfterClicks = GameSettings.SFXLevel;
                g_step++;
            }
        }
        break;
    case 4:
        if (menuclick_ClickOn(&g_wait, "Audio", "bAU_Back")) g_step++, g_rest = 10;
        break;
    case 5:
        if (g_wait == 0) CopyName(g_seen.afterBack, MenuScreenState.openScreen);
        if (menuclick_ClickOn(&g_wait, "Options", "bOP_Back")) g_step++, g_rest = 10;
        break;
    case 6:
        if (g_wait == 0) CopyName(g_seen.afterSecondBack, MenuScreenState.openScreen);
        if (menuclick_ClickOn(&g_wait, "Startup", "bMM_Exit")) g_step++;
        break;
    default:
        break;
    }
}

class SettingsRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SettingsRun, AnAudioSliderMovedAndLeftWithBackIsInKvqCfgAndShownAfterARestart)
{
    gamerun_Mission = "";
    g_restart = false;
    Seen r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "settings1.run"));
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    ASSERT_GE(r.startLevel, 0);
    ASSERT_LE(r.startLevel, 255 - kUpClicks);
    const int32_t moved = r.startLevel + kUpClicks;
    EXPECT_EQ(r.levelAfterClicks, moved) << "five clicks on the up arrow";
    EXPECT_STRCASEEQ(r.afterBack, "Options");
    EXPECT_STRCASEEQ(r.afterSecondBack, "Startup");

    const std::string cfg = test_ReadFile("kvq.cfg");
    ASSERT_FALSE(cfg.empty()) << "no kvq.cfg after Exit";
    EXPECT_EQ(menuclick_CfgValue(cfg, "SFXLevel"), moved) << cfg;
    EXPECT_EQ(test_ReadFile("kvq.cfg.tmp"), "") << "the temporary file was left behind";

    // The game again, in the same folder.
    g_restart = true;
    Seen again = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &again, "settings2.run"));
    EXPECT_EQ(again.fallback, 0) << "the second walk did not reach the audio screen";
    EXPECT_EQ(again.startLevel, moved) << "the restart did not read the kept volume";
    EXPECT_EQ(again.barPosition, moved) << "the slider does not show it";
    EXPECT_EQ(again.numbersShown, 0) << "a number is drawn on the audio screen: \"" << again.numberText << "\"";
    // The first run's screen drew none either.
    EXPECT_EQ(r.numbersShown, 0) << r.numberText;
}

// The flight rows, walked the same way from a first start: "Options",
// "Flight"; a click on "Slip control" (a new pilot's is on) clears it and one
// on the altitude lock's plate turns the lock off;
// "Back" twice and "Exit" write the pilots and "kvq.cfg". The game started
// again shows both off on the flight screen. No joystick is fitted here: only
// the mouse flies, and the joystick's rows are disabled.
struct FlightSeen
{
    int32_t slipBefore, lockBefore; // on the first look
    int32_t slipAfter, lockAfter; // after the clicks
    int32_t slipTicked, lockShown; // what the buttons show
    int32_t device, mouseSelected, joystickDisabled, throttleDisabled, bothDisabled;
    RefShot shot;
    int32_t frames, fallback;
};
FlightSeen g_flight;
int32_t g_fstep, g_fwait, g_frest;

int32_t StateOf(const char* name)
{
    const MenuButton* b = menu_FindButton(name);
    return b ? b->state : -1;
}

void LookAtFlight()
{
    FlightSeen& r = g_flight;
    const MenuButton* slip = menu_FindButton("bFL_Slip");
    const MenuButton* lock = menu_FindButton("bFL_AltLock");
    r.slipTicked = slip && (slip->input & MENU_IN_CHECKED) ? 1 : 0;
    r.lockShown = lock ? lock->index : -1;
    r.device = CurrentProfile ? CurrentProfile->flightDevice : -1;
    r.mouseSelected = StateOf("bFL_DevMouse") == MENU_STATE_PRESSED;
    r.joystickDisabled = StateOf("bFL_DevJoy") == MENU_STATE_DISABLED && StateOf("bFL_Joy") == MENU_STATE_DISABLED;
    r.bothDisabled = StateOf("bFL_DevBoth") == MENU_STATE_DISABLED;
    r.throttleDisabled = StateOf("bFL_Throttle") == MENU_STATE_DISABLED;
}

void FlightFrame()
{
    FlightSeen& r = g_flight;
    if (!menuclick_WalkFrame(&r.frames, &r.fallback, &g_frest, kLastFrame)) return;
    switch (g_fstep) {
    case 0:
        if (menuclick_ClickOn(&g_fwait, "Startup", "bMM_Options")) g_fstep++, g_frest = 10;
        break;
    case 1:
        if (menuclick_ClickOn(&g_fwait, "Options", "bOP_Flight")) g_fstep++, g_frest = 10;
        break;
    case 2: {
        if (!menuclick_OnScreen("Flight")) break;
        r.slipBefore = CurrentProfile ? CurrentProfile->slipControl : -1;
        r.lockBefore = GameSettings.AltLock;
        LookAtFlight();
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (!px.empty()) r.shot = refshot_Check(px, w, h, { 0, 0, w - 1, h - 1 }, g_restart ? "flight_kept" : "flight");
        if (g_restart) {
            frontend_RequestQuit();
            g_fstep = 99;
            break;
        }
        g_fstep++;
        break;
    }
    case 3:
        if (menuclick_ClickOn(&g_fwait, "Flight", "bFL_Slip")) g_fstep++, g_frest = 20;
        break;
    case 4:
        if (menuclick_ClickOn(&g_fwait, "Flight", "bFL_AltLock")) g_fstep++, g_frest = 20;
        break;
    case 5:
        r.slipAfter = CurrentProfile ? CurrentProfile->slipControl : -1;
        r.lockAfter = GameSettings.AltLock;
        if (menuclick_ClickOn(&g_fwait, "Flight", "bFL_Back")) g_fstep++, g_frest = 10;
        break;
    case 6:
        if (menuclick_ClickOn(&g_fwait, "Options", "bOP_Back")) g_fstep++, g_frest = 10;
        break;
    case 7:
        if (menuclick_ClickOn(&g_fwait, "Startup", "bMM_Exit")) g_fstep++;
        break;
    default:
        break;
    }
}

TEST_F(SettingsRun, TheFlightRowsClickedOnTheFlightScreenAreKeptAfterARestart)
{
    gamerun_Mission = "";
    // From a first start: no pilots and no settings yet.
    std::remove("kvq.cfg");
    std::remove("kvqplr.sav");
    gamerun_UseOpenGl(6);
    g_restart = false;
    FlightSeen r = {};
    g_fstep = g_fwait = g_frest = 0;
    const bool ran = gamerun_Run({ "kvq", "/w" }, FlightFrame, g_flight, &r, "flight1.run");
    FlightSeen again = {};
    g_restart = true;
    g_fstep = g_fwait = g_frest = 0;
    const bool ranAgain = ran && gamerun_Run({ "kvq", "/w" }, FlightFrame, g_flight, &again, "flight2.run");
    gamerun_UseOpenGl(0);
    ASSERT_TRUE(ran);
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.slipBefore, 1) << "a new pilot has slip control";
    EXPECT_EQ(r.lockBefore, 1) << "a first start locks the altitude";
    EXPECT_EQ(r.slipAfter, 0) << "a click clears slip control";
    EXPECT_EQ(r.lockAfter, 0) << "a click turns the altitude lock off";
    EXPECT_EQ(r.device, 1) << "without a joystick the mouse flies";
    EXPECT_EQ(r.mouseSelected, 1);
    EXPECT_EQ(r.joystickDisabled, 1);
    EXPECT_EQ(r.bothDisabled, 1);
    EXPECT_EQ(r.throttleDisabled, 1);
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    EXPECT_EQ(menuclick_CfgValue(test_ReadFile("kvq.cfg"), "AltLock"), 0);

    ASSERT_TRUE(ranAgain);
    EXPECT_EQ(again.fallback, 0) << "the second walk did not reach the flight screen";
    EXPECT_EQ(again.slipBefore, 0) << "the pilot kept slip control off";
    EXPECT_EQ(again.lockBefore, 0) << "kvq.cfg kept the altitude lock off";
    EXPECT_EQ(again.slipTicked, 0);
    EXPECT_EQ(again.lockShown, 0);
    EXPECT_EQ(r.slipTicked, 1) << "the first look showed slip control ticked";
    EXPECT_EQ(r.lockShown, 1);
    EXPECT_EQ(again.shot.found, 1);
    EXPECT_LE(again.shot.differing, again.shot.pixels / 50);
}

// The channel switch, walked the same way from a first start: "Options",
// "Audio", a click on "Six-channel sound", "Back" twice and "Exit". The
// output turns to six-channel frames at the click; "kvq.cfg" keeps the
// choice, and the game started again opens its output in six channels and
// shows the box ticked.
struct ChannelSeen
{
    int32_t modeBefore, frameBytesBefore, tickedBefore; // on the first look
    int32_t modeAfter, frameBytesAfter, tickedAfter, audioRunning; // after the click
    RefShot shot; // the audio screen with the box ticked
    int32_t frames, fallback;
};
ChannelSeen g_channels;
int32_t g_cstep, g_cwait, g_crest;

int32_t Ticked(const char* name)
{
    const MenuButton* b = menu_FindButton(name);
    return b ? ((b->input & MENU_IN_CHECKED) ? 1 : 0) : -1;
}

void ChannelFrame()
{
    ChannelSeen& r = g_channels;
    if (!menuclick_WalkFrame(&r.frames, &r.fallback, &g_crest, kLastFrame)) return;
    switch (g_cstep) {
    case 0:
        if (menuclick_ClickOn(&g_cwait, "Startup", "bMM_Options")) g_cstep++, g_crest = 10;
        break;
    case 1:
        if (menuclick_ClickOn(&g_cwait, "Options", "bOP_Audio")) g_cstep++, g_crest = 10;
        break;
    case 2:
        if (!menuclick_OnScreen("Audio")) break;
        r.modeBefore = audio_GetOutputMode();
        r.frameBytesBefore = audio_BytesPerFrame();
        r.tickedBefore = Ticked("bAU_Channels");
        if (g_restart) {
            frontend_RequestQuit();
            g_cstep = 99;
            break;
        }
        g_cstep++;
        break;
    case 3:
        if (menuclick_ClickOn(&g_cwait, "Audio", "bAU_Channels")) g_cstep++, g_crest = 20;
        break;
    case 4:
        r.modeAfter = audio_GetOutputMode();
        r.frameBytesAfter = audio_BytesPerFrame();
        r.tickedAfter = Ticked("bAU_Channels");
        r.audioRunning = audio_IsEnabled();
        if (g_cwait == 0) {
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
            if (!px.empty()) r.shot = refshot_Check(px, w, h, { 0, 0, w - 1, h - 1 }, "audio_sixchannels");
        }
        if (menuclick_ClickOn(&g_cwait, "Audio", "bAU_Back")) g_cstep++, g_crest = 10;
        break;
    case 5:
        if (menuclick_ClickOn(&g_cwait, "Options", "bOP_Back")) g_cstep++, g_crest = 10;
        break;
    case 6:
        if (menuclick_ClickOn(&g_cwait, "Startup", "bMM_Exit")) g_cstep++;
        break;
    default:
        break;
    }
}

TEST_F(SettingsRun, TheSixChannelSwitchReachesTheOutputAndIsKeptAfterARestart)
{
    gamerun_Mission = "";
    std::remove("kvq.cfg");
    std::remove("kvqplr.sav");
    g_restart = false;
    ChannelSeen r = {};
    g_cstep = g_cwait = g_crest = 0;
    gamerun_UseOpenGl(6);
    const bool ran = gamerun_Run({ "kvq", "/w" }, ChannelFrame, g_channels, &r, "channels1.run");
    gamerun_UseOpenGl(0);
    ASSERT_TRUE(ran);
    EXPECT_EQ(r.fallback, 0) << "the walk did not finish";
    EXPECT_EQ(r.modeBefore, 2) << "a first start plays stereo";
    EXPECT_EQ(r.frameBytesBefore, 4);
    EXPECT_EQ(r.tickedBefore, 0);
    EXPECT_EQ(r.modeAfter, 6);
    EXPECT_EQ(r.frameBytesAfter, 12) << "six 16-bit words a frame";
    EXPECT_EQ(r.tickedAfter, 1);
    EXPECT_EQ(r.audioRunning, 1) << "the sound runs again after the switch";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 50);
    EXPECT_EQ(menuclick_CfgValue(test_ReadFile("kvq.cfg"), "audio_channels"), 6);

    g_restart = true;
    ChannelSeen again = {};
    g_cstep = g_cwait = g_crest = 0;
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChannelFrame, g_channels, &again, "channels2.run"));
    EXPECT_EQ(again.fallback, 0) << "the second walk did not reach the audio screen";
    EXPECT_EQ(again.modeBefore, 6) << "the restart opened its output in six channels";
    EXPECT_EQ(again.frameBytesBefore, 12);
    EXPECT_EQ(again.tickedBefore, 1);
}

} // namespace
