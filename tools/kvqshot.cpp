// kvqshot: one frame of a mission as the game draws it, into a PNG. The game
// starts from its own entry in its data folder on the headless OpenGL device,
// the stand-in menu starts the mission, the follow camera is held at the
// given placement, and the back buffer after the chosen frame of the mission
// is written out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/sys.h"
#include "game/display.h"
#include "hud/hud.h"
#include "platform/d3dx8/dximage.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "shotrun.h"
#include "soldiers/trackcam.h"

static const char* kTool = "kvqshot";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  kvqshot MISSION X Y Z YAW PITCH OUT.png [--size WxH] [--frames N] [--data DIR] [--loose]\n"
        "      starts MISSION (a mission file as the game finds it: in the data folder\n"
        "      or in its archives) through the game's own start-up, headless on the\n"
        "      OpenGL device, holds the camera at X Y Z (world units: x east, y north,\n"
        "      z up) turned YAW degrees from east towards north and PITCH degrees up\n"
        "      (-90 looks straight down), and writes the back buffer after the\n"
        "      mission's frame N (default 1) to OUT.png\n"
        "      --size WxH   a display mode: 512x384, 640x480, 800x600, 1024x768 (default),\n"
        "                   1280x1024, 1600x1200, 1920x1440 or 2048x1536\n"
        "      --data DIR   the game's data folder (default: the folder above the tool's)\n"
        "      --loose      the game reads the data folder's loose files before its\n"
        "                   archives, and loose *.nsi item definitions (its \"/D\")\n"
        "      --key K@F    presses the letter or digit key K (1..9) on the mission's\n"
        "                   frame F (released on the next); up to 8 of them\n"
        "      --clean      no HUD and no weapon in hand from the mission's second frame\n"
        "                   on (the view a movie is made of; take --frames 2 or more)\n"
        "      --settings F the game starts with the settings file F (a kvq.cfg, such\n"
        "                   as a first start writes) instead of the settings' defaults\n"
        "      --opening    the mission's opening cinematic plays: its cameras, not the\n"
        "                   held one, show the frames it runs over\n");
    return 2;
}

namespace {

struct ShotOptions
{
    const char* mission = nullptr;
    double at[3] = {};
    double yaw = 0, pitch = 0;
    const char* out = nullptr;
    int32_t displayMode = 6;
    int32_t frames = 1;
    std::string data;
    int32_t loose = 0;
    std::string settings; // the settings file's text
    int32_t opening = 0;
    int32_t keys = 0;
    int32_t keyCode[8] = {}; // scan codes
    int32_t keyFrame[8] = {};
    int32_t clean = 0;
};

bool ParseNumber(const char* text, double limit, double* out)
{
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (!end || end == text || *end || !std::isfinite(v) || std::fabs(v) > limit) return false;
    *out = v;
    return true;
}

// "K@F": a letter or digit key and the frame it goes down on.
bool ParseKey(const char* text, ShotOptions* o)
{
    if (o->keys >= 8) return false;
    const char k = text[0];
    int32_t code = 0;
    if (k >= 'A' && k <= 'Z')
        code = PLAT_SC_A + (k - 'A');
    else if (k >= 'a' && k <= 'z')
        code = PLAT_SC_A + (k - 'a');
    else if (k >= '1' && k <= '9')
        code = PLAT_SC_1 + (k - '1'); // the weapon slots' keys
    double frame = 0;
    if (!code || text[1] != '@' || !ParseNumber(text + 2, 1000.0, &frame) || frame < 1
        || frame != std::floor(frame))
        return false;
    o->keyCode[o->keys] = code;
    o->keyFrame[o->keys] = (int32_t)frame;
    o->keys++;
    return true;
}

// A settings file's text, at most 64 KiB; false when it cannot be read.
bool ReadSettings(const char* path, std::string* out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n = 0;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && out->size() <= 65536)
        out->append(buf, n);
    fclose(f);
    return out->size() <= 65536 && !out->empty();
}

// The display-mode code of a size the game can run at; 0 for any other.
int32_t ModeOfSize(const char* text)
{
    int w = 0, h = 0;
    char tail = 0;
    if (sscanf(text, "%dx%d%c", &w, &h, &tail) != 2) return 0;
    for (int32_t code = 3; code <= 10; code++) {
        int32_t mw = 0, mh = 0;
        sys_DisplayModeSize(code, &mw, &mh);
        if (mw == w && mh == h) return code;
    }
    return 0;
}

bool Parse(int argc, char** argv, ShotOptions* o)
{
    if (argc < 8) return false;
    o->mission = argv[1];
    // Positions are 16.16 fixed point: whole units up to 32767.
    for (int i = 0; i < 3; i++)
        if (!ParseNumber(argv[2 + i], 32767.0, &o->at[i])) return false;
    if (!ParseNumber(argv[5], 1e6, &o->yaw) || !ParseNumber(argv[6], 90.0, &o->pitch)) return false;
    o->out = argv[7];
    for (int i = 8; i < argc; i++) {
        const bool more = i + 1 < argc;
        if (strcmp(argv[i], "--size") == 0 && more) {
            o->displayMode = ModeOfSize(argv[++i]);
            if (!o->displayMode) return false;
        } else if (strcmp(argv[i], "--frames") == 0 && more) {
            double n = 0;
            if (!ParseNumber(argv[++i], 1000.0, &n) || n < 1 || n != std::floor(n)) return false;
            o->frames = (int32_t)n;
        } else if (strcmp(argv[i], "--data") == 0 && more) {
            o->data = argv[++i];
        } else if (strcmp(argv[i], "--loose") == 0) {
            o->loose = 1;
        } else if (strcmp(argv[i], "--clean") == 0) {
            o->clean = 1;
        } else if (strcmp(argv[i], "--key") == 0 && more) {
            if (!ParseKey(argv[++i], o)) return false;
        } else if (strcmp(argv[i], "--opening") == 0) {
            o->opening = 1;
        } else if (strcmp(argv[i], "--settings") == 0 && more) {
            if (!ReadSettings(argv[++i], &o->settings)) return false;
        } else {
            return false;
        }
    }
    return o->mission[0] != 0;
}

// Degrees as a binary angle (a full turn is 2^32).
BinAngle Angle(double degrees)
{
    double turns = std::fmod(degrees / 360.0, 1.0);
    if (turns < 0) turns += 1.0;
    return (BinAngle)(uint32_t)(int64_t)std::llround(turns * 4294967296.0);
}

struct Shot
{
    const ShotOptions* options;
    int32_t frames;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    int windowWidth = 0, windowHeight = 0; // the pixels of the game's window
    bool read = false;
};

int TakeShot(void* user, int32_t frame)
{
    Shot* s = (Shot*)user;
    const ShotOptions& o = *s->options;
    // As the window system delivers them; the game reads them on its next update.
    for (int32_t i = 0; i < o.keys; i++) {
        if (frame == o.keyFrame[i] || frame == o.keyFrame[i] + 1)
            plat_TestKey(SysSettings.mainWindow, o.keyCode[i], frame == o.keyFrame[i], 0);
    }
    // As the menus' background mission runs: nothing over the view, no gun.
    if (o.clean) hud_SetShowFlags(HUD_SHOW_NONE);
    if (frame < s->frames) return SHOTRUN_MORE;
    s->read = shotrun_ReadBackBuffer(&s->pixels, &s->width, &s->height);
    // What the window shows the picture in: the device presents into the
    // window's drawable, which should be the picture's size.
    plat_WindowPixels(SysSettings.mainWindow, &s->windowWidth, &s->windowHeight);
    return SHOTRUN_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    ShotOptions o;
    if (!Parse(argc, argv, &o)) return Usage();
    std::error_code ec;
    const std::filesystem::path out = std::filesystem::absolute(o.out, ec);
    if (ec) return tool_Fail(kTool, std::string("cannot use ") + o.out);
    const std::string data
        = o.data.empty() ? shotrun_DefaultDataDir() : std::filesystem::absolute(o.data, ec).string();

    const Orient place = { (int32_t)std::lround(o.at[0] * 65536.0), (int32_t)std::lround(o.at[1] * 65536.0),
        (int32_t)std::lround(o.at[2] * 65536.0), Angle(o.yaw), Angle(o.pitch), 0 };
    trackcam_SetFixedPlace(&place);

    Shot shot;
    shot.options = &o;
    shot.frames = o.frames;
    ShotRun run;
    run.mission = o.mission;
    run.displayMode = o.displayMode;
    run.looseFiles = o.loose;
    run.settings = o.settings;
    run.opening = o.opening;
    run.frame = TakeShot;
    run.user = &shot;
    std::string why;
    if (!shotrun_Run(&run, data, &why)) return tool_Fail(kTool, why);
    if (run.gameFrames == 0) return tool_Fail(kTool, std::string(o.mission) + ": the mission did not start");
    if (run.gameFrames < o.frames)
        return tool_Fail(kTool,
            std::string(o.mission) + ": the mission ended after " + std::to_string(run.gameFrames)
                + " frames");
    if (!shot.read) return tool_Fail(kTool, "the back buffer could not be read");

    std::vector<uint8_t> png;
    if (dximg_WritePng(shot.pixels.data(), (UINT)shot.width, (UINT)shot.height, &png) != 0
        || !tool_WriteFile(out.string(), png.data(), png.size()))
        return tool_Fail(kTool, std::string("cannot write ") + o.out);
    printf("%s: %d x %d, frame %d of %s, in a window of %d x %d\n", o.out, (int)shot.width, (int)shot.height,
        (int)o.frames, o.mission, shot.windowWidth, shot.windowHeight);
    return 0;
}
