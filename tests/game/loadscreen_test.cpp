// The pictures around a mission's loading, drawn on the recording device: the
// choice and composition of the loading picture, the load-error screen, the
// continue prompt, the menu-reload picture and the HUD fonts by screen width.
#include "game/loadscreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "game/loadbar.h"
#include "game/qendar.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "gfx/gimg.h"
#include "gfx/imgfile.h"
#include "hud/hud.h"
#include "hud/hudfont.h"
#include "mp/client.h"
#include "mp/session.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/bms.h"

namespace {

// A picture file of one colour, written by the game's writers.
void WritePicture(const char* name, int32_t w, int32_t h, uint32_t colour)
{
    // A failed ASSERT returns from this helper alone; the calling test carries on, with the
    // failure recorded.
    ImageBuffer img;
    tex_ClearImage(&img);
    ASSERT_EQ(tex_AllocImage(&img, w, h), 0);
    for (int32_t i = 0; i < w * h; i++)
        img.pixels[i] = colour;
    const size_t n = strlen(name);
    // The last four characters of the name pick the writer: ".tga" gives a 32-bit TGA, anything
    // else a PCX. The name must have at least four characters, since n - 4 counts back from its
    // end.
    ASSERT_EQ(strcmp(name + n - 4, ".tga") == 0 ? tga_Write(&img, name, 32) : pcx_Write(&img, name), 0)
        << name;
    tex_FreeImage(&img);
}

// Every glyph an opaque white 8 x 16 block.
std::vector<uint8_t> FontBytes()
{
    std::vector<uint32_t> page(256 * 256, 0xFFFFFFFFu);
    return FntFixture().Bytes(page.data());
}

// Captured draws whose vertices carry a colour (the text), with the draw's
// smallest x and y; a line drawn in several batches counts once.
struct TextDraw
{
    uint32_t colour;
    float x, y;
};
std::vector<TextDraw> TextDraws(size_t mark, uint32_t pictureColour = 0xFFFFFFFFu)
{
    std::vector<TextDraw> out;
    for (const CapturedDraw& d : capture_Since(mark)) {
        // Pictures are drawn with white vertices and are told from text by that alone. Text in
        // full white would be dropped too, but the HUD text halves its colours, so white text
        // arrives as 0xFF7F7F7F and is kept.
        if (d.vertices.empty() || d.vertices[0].diffuse == pictureColour) continue;
        TextDraw t { d.vertices[0].diffuse, 1e9f, 1e9f };
        for (const GScreenVertex& v : d.vertices) {
            t.x = std::min(t.x, v.x);
            t.y = std::min(t.y, v.y);
        }
        // A batch is compared with the one before it only. Two neighbouring lines of equal height
        // and colour merge into one entry, which keeps the smaller x.
        if (!out.empty() && out.back().y == t.y && out.back().colour == t.colour)
            out.back().x = std::min(out.back().x, t.x);
        else
            out.push_back(t);
    }
    return out;
}

int Presents(size_t mark)
{
    return (int)gfxtest_CallsSince(ghw_GetDevice(), mark, D3DOP_Present).size();
}

class LoadScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 640, 480), 0);
        ghw_EndScene();
        Screen = Screen2D { 640, 480, 0, 0, 0, 0 };
        draw2d_ResetClip(&Screen);
        plat_UseTestClock(1);
        // The clock moves only when a test sets it or the code under test waits. Bit 9 (0x200),
        // which the prompt's blinking reads, is clear in 0x1000.
        plat_SetTestClock(0x1000);
        worldtest_SetRole(0, 1, 1);
        input_ClearKeyboard();
        Mouse.buttons = 0;
        svclog_Clear();
        snd_ClearRecord();
        ServerInfo = {};
        // The progress is a global that outlives a test, so a value left over from an earlier one
        // would change what the next reports draw.
        game_ResetLoadingProgress();
        dir = filestest_Dir("loadscreen");
        str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/m.bms").c_str());
        // A mission's own picture is looked for beside its file, under the same name with .pcx.
        // One left by an earlier test would win over the common picture.
        std::remove((dir + "/m.pcx").c_str());
        // The common picture is 80 wide, and a mission's own is written 64 wide, so the width of
        // the loaded image tells which file was read.
        WritePicture("loadscrn.pcx", 80, 60, 0xFF102030u);
    }
    void TearDown() override
    {
        // The loading picture and the HUD font records point at images and fonts that the
        // DestroyAll calls below remove. They are released first, while those objects and the
        // device still exist.
        game_FreeLoadingScreen();
        game_FreeHudFonts();
        LoadingPromptFrameHook = nullptr;
        // Left set, the flag would make a later test's mission start wait for a key with no hook
        // to press one.
        LoadingWaitForKey = 0;
        mem_Free(GameTextTable);
        // Cleared so that the next test starts without a string table; some tests count on its
        // absence.
        GameTextTable = nullptr;
        worldtest_SetRole(0, 0, 0);
        gimg_DestroyAll();
        gfont_DestroyAll();
        gfxtest_End();
        plat_TestReset();
    }
    // The game's string table with the loading texts.
    void LoadTexts(const char* source)
    {
        // The source goes through the string table tool and is loaded back in its compiled form,
        // so the texts take the same path as the game's. Call it once per test: the global pointer
        // is overwritten, and TearDown frees the table it then holds.
        const std::string src = dir + "/gametext.txt", bin = dir + "/gametext.bin";
        ASSERT_TRUE(test_WriteFile(src, source));
        ASSERT_EQ(filestest_RunTool("strtable compile " + src + " " + bin), 0);
        GameTextTable = text_LoadResource(bin.c_str(), TEXT_OWNER_STARTUP);
        ASSERT_NE(GameTextTable, nullptr);
    }
    static void LoadFont(HudFont* f, float scale = 1.0f)
    {
        const std::vector<uint8_t> b = FontBytes();
        // The record's old pointer is overwritten, so the slot must be empty. TearDown frees the
        // new font through game_FreeHudFonts.
        f->font = gfont_Create();
        ASSERT_EQ(gfont_LoadFnt(f->font, b.data(), b.size()), 0);
        f->scaleX = f->scaleY = scale;
    }
    HWND window = nullptr;
    std::string dir;
};

// ---- the loading picture ----------------------------------------------------------------------

TEST_F(LoadScreenTest, PictureChoiceAndTextOnlyInANetworkGame)
{
    ServerInfoText& info = ServerInfo;
    str_Copy(info.serverName, sizeof info.serverName, "Hill Server");
    str_Copy(info.missionName, sizeof info.missionName, "Ridge");
    info.gameType = 1;
    str_Copy(info.customText, sizeof info.customText, "Be nice");
    struct Case
    {
        const char* name;
        int32_t net;
        bool ownPicture;
        uint32_t width; // which file was read
        bool ownFile;
        int composed;
    } cases[] = {
        { "single player, no picture of its own", 0, false, 80, false, 0 },
        { "single player with its own picture", 0, true, 64, true, 0 },
        // The server and mission names and the host's message; without the
        // string table there is no game type title and no body.
        { "network game", 1, true, 80, false, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file written for the second case is still there in the third, which shows that a
        // network game takes the common picture even when the mission has its own.
        if (c.ownPicture) WritePicture((dir + "/m.pcx").c_str(), 64, 32, 0xFF403020u);
        NetGame = c.net;
        svclog_Clear();
        snd_ClearRecord();
        game_BuildLoadingScreen();
        ASSERT_NE(LoadingPicture.image, nullptr);
        // The image's name stays the same whichever file was read, so the file and the width have
        // to tell them apart.
        EXPECT_STREQ(LoadingPicture.image->name, "Loadscrn");
        EXPECT_EQ(LoadingPicture.image->width, c.width);
        EXPECT_EQ(std::string(LoadingPicture.file), c.ownFile ? dir + "/m.pcx" : std::string("loadscrn.pcx"));
        // One log line stands for each composed text; the log is emptied before every build, so
        // the count belongs to this case.
        EXPECT_EQ(svclog_CountPrefix("hud_ComposeText"), c.composed);
        EXPECT_EQ(LoadingScreen.pictureShown, 1);
    }
    // Built again, the old picture goes: one image alive.
    int images = 0;
    for (GImage* g = gimg_First(); g; g = g->next)
        images++;
    EXPECT_EQ(images, 1);
    game_FreeLoadingScreen();
    EXPECT_EQ(gimg_First(), nullptr);
    EXPECT_EQ(LoadingScreen.pictureShown, 0);
}

TEST_F(LoadScreenTest, NetworkTextsFollowTheGameType)
{
    // In these texts $A becomes the tag <cFC8932>, and $B becomes <cE0E0E0> followed by a tab, as
    // the expected bodies below show. Keys left out of the table add no line to a body.
    LoadTexts("[LoadingText]\r\nLTGT_DM=Deathmatch\r\nLT_PRIMARY_DM=$AGoal:$Bkills\r\n"
              "LT_PRIMARY_TDM=Team kills\r\nLT_ARMORY=Armory\r\nLT_MEDICS=Medics\r\nLT_PSPS=Spawns\r\n"
              "LT_MAPLEGEND=$AMap$B\r\n");
    // The body joins its lines with a line feed and has none after the last. Type 1 adds the
    // medics and spawns lines; types 4 and 12 keep just the armory and the map legend.
    const struct
    {
        int32_t type;
        const char* body;
    } bodies[] = {
        { 0, "<cFC8932>Goal:<cE0E0E0>\tkills\nArmory\n<cFC8932>Map<cE0E0E0>\t" },
        { 1, "Team kills\nArmory\nMedics\nSpawns\n<cFC8932>Map<cE0E0E0>\t" },
        { 4, "Armory\n<cFC8932>Map<cE0E0E0>\t" }, // king of the hill: no objective text here, no team
        { 12, "Armory\n<cFC8932>Map<cE0E0E0>\t" },
    };
    char body[512];
    for (const auto& b : bodies) {
        game_LoadingBodyText(b.type, body, sizeof body);
        EXPECT_STREQ(body, b.body) << b.type;
    }
    // "Team kills" and its line feed make 11 characters, and the terminating zero fills the
    // twelfth byte.
    game_LoadingBodyText(1, body, 12);
    EXPECT_STREQ(body, "Team kills\n") << "cut to the room given";

    // On the picture: the header lines present (server left, title right),
    // then the body.
    NetGame = 1;
    const struct
    {
        int32_t type;
        std::vector<std::string> lines;
    } cases[] = {
        { 0, { "hud_ComposeText 3", "hud_ComposeText 5", "hud_ComposeText 3" } },
        { 12, { "hud_ComposeText 3", "hud_ComposeText 5", "hud_ComposeText 3" } }, // "??"
    };
    for (const auto& c : cases) {
        // Emptying the record leaves the mission name and the host's message blank, and blank
        // lines are not composed. What remains is the server name, the title and the body.
        ServerInfo = {};
        str_Copy(ServerInfo.serverName, sizeof ServerInfo.serverName, "S");
        ServerInfo.gameType = c.type;
        svclog_Clear();
        snd_ClearRecord();
        game_BuildLoadingScreen();
        std::vector<std::string> got;
        for (int i = 0; i < svclog_Count(); i++)
            if (strncmp(svclog_Line(i), "hud_ComposeText", 15) == 0) got.push_back(svclog_Line(i));
        EXPECT_EQ(got, c.lines) << c.type;
    }
}

TEST_F(LoadScreenTest, ComposedTextStaysInsideItsBox)
{
    const std::string fnt = dir + "/f.fnt";
    const std::vector<uint8_t> b = FontBytes();
    ASSERT_TRUE(test_WriteFile(fnt, std::string(b.begin(), b.end())));
    GFont* font = hud_LoadMemoryFont(fnt.c_str(), 120);
    ASSERT_NE(font, nullptr);
    const int32_t W = 100, H = 40;
    // Glyphs are 8 wide: "ABCD" is 32, the box 20 (x 10..30, y 5..25).
    struct Case
    {
        int32_t type, firstColumn, lastColumn; // written columns
    } cases[]
        = { { HUD_COMPOSE_LEFT, 10, 29 }, { HUD_COMPOSE_CENTRE, 10, 29 }, { HUD_COMPOSE_RIGHT, 10, 29 } };
    for (const Case& c : cases) {
        std::vector<uint32_t> pic((size_t)W * H, 0xFF000000u);
        // The right and bottom edges are exclusive, so 10 to 30 allows columns 10 to 29. The text
        // is wider than the box by 12, and each alignment must still fill exactly those columns
        // without writing beside them.
        ASSERT_EQ(hud_ComposeText("<cFF0000>ABCD", font, 10, 5, 30, 25, c.type, pic.data(), W, H), 0);
        int32_t first = W, last = -1, top = H, bottom = -1;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                if (pic[(size_t)y * W + x] != 0xFF000000u) {
                    first = std::min(first, x), last = std::max(last, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    // Red may fall slightly short of 0xFF, but green and blue must be exactly 0:
                    // the tag sets the colour and is not printed as text.
                    EXPECT_GE((pic[(size_t)y * W + x] >> 16) & 0xFF, 0xF0u) << "the colour tag";
                    EXPECT_EQ(pic[(size_t)y * W + x] & 0xFFFF, 0u) << "the colour tag";
                }
        EXPECT_EQ(first, c.firstColumn) << c.type;
        EXPECT_EQ(last, c.lastColumn) << c.type;
        EXPECT_EQ(top, 5) << c.type;
        // The 16 rows of a glyph fit in the box's 20, so the bottom is just checked against the
        // last row allowed, 24.
        EXPECT_LE(bottom, 24) << c.type;
    }
    // "AB" is 16 wide: centred it starts 2 in, right-aligned 4 in.
    const struct
    {
        int32_t type, first;
    } align[] = { { HUD_COMPOSE_LEFT, 10 }, { HUD_COMPOSE_CENTRE, 12 }, { HUD_COMPOSE_RIGHT, 14 } };
    for (const auto& a : align) {
        // The picture starts as 0 here, so any pixel that is not 0 was written by the text.
        std::vector<uint32_t> pic((size_t)W * H, 0);
        ASSERT_EQ(hud_ComposeText("AB", font, 10, 5, 30, 25, a.type, pic.data(), W, H), 0);
        int32_t first = W;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                if (pic[(size_t)y * W + x]) first = std::min(first, x);
        EXPECT_EQ(first, a.first) << a.type;
    }
    std::vector<uint32_t> pic((size_t)W * H, 0);
    // The box starts at column 120 of a picture 100 wide, so no part of it can be written. That
    // and a missing font are reported as -1.
    EXPECT_EQ(hud_ComposeText("AB", font, 120, 5, 130, 25, 3, pic.data(), W, H), -1)
        << "a box off the picture";
    EXPECT_EQ(hud_ComposeText("AB", nullptr, 10, 5, 30, 25, 3, pic.data(), W, H), -1);
    // This font is not held in HudFonts, so game_FreeHudFonts would not release it.
    hud_FreeMemoryFont(font);
}

TEST_F(LoadScreenTest, TheProgressScreenDrawsThePictureBehindTheBar)
{
    game_BuildLoadingScreen();
    // Marked after the build, so that the single draw counted below belongs to the progress
    // report.
    const size_t mark = capture_Mark();
    game_DrawLoadingProgress(5);
    auto d = capture_Since(mark);
    ASSERT_EQ(d.size(), 1u); // one tile; the bar is cleared rectangles
    // The 80 x 60 picture is stretched over the whole screen; its far corner must land on 640 x
    // 480.
    float x1 = 0, y1 = 0;
    for (const GScreenVertex& v : d[0].vertices)
        x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    EXPECT_FLOAT_EQ(x1, 640.0f);
    EXPECT_FLOAT_EQ(y1, 480.0f);
}

// ---- mission start ----------------------------------------------------------------------------------

class LoadScreenStartTest : public LoadScreenTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since it makes the directory and sets MissionFileName,
        // which the mission file written here must match.
        LoadScreenTest::SetUp();
        MissionFileData data = {};
        MissionHeader h = {};
        // An empty mission with a valid header and the fixture's terrain is enough for a start to
        // run through to the end.
        h.version = 17;
        ASSERT_TRUE(worldtest_FixtureTerrain(&h));
        mission_FormatHeader(&h, data.header);
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(mission_WriteBms(&b, &data), 0);
        ASSERT_TRUE(test_WriteFile(
            dir + "/m.bms", std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        MissionFromDisk = 1;
        client_Init(); // start-up does it before any mission
        // The error list is shared by the whole program, so entries from earlier tests are dropped
        // before a start can add its own.
        sys_ClearLoadErrors();
    }
    void TearDown() override
    {
        // The mission is cleared and the state reset before the base TearDown, which takes away
        // the images, the fonts and the device.
        Qendar_Clear();
        game_PushState(nullptr);
        LoadScreenTest::TearDown();
    }
};

TEST_F(LoadScreenStartTest, WithoutTheStringTableNoLinesButTheBarAdvances)
{
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(LoadingScreen.lineCount, 0);
    EXPECT_EQ(LoadingProgress.lastReported, 100u);
    // The shown value rises one step per report, so it trails the last reported 100; the check
    // asks just for clear progress.
    EXPECT_GT(LoadingProgress.shown, 20u);

    LoadTexts("[LoadingText]\r\nSTRLTEXT1=Starting\r\nSTRLTEXT4=Squads\r\n");
    Qendar_Start(QENDAR_FULL);
    // A text is added again at each of its five reports, so two texts give 5 + 5 = 10 lines. The
    // stages whose text is missing from the table add none.
    EXPECT_EQ(LoadingScreen.lineCount, 10); // STRLTEXT1 at 1 to 5, STRLTEXT4 at 26 to 30
    EXPECT_STREQ(LoadingScreen.lines[0], "Starting");
    EXPECT_EQ(LoadingScreen.colours[0], 0xFF8040u);
}

TEST_F(LoadScreenStartTest, ThePromptEndsAFullSinglePlayerStartOnly)
{
    LoadingWaitForKey = 1;
    // The prompt loops until it gets a key or a button. Pressing one from its frame hook ends it
    // after the first frame; without that the test would hang.
    LoadingPromptFrameHook = [](int32_t) { input_KeyDown('A', 0); };
    // The wait flag is set in all three cases, so what decides is the network flag and the start
    // mode: the prompt needs a full start outside a network game.
    const struct
    {
        int32_t net, mode;
        bool prompt;
    } cases[] = { { 0, QENDAR_FULL, true }, { 1, QENDAR_FULL, false }, { 0, QENDAR_IN_PLACE, false } };
    for (const auto& c : cases) {
        NetGame = c.net;
        LocalServer = 1;
        svclog_Clear();
        snd_ClearRecord();
        Qendar_Start(c.mode);
        // The sound is played when the prompt ends, so its count tells whether the prompt ran.
        EXPECT_EQ(snd_RecordCountName("START_MISSION"), c.prompt ? 1 : 0) << c.net << c.mode;
        EXPECT_EQ(LoadingScreen.pictureShown, c.prompt ? 0 : 1) << "the prompt frees the picture";
    }
}

// ---- the load-error screen ---------------------------------------------------------------------------

TEST_F(LoadScreenTest, LoadErrorLinesOnThePicture)
{
    // The error lines are drawn with the second font record; the other records stay empty.
    LoadFont(&HudFonts[1]);
    game_BuildLoadingScreen();
    sys_ClearLoadErrors();
    sys_AddLoadError(LOADERR_FILE, "a.tga", "");
    sys_AddLoadError(LOADERR_TOO_MUCH, "Mission is too large", "Remove some object types and re-export");
    const size_t mark = capture_Mark();
    const uint32_t start = GetTickCount();
    game_ShowLoadErrors();
    // Lines at 64, 172 + 24n of 1024 x 768: (64 x 640 + 384) / 1024 = 40,
    // (172 x 480 + 384) / 768 = 108, (196 x 480 + 384) / 768 = 123; the
    // glyphs' corners sit half a pixel before; the colour halved, opaque.
    auto t = TextDraws(mark);
    // TextDraws joins the batches of one line, so two entries mean one line for each error, with
    // the second error's longer text kept on its own line.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0].x, 39.5f);
    EXPECT_FLOAT_EQ(t[0].y, 107.5f);
    EXPECT_FLOAT_EQ(t[1].x, 39.5f);
    EXPECT_FLOAT_EQ(t[1].y, 122.5f);
    EXPECT_EQ(t[0].colour, 0xFF7F7F3Fu);
    auto d = capture_Since(mark);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0].vertices[0].diffuse, 0xFFFFFFFFu) << "the picture first";
    EXPECT_EQ(Presents(mark), 1);
    // The test clock moves on by the length of each wait, so five seconds pass without the test
    // really taking them.
    EXPECT_EQ(GetTickCount() - start, 5000u) << "ten waits of 500 ms";
    // Showing the errors also empties the list, so the same ones do not come up again.
    EXPECT_EQ(sys_LoadErrorCount(), 0);
}

// ---- the continue prompt ------------------------------------------------------------------------------

// What each prompt frame drew, read when the frame is done (the vertex pool
// is written again by the next frame).
struct PromptFrame
{
    std::vector<TextDraw> text;
    std::vector<CapturedDraw> draws;
};
// The hook is a plain function pointer and cannot carry state, so the frames, the mark and the
// script of the current case are kept in globals.
std::vector<PromptFrame> g_frames;
size_t g_mark;
void (*g_script)(int32_t frame);

void WatchPromptFrame(int32_t frame)
{
    // The frame is read before the script runs, and the mark moves last. Each entry thus holds one
    // frame's draws, and after the final frame the mark stands just before whatever the prompt
    // still draws.
    g_frames.push_back({ TextDraws(g_mark), capture_Since(g_mark) });
    g_script(frame);
    g_mark = capture_Mark();
}

TEST_F(LoadScreenTest, ContinuePromptBlinksAndEndsOnAKeyOrAButton)
{
    LoadTexts("[LoadingText]\r\nLT_Continue=Go\r\n");
    LoadFont(&HudFonts[2]);
    // The pointer is drawn with white vertices, like the picture, so TextDraws leaves it out and
    // the prompt's line is the one text found.
    WritePicture("newarow1.tga", 16, 16, 0xFFFFFFFFu);
    struct Case
    {
        const char* name;
        void (*script)(int32_t);
        int frames;
    } cases[] = {
        { "a key",
            [](int32_t f) {
                // The script runs at the end of frame f, so the time it sets is seen by frame f +
                // 1. Frame 0 runs at 0x1200, frame 1 at 0x1000 and frame 2 at 0x1200 again, which
                // makes the text white, pink, white.
                plat_SetTestClock(f == 0 ? 0x1000 : 0x1200); // bit 9 clear, then set
                if (f == 1) input_KeyDown(VK_SPACE, 0);
            },
            2 },
        { "a mouse button",
            [](int32_t f) {
                plat_SetTestClock(f == 0 ? 0x1000 : 0x1200);
                // Pressed after the third frame, so this case also sees the colour return to white
                // before the prompt ends.
                if (f == 2) Mouse.buttons = MK_RBUTTON;
            },
            3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key or button that ended the previous case would otherwise still be down and could
        // end this one too early.
        input_ClearKeyboard();
        Mouse.buttons = 0;
        Mouse.x = 320;
        Mouse.y = 240;
        game_BuildLoadingScreen();
        plat_SetTestClock(0x1200); // the first frame: bit 9 set
        input_KeyDown('Q', 0); // a key pressed before the prompt is dropped
        svclog_Clear();
        snd_ClearRecord();
        g_frames.clear();
        g_script = c.script;
        LoadingPromptFrameHook = WatchPromptFrame;
        // Two marks are needed: start stays put for counting all presents, while g_mark is moved
        // on by the hook after each frame.
        const size_t start = capture_Mark();
        g_mark = start;
        game_ContinuePrompt();
        Mouse.buttons = 0;
        ASSERT_EQ((int)g_frames.size(), c.frames);
        const uint32_t white = 0xFF7F7F7Fu, pink = 0xFF7F4040u; // halved by the HUD text
        for (int f = 0; f < c.frames; f++) {
            // Each frame: the picture, the text, the pointer.
            const PromptFrame& pf = g_frames[(size_t)f];
            ASSERT_EQ(pf.text.size(), 1u) << f;
            // Bit 9 is clear in frame 1 alone, so that is the one pink frame.
            EXPECT_EQ(pf.text[0].colour, f == 1 ? pink : white) << f;
            ASSERT_EQ(pf.draws.size(), 3u) << f;
            // The pointer at the mouse, 16 x 16 drawn at 640 / 800 of its size.
            float x0 = 1e9f, x1 = 0, y0 = 1e9f, y1 = 0;
            for (const GScreenVertex& v : pf.draws[2].vertices)
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y),
                y1 = std::max(y1, v.y);
            EXPECT_FLOAT_EQ(x0, 320.0f);
            // The size is 16 x 640 / 800 = 12.8, cut to 12, so the pointer reaches from 320 to
            // 332.
            EXPECT_FLOAT_EQ(x1, 332.0f);
            EXPECT_FLOAT_EQ(y0, 240.0f);
            EXPECT_FLOAT_EQ(y1, 252.0f);
        }
        // Then the picture once more.
        EXPECT_EQ(capture_Since(g_mark).size(), 1u);
        // Each prompt frame is presented once, and the closing picture adds one more.
        EXPECT_EQ(Presents(start), c.frames + 1);
        EXPECT_EQ(snd_RecordCountName("START_MISSION"), 1);
        EXPECT_EQ(LoadingPicture.image, nullptr);
        EXPECT_EQ(LoadingScreen.pictureShown, 0);
        EXPECT_EQ(gimg_First(), nullptr) << "the pointer and the picture are freed";
    }
}

// ---- the menu-reload picture ------------------------------------------------------------------------

TEST_F(LoadScreenTest, ReloadPictureOnTwoFrames)
{
    WritePicture("mnurelod.pcx", 40, 30, 0xFF202020u);
    size_t mark = capture_Mark();
    game_ShowReloadPicture();
    auto d = capture_Since(mark);
    // One draw per frame: the 40 x 30 picture is drawn twice, stretched over the whole screen each
    // time.
    ASSERT_EQ(d.size(), 2u);
    for (const CapturedDraw& c : d) {
        float x1 = 0, y1 = 0;
        for (const GScreenVertex& v : c.vertices)
            x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
        EXPECT_FLOAT_EQ(x1, 640.0f);
        EXPECT_FLOAT_EQ(y1, 480.0f);
    }
    EXPECT_EQ(Presents(mark), 2);
    // The picture is loaded for this call alone and is gone again when it returns.
    EXPECT_EQ(gimg_First(), nullptr);
    // Without the file nothing is drawn.
    std::remove("mnurelod.pcx");
    // A new mark, so that the two presents above are not counted again.
    mark = capture_Mark();
    game_ShowReloadPicture();
    EXPECT_EQ(Presents(mark), 0);
}

// ---- HUD fonts --------------------------------------------------------------------------------------------

TEST_F(LoadScreenTest, HudFontsByScreenWidth)
{
    // Each file's glyphs advance by a width of its own (8 + its index), so a
    // loaded record tells which file it holds.
    const char* const files[] = { "Arial12b.fnt", "Arial14n.fnt", "Arial14b.fnt", "Arial16n.fnt",
        "Arial16b.fnt", "Impac22b.fnt", "Impac38b.fnt" };
    for (int32_t i = 0; i < 7; i++) {
        FntFixture fx;
        // The spacing runs from 1 to 7 and is stored in the file, so it survives loading and
        // identifies the font afterwards.
        fx.spacing = 1 + i;
        const std::vector<uint8_t> b = fx.Bytes();
        ASSERT_TRUE(test_WriteFile(files[i], std::string(b.begin(), b.end())));
    }
    // The range check keeps the index inside the table. A record with no font, or with one of
    // another spacing, gives an empty name, which matches none of the expected files.
    auto fileOf = [&](const HudFont& f) -> std::string {
        return f.font && f.font->spacing >= 1 && f.font->spacing <= 7 ? files[f.font->spacing - 1] : "";
    };
    // Scales in 16.16: (w << 16) / 640 at 640 = 65536; Impact (640 << 16) / 800
    // = 52428.8 -> 52428; at 1024 the Impact fonts (1024 << 16) / 800 =
    // 83886.08 -> 83886; at 512 (512 << 16) / 640 = 52428.8 -> 52428 and
    // (512 << 16) / 800 = 41943.04 -> 41943; at 1280 (1280 << 16) / 1024 = 81920.
    struct Case
    {
        int32_t w;
        const char* normal;
        const char* bold;
        int32_t scale, impactScale;
    } cases[] = {
        { 512, "Arial14n.fnt", "Arial12b.fnt", 52428, 41943 },
        { 640, "Arial14n.fnt", "Arial12b.fnt", 65536, 52428 },
        { 800, "Arial14n.fnt", "Arial14b.fnt", 65536, 65536 },
        { 1024, "Arial16n.fnt", "Arial16b.fnt", 65536, 83886 },
        { 1280, "Arial16n.fnt", "Arial16b.fnt", 81920, 104857 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        svclog_Clear();
        snd_ClearRecord();
        game_LoadHudFonts(c.w);
        // The order of the records is fixed: normal, bold, then the two Impact sizes. The first
        // two change their file with the screen width, the last two change only their scale.
        const std::string want[4] = { c.normal, c.bold, "Impac22b.fnt", "Impac38b.fnt" };
        for (int i = 0; i < HUD_SHARED_FONTS; i++)
            EXPECT_EQ(fileOf(HudFonts[i]), want[i]) << i;
        // The scale is cut to a whole 16.16 number before it becomes a float. At 1280 the Impact
        // fonts get 1.6 x 65536 = 104857.6, cut to 104857, so the expected value has to start from
        // the cut number as well.
        const int32_t scales[4] = { c.scale, c.scale, c.impactScale, c.impactScale };
        for (int i = 0; i < HUD_SHARED_FONTS; i++) {
            EXPECT_NE(HudFonts[i].font, nullptr) << i;
            EXPECT_FLOAT_EQ(HudFonts[i].scaleX, (float)scales[i] / 65536.0f) << i;
            EXPECT_FLOAT_EQ(HudFonts[i].scaleY, (float)scales[i] / 65536.0f) << i;
        }
        // The old fonts go with every reload.
        int fonts = 0;
        for (GFont* f = gfont_First(); f; f = f->next)
            fonts++;
        // Still four after the later widths: a reload frees the fonts it replaces, or the list
        // would grow by four each time.
        EXPECT_EQ(fonts, 4);
    }
    // A missing file leaves the record without a font but scaled.
    std::remove("Impac38b.fnt");
    // At 800 both kinds of font have a scale of exactly 1, so the record's scale can be checked
    // even though its file is gone.
    game_LoadHudFonts(800);
    // The font from the previous load must not stay behind in the record: a failed load leaves a
    // null pointer, which users of the record have to expect.
    EXPECT_EQ(HudFonts[3].font, nullptr);
    EXPECT_FLOAT_EQ(HudFonts[3].scaleX, 1.0f);
    game_FreeHudFonts();
    EXPECT_EQ(gfont_First(), nullptr);
}

} // namespace
