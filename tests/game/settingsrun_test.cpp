// Settings a player changes on the options screens are kept, walked through
// the game's own entry with the mouse as the window system delivers it:
// "Options", "Audio", five clicks on the effects slider's up arrow, "Back"
// twice and "Exit". "kvq.cfg" then holds the new effects volume; the game
// started again in the same folder shows the slider where it was left, and
// no text of the audio screen draws a number.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menulist.h"
#include "frontend/menuscreen.h"
#include "support/gamerun.h"
#include "support/menuclick.h"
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

// The value of a "kvq.cfg" line ("name = value"), or -1.
int32_t CfgValue(const std::string& text, const char* name)
{
    const std::string key = std::string("\n") + name;
    size_t at = text.find(key);
    while (at != std::string::npos) {
        size_t p = at + key.size();
        while (p < text.size() && text[p] == ' ')
            p++;
        if (p < text.size() && text[p] == '=') return atoi(text.c_str() + p + 1);
        at = text.find(key, at + 1);
    }
    return -1;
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
    EXPECT_EQ(CfgValue(cfg, "SFXLevel"), moved) << cfg;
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

} // namespace
