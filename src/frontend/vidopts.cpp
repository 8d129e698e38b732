/*
 * Handles the video options' buttons and sets the display mode they lead to. A button called with
 * value 0 mostly refreshes what it shows; another value steps or toggles its setting in
 * GameSettings at once. A mode change travels further: the accept step compares the settings with
 * s_asked and raises s_pending, the menu update re-enters the menus with s_leaving set, and
 * vidopts_OnMenusDown then does the work. vidopts_SetMode falls back to other modes on a refusal
 * and records the one that took.
 */
#include "frontend/vidopts.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "core/errlog.h"
#include "core/gameloop.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menulist.h"
#include "frontend/menumusic.h"
#include "frontend/menus.h"
#include "frontend/profile.h"
#include "gfx/ghw.h"
#include "mission/movie.h"

// Filled in from outside. Without setMode every mode counts as refused; without videoTest the test
// is skipped.
VidoptsHooks_t VidoptsHooks;

namespace {

enum
{
    RES_LOWEST_KEPT = 4, // 640 x 480: the fallback never goes below it
    RES_CODES = 11, // 0..10
    GAMMA_POSITIONS = 16, // the slider's last position
    // Serves both as the highest mode when no limit is stored and as the bound of the search for
    // the next usable one.
    AA_STEPS = 16,
};

// What the display was last asked to be: the accept buttons compare the
// settings with it.
struct Asked
{
    // 0 until a mode has first been recorded: until then no change is asked for and there is no
    // earlier mode to return to.
    int32_t valid;
    int32_t code, windowed, depth, antialias;
};
Asked s_asked;
int32_t s_pending; // 1 set the mode, 2 re-run the video test
int32_t s_leaving; // the menus are being left for it

// The window flag is brought to 0 or 1 here, so that two non-zero values do not pass for different
// modes.
Asked Wanted()
{
    const GameSettings_t& g = GameSettings;
    return { 1, g.game_res, g.windowed ? 1 : 0, g.bit_depth, g.antialias_mode };
}

bool SameMode(const Asked& a, const Asked& b)
{
    return a.code == b.code && a.windowed == b.windowed && a.depth == b.depth && a.antialias == b.antialias;
}

// The colour depth the display layer takes: 16 or 32 for depth codes 2 and 3.
void NoteDepth()
{
    // Any code other than 2 gives 32.
    GameSettings.colourDepth = GameSettings.bit_depth == 2 ? 16 : 32;
}

// Tries one mode. The hook receives the code alone, so window, depth and antialiasing must be in
// GameSettings before the call. The code stays in game_res even when the mode is refused.
int32_t SetModeNow(int32_t code)
{
    GameSettings.game_res = code;
    NoteDepth();
    const int32_t ok = VidoptsHooks.setMode ? VidoptsHooks.setMode(code) : 0;
    // The display layer stores the code it was given in the same word.
    GameSettings.game_res = code;
    return ok;
}

void Remember()
{
    s_asked = Wanted();
}

// The mode the settings name is not there: struck from the passed ones.
void Strike(int32_t code)
{
    // Codes 3 and 4 are not struck, which keeps 640 x 480 as the floor. Bit 0 of the mask stands
    // for code 3: striking 7 clears bit 4, and a best_res of 7 becomes 6. Striking downwards code
    // by code therefore takes best_res along.
    if (code < 5 || code > 10) return;
    GameSettings.res_mask &= ~(1u << (code - 3));
    if (GameSettings.best_res == code) GameSettings.best_res--;
    res_available[code] = 0;
}

void RefusedBox(int32_t code)
{
    int32_t w = 0, h = 0;
    // The size as the codes name it (display.h's table, kept out of this floor).
    static const int32_t Sizes[][2] = { { 512, 384 }, { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 1024 },
        { 1600, 1200 }, { 1920, 1440 }, { 2048, 1536 } };
    if (code >= 3 && code <= 10) {
        w = Sizes[code - 3][0];
        h = Sizes[code - 3][1];
    }
    char text[256];
    str_Format(text, sizeof text, text_GameStringDef("Vidtest", "MODE_REFUSED", "The display refused %d x %d."), (int)w, (int)h);
    sys_WarnF("%s", text);
    MessageBoxA(SysSettings.mainWindow, text, text_GameStringDef("Vidtest", "RESOLUTION_TEST", "Video"), MB_OK | MB_ICONEXCLAMATION);
}

PilotProfile* Pilot()
{
    return CurrentProfile;
}

// The step of a cycling button: its first parameter when the menu file
// gives one (the down arrow's -1), else the row's.
int32_t StepOf(void* target, int32_t value)
{
    // A value of 0 stays 0, so a refresh does not turn into a step. A parameter that reads as 0 or
    // is no number leaves the row's value in force.
    const MenuButton* b = (const MenuButton*)target;
    if (!value || !b || !b->param1[0]) return value;
    const int32_t step = atoi(b->param1);
    return step ? step : value;
}

void Show(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (b) b->index = value;
}

int32_t Limit(int32_t stored, int32_t fallback)
{
    // The video test fills the limits; without one the file's own ranges hold.
    return stored > 0 ? stored : fallback;
}

// A level stepping by `step` within lo..hi, over one end to the other.
int32_t Wrap(int32_t* field, int32_t step, int32_t lo, int32_t hi)
{
    // With 0..3, stepping up from 3 gives 4 and so 0; stepping down from 0 gives -1 and so 3.
    int32_t v = *field + step;
    if (v > hi) v = lo;
    if (v < lo) v = hi;
    *field = v;
    return v;
}

int32_t Detail(void* target, int32_t value, int32_t* field, int32_t lo, int32_t hi)
{
    // Only a step writes the field; a refresh shows the stored level as it is, even outside
    // lo..hi.
    value = StepOf(target, value);
    if (value) Wrap(field, value, lo, hi);
    Show(target, *field);
    return *field;
}

int32_t Caps(int word)
{
    // A closed device or a failed query reads as 0, which the callers take as the ability being
    // absent.
    if (!ghw_IsInitialised()) return 0;
    GhwCaps caps;
    memset(&caps, 0, sizeof caps);
    return ghw_GetCaps(&caps) == 0 ? caps.word[word] : 0;
}

bool GammaRamp()
{
    return Caps(GHWCAP_FULLSCREENGAMMA) != 0;
}

// -1 until the slider has asked for its position or one was set; vidopts_Gamma then works it out
// from the stored gamma.
int32_t s_gammaPosition = -1;

int32_t GammaPosition()
{
    // The inverse of vidopts_SliderGamma, the last 0.5 rounding to the nearest position: gamma 1.2
    // gives 7.5, cut to 7.
    return (int32_t)((GameSettings.gamma - 0.5f) * 10.0f + 0.5f);
}

void SetGammaPosition(int32_t position)
{
    if (position < 0) position = 0;
    if (position > GAMMA_POSITIONS) position = GAMMA_POSITIONS;
    s_gammaPosition = position;
    const float gamma = vidopts_SliderGamma(position);
    // An exact comparison will do, as one position gives the same float each time; the device is
    // left alone when nothing changes.
    if (gamma != GameSettings.gamma) {
        GameSettings.gamma = gamma;
        ghw_SetGamma(gamma);
    }
}

void ReenterMenus()
{
    Frontend.reopenScreen = 1;
    // The depth is noted before the push, so it is that of the stack without the new entry.
    Frontend.historyMark = StateStack.depth;
    game_PushState(&MainMenuState);
}

// Runs with the menus down. Sound is stopped and disabled before the device is shut down, and
// comes back only after the test and the new mode.
void Retest()
{
    audio_StopAll();
    menumusic_Stop();
    Sleep(500);
    audio_Disable();
    Sleep(500);
    ghw_Shutdown();
    if (VidoptsHooks.videoTest) VidoptsHooks.videoTest();
    // Comes before vidopts_SetMode, which takes its code from game_res.
    cfgfile_ValidateResolution();
    vidopts_SetMode();
    audio_SetOutputMode(GameSettings.audio_channels);
    audio_Enable();
    cfgfile_Clamp();
}

} // namespace

float vidopts_SliderGamma(int32_t position)
{
    return 0.5f + 0.1f * (float)position;
}

int32_t vidopts_SetMode()
{
    const Asked before = s_asked;
    const Asked wanted = Wanted();
    const int32_t code = GameSettings.game_res;
    // The second call is made only when the first fails.
    if (SetModeNow(code) || SetModeNow(code)) {
        Remember();
        return 1;
    }
    Strike(code);
    RefusedBox(code);
    // Back to what ran, when something ran.
    if (before.valid && !SameMode(before, wanted)) {
        // Restored before the attempt, because SetModeNow derives colourDepth from bit_depth and
        // is itself given only the resolution code.
        GameSettings.windowed = before.windowed;
        GameSettings.bit_depth = before.depth;
        GameSettings.antialias_mode = before.antialias;
        if (SetModeNow(before.code)) {
            Remember();
            return 0;
        }
    }
    // With code 7 refused this tries 6, 5 and 4 in turn; a refused 4 or lower has nothing left to
    // try here.
    for (int32_t c = code - 1; c >= RES_LOWEST_KEPT; c--) {
        if (SetModeNow(c)) {
            Remember();
            return 0;
        }
        Strike(c);
    }
    sys_WarnF("Display: no display mode could be set");
    return 0;
}

void vidopts_NoteMode()
{
    Remember();
}

void vidopts_ApplyDisplayMode()
{
    // A difference replaces a waiting video test with a plain mode change; without one, whatever
    // is waiting stays.
    if (s_asked.valid && !SameMode(s_asked, Wanted())) s_pending = 1;
}

int32_t vidopts_ChangePending()
{
    return s_pending;
}

int32_t vidopts_ApplyPending()
{
    // s_pending stays set until the menus are down, so s_leaving is what keeps a further update
    // from pushing the menus a second time.
    if (!s_pending || s_leaving) return 0;
    // The menus hold the device's fonts and pictures: the mode changes once
    // they are down, as "MainMenu" is entered again.
    s_leaving = 1;
    ReenterMenus();
    return 1;
}

void vidopts_OnMenusDown()
{
    // An entry to the menus that vidopts_ApplyPending did not cause changes nothing, and a waiting
    // request stays waiting.
    if (!s_leaving) return;
    const int32_t what = s_pending;
    s_leaving = 0;
    s_pending = 0;
    if (what == 2) {
        Retest();
        return;
    }
    // From 1280 x 1024 up antialiasing is set to none, the same limit at which vidopts_AntiAlias
    // disables its buttons.
    if (GameSettings.game_res >= 7) GameSettings.antialias_mode = 1;
    vidopts_SetMode();
    // The file keeps what runs (a refused mode is not written as chosen).
    cfgfile_Write();
}

int32_t vidopts_Retest(void*, int32_t value)
{
    // Only notes the request; the test runs from vidopts_OnMenusDown.
    if (value) s_pending = 2;
    return 1;
}

int32_t vidopts_Resolution(void* target, int32_t value)
{
    int32_t code = GameSettings.game_res;
    value = StepOf(target, value);
    if (value) {
        const int32_t start = code;
        // Looks for the next available code, round the ends. With only 4 and 6 available, a step
        // of 1 from 6 passes 10 and 0 and stops at 4. The count ends the search when a larger step
        // misses the start: by 2 from 5 it goes 7, 9, 0, 2 and on through even codes.
        for (int32_t i = 0; i < RES_CODES; i++) {
            code += value;
            if (code > 10) code = 0;
            if (code < 0) code = 10;
            if (code == start) break;
            if (res_available[code]) {
                GameSettings.game_res = code;
                break;
            }
        }
    }
    Show(target, GameSettings.game_res);
    return GameSettings.game_res;
}

int32_t vidopts_AntiAlias(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    GameSettings_t& g = GameSettings;
    const int32_t max = Limit(g.max_antialias_mode, AA_STEPS);
    // Bit n: mode n (2..16 samples) runs on the device; mode 1 (none) always.
    const uint32_t mask = 2u | (uint32_t)Caps(GHWCAP_AAMASK);
    value = StepOf(target, value);
    if (value) {
        int32_t m = g.antialias_mode;
        // Mode 1 has its bit set in the mask, so stepping by one finds a stop. With modes 2 and 4
        // offered and a maximum of 16, 2 steps up to 4, and 4 runs past 16 to 1.
        for (int32_t i = 0; i < AA_STEPS; i++) {
            m += value;
            if (m > max) m = 1;
            if (m <= 0) m = max;
            if (mask & (1u << m)) break;
        }
        g.antialias_mode = m;
    } else {
        // Choosing needs a device mode above 1, a limit above 1 and a resolution below code 7; the
        // partner button follows the same rule.
        const bool on = mask > 2u && max > 1 && g.game_res < 7;
        menu_Enable(b, on);
        menu_Enable(menu_Partner(b), on);
    }
    // A disabled button shows mode 1, while the setting keeps the player's choice.
    const int32_t shown = (b && b->state == MENU_STATE_DISABLED) ? 1 : g.antialias_mode;
    Show(target, shown);
    return shown;
}

int32_t vidopts_BitDepth(void* target, int32_t value)
{
    int32_t& d = GameSettings.bit_depth;
    value = StepOf(target, value);
    if (value) {
        d += value;
        // Two codes in a ring: 3 + 1 = 4 becomes 2, and 2 - 1 = 1 becomes 3.
        if (d < 2 || d > 3) d = d > 1 ? 2 : 3;
    } else {
        menu_Enable((MenuButton*)target, GameSettings.hw3d_matchz == 0);
    }
    Show(target, d);
    return d;
}

int32_t vidopts_GammaSlider(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    // -1 is a question, not a position: the bar is placed at the current gamma and the last
    // position is returned, or 0 when the device has no gamma ramp.
    if (value == -1) {
        if (!GammaRamp()) return 0;
        s_gammaPosition = GammaPosition();
        if (bar) bar->position = s_gammaPosition;
        return GAMMA_POSITIONS;
    }
    if (value >= 0 && value <= GAMMA_POSITIONS) SetGammaPosition(value);
    return 0;
}

int32_t vidopts_Gamma(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!value) {
        menu_Enable(b, GammaRamp());
        return 1;
    }
    value = StepOf(target, value);
    // With a bar attached, the bar is moved and the gamma is not set here.
    if (b && b->scrollBar) {
        menu_ScrollBy(b->scrollBar, value);
        return 1;
    }
    SetGammaPosition((s_gammaPosition < 0 ? GammaPosition() : s_gammaPosition) + value);
    return 1;
}

int32_t vidopts_TerrainDetail(void* target, int32_t value)
{
    const GameSettings_t& g = GameSettings;
    return Detail(target, value, &GameSettings.terrain_detail, 0, Limit(g.max_terrain_detail, 3));
}

int32_t vidopts_ObjectDetail(void* target, int32_t value)
{
    const GameSettings_t& g = GameSettings;
    return Detail(target, value, &GameSettings.object_detail, 0, Limit(g.max_object_detail, 2));
}

int32_t vidopts_TextureQuality(void* target, int32_t value)
{
    // Here the lower end comes from the settings and the upper is fixed.
    return Detail(target, value, &GameSettings.texture_res, GameSettings.min_texture_res, 2);
}

int32_t vidopts_WaterQuality(void* target, int32_t value)
{
    const GameSettings_t& g = GameSettings;
    // The lowest water level is 1, not 0.
    return Detail(target, value, &GameSettings.water_quality, 1, Limit(g.max_water_quality, 3));
}

int32_t vidopts_ShadowQuality(void* target, int32_t value)
{
    const GameSettings_t& g = GameSettings;
    return Detail(target, value, &GameSettings.shadow_quality, 0, Limit(g.max_shadow_quality, 3));
}

int32_t vidopts_ParticleDensity(void* target, int32_t value)
{
    const GameSettings_t& g = GameSettings;
    return Detail(target, value, &GameSettings.particle_density, 0, Limit(g.max_particle_density, 2));
}

int32_t vidopts_Windowed(void* target, int32_t value)
{
    // Only the lowest bit counts: 1 and -1 both flip the flag, 0 keeps it. The display follows
    // once the change is accepted.
    GameSettings.windowed = (GameSettings.windowed ? 1 : 0) ^ (value & 1);
    menu_SetChecked((MenuButton*)target, GameSettings.windowed == 1);
    Show(target, GameSettings.windowed);
    return GameSettings.windowed;
}

// The pilot's movie switches: the parameter toggles the flag, which shows.
static int32_t PilotFlag(void* target, int32_t value, int32_t PilotProfile::*flag)
{
    PilotProfile* p = Pilot();
    if (!p) return 0;
    // A value of 0 leaves the flag alone, and 1 flips it between 0 and 1.
    p->*flag ^= value;
    menu_SetChecked((MenuButton*)target, p->*flag != 0);
    Show(target, p->*flag);
    return p->*flag;
}

int32_t vidopts_PlayCredits(void* target, int32_t value)
{
    return PilotFlag(target, value, &PilotProfile::playCredits);
}

int32_t vidopts_PlayIntro(void* target, int32_t value)
{
    return PilotFlag(target, value, &PilotProfile::playIntro);
}

int32_t vidopts_PlayCreditsNow(void*, int32_t value)
{
    if (value) frontend_PushScreen("Credits");
    return 1;
}

int32_t vidopts_PlayMovieNow(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (!b) return 0;
    if (value) {
        if (b->param1[0] && GameSettings.no_anim != 1) movie_Launch(b->param1);
        return 1;
    }
    if (b->state == MENU_STATE_DISABLED) return 1;
    // The second parameter packs a condition as campaign x 100 + level: 203 needs a best of at
    // least 3 in campaign 2. Empty or 0 means no condition.
    const int32_t n = b->param2[0] ? atoi(b->param2) : 0;
    if (n <= 0) return 1;
    PilotProfile* p = Pilot();
    if (p && p->allMissionsUnlocked) {
        b->param2[0] = 0; // this pilot sees every movie: the condition goes for good
        return 1;
    }
    const int32_t campaign = n / 100;
    // No pilot, or a campaign beyond the table, counts as a best of 0, which disables the button
    // unless the level part is 0 too.
    const int32_t best = p && campaign < PROFILE_CAMPAIGNS ? p->campaignBest[campaign] : 0;
    if (best < n % 100) b->state = MENU_STATE_DISABLED;
    return 1;
}
