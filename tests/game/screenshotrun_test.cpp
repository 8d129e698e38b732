// Screenshots through the game's own entry: "Range Day" runs headless on the
// OpenGL device at 1024 x 768, paused so the view holds still; Print Screen
// writes "SS00000.pcx" with "SS00000.pcx.png" beside it, the next press
// "SS00001.pcx", and with frame capture on a press writes "SS00000.tga".
// ImageMagick reads each file back, and each must be the frame on screen as
// the display shows it (through its gamma ramp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/gameloop.h"
#include "gfx/ghw.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/testfs.h"

namespace {

constexpr int SC_PRINTSCREEN = 70, SC_PAUSE = 72;
constexpr int32_t W = 1024, H = 768;
constexpr int32_t kPause = 20, kShot1 = 40, kShot2 = 60, kCapture = 80, kResume = 95, kQuit = 100;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t framesKept; // the screen as it was after each press: frame1.rgb, frame2.rgb, frame3.rgb
};
RunResult g_run;

bool Exists(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// The frame as the player sees it: the back buffer through the display's
// gamma ramp, as 8-bit RGB.
std::vector<uint8_t> SeenFrame()
{
    std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
    const D3DGAMMARAMP* ramp = ghw_GetGammaRamp();
    std::vector<uint8_t> rgb;
    if (px.size() != (size_t)W * H || !ramp) return rgb;
    rgb.reserve(px.size() * 3);
    for (uint32_t p : px) {
        rgb.push_back((uint8_t)(ramp->red[(p >> 16) & 255] >> 8));
        rgb.push_back((uint8_t)(ramp->green[(p >> 8) & 255] >> 8));
        rgb.push_back((uint8_t)(ramp->blue[p & 255] >> 8));
    }
    return rgb;
}

// A press's picture is taken as its command runs, before that frame is
// drawn: it must hold the frame drawn just before. Each frame keeps what it
// drew; the frame a file appears in writes the one before to `name`.
std::vector<uint8_t> g_before;
void KeepFrameOf(const char* file, const char* name)
{
    static const char* written[4] = {};
    bool done = false;
    for (const char* w : written)
        done = done || (w && w == name);
    if (!done && Exists(file) && g_before.size() == (size_t)W * H * 3) {
        if (FILE* f = fopen(name, "wb")) {
            if (fwrite(g_before.data(), 1, g_before.size(), f) == g_before.size()) g_run.framesKept++;
            fclose(f);
        }
        for (const char*& w : written)
            if (!w) {
                w = name;
                break;
            }
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    gamerun_Press(f, kPause, SC_PAUSE);
    gamerun_Press(f, kShot1, SC_PRINTSCREEN);
    gamerun_Press(f, kShot2, SC_PRINTSCREEN);
    if (f == kCapture - 1) CaptureSwitches |= 2;
    gamerun_Press(f, kCapture, SC_PRINTSCREEN);
    if (f > kShot1) KeepFrameOf("SS00000.pcx", "frame1.rgb");
    if (f > kShot2) KeepFrameOf("SS00001.pcx", "frame2.rgb");
    if (f > kCapture) KeepFrameOf("SS00000.tga", "frame3.rgb");
    // Reading the screen back is slow: only round the presses.
    auto near = [f](int32_t at) { return f >= at - 2 && f <= at + 6; };
    if (near(kShot1) || near(kShot2) || near(kCapture)) g_before = SeenFrame();
    if (f == kCapture + 6) CaptureSwitches &= ~2u;
    gamerun_Press(f, kResume, SC_PAUSE); // the quit question is not asked while paused
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

std::string ReadAll(const std::string& path)
{
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char b[65536];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0)
            s.append(b, n);
        fclose(f);
    }
    return s;
}

// The file's pixels as ImageMagick reads them, 8-bit RGB rows from the top
// (a TGA stored bottom row first is turned upright by its origin flag);
// "" when it cannot read them.
std::string MagickRgb(const char* file)
{
    const std::string out = std::string(file) + ".im.rgb";
    const std::string cmd = std::string("convert ") + file + " -auto-orient -depth 8 rgb:" + out + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    return ReadAll(out);
}

// Pixels whose colour differs between two RGB byte strings of equal length.
size_t DifferentPixels(const std::string& a, const std::string& b)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a.compare(i, 3, b, i, 3) != 0;
    return n;
}

using ScreenshotRun = GameRunTest;

TEST_F(ScreenshotRun, PrintScreenWritesNumberedFilesThatHoldTheFrameOnScreen)
{
    ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick's convert is missing";
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "screenshot.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";
    EXPECT_LT(r.gameFrames, kQuit + 50) << "the mission did not quit when asked";
    ASSERT_EQ(r.framesKept, 3);

    for (const char* name : { "SS00000.pcx", "SS00000.pcx.png", "SS00001.pcx", "SS00001.pcx.png", "SS00000.tga", "SS00000.tga.png" })
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_FALSE(Exists("SS00002.pcx")) << "two presses without capture, two PCX files";
    EXPECT_FALSE(Exists("SS00001.tga"));

    struct Case
    {
        const char* file;
        const char* frame;
    } cases[] = {
        { "SS00000.pcx", "frame1.rgb" },
        { "SS00001.pcx", "frame2.rgb" },
        { "SS00000.tga", "frame3.rgb" },
        { "SS00001.pcx.png", "frame2.rgb" },
        { "SS00000.tga.png", "frame3.rgb" },
    };
    for (const Case& c : cases) {
        const std::string frame = ReadAll(c.frame);
        ASSERT_EQ(frame.size(), (size_t)W * H * 3) << c.frame;
        const std::string shot = MagickRgb(c.file);
        ASSERT_EQ(shot.size(), frame.size()) << c.file << " is not a 1024 x 768 picture ImageMagick reads";
        EXPECT_EQ(DifferentPixels(shot, frame), 0u) << c.file << " is not the frame on screen";
    }
    // The game's own readers see the same picture as ImageMagick.
    for (const char* file : { "SS00001.pcx", "SS00000.tga" }) {
        int status = -1;
        const std::string out = test_RunTool(std::string("imgtool png ") + file + " " + file + ".ours.png", &status);
        ASSERT_EQ(status, 0) << out;
        const std::string ours = MagickRgb((std::string(file) + ".ours.png").c_str());
        ASSERT_EQ(ours.size(), (size_t)W * H * 3) << file;
        EXPECT_EQ(DifferentPixels(ours, MagickRgb(file)), 0u) << file;
    }
    // A mission's view, not an empty screen: many colours.
    const std::string shot = MagickRgb("SS00000.pcx");
    std::vector<uint8_t> seen(1 << 15, 0);
    size_t colours = 0;
    for (size_t i = 0; i + 2 < shot.size(); i += 3) {
        const uint32_t key = ((uint8_t)shot[i] >> 3) << 10 | ((uint8_t)shot[i + 1] >> 3) << 5 | (uint8_t)shot[i + 2] >> 3;
        colours += !seen[key];
        seen[key] = 1;
    }
    EXPECT_GT(colours, 100u);
}

} // namespace
