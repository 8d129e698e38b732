// Framed boxes in the running game: the whole game starts headless from
// WinMain on the starter mission; mission start has built the "stdbox" style
// from the frame, pattern and emblem pictures in resource.pff (the emblem,
// stretched over every box such as the key help's and added to what lies
// below, is faint and smooth so that the text over it reads), and the
// load-out window's titled box is drawn by the game frame with its title in
// the HUD's half-brightness white (the recording device's draw calls).
//
// The whole game runs once a process: the run is a forked child (a death test
// that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/textlookup.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "gfx/draw2d.h"
#include "gfx/imgfile.h"
#include "hud/boxframe.h"
#include "support/drawcapture.h"
#include "support/gamerun.h"

namespace {

int32_t g_quitFrom;
size_t g_mark;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t styleFound, partWidth, partHeight;
    float patternWidth, emblemAspect;
    int32_t screenWidth, screenHeight;
    int32_t titled; // the string tables give the window a title
    int32_t boxQuads; // strips of the frame's colour at the box's depth
    float inner[4]; // the first of them: the inner area
    float tabLeft, tabRight; // the title tab's middle
    int32_t titleDraws; // text in the HUD's white at the title's origin
    float titleX, titleY;
    int32_t emblemRead, emblemWidth, emblemHeight, emblemPeak, emblemLevels;
};

RunResult g_run;

void Capture()
{
    bool first = true;
    int32_t strip = 0;
    for (const CapturedDraw& d : capture_Since(g_mark)) {
        if (d.vertices.empty()) continue;
        const GScreenVertex& v = d.vertices[0];
        if (d.type == D3DPT_TRIANGLESTRIP && d.vertices.size() == 4 && v.diffuse == 0xFF7F7F7Fu && v.z == 0.5f
            && v.specular == 0xFF000000u) {
            g_run.boxQuads++;
            if (first) {
                g_run.inner[0] = v.x;
                g_run.inner[1] = v.y;
                g_run.inner[2] = d.vertices[3].x;
                g_run.inner[3] = d.vertices[3].y;
                first = false;
            } else if (++strip == 2) { // the top edge, or with a title the tab's middle
                g_run.tabLeft = v.x;
                g_run.tabRight = d.vertices[3].x;
            }
        }
        if (d.type == D3DPT_TRIANGLELIST && v.diffuse == 0xFF7F7F7Fu && !first && !g_run.titleDraws) {
            g_run.titleDraws++;
            g_run.titleX = 1e9f;
            g_run.titleY = 1e9f;
            for (const GScreenVertex& t : d.vertices) {
                g_run.titleX = std::min(g_run.titleX, t.x);
                g_run.titleY = std::min(g_run.titleY, t.y);
            }
        }
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 5) {
        const StdBoxStyle* s = hud_FindBoxStyle("STDBOX");
        g_run.styleFound = s != nullptr;
        if (s) {
            g_run.partWidth = s->parts[BOXPART_TOPLEFT].width;
            g_run.partHeight = s->parts[BOXPART_TOPLEFT].height;
            g_run.patternWidth = s->patternWidth;
            g_run.emblemAspect = s->emblemAspect;
        }
        // The emblem picture as the game reads it: its brightest channel and
        // the grey levels of its edges.
        ImageBuffer emblem;
        tex_ClearImage(&emblem);
        if (tga_Read(&emblem, "monogram.tga") == 0 && emblem.pixels) {
            g_run.emblemRead = 1;
            g_run.emblemWidth = emblem.width;
            g_run.emblemHeight = emblem.height;
            bool seen[256] = {};
            for (int32_t i = 0; i < emblem.pixelCount; i++) {
                const uint32_t p = emblem.pixels[i];
                const int32_t c = (int32_t)std::max({ (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF });
                g_run.emblemPeak = std::max(g_run.emblemPeak, c);
                if (!seen[c]) g_run.emblemLevels++;
                seen[c] = true;
            }
        }
        tex_FreeImage(&emblem);
        g_run.screenWidth = Screen.width;
        g_run.screenHeight = Screen.height;
        g_run.titled = text_GameString("Overlays", "ZEDEDUV_WNDTITLE_LOADOUT")[0] != 0;
        // The load-out window opens over the next frame.
        IngameMenuOpen = 1;
        WeaponDialogOpen = 1;
        g_mark = capture_Mark();
    }
    if (f == 6) {
        Capture();
        IngameMenuOpen = 0;
        WeaponDialogOpen = 0;
        g_quitFrom = 8;
    }
    if (f == 400 && !g_quitFrom) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class BoxRun : public GameRunTest
{
};

TEST_F(BoxRun, TheLoadOutWindowIsAFramedBoxWithItsTitle)
{
    RunResult r = {};
    gamerun_KeepCalls = 1; // the frames read the device's calls
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "box.run"));
    ASSERT_GE(r.gameFrames, 6) << "the mission did not run";

    // The starter frame picture is 64 x 64 (cells of 16), the pattern 32
    // wide, the emblem 256 x 128.
    ASSERT_EQ(r.styleFound, 1);
    EXPECT_EQ(r.partWidth, 16);
    EXPECT_EQ(r.partHeight, 16);
    EXPECT_FLOAT_EQ(r.patternWidth, 32.0f);
    EXPECT_FLOAT_EQ(r.emblemAspect, 2.0f);
    // Stretched over the key help's box (about 970 x 690 at 1024 x 768) the
    // emblem stays smooth: a picture of 256 x 128 with anti-aliased edges
    // (many grey levels, not a few blocks), and faint: the box adds it at
    // 2 x 0x28 / 255 of its brightness, so a peak of 0x28 lifts what lies
    // below by 12 levels at most.
    ASSERT_EQ(r.emblemRead, 1);
    EXPECT_EQ(r.emblemWidth, 256);
    EXPECT_EQ(r.emblemHeight, 128);
    EXPECT_LE(r.emblemPeak, 0x28);
    EXPECT_GT(r.emblemPeak, 0) << "the emblem is blank";
    EXPECT_GE(r.emblemLevels, 16);

    // The window's box (256, 64)-(768, 704) on the 640 x 480 screen is
    // (160, 40)-(480, 440) at scale 640 / 1600 = 0.4; its inner area is
    // inset by 16 x 0.4 and 24 x 0.4.
    ASSERT_EQ(r.screenWidth, 640);
    ASSERT_EQ(r.screenHeight, 480);
    // The inner area and the frame's eight pieces, ten with a title tab
    // (the emblem is drawn darker).
    EXPECT_EQ(r.titled, 1) << "the starter strings title the load-out window";
    EXPECT_EQ(r.boxQuads, r.titled ? 11 : 9);
    EXPECT_FLOAT_EQ(r.inner[0], 166.4f);
    EXPECT_FLOAT_EQ(r.inner[1], 49.6f);
    EXPECT_FLOAT_EQ(r.inner[2], 473.6f);
    EXPECT_FLOAT_EQ(r.inner[3], 430.4f);
    if (!r.titled) {
        // The top edge runs from the corner's 16 x 0.4 to the other corner.
        EXPECT_FLOAT_EQ(r.tabLeft, 166.4f);
        EXPECT_FLOAT_EQ(r.tabRight, 473.6f);
        EXPECT_EQ(r.titleDraws, 0);
        return;
    }
    // The title tab opens after its left end of 16 x 0.4.
    EXPECT_FLOAT_EQ(r.tabLeft, 166.4f);
    EXPECT_GT(r.tabRight, r.tabLeft);
    // The title at (256 + 15, 64 + 2): pixels (169, 41), glyphs from half a
    // pixel up and left.
    ASSERT_EQ(r.titleDraws, 1);
    EXPECT_FLOAT_EQ(r.titleX, 168.5f);
    EXPECT_FLOAT_EQ(r.titleY, 40.5f);
}

} // namespace
