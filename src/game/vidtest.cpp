#include "game/vidtest.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/errlog.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "game/display.h"
#include "gfx/ghw.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"

// The settings' live detail words, in their order.
static void SetLiveDetail(const int32_t w[VIDEO_DETAIL_WORDS])
{
    GameSettings_t& s = GameSettings;
    int32_t* const words[VIDEO_DETAIL_WORDS]
        = { &s.terrain_detail, &s.object_detail, &s.texture_res, &s.water_quality, &s.shadow_quality,
              &s.particle_density, &s.antialias_mode, &s.foliage, &s.rotorwash, &s.grouping };
    for (int i = 0; i < VIDEO_DETAIL_WORDS; i++)
        *words[i] = w[i];
}

// ---- texts -----------------------------------------------------------------------------

static const char* Text(const char* key)
{
    return text_GameString("Vidtest", key);
}

const char* vid_ResolutionText(int32_t code)
{
    static const char* const kText[11] = { nullptr, "320x240", "400x300", "512x384", "640x480", "800x600",
        "1024x768", "1280x1024", "1600x1200", "1920x1440", "2048x1536" };
    return code >= 1 && code <= 10 ? kText[code] : "Unknown";
}

// A detail word's text in the report; "Unknown" outside its list.
static const char* DetailText(int word, int32_t value)
{
    static const char* const kWords[6][4] = {
        { "Low", "Normal", "High", "Highest" }, // terrain detail
        { "Low", "Normal", "High", nullptr }, // object detail
        { "High", "Normal", "Low", nullptr }, // texture resolution
        { nullptr, "Low", "Normal", "High" }, // water quality
        { "Off", "Normal", nullptr, "High" }, // shadow quality
        { "Low", "Normal", "High", nullptr }, // particle density
    };
    const char* t = word >= 0 && word < 6 && value >= 0 && value < 4 ? kWords[word][value] : nullptr;
    return t ? t : "Unknown";
}

// ---- the adapter dialog ------------------------------------------------------------------

void vid_ShowDeviceReport(VidDialog* d, char* text, size_t cap)
{
    if (!text || cap == 0) return;
    text[0] = 0;
    if (d->selected < 0 || d->selected >= AdapterCount) {
        str_Copy(d->report, sizeof d->report, text);
        return;
    }
    const AdapterEntry& a = AdapterTable[d->selected];
    const int32_t* c = a.caps;
    str_Format(text, cap, "\r\n%s:\r\n\r\n", a.name);
    const struct
    {
        bool holds;
        const char* key;
    } lines[] = {
        { c[GHWCAP_HWVS] && c[GHWCAP_HWPS], "HAS_SHADERS" },
        { c[GHWCAP_MAXTEXTURES] < 2, "NO_MULTITEXTURES" },
        { !c[GHWCAP_DX8], "NO_DIRECTX8" },
        { !c[GHWCAP_HWTL], "NO_TNL" },
        { c[GHWCAP_WIN2000] != 0, "RUNNING_WIN2K" },
        { !c[GHWCAP_WHQL], "NO_WHQL" },
        { c[GHWCAP_DX8] && c[GHWCAP_MAXTEXTURES] > 1, "MEETS_REQUIREMENTS" },
    };
    for (const auto& l : lines)
        if (l.holds) str_Append(text, cap, Text(l.key));
    str_Copy(d->report, sizeof d->report, text);
}

// The adapter to suggest: the first with Direct3D 8 and two textures at
// once, else the first with Direct3D 8, else the first with two textures.
static int32_t RecommendedAdapter()
{
    for (int pass = 0; pass < 3; pass++)
        for (int32_t i = 0; i < AdapterCount; i++) {
            const int32_t* c = AdapterTable[i].caps;
            const bool dx8 = c[GHWCAP_DX8] != 0, two = c[GHWCAP_MAXTEXTURES] > 1;
            if (pass == 0 ? dx8 && two : pass == 1 ? dx8 : two) return i;
        }
    return -1;
}

int32_t vid_DeviceDialogProc(VidDialog* d, UINT msg, WPARAM wParam, LPARAM)
{
    if (!d) return 0;
    char report[VID_REPORT_TEXT];
    if (msg == WM_INITDIALOG) {
        str_Copy(d->caption, sizeof d->caption, Text("SELECT_DEVICE"));
        str_Copy(d->instructions, sizeof d->instructions, Text("CHOOSE_CARD"));
        str_Copy(d->listGroup, sizeof d->listGroup, Text("VIDEO_CARD_LIST"));
        str_Copy(d->selectedGroup, sizeof d->selectedGroup, Text("INFORMATION"));
        d->recommended = RecommendedAdapter();
        d->checked = d->boldRadio = -1;
        d->fontMade = 0;
        d->ended = d->result = 0;
        if (d->recommended >= 0) {
            d->selected = d->recommended;
            d->fontMade = 1;
            d->boldRadio = d->checked = d->recommended;
            d->info[0] = 0;
            if (AdapterCount >= 2)
                text_FormatData(
                    d->info, sizeof d->info, Text("RECOMMENDATION"), "s", AdapterTable[d->recommended].name);
        } else {
            d->selected = 0;
            str_Copy(d->info, sizeof d->info, Text("NOTHING_SUITABLE"));
        }
        for (int i = 0; i < VID_SHOWN_RADIOS; i++)
            d->radioShown[i] = i < AdapterCount ? 1 : 0;
        vid_ShowDeviceReport(d, report, sizeof report);
        return 1;
    }
    if (msg != WM_COMMAND) return 0;
    const int32_t id = (int32_t)LOWORD(wParam);
    if (id == VID_OK) {
        GameSettings_t& g = GameSettings;
        g.hw3dDeviceNo = d->selected;
        if (d->selected >= 0 && d->selected < AdapterCount) {
            str_Copy(g.deviceName, sizeof g.deviceName, AdapterTable[d->selected].name);
            str_Copy(g.deviceGuid, sizeof g.deviceGuid, AdapterTable[d->selected].identifier);
        }
        MessageBoxA(SysSettings.mainWindow, Text("PREPARE_FOR_RESTEST"), Text("RESOLUTION_TEST"), MB_ICONEXCLAMATION);
        d->fontMade = 0;
        d->ended = 1;
        d->result = 1;
        return 1;
    }
    if (id == VID_CANCEL) {
        d->fontMade = 0;
        d->ended = 1;
        d->result = 0;
        return 1;
    }
    if (id >= VID_FIRST_RADIO && id <= VID_LAST_RADIO) {
        d->selected = id - VID_FIRST_RADIO;
        d->checked = d->selected;
        vid_ShowDeviceReport(d, report, sizeof report);
        return 1;
    }
    return 0;
}

// The backdrop: the window cleared to black by a device of its own size.
static void PaintBackdrop(HWND window, int adapter)
{
    RECT r = { 0, 0, 0, 0 };
    if (!window || !GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return;
    if (ghw_Init(SysSettings.instance, window, adapter < 0 ? 0 : adapter, r.right, r.bottom, 0, 1, 3, 0) == 0) {
        ghw_GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ghw_Present();
    }
    ghw_Shutdown();
}

// Runs the dialog modally. There is no dialog window on this platform: it
// is shown as a box with its texts, the adapters (the checked one marked)
// and the report. With two adapters or more the box has a button for each
// beside OK and Cancel, which checks it and shows the box again with its
// report (the dialog's radio buttons); OK tests the checked adapter, Cancel
// (or a quit request) declines.
static int32_t RunDeviceDialog(VidDialog* d)
{
    memset(d, 0, sizeof *d);
    vid_DeviceDialogProc(d, WM_INITDIALOG, 0, 0);
    bool ok = false;
    for (;;) {
        char text[VID_REPORT_TEXT + 1024];
        str_Format(text, sizeof text, "%s\n\n%s:\n", d->instructions, d->listGroup);
        int radios = 0;
        char labels[VID_SHOWN_RADIOS][8];
        for (int i = 0; i < VID_SHOWN_RADIOS; i++) {
            if (!d->radioShown[i]) continue;
            char line[ADAPTER_NAME + 16];
            // With a button for each, the list numbers them: one driver on
            // two displays has two names alike up to the display.
            if (AdapterCount >= 2)
                str_Format(line, sizeof line, "%s %d: %s\n", i == d->checked ? "(*)" : "( )", i + 1,
                    AdapterTable[i].name);
            else
                str_Format(line, sizeof line, "%s %s\n", i == d->checked ? "(*)" : "( )", AdapterTable[i].name);
            str_Append(text, sizeof text, line);
            str_Format(labels[radios], sizeof labels[radios], "%d", i + 1);
            radios++;
        }
        if (d->info[0]) {
            str_Append(text, sizeof text, "\n");
            str_Append(text, sizeof text, d->info);
            str_Append(text, sizeof text, "\n");
        }
        str_Append(text, sizeof text, "\n");
        str_Append(text, sizeof text, d->selectedGroup);
        str_Append(text, sizeof text, ":");
        str_Append(text, sizeof text, d->report);
        if (radios < 2) {
            ok = MessageBoxA(SysSettings.mainWindow, text, d->caption, MB_OKCANCEL | MB_SETFOREGROUND) == IDOK;
            break;
        }
        const char* buttons[VID_SHOWN_RADIOS + 2];
        buttons[0] = "OK";
        for (int i = 0; i < radios; i++) buttons[1 + i] = labels[i];
        buttons[1 + radios] = "Cancel";
        const int hit = plat_ChoiceBox(SysSettings.mainWindow, text, d->caption, buttons, radios + 2, radios + 1);
        if (hit >= 1 && hit <= radios) {
            vid_DeviceDialogProc(d, WM_COMMAND, (WPARAM)(VID_FIRST_RADIO + hit - 1), 0);
            continue;
        }
        ok = hit == 0;
        break;
    }
    // The window under the box keeps what was last drawn in it, the box
    // among it, until something draws again: black again before the next box.
    if (ok) PaintBackdrop(SysSettings.mainWindow, d->selected);
    vid_DeviceDialogProc(d, WM_COMMAND, ok ? VID_OK : VID_CANCEL, 0);
    return d->result;
}

// ---- the test ----------------------------------------------------------------------------

static int32_t IgnoreMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Whether exactly one regular entry "_VIDTEST.TXT" is in the working folder.
static bool MarkerPresent()
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("_VIDTEST.TXT", &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    int count = 1;
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    while (FindNextFileA(find, &data))
        count++;
    FindClose(find);
    return count == 1 && !folder;
}

// Opens a device on the window for a moment; 1 when it opened.
static int TryMode(HWND window, int adapter, int width, int height, int depthCode)
{
    if (ghw_Init(SysSettings.instance, window, adapter, width, height, 1, 0, depthCode, 0) != 0) {
        ghw_Shutdown();
        return 0;
    }
    sys_SetMessageHook(IgnoreMessages);
    sys_PumpMessages();
    ghw_Present();
    sys_PumpMessages();
    ghw_Shutdown();
    sys_PumpMessages();
    return 1;
}

// ---- the frame-rate trial ------------------------------------------------------------------
//
// What the adapter can draw is measured, not guessed from its capabilities: a
// software renderer has every capability and draws a mission at a few frames
// a second at 1024 x 768 with antialiasing. The trial draws frames shaped like
// a mission's on a device of the mode and antialiasing it tries: the ground as
// a screen of textured, depth-tested cells, layers of alpha-tested, blended
// foliage and smoke over it, and small objects, each its own draw. Each
// detail tier draws the share of that a mission draws at those levels; the
// frames cost at least what the game's frames cost there, so a rate the trial
// reaches the game reaches too.

static VidTrialResult s_trial = { 0, 0, 0, -1 };

const VidTrialResult* vid_LastTrial()
{
    return &s_trial;
}

namespace {

struct SceneVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
const DWORD kSceneFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SceneTier
{
    int32_t layers; // full-screen blended layers over the ground
    int32_t objects; // small objects, one draw each
    int32_t detail[VIDEO_DETAIL_WORDS]; // the levels the tier stands for (word 6 is set apart)
};
// From the highest to the lowest; every level is one the report can name.
const SceneTier kTiers[VID_TIERS] = {
    { 10, 900, { 2, 2, 0, 3, 3, 2, 1, 1, 1, 0 } },
    { 7, 600, { 1, 1, 1, 2, 1, 1, 1, 1, 1, 0 } },
    { 4, 300, { 0, 0, 2, 1, 0, 0, 1, 0, 1, 1 } },
};

// A 128 x 128 texture of leaves: a checker of shades with transparent holes.
IDirect3DTexture8* MakeSceneTexture(IDirect3DDevice8* d)
{
    IDirect3DTexture8* tex = nullptr;
    if (d->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex) != D3D_OK || !tex) return nullptr;
    D3DLOCKED_RECT lr;
    if (tex->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
        for (int y = 0; y < 128; y++) {
            uint32_t* row = (uint32_t*)((uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch);
            for (int x = 0; x < 128; x++) {
                const uint32_t shade = 0x40u + (uint32_t)(((x >> 3) ^ (y >> 3)) & 7) * 0x18u;
                const uint32_t alpha = ((x * 7 + y * 13) % 11) < 3 ? 0x00u : 0xC0u;
                row[x] = (alpha << 24) | (shade / 2 << 16) | (shade << 8) | (shade / 3);
            }
        }
        tex->UnlockRect(0);
    }
    return tex;
}

void Quad(SceneVertex* v, float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0, float v0,
    float scale)
{
    const SceneVertex c[4] = { { x0, y0, z, 1, colour, u0, v0 }, { x1, y0, z, 1, colour, u0 + scale, v0 },
        { x0, y1, z, 1, colour, u0, v0 + scale }, { x1, y1, z, 1, colour, u0 + scale, v0 + scale } };
    const int order[6] = { 0, 1, 2, 2, 1, 3 };
    for (int i = 0; i < 6; i++)
        v[i] = c[order[i]];
}

// One frame of the trial; `frame` moves everything a little, so that no two
// frames are the same picture (the device skips drawing a repeated one).
void DrawSceneFrame(IDirect3DDevice8* d, IDirect3DTexture8* tex, const SceneTier& tier, int width, int height,
    int frame)
{
    constexpr int CELLS_X = 32, CELLS_Y = 24;
    static SceneVertex ground[CELLS_X * CELLS_Y * 6];
    const float w = (float)width, h = (float)height, shift = (float)(frame % 64) / 64.0f;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060u, 1.0f, 0);
    d->BeginScene();
    d->SetVertexShader(kSceneFvf);
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, 1);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // The ground: far at the top of the screen, near at the bottom.
    SceneVertex* g = ground;
    for (int cy = 0; cy < CELLS_Y; cy++)
        for (int cx = 0; cx < CELLS_X; cx++, g += 6)
            Quad(g, w * cx / CELLS_X, h * cy / CELLS_Y, w * (cx + 1) / CELLS_X, h * (cy + 1) / CELLS_Y,
                0.95f - 0.4f * (float)cy / CELLS_Y, 0xFFFFFFFFu, shift + cx * 0.5f, cy * 0.5f, 0.5f);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, CELLS_X * CELLS_Y * 2, ground, sizeof(SceneVertex));
    // The objects, each its own draw as a model's part is.
    uint32_t seed = 0x9E3779B9u;
    for (int i = 0; i < tier.objects; i++) {
        seed = seed * 1664525u + 1013904223u;
        const float x = (float)(seed >> 8 & 0xFFFF) / 65536.0f * (w - 48), y = (float)(seed >> 24) / 256.0f * (h - 48);
        SceneVertex v[6];
        Quad(v, x + shift * 8, y, x + shift * 8 + 48, y + 48, 0.5f + (float)(i % 32) / 100.0f, 0xFFE0E0E0u, 0, 0, 1);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(SceneVertex));
    }
    // The foliage and smoke, front to back over the whole screen.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRS_ALPHAREF, 8);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    for (int i = 0; i < tier.layers; i++) {
        SceneVertex v[6];
        Quad(v, 0, 0, w, h, 0.3f - 0.03f * (float)i, 0x80FFFFFFu, shift * (float)(i + 1), 0.25f * (float)i, 4);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(SceneVertex));
    }
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetTexture(0, nullptr);
    d->EndScene();
    ghw_Present();
}

} // namespace

double vid_TimeScene(HWND window, int adapter, int width, int height, int multisample, int tier)
{
    if (tier < 0 || tier >= VID_TIERS) return 0;
    // Full screen as the game runs; a display with no full-screen mode gets a window.
    if (ghw_Init(SysSettings.instance, window, adapter, width, height, 1, 0, 3, multisample) != 0) {
        ghw_Shutdown();
        if (ghw_Init(SysSettings.instance, window, adapter, width, height, 1, 1, 3, multisample) != 0) {
            ghw_Shutdown();
            return 0;
        }
    }
    IDirect3DDevice8* d = ghw_GetDevice();
    IDirect3DTexture8* tex = d ? MakeSceneTexture(d) : nullptr;
    double rate = 0;
    if (tex) {
        using Clock = std::chrono::steady_clock;
        // Two frames untimed (the shaders are made on the first); then frames
        // until VID_TRIAL_FRAMES or half a second, each finished on the
        // device. The median frame, as a loaded machine's slow frames are
        // not the adapter's.
        double times[VID_TRIAL_FRAMES];
        int n = 0;
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < VID_TRIAL_FRAMES + 2; f++) {
            const Clock::time_point t0 = Clock::now();
            DrawSceneFrame(d, tex, kTiers[tier], width, height, f);
            d3dtest_Finish(d);
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (f >= 2) times[n++] = s;
            sys_PumpMessages();
            if (sys_QuitRequested()) break;
            if (n >= 3 && Clock::now() - start > std::chrono::milliseconds(500)) break;
        }
        if (n > 0) {
            std::sort(times, times + n);
            const double median = times[n / 2];
            rate = median > 0 ? 1.0 / median : 1000.0;
        }
        tex->Release();
    }
    ghw_Shutdown();
    return rate;
}

// The highest mode, then the highest detail tier, then the most antialiasing
// whose trial frames reach VID_TARGET_RATE, no higher than the mode the
// capabilities suggest (g.game_res) and among the modes that passed. When
// none does: the lowest mode that passed at the lowest tier.
static void RecommendByRate(HWND window, int adapter, int32_t live[VIDEO_DETAIL_WORDS])
{
    GameSettings_t& g = GameSettings;
    static const struct
    {
        int32_t code, width, height;
        uint32_t bit;
    } kModes[] = { { 6, 1024, 768, 0x8 }, { 5, 800, 600, 0x4 }, { 4, 640, 480, 0x2 } };
    VidTrialResult best = { 0, 0, 1, -1 };
    int32_t lowest = 0;
    for (const auto& m : kModes) {
        if (m.code > g.game_res || !(g.res_mask & m.bit)) continue;
        lowest = m.code;
        for (int32_t t = 0; t < VID_TIERS && best.tier < 0; t++) {
            const double r = vid_TimeScene(window, adapter, m.width, m.height, 0, t);
            if (sys_QuitRequested()) return;
            if (r >= VID_TARGET_RATE) best = { r, m.code, 1, t };
        }
        if (best.tier >= 0) break;
    }
    if (best.tier < 0) {
        if (lowest == 0) return; // no mode to try: the suggestion stays
        int32_t w, h;
        sys_DisplayModeSize(lowest, &w, &h);
        best = { vid_TimeScene(window, adapter, w, h, 0, VID_TIERS - 1), lowest, 1, VID_TIERS - 1 };
    } else {
        int32_t w, h;
        sys_DisplayModeSize(best.code, &w, &h);
        for (int32_t samples : { 4, 2 }) {
            const double r = vid_TimeScene(window, adapter, w, h, samples, best.tier);
            if (sys_QuitRequested()) return;
            if (r >= VID_TARGET_RATE) {
                best.rate = r;
                best.antialias = samples;
                break;
            }
        }
    }
    s_trial = best;
    memcpy(live, kTiers[best.tier].detail, sizeof kTiers[best.tier].detail);
    live[6] = best.antialias;
    g.game_res = best.code;
    sys_ErrLogF("Video test: %s, antialiasing %s, detail tier %d of %d: %.1f frames a second in the trial",
        vid_ResolutionText(best.code), best.antialias > 1 ? (best.antialias == 4 ? "4x" : "2x") : "off",
        (int)(VID_TIERS - best.tier), (int)VID_TIERS, best.rate);
}

int game_VideoTest()
{
    const char* pass = text_GameStringDef("Vidtest", "PASS", "PASS");
    const char* fail = text_GameStringDef("Vidtest", "FAIL", "FAIL");
    if (MarkerPresent()) return 1;
    HWND window = SysSettings.mainWindow;
    VidDialog dialog;
    // A quit request (the window closed, SIGTERM at log-out) that closed a
    // box ends the test as Cancel does: start-up then ends.
    if (RunDeviceDialog(&dialog) == 0 || sys_LookForQuit()) {
        ShowWindow(window, SW_SHOWMAXIMIZED);
        return 0;
    }
    GameSettings_t& g = GameSettings;
    const int adapter = dialog.selected;
    g.res_mask = 0;
    g.best_res = 0;
    sys_SetMessageHook(nullptr);
    input_HideCursor();

    static const struct
    {
        int width, height, code;
        uint32_t bit;
    } kModes[4] = { { 640, 480, 4, 0x2 }, { 800, 600, 5, 0x4 }, { 1024, 768, 6, 0x8 }, { 1280, 1024, 7, 0x10 } };
    // A mode larger than the display cannot be shown whole, whatever the
    // adapter says of it.
    RECT desktop = { 0, 0, 0, 0 };
    GetWindowRect(GetDesktopWindow(), &desktop);
    for (const auto& m : kModes) {
        const bool fits = m.width <= desktop.right - desktop.left && m.height <= desktop.bottom - desktop.top;
        const int r = fits ? ghw_ValidateMode(adapter, m.width, m.height, 3) : -1;
        const bool passed = r == RIRA_E_MODEUNTESTED ? TryMode(window, adapter, m.width, m.height, 3) != 0 : r == 0;
        if (sys_QuitRequested()) return 0;
        if (passed) {
            g.res_mask |= m.bit;
            g.best_res = m.code;
        } else {
            g.res_mask &= ~m.bit;
        }
    }
    g.no16BitColour = 1;
    const int r16 = ghw_ValidateMode(adapter, 640, 480, 2);
    if ((r16 == 0 || r16 == RIRA_E_MODEUNTESTED) && TryMode(window, adapter, 640, 480, 2)) g.no16BitColour = 0;

    // The suggestions, from a device at 640 x 480.
    const bool opened = ghw_Init(SysSettings.instance, window, adapter, 640, 480, 1, 0, 3, 0) == 0;
    VideoDetailInput in = game_VideoDetailInput();
    in.cpuMhz = (int32_t)(ghw_MeasureCpuSpeed() / 1000000u);
    int32_t live[VIDEO_DETAIL_WORDS];
    game_SuggestVideoDetailByCpu(&in, live);
    game_SuggestVideoDetail(&in, g.detailSuggestion);
    SetLiveDetail(live);
    GhwCaps caps;
    memset(&caps, 0, sizeof caps);
    if (opened && ghw_GetCaps(&caps) == 0) {
        static_assert(sizeof caps.word == sizeof g.deviceCaps, "the caps record is 33 words");
        memcpy(g.deviceCaps, caps.word, sizeof g.deviceCaps);
    }
    const int32_t* c = g.deviceCaps;
    if (c[GHWCAP_NV300]) {
        g.res_mask |= 0x20;
        g.best_res = 8;
    }
    g.game_res = !c[GHWCAP_HWTL] ? 4 : !c[GHWCAP_HWPS] ? 5 : c[GHWCAP_HWVS] ? 6 : 5;
    if (opened) ghw_Shutdown();
    s_trial = { 0, 0, 0, -1 };
    if (g.res_mask != 0) {
        RecommendByRate(window, adapter, live);
        SetLiveDetail(live);
    }
    input_ShowCursorOnce();
    if (sys_QuitRequested()) return 0;

    if (g.res_mask == 0) {
        MessageBoxA(window, Text("RESOLUTION_TEST_FAILED"), nullptr, MB_ICONHAND | MB_SETFOREGROUND);
        g.deviceName[0] = 0;
        g.deviceGuid[0] = 0;
        return 0;
    }
    auto passFail = [&](uint32_t bit) { return (g.res_mask & bit) ? pass : fail; };
    auto detected = [](bool yes) { return yes ? "Detected" : "Not Detected"; };
    const int32_t* s = g.detailSuggestion;
    char report[VID_REPORT_TEXT];
    text_FormatData(report, sizeof report, Text("RESOLUTION_TEST_PASSED"), "ssssssssssssssssssssss", passFail(0x2),
        detected(c[GHWCAP_DX8] != 0), passFail(0x4), detected(c[GHWCAP_HWTL] != 0), passFail(0x8),
        detected(c[GHWCAP_MAXTEXTURES] >= 2), passFail(0x10), detected(c[GHWCAP_HWVS] && c[GHWCAP_HWPS]),
        vid_ResolutionText(g.game_res), DetailText(0, live[0]), DetailText(1, live[1]), DetailText(2, live[2]),
        DetailText(3, live[3]), DetailText(4, live[4]), DetailText(5, live[5]), vid_ResolutionText(g.best_res),
        DetailText(0, s[0]), DetailText(1, s[1]), DetailText(2, s[2]), DetailText(3, s[3]), DetailText(4, s[4]),
        DetailText(5, s[5]));
    // The box draws no tab stops: a tab between two columns becomes spaces.
    char shown[VID_REPORT_TEXT];
    size_t n = 0;
    for (const char* p = report; *p && n + 4 < sizeof shown; p++) {
        if (*p != '\t') {
            shown[n++] = *p;
            continue;
        }
        for (int i = 0; i < 4; i++)
            shown[n++] = ' ';
    }
    shown[n] = 0;
    MessageBoxA(window, shown, Text("RESOLUTION_TEST_COMPLETE"), MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    return sys_LookForQuit() ? 0 : 1;
}

VideoDetailInput game_VideoDetailInput()
{
    VideoDetailInput in {};
    GhwCaps caps;
    memset(&caps, 0, sizeof caps);
    if (!ghw_IsInitialised() || ghw_GetCaps(&caps) != 0) return in;
    in.capable = caps.word[GHWCAP_HWTL] != 0;
    in.features = caps.word[GHWCAP_HWVS] != 0 && caps.word[GHWCAP_HWPS] != 0;
    in.videoMemory = (uint32_t)caps.word[GHWCAP_TEXMEMORY];
    return in;
}

static const int64_t k128Mb = 128LL << 20;

int32_t game_SuggestVideoDetail(const VideoDetailInput* in, int32_t w[VIDEO_DETAIL_WORDS])
{
    const bool big = in->videoMemory > k128Mb;
    if (in->capable) {
        const int32_t r[VIDEO_DETAIL_WORDS]
            = { big ? 3 : 2, 2, 0, 2 + (in->features ? 1 : 0), 3, 2, 4, 1, 1, 0 };
        memcpy(w, r, sizeof r);
        return 2;
    }
    const int32_t r[VIDEO_DETAIL_WORDS] = { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 };
    memcpy(w, r, sizeof r);
    return big ? 1 : 0;
}

int32_t game_SuggestVideoDetailByCpu(const VideoDetailInput* in, int32_t w[VIDEO_DETAIL_WORDS])
{
    const int32_t f = in->features ? 1 : 0;
    const bool big = in->videoMemory > k128Mb;
    if (!in->capable) {
        const int32_t r[VIDEO_DETAIL_WORDS] = { 0, 0, 2, 1, 0, 0, 1, 0, 1, 1 };
        memcpy(w, r, sizeof r);
        return 0;
    }
    // Word 3 (texture resolution) and word 7 (antialiasing) hold for both speeds.
    const int32_t texture = big ? 0 : 1;
    if (in->cpuMhz < 680) {
        const int32_t r[VIDEO_DETAIL_WORDS] = { f, 0, texture, 1, 0, 0, 1, 1, 1, 0 };
        memcpy(w, r, sizeof r);
        return f;
    }
    const int32_t fast = in->cpuMhz > 1050 ? 1 : 0;
    const int32_t r[VIDEO_DETAIL_WORDS]
        = { fast && f ? 2 : 1, fast + 1, texture, f + 2, fast && f && big ? 3 : 2, fast + 1, 1, 1, 1, 0 };
    memcpy(w, r, sizeof r);
    return r[4];
}

void game_ApplyDetailSuggestion()
{
    const VideoDetailInput in = game_VideoDetailInput();
    int32_t w[VIDEO_DETAIL_WORDS];
    game_SuggestVideoDetail(&in, w);
    SetLiveDetail(w);
}
