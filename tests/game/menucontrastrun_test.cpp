// Menu text over the menus' 3-D background, as a player sees it: the whole
// game from WinMain on the OpenGL device at 1024 x 768, with the background
// mission (sky, grass, snow as light as the menus' pale fonts) behind the
// screens. The test walks Startup, Pilots, Controls, Multiplayer, Host and
// Single Player by clicks and keys and reads, on the real frame, the box of
// each text the player has to read there: the current-pilot line, a career
// label, a key's name and the mouse-sense label, the host screen's labels and
// the mission briefing. Within each box the text's own pixels (the lightest
// 20) must stand out from the pixels round its glyphs (the darker half) by
// the contrast ratio of legible text: 4.5 to 1, relative luminance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gamestate.h"
#include "core/settings.h"
#include "frontend/frontend.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "platform/testing.h"
#include "support/gamerun.h"

namespace {

const int32_t W = 1024, H = 768;

struct Look
{
    int32_t frame;
    const char* text;
};
// When each text is read (frames of the main menu state).
const Look kLooks[] = {
    { 60, "tCOMP_Pilot" },
    { 100, "tCP_S1L" },
    { 170, "CTL_0" },
    { 171, "tCT_MSense" },
    { 260, "tHG_NameLbl" },
    { 261, "tHG_PlayersLbl" },
    { 330, "tSP_MisBrief" },
};
const int32_t kLooksCount = (int32_t)(sizeof kLooks / sizeof kLooks[0]);
const int32_t kQuit = 360;

struct RunResult
{
    int32_t frames;
    int32_t background; // the background mission ran
    int32_t found[kLooksCount]; // the text had a box with pixels
    int32_t ratio[kLooksCount]; // contrast ratio x 100
};

RunResult g_run;

double Linear(int32_t c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t p)
{
    return 0.2126 * Linear((int32_t)(p >> 16 & 0xFF)) + 0.7152 * Linear((int32_t)(p >> 8 & 0xFF))
        + 0.0722 * Linear((int32_t)(p & 0xFF));
}

// The screen box of a TEXT where the menus draw it: one line measured, or a
// wrapped text's width and height.
bool TextBox(const char* name, int32_t box[4])
{
    const MenuText* t = menu_FindText(name);
    const MenuWindow* w = t ? menu_FindWindow(t->windowName) : nullptr;
    if (!t || !w || !w->visible || !t->text || !t->font || !t->text[0]) return false;
    int32_t x = w->x + t->x, y = w->y + t->y, tw = 0, th = 0;
    if (t->alignment >= MENU_ALIGN_MULTI_LEFT) {
        // The lines the box holds, as wide as the box.
        int32_t lw = 0, lh = 0;
        menu_MeasureText("Ag", t->font, t->scale, &lw, &lh);
        const int32_t lines = menutext_WrapLines(t->text, t->font, t->width, t->scale, nullptr, nullptr, 0);
        tw = t->width;
        th = std::min(t->height, lines * lh);
    } else {
        menu_MeasureText(t->text, t->font, t->scale, &tw, &th);
        if (t->alignment == MENU_ALIGN_CENTER) x -= tw / 2;
        if (t->alignment == MENU_ALIGN_RIGHT) x -= tw;
    }
    box[0] = menu_ToScreenX(x);
    box[1] = menu_ToScreenY(y);
    box[2] = menu_ToScreenX(x + tw);
    box[3] = menu_ToScreenY(y + th);
    return box[2] > box[0] && box[3] > box[1];
}

// The text's lightest 20 pixels (its glyphs' cores) against the darker half
// round it.
int32_t Contrast(const std::vector<uint32_t>& px, const int32_t box[4])
{
    std::vector<double> l;
    for (int32_t y = std::max(box[1], 0); y < std::min(box[3], H); y++)
        for (int32_t x = std::max(box[0], 0); x < std::min(box[2], W); x++)
            l.push_back(Luminance(px[(size_t)y * W + x]));
    if (l.size() < 50) return 0;
    std::sort(l.begin(), l.end());
    double text = 0;
    for (size_t i = l.size() - 20; i < l.size(); i++)
        text += l[i] / 20;
    const double ground = l[l.size() / 2];
    return (int32_t)std::lround((text + 0.05) / (ground + 0.05) * 100.0);
}

void ChildFrame()
{
    if (StateStack.current != &MainMenuState) return;
    const int32_t f = ++g_run.frames;
    if (f == 50) g_run.background = FrontendBackground.running && FrontendBackground.running();
    for (int32_t i = 0; i < kLooksCount; i++) {
        if (f != kLooks[i].frame) continue;
        int32_t box[4];
        if (!TextBox(kLooks[i].text, box)) continue;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w != W || h != H) continue;
        g_run.found[i] = 1;
        g_run.ratio[i] = Contrast(px, box);
    }
    // Pilots, then back (Escape cancels).
    gamerun_ClickButton(f, 70, "bMM_Pilots");
    gamerun_Press(f, 110, PLAT_SC_ESCAPE);
    // Options, Controls, back twice.
    gamerun_ClickButton(f, 130, "bMM_Options");
    gamerun_ClickButton(f, 145, "bOP_Controls");
    gamerun_Press(f, 180, PLAT_SC_ESCAPE);
    gamerun_Press(f, 195, PLAT_SC_ESCAPE);
    // Multiplayer (its agreement accepted before), the local network's
    // buttons, Host, back twice.
    gamerun_ClickButton(f, 205, "bMM_MultiPlayer");
    gamerun_ClickButton(f, 220, "bMP_Conn");
    gamerun_ClickButton(f, 235, "bMP_Host");
    gamerun_Press(f, 270, PLAT_SC_ESCAPE);
    gamerun_Press(f, 285, PLAT_SC_ESCAPE);
    // Single Player: the first campaign row's briefing.
    gamerun_ClickButton(f, 300, "bMM_SinglePlayer");
    gamerun_ClickButton(f, 315, "bSP_Camp0");
    if (f == kQuit) frontend_RequestQuit();
}

void AgreementAccepted(const char* step)
{
    if (std::strcmp(step, "main: main loop") == 0) GameSettings.mp_eula_accepted = 1;
}

class MenuContrastRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_F(MenuContrastRun, MenuTextStandsOutFromTheThreeDBackground)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "";
    gamerun_StepHook = AgreementAccepted;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "menucontrast.run"));
    ASSERT_GE(r.frames, kQuit) << "the menus were left early";
    ASSERT_EQ(r.background, 1) << "no background mission behind the menus";
    for (int32_t i = 0; i < kLooksCount; i++) {
        SCOPED_TRACE(kLooks[i].text);
        EXPECT_EQ(r.found[i], 1) << "the text was not on the screen";
        EXPECT_GE(r.ratio[i], 450) << "contrast " << r.ratio[i] / 100.0 << " to 1";
    }
}

} // namespace
