// The "Game Loop" state on the starter mission, as a player runs it: the
// whole game starts as WinMain starts it, the menu offers the mission named
// by KVQ_MISSION, keys pressed during the mission go in as window-system
// events and become commands that reach the local player, "/r" records them
// and "/p" plays them back to the same end, the mission script's objective
// line reaches the message log and the mission events tick.
//
// The whole game runs once a process: each run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/bms.h"
#include "game/gameframe.h"
#include "game/qendar.h"
#include "gfx/ghw.h"
#include "game/startup.h"
#include "mission/event.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/gamecmd.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "soldiers/troop.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "support/files_env.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "world/dcb.h"

namespace fs = std::filesystem;

namespace {

const char kObjective[] = "Reach the radio mast"; // the starter script's first text

// What one run saw in the mission, written by the child for the test.
struct RunResult
{
    int32_t gameFrames; // frames drawn by the Game Loop state
    int32_t endCode; // MissionEndCode when the mission ended
    int32_t hadBody;
    int32_t nightVision, binoculars; // at the last game frame
    int32_t walkedForward; // the held W reached the movement request word
    int32_t objectiveShown; // the script's first text is in the chat log
    int32_t eventQuarters; // event passes seen (the quarter moved on)
    int32_t updates;
    int32_t x, y, z; // the body's place at the last game frame
    int32_t playbackAfter; // the playback switch once the mission ended
    int32_t menuFrames; // frames of the menu after the mission
    // The view the device held at game frame 3 (drawn by frame 2), and what
    // the game frame asked for.
    int32_t viewSeen;
    D3DVIEWPORT8 viewport;
    float projection[4][4];
    int32_t viewIsTheFrustums;
    int32_t frustumFov, frustumWidth, frustumHeight, fogDistance;
    int32_t camera[3], terrainCamera[3];
};

// A key press as the window system delivers it: down on one frame, up on
// the next. SDL scancodes are the USB usage numbers (letters from 4 = A).
struct Press
{
    int32_t frame;
    int scancode;
};
constexpr int Letter(char c)
{
    return PLAT_SC_A + (c - 'A');
}
const Press kPresses[] = {
    { 4, Letter('N') }, // night vision on
    { 8, Letter('B') }, // binoculars up
    { 60, PLAT_SC_ESCAPE }, // opens the quit prompt
    { 62, Letter('Y') }, // whose yes ends the mission
};
const int32_t kWalkFrom = 14, kWalkTo = 18; // W held down over these frames
const int32_t kGameFrameCap = 2000; // a run that never ends is ended here

RunResult g_run;
int g_pressKeys;
int32_t g_lastQuarter;
int32_t g_leftGame; // the first frame after the game loop was seen

void Key(int scancode, int down)
{
    gamerun_Key(scancode, down);
}

void SeeView()
{
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d) return;
    D3DMATRIX m;
    if (d->GetViewport(&g_run.viewport) != D3D_OK || d->GetTransform(D3DTS_PROJECTION, &m) != D3D_OK) return;
    memcpy(g_run.projection, m.m, sizeof m.m);
    if (d->GetTransform(D3DTS_VIEW, &m) != D3D_OK) return;
    const ViewFrustum& v = GameFrame.frustum;
    g_run.viewIsTheFrustums = memcmp(m.m, v.renderView.m, sizeof m.m) == 0;
    g_run.frustumFov = v.fov;
    g_run.frustumWidth = v.right - v.left + 1;
    g_run.frustumHeight = v.bottom - v.top + 1;
    g_run.fogDistance = EnvSettings.fogDistance;
    const int32_t camera[3] = { v.camera.x, v.camera.y, v.camera.z };
    const int32_t terrain[3] = { TerrainQueryCamera.position.x, TerrainQueryCamera.position.y,
        TerrainQueryCamera.position.z };
    memcpy(g_run.camera, camera, sizeof camera);
    memcpy(g_run.terrainCamera, terrain, sizeof terrain);
    g_run.viewSeen = 1;
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        // The end as the mission left it: a played recording's end also ends
        // the program, so the menu may never come back.
        if (g_run.gameFrames > 0 && !g_leftGame) {
            g_leftGame = 1;
            g_run.endCode = MissionEndCode;
            g_run.playbackAfter = RecordSwitches.playback;
        }
        if (g_run.gameFrames > 0 && StateStack.current == &MainMenuState && ++g_run.menuFrames == 3) {
            // The menus' background mission starts with an end code of its own.
            if (!BmsActive) g_run.endCode = MissionEndCode;
            g_run.playbackAfter = RecordSwitches.playback;
            frontend_RequestQuit();
        }
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (LocalPlayer.body) {
        g_run.hadBody = 1;
        g_run.x = LocalPlayer.body->place.x;
        g_run.y = LocalPlayer.body->place.y;
        g_run.z = LocalPlayer.body->place.z;
    }
    if (LocalPlayer.moveRequest & MOVE_FORWARD) g_run.walkedForward = 1;
    g_run.nightVision = LocalPlayer.nightVision;
    g_run.binoculars = LocalPlayer.binocularsOn;
    if (EventState.quarter != g_lastQuarter) g_run.eventQuarters++;
    g_lastQuarter = EventState.quarter;
    g_run.updates = GameLoopValues.updateCounter;
    if (f == 3) SeeView();
    for (const MessageLine& line : ChatLogRaw.lines)
        if (strcmp(line.text, kObjective) == 0) g_run.objectiveShown = 1;
    if (g_pressKeys) {
        for (const Press& p : kPresses) {
            if (f == p.frame) Key(p.scancode, 1);
            if (f == p.frame + 1) Key(p.scancode, 0);
        }
        if (f == kWalkFrom) Key(Letter('W'), 1);
        if (f == kWalkTo) Key(Letter('W'), 0);
    }
    gamerun_QuitMission(f, kGameFrameCap);
}

// The child: the program from WinMain with the command line, and what it
// saw written to `resultFile`. Exits 0 once the file is written.
void RunGame(std::vector<std::string> args, int pressKeys, const char* resultFile)
{
    g_run = {};
    g_pressKeys = pressKeys;
    g_lastQuarter = 0;
    g_leftGame = 0;
    gamerun_Child(args, ChildFrame, &g_run, sizeof g_run, resultFile);
}

RunResult ReadResult(const char* resultFile)
{
    RunResult r = {};
    gamerun_ReadResult(resultFile, &r, sizeof r);
    return r;
}

// The device got the game frame's view: its viewport with the world's depth
// range, the frustum's view matrix and a left-handed perspective of the
// frustum's horizontal field of view over that viewport, near 0.2 and far
// one unit past the fog; the terrain's visibility test looks from the camera.
void ExpectTheFramesView(const RunResult& r)
{
    ASSERT_EQ(r.viewSeen, 1) << "no view reached the device";
    EXPECT_EQ((int32_t)r.viewport.Width, r.frustumWidth);
    EXPECT_EQ((int32_t)r.viewport.Height, r.frustumHeight);
    EXPECT_EQ(r.viewport.MaxZ, 0.999969482421875f);
    EXPECT_EQ(r.viewIsTheFrustums, 1);
    const double x = 1.0 / std::tan(r.frustumFov / 65536.0 * M_PI / 360.0);
    const double aspect = (double)r.frustumWidth / r.frustumHeight;
    const double zn = 0.2, zf = (r.fogDistance >> 16) + 1;
    EXPECT_NEAR(r.projection[0][0], x, 1e-5);
    EXPECT_NEAR(r.projection[1][1], x * aspect, 1e-5);
    EXPECT_NEAR(r.projection[2][2], zf / (zf - zn), 1e-6);
    EXPECT_NEAR(r.projection[3][2], -zn * zf / (zf - zn), 1e-6);
    EXPECT_EQ(r.projection[2][3], 1.0f);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r.terrainCamera[k], r.camera[k], 64) << k;
}

class GameLoopRun : public GameRunTest
{
};

TEST_F(GameLoopRun, KeysReachThePlayerAndARecordingPlaysBackToTheSameEnd)
{
    // "/r": the keys of a played mission go to the first free recording.
    EXPECT_EXIT(RunGame({ "kvq", "/w", "/l", "/r" }, 1, "live.run"), ::testing::ExitedWithCode(0), "");
    const RunResult live = ReadResult("live.run");
    EXPECT_EQ(live.hadBody, 1) << "the local player got no body";
    EXPECT_EQ(live.nightVision, 1) << "N turns the night vision on";
    EXPECT_EQ(live.binoculars, 1) << "B raises the binoculars";
    EXPECT_EQ(live.walkedForward, 1) << "a held W asks the body to walk forward";
    EXPECT_EQ(live.endCode, 1) << "Escape ended the mission";
    EXPECT_GE(live.gameFrames, 60);
    EXPECT_LT(live.gameFrames, 70);
    EXPECT_GE(live.menuFrames, 3) << "the menu came back";
    EXPECT_EQ(live.objectiveShown, 1) << "the starter script's briefing line is in the chat log";
    ExpectTheFramesView(live);
    // The server steps a quarter of the event table every 16th update.
    ASSERT_GE(live.updates, 16);
    EXPECT_GE(live.eventQuarters, live.updates / 16 - 1);
    EXPECT_GE(live.eventQuarters, 1);

    std::string rec = test_ReadFile("kvqrc000.rcf");
    ASSERT_GE(rec.size(), (size_t)REC_HEADER_BYTES) << "no recording was written";
    RecordingHeader h;
    ASSERT_EQ(rec_ParseHeader(rec.data(), rec.size(), &h), 0);
    EXPECT_STREQ(h.missionName, "starter.bms");
    EXPECT_EQ((rec.size() - REC_HEADER_BYTES) % REC_RECORD_BYTES, 0u);
    // N, B, W (one command each update while held), Escape and the exit.
    const size_t records = (rec.size() - REC_HEADER_BYTES) / REC_RECORD_BYTES;
    int nvg = 0, binoculars = 0, forward = 0, escape = 0, exits = 0;
    for (size_t i = 0; i < records; i++) {
        PlayerCommand c;
        ASSERT_EQ(rec_ParseRecord(rec.data() + REC_HEADER_BYTES + i * REC_RECORD_BYTES, REC_RECORD_BYTES, &c), 0);
        const uint32_t id = c.id & CMD_ID_MASK;
        nvg += id == 51;
        binoculars += id == 35;
        forward += id == 152;
        escape += id == GCMD_ESCAPE;
        exits += id == GCMD_EXIT;
    }
    EXPECT_EQ(nvg, 1);
    EXPECT_EQ(binoculars, 1);
    EXPECT_GE(forward, 1);
    EXPECT_EQ(escape, 1);
    EXPECT_EQ(exits, 1) << "the quit prompt's yes is recorded too";
    // "/l" writes the error log; the local player found its body.
    const std::string errors = test_ReadFile("_errlog.txt");
    EXPECT_FALSE(errors.empty()) << "no error log was written";
    EXPECT_EQ(errors.find("player_initPlayer: no player body for this machine's player"), std::string::npos);

    // "/p kvqrc000.rcf": no key pressed, the same end.
    EXPECT_EXIT(RunGame({ "kvq", "/w", "/l", "/p", "kvqrc000.rcf" }, 0, "played.run"), ::testing::ExitedWithCode(0),
        "");
    const RunResult played = ReadResult("played.run");
    EXPECT_EQ(played.hadBody, 1);
    EXPECT_EQ(played.nightVision, live.nightVision);
    EXPECT_EQ(played.binoculars, live.binoculars);
    EXPECT_EQ(played.walkedForward, live.walkedForward);
    EXPECT_EQ(played.endCode, 2) << "a played recording ends the game when its mission ends";
    EXPECT_EQ(played.gameFrames, live.gameFrames) << "the recorded exit ends the played mission";
    EXPECT_EQ(played.x, live.x);
    EXPECT_EQ(played.y, live.y);
    EXPECT_EQ(played.z, live.z);
    EXPECT_EQ(played.playbackAfter, 0) << "the next mission runs without playback";
    EXPECT_TRUE(test_ReadFile("kvqrc001.rcf").empty()) << "playback records nothing";
    EXPECT_EQ(test_ReadFile("_errlog.txt").find("player_initPlayer: no player body"), std::string::npos);
}

} // namespace
