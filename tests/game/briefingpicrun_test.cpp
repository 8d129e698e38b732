// The single-player screen's briefing picture, as a player sees it: the
// whole game starts from WinMain on the OpenGL device at 1024 x 768 with a
// pilot who has won Range Day and The Wall; a click on Single Player, then
// on the row "The Wall" (won, among instant action), then on the campaign row
// "Watch Tower". Before a choice the
// picture's place right of the briefing shows the backdrop; each mission
// then shows the map of its own terrain that its text names (PICTURE):
// The Wall's dry plains (red over green), Watch Tower's rocky upland (green
// over red), most of the place's pixels differ between the two, and each
// matches its reference picture (briefingmap_wall, briefingmap_tower).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/mislist.h"
#include "frontend/newgame.h"
#include "frontend/profile.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "support/xvfb.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    // The picture's place (menu 622..750, 116..244 of 800 x 600) on the
    // display, inside its dark frame.
    X0 = 800,
    X1 = 955,
    Y0 = 152,
    Y1 = 308,
    kSide = 64, // pixels sampled across and down the place
    kLastMenuFrame = 400,
};

struct Shot
{
    int32_t read;
    char title[64]; // the chosen mission's
    char picture[16]; // its entry's picture and the image's file
    char imageFile[16];
    uint32_t px[kSide * kSide];
    double red, green; // mean channels over the place
    RefShot ref; // the place against its reference picture
};

struct Seen
{
    int32_t frames, menuFrames;
    char rowWall[32], rowTower[32]; // their row buttons
    char labels[200]; // the rows' labels, for a failure's message
    Shot shots[3]; // no choice, The Wall, Watch Tower
};

Seen g_seen;
std::string g_shotDir;

// The row button whose label is the title, among the campaign rows
// (bSP_Camp*) or the instant-action rows (bSP_Ia*, where won missions go).
void FindRow(const char* title, char* out, size_t cap)
{
    out[0] = 0;
    for (const char* prefix : { "bSP_Camp", "bSP_Ia" })
        for (int32_t k = 0; k < NEWGAME_ROWS; k++) {
            char name[32];
            str_Format(name, sizeof name, "%s%d", prefix, (int)k);
            const MenuButton* b = menu_FindButton(name);
            if (b && strcmp(b->label, title) == 0) {
                str_Copy(out, cap, name);
                return;
            }
        }
}

void Take(Shot* s, const char* file, const char* reference = nullptr)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    if (w != W || h != H || px.size() != (size_t)W * H) return;
    s->read = 1;
    if (const MissionListEntry* e = missionlist_Selected()) {
        str_Copy(s->title, sizeof s->title, e->title);
        str_Copy(s->picture, sizeof s->picture, e->picture);
    }
    if (const MenuImage* im = menu_FindImage(NEWGAME_PICTURE_IMAGE)) str_Copy(s->imageFile, sizeof s->imageFile, im->file);
    double r = 0, g = 0;
    for (int32_t j = 0; j < kSide; j++)
        for (int32_t i = 0; i < kSide; i++) {
            const int32_t x = X0 + i * (X1 - X0) / (kSide - 1), y = Y0 + j * (Y1 - Y0) / (kSide - 1);
            const uint32_t p = px[(size_t)y * W + x];
            s->px[j * kSide + i] = p;
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
        }
    s->red = r / (kSide * kSide);
    s->green = g / (kSide * kSide);
    d3dtest_WritePng((g_shotDir + "/" + file).c_str(), px.data(), (UINT)w, (UINT)h);
    // The whole picture with its frame.
    if (reference) s->ref = refshot_Check(px, W, H, { 796, 148, 960, 312 }, reference);
}

void Click(int32_t f, int32_t at, const char* row)
{
    if (row[0]) gamerun_ClickButton(f, at, row);
}

void Frame()
{
    Seen& s = g_seen;
    // A walk that goes wrong still ends.
    if (++s.frames >= 3000) frontend_RequestQuit();
    if (StateStack.current != &MainMenuState) return;
    const int32_t f = ++s.menuFrames;
    gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
    if (f == 14) {
        FindRow("The Wall", s.rowWall, sizeof s.rowWall);
        FindRow("Watch Tower", s.rowTower, sizeof s.rowTower);
        for (int32_t k = 0; k < 8; k++) {
            char name[32];
            str_Format(name, sizeof name, k < 4 ? "bSP_Camp%d" : "bSP_Ia%d", (int)(k & 3));
            const MenuButton* b = menu_FindButton(name);
            str_Append(s.labels, sizeof s.labels, b ? b->label : "?");
            str_Append(s.labels, sizeof s.labels, "|");
        }
    }
    if (f == 15) Take(&s.shots[0], "none.png");
    Click(f, 16, s.rowWall);
    if (f == 24) Take(&s.shots[1], "thewall.png", "briefingmap_wall");
    Click(f, 26, s.rowTower);
    if (f == 34) Take(&s.shots[2], "watchtower.png", "briefingmap_tower");
    if (f >= 36 || f >= kLastMenuFrame) frontend_RequestQuit();
}

// The sampled pixels whose colours differ by more than 24 (summed over
// the channels) between two shots.
int32_t Differing(const Shot& x, const Shot& y)
{
    int32_t n = 0;
    for (int32_t i = 0; i < kSide * kSide; i++) {
        int32_t d = 0;
        for (int k = 0; k < 3; k++) {
            const int32_t a = (int32_t)((x.px[i] >> (8 * k)) & 0xFF), b = (int32_t)((y.px[i] >> (8 * k)) & 0xFF);
            d += a > b ? a - b : b - a;
        }
        n += d > 24;
    }
    return n;
}

void Step(const char* step)
{
    // The menus, not the setting, choose the mission.
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

class BriefingPictureRun : public XvfbGameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_StepHook = nullptr;
        XvfbGameRunTest::TearDown();
    }
};

TEST_F(BriefingPictureRun, EachCampaignMissionShowsTheMapOfItsOwnTerrain)
{
    ASSERT_TRUE(StartDisplay(W, H)) << "Xvfb is not installed or did not start";
    g_shotDir = (home / "briefingpic_1024x768").string();
    std::filesystem::create_directories(g_shotDir);
    gamerun_Backend = D3DBACKEND_GL;
    gamerun_UseOpenGl(6);
    gamerun_StepHook = Step;
    // Range Day and The Wall won: Watch Tower is open.
    profile_InitPilots();
    for (int32_t m = 1; m <= 2; m++) {
        uint8_t* b = Pilots[0].missions[m - 1].bytes;
        b[0] = 1;
        b[1] = (uint8_t)m;
        b[2] = 1;
    }
    gamerun_SavePilots();
    Seen r {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_seen, &r, "briefingpic.run"));
    ASSERT_STRNE(r.rowWall, "") << r.labels;
    ASSERT_STRNE(r.rowTower, "") << r.labels;
    for (const Shot& s : r.shots)
        ASSERT_EQ(s.read, 1) << "the back buffer was not read at 1024 x 768";

    const Shot& none = r.shots[0];
    const Shot& wall = r.shots[1];
    const Shot& tower = r.shots[2];
    // No choice: no picture; the place shows what lies behind the menus.
    EXPECT_STREQ(none.imageFile, "");
    EXPECT_GT(Differing(none, wall), kSide * kSide * 3 / 4) << "a map is shown before a mission is chosen";

    EXPECT_STREQ(wall.title, "The Wall");
    EXPECT_STREQ(wall.picture, "c1m2brf.tga");
    EXPECT_STREQ(wall.imageFile, "c1m2brf.tga");
    EXPECT_STREQ(tower.title, "Watch Tower");
    EXPECT_STREQ(tower.picture, "c1m3brf.tga");
    EXPECT_STREQ(tower.imageFile, "c1m3brf.tga");
    // Lit ground, not the backdrop, and each of its own colours.
    EXPECT_GT(wall.red + wall.green, 200) << wall.red << " " << wall.green;
    EXPECT_GT(tower.red + tower.green, 150) << tower.red << " " << tower.green;
    EXPECT_GT(wall.red, wall.green + 8) << "the dry plains' map is not tan";
    EXPECT_GT(tower.green, tower.red + 8) << "the rocky upland's map is not green";
    EXPECT_GT(Differing(wall, tower), kSide * kSide * 3 / 4) << "the two missions' pictures are alike";
    // And each as it was looked at.
    for (const Shot* s : { &wall, &tower }) {
        ASSERT_EQ(s->ref.found, 1) << s->title << ": no reference picture";
        EXPECT_LE(s->ref.differing, s->ref.pixels / 50) << s->title;
    }
}

} // namespace
