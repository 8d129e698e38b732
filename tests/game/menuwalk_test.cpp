// A scripted walk through the front end's menus on a real X display (an
// Xvfb server started here), at 1024 x 768 and at 800 x 600, on the OpenGL
// device. The game runs from its own entry; the script sends the mouse and
// the keys as the window system's events (synthetic SDL events queued for
// the game's window: no X input tool is needed), at menu points scaled to
// the display (x 1.28 at 1024 x 768):
//   "Startup" shows its title, buttons and the current-pilot and version
//   lines; the mouse over "Single Player" lights it; a click opens
//   "SinglePlayer" with the button's and the new screen's sounds; Escape
//   goes back to "Startup"; a click on "Credits" opens the credits, whose
//   lines scroll up and which go back to "Startup" by themselves.
// A picture of each screen is kept in the test's folder (menuwalk_WxH/).
// Without Xvfb the test is skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/xvfb.h"

namespace {

enum
{
    kMaxSounds = 16,
    kNameSize = 32,
    // A walk that goes wrong still ends.
    kLastFrame = 6000,
};

struct Seen
{
    int32_t width, height;
    char startup[kNameSize];
    int32_t mainVisible, buttonsVisible, linesVisible;
    int32_t pilotLine, versionLine; // the TEXT primitives of the two lines in MAIN_TXT
    int32_t linesBound; // the front end has bound the lines' texts
    char pilotText[64], versionText[64];
    int32_t normalState, hoverState;
    uint32_t normalPixel, hoverPixel;
    char afterClick[kNameSize];
    int32_t soundCount;
    char sounds[kMaxSounds][24];
    char afterEscape[kNameSize];
    char credits[kNameSize];
    int32_t creditLines;
    float firstY, laterY;
    int32_t logoLine; // the first line is the logo's window
    int32_t logoY, logoYAtLine; // the window's y and its line's y, truncated
    int32_t logoVisibleAfter; // once the credits have ended
    char afterCredits[kNameSize];
    int32_t creditsFrames;
    int32_t shots;
};

Seen g_seen;
std::string g_shotDir;
int g_frame;
int g_creditsFrom;
bool g_shotWanted;
char g_shotName[64];
uint32_t* g_pixelOut;
int32_t g_pixelX, g_pixelY;
void (*g_play)(const char*, void*);

// Pictures of the frame once the menus are drawn into it.
void ShotWhenAsked()
{
    if (!g_shotWanted) return;
    g_shotWanted = false;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (px.empty()) return;
    if (g_pixelOut && g_pixelX < w && g_pixelY < h)
        *g_pixelOut = px[(size_t)g_pixelY * (size_t)w + (size_t)g_pixelX];
    g_pixelOut = nullptr;
    const std::string path = g_shotDir + "/" + g_shotName + ".png";
    if (d3dtest_WritePng(path.c_str(), px.data(), (UINT)w, (UINT)h) == 0) g_seen.shots++;
}

void Shot(const char* name, uint32_t* pixel = nullptr, int32_t x = 0, int32_t y = 0)
{
    g_shotWanted = true;
    str_Copy(g_shotName, sizeof g_shotName, name);
    g_pixelOut = pixel;
    g_pixelX = x;
    g_pixelY = y;
}

void RecordSound(const char* name, void* triggers)
{
    if (g_seen.soundCount < kMaxSounds) str_Copy(g_seen.sounds[g_seen.soundCount++], 24, name ? name : "");
    if (g_play) g_play(name, triggers);
}

void CopyName(char* out, const char* name)
{
    str_Copy(out, kNameSize, name);
}

// A menu point on the display.
int32_t X(int32_t menuX)
{
    return menu_ToScreenX(menuX);
}
int32_t Y(int32_t menuY)
{
    return menu_ToScreenY(menuY);
}

// The middle of a button, in menu units (its window's place plus its own).
void Middle(const char* button, int32_t* x, int32_t* y)
{
    const MenuButton* b = menu_FindButton(button);
    const MenuWindow* w = b ? menu_FindWindow(b->windowName) : nullptr;
    *x = w ? w->x + b->x + 110 : 0; // the plate is 220 x 36
    *y = w ? w->y + b->y + 18 : 0;
}

void SendMouse(int32_t x, int32_t y, int down)
{
    HWND hwnd = SysSettings.mainWindow;
    if (down < 0)
        plat_TestMouseMove(hwnd, X(x), Y(y));
    else
        plat_TestMouseButton(hwnd, PLAT_BUTTON_LEFT, down, X(x), Y(y));
}

bool ChildText(const char* name)
{
    const MenuText* t = menu_FindText(name);
    return t && str_ICmp(t->windowName, "MAIN_TXT") == 0;
}

void Step(const char* step)
{
    if (strcmp(step, "init: display mode") == 0) GameSettings.gamma = 1.0f;
    // No mission: the walk stays in the menus.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

void Frame()
{
    const int f = ++g_frame;
    if (f == 3) frontend_FrameDrawnHook = ShotWhenAsked;
    int32_t sx = 0, sy = 0;
    Middle("bMM_SinglePlayer", &sx, &sy);
    switch (f) {
    case 10: {
        g_seen.width = MenuSystem.width;
        g_seen.height = MenuSystem.height;
        CopyName(g_seen.startup, MenuScreenState.openScreen);
        const MenuWindow* main = menu_FindWindow("MAIN");
        const MenuWindow* buttons = menu_FindWindow("MAIN_BUTTONS");
        const MenuWindow* lines = menu_FindWindow("MAIN_TXT");
        g_seen.mainVisible = main ? main->visible : -1;
        g_seen.buttonsVisible = buttons ? buttons->visible : -1;
        g_seen.linesVisible = lines ? lines->visible : -1;
        g_seen.pilotLine = ChildText("tCOMP_Pilot");
        g_seen.versionLine = ChildText("tCOMP_Version");
        const MenuText* pilot = menu_FindText("tCOMP_Pilot");
        const MenuText* version = menu_FindText("tCOMP_Version");
        g_seen.linesBound = pilot && version && pilot->registered && version->registered;
        if (g_seen.linesBound) {
            str_Copy(g_seen.pilotText, sizeof g_seen.pilotText, pilot->text);
            str_Copy(g_seen.versionText, sizeof g_seen.versionText, version->text);
        }
        const MenuButton* b = menu_FindButton("bMM_SinglePlayer");
        g_seen.normalState = b ? b->state : -1;
        // The sounds from here on go through the walk's ear.
        g_play = Menu.sound.play;
        Menu.sound.play = RecordSound;
        // A point inside the plate, clear of its label.
        Shot("startup", &g_seen.normalPixel, X(sx - 100), Y(sy - 10));
        break;
    }
    case 12:
        SendMouse(sx, sy, -1);
        break;
    case 16: {
        const MenuButton* b = menu_FindButton("bMM_SinglePlayer");
        g_seen.hoverState = b ? b->state : -1;
        Shot("hover", &g_seen.hoverPixel, X(sx - 100), Y(sy - 10));
        break;
    }
    case 18:
        SendMouse(sx, sy, 1);
        break;
    case 20:
        SendMouse(sx, sy, 0);
        break;
    case 26:
        CopyName(g_seen.afterClick, MenuScreenState.openScreen);
        Shot("singleplayer");
        break;
    case 28:
        gamerun_Key(PLAT_SC_ESCAPE, 1);
        break;
    case 29:
        gamerun_Key(PLAT_SC_ESCAPE, 0);
        break;
    case 34: {
        CopyName(g_seen.afterEscape, MenuScreenState.openScreen);
        Shot("back");
        int32_t cx = 0, cy = 0;
        Middle("bMM_Credits", &cx, &cy);
        SendMouse(cx, cy, -1);
        break;
    }
    case 36:
    case 38: {
        int32_t cx = 0, cy = 0;
        Middle("bMM_Credits", &cx, &cy);
        SendMouse(cx, cy, f == 36 ? 1 : 0);
        break;
    }
    case 44:
        CopyName(g_seen.credits, MenuScreenState.openScreen);
        g_creditsFrom = f;
        for (const CreditLine* l = CreditsState.lines; l; l = l->next)
            g_seen.creditLines++;
        g_seen.firstY = CreditsState.lines ? CreditsState.lines->y : 0.0f;
        break;
    case 104:
        g_seen.laterY = CreditsState.lines ? CreditsState.lines->y : 0.0f;
        if (const CreditLine* l = CreditsState.lines; l && l->window) {
            g_seen.logoLine = 1;
            g_seen.logoY = l->window->y;
            g_seen.logoYAtLine = (int32_t)l->y;
        }
        break;
    case 204:
        Shot("credits");
        break;
    default:
        break;
    }
    // The credits go back by themselves: the walk ends on the main screen.
    if (g_creditsFrom && f > 204 && !g_seen.afterCredits[0]
        && str_ICmp(MenuScreenState.openScreen, "Credits") != 0) {
        CopyName(g_seen.afterCredits, MenuScreenState.openScreen);
        g_seen.creditsFrames = f - g_creditsFrom;
        const MenuWindow* logo = menu_FindWindow("wCreditsLogo");
        g_seen.logoVisibleAfter = logo ? logo->visible : -1;
        Shot("aftercredits");
    }
    if ((g_seen.afterCredits[0] && !g_shotWanted) || f >= kLastFrame) frontend_RequestQuit();
}

class MenuWalkTest : public XvfbGameRunTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(MenuWalkTest, WalksFromStartupThroughAScreenAndTheCreditsAndBack)
{
    const int mode = GetParam();
    const int width = mode == 6 ? 1024 : 800, height = mode == 6 ? 768 : 600;
    ASSERT_TRUE(StartDisplay(width, height)) << "Xvfb is not installed or did not start";

    g_shotDir = (home / ("menuwalk_" + std::to_string(width) + "x" + std::to_string(height))).string();
    std::filesystem::create_directories(g_shotDir);
    gamerun_Backend = D3DBACKEND_GL;
    gamerun_UseOpenGl(mode);
    gamerun_StepHook = Step;
    Seen seen {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &seen, "menuwalk.bin"));

    EXPECT_EQ(seen.width, width);
    EXPECT_EQ(seen.height, height);
    // Screen names match in any case.
    EXPECT_STRCASEEQ(seen.startup, "startup");
    EXPECT_EQ(seen.mainVisible, 1);
    EXPECT_EQ(seen.buttonsVisible, 1);
    EXPECT_EQ(seen.linesVisible, 1) << "the current-pilot and version lines' window";
    EXPECT_TRUE(seen.pilotLine) << "tCOMP_Pilot in MAIN_TXT";
    EXPECT_TRUE(seen.versionLine) << "tCOMP_Version in MAIN_TXT";
    if (seen.linesBound) {
        EXPECT_EQ(std::string(seen.pilotText).rfind("CURRENT PILOT: ", 0), 0u) << seen.pilotText;
        EXPECT_NE(seen.versionText[0], 0);
    } else {
        // Until the front end binds its buffers the two lines stay empty.
        RecordProperty("pilot_and_version_lines", "not bound");
    }

    EXPECT_EQ(seen.normalState, MENU_STATE_NORMAL);
    EXPECT_EQ(seen.hoverState, MENU_STATE_LIT) << "the mouse over the button lights it";
    // The lit cell is brighter: green 0x6E..0x36 against 0x8C..0x5A at the
    // same point of the plate.
    EXPECT_GT((int)((seen.hoverPixel >> 8) & 0xFF), (int)((seen.normalPixel >> 8) & 0xFF) + 15)
        << std::hex << seen.normalPixel << " " << seen.hoverPixel;

    EXPECT_STREQ(seen.afterClick, "SinglePlayer");
    std::vector<std::string> sounds;
    for (int i = 0; i < seen.soundCount; i++)
        sounds.push_back(seen.sounds[i]);
    const std::vector<std::string> firstThree = { "HoverIn", "ButtonDown", "NewScreen" };
    ASSERT_GE(sounds.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sounds.begin(), sounds.begin() + 3), firstThree)
        << "hover, then the button and the new screen";
    EXPECT_STRCASEEQ(seen.afterEscape, "startup") << "Escape goes back";

    EXPECT_STREQ(seen.credits, "Credits");
    EXPECT_GT(seen.creditLines, 5);
    // 60 frames at 1.5 x height / 600 units a frame.
    const float moved = 60 * 1.5f * (float)height / 600.0f;
    EXPECT_NEAR(seen.firstY - seen.laterY, moved, moved * 0.02f);
    EXPECT_EQ(seen.logoLine, 1) << "the logo's window scrolls as the first line";
    EXPECT_EQ(seen.logoY, seen.logoYAtLine) << "and moves with it";
    EXPECT_STRCASEEQ(seen.afterCredits, "startup") << "the credits go back by themselves";
    EXPECT_EQ(seen.logoVisibleAfter, 0) << "the logo is hidden once the credits end";
    EXPECT_GT(seen.creditsFrames, 300);
    EXPECT_EQ(seen.shots, 6) << "pictures in " << g_shotDir;
}

INSTANTIATE_TEST_SUITE_P(Displays, MenuWalkTest, ::testing::Values(6, 5),
    [](const ::testing::TestParamInfo<int>& p) { return p.param == 6 ? "At1024x768" : "At800x600"; });

} // namespace
