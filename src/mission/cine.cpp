// The cinematic playback and the mission endings: see cine.h.
#include "mission/cine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/gfont.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/imgfile.h"
#include "hud/hudfont.h"
#include "hud/hudtext.h"
#include "hud/overlay.h"
#include "mission/cineevent.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/save.h"
#include "mp/sptally.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/console.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "world/dcb.h"
#include "world/saverq.h"

// The state of the running ending. The start functions set kind after the events are in place, and
// cine_Tick picks UpdateWin or UpdateLose by it.
CineEnding_t CineEnding;

namespace {

enum : int32_t
{
    // A cinematic file is a page or two of text; one past this is refused.
    CINE_FILE_MAX = 1 << 20,
    IMAGE_MATERIAL_FLAGS = 0x300621,
    IMAGE_TEXTURE_FLAGS = 0x40000,
};

// What the playback keeps between ticks and frames. cine_Stop releases the fonts, while the black
// picture, the target and its material stay until cine_FreeTargets.
struct Playback
{
    // Set when a cinematic or an ending starts; cleared by cine_Stop, or by Running once the tick
    // reaches the end of the list.
    int32_t active;
    int32_t overlayDrawn; // set by every 2-D pass; the endings' screens wait for it
    int32_t worldHeld; // an ending's screen holds the world behind it
    char fileName[CINE_FILE_NAME];
    HudFont fonts[CINE_FONT_SLOTS];
    GImage* black; // the letterbox bars
    GTarget* target; // a cross-fade's second view
    GMaterial* targetMaterial;
    // Pixel rectangles worked out by Layout, each as left, top, right, bottom.
    int32_t topBar[4], bottomBar[4], picture[4];
};
Playback s_play;

const char* CineText(const char* id)
{
    return text_MissionString("CineText", id);
}

Dcb* ObjectOf(int32_t missionId)
{
    return dcb_FindInPools(missionId, DCB_IN_PEOPLE | DCB_IN_MOVING | DCB_IN_STATIC | DCB_IN_MARKERS);
}

// The counters' tick as each reaches its target.
void CounterSound()
{
    snd_Play2D(snd_FindTrigger("EPILOG_COUNT"));
}

// A cross-fade scales the loop's time backlog while a cinematic plays: up
// by 1.66 at its start and back by the inverse at its end.
void CrossFade(int32_t finished)
{
    if (s_play.active) game_ScaleTimeBacklog(finished ? 0.60240966f : 1.66f);
}

// Must run before cinematic text is read or an ending adds events, so that the event code finds
// its callbacks. Running it again just stores the same pointers.
void InstallHooks()
{
    CineEventHooks.text = CineText;
    CineEventHooks.object = ObjectOf;
    CineEventHooks.counterSound = CounterSound;
    CineEventHooks.crossFade = CrossFade;
}

void FreeImage(GImage** image)
{
    if (*image) gimg_Destroy(*image);
    *image = nullptr;
}

// Frees the pictures and clears their pointers but leaves the events in the list, so a second call
// finds nothing to free.
void ReleaseEvents()
{
    for (CineEvent* e = CineList.head; e; e = e->next) FreeImage(&e->image);
}

// Release every event, then delete them all.
void DeleteEvents()
{
    // The pictures go first, while the list can still be walked to reach them.
    ReleaseEvents();
    cine_DeleteAll();
}

void FreeFont(int32_t slot)
{
    if (s_play.fonts[slot].font) hud_FontFree(&s_play.fonts[slot]);
}

void Layout()
{
    const int32_t x0 = Screen.clipX0, y0 = Screen.clipY0, x1 = Screen.clipX1, y1 = Screen.clipY1;
    const int32_t w = x1 - x0, h = y1 - y0;
    // The height of one bar around a 16:9 picture. With the clip at 0..1023 by 0..767, w * 9 / 16
    // is 575 and g is (767 - 575) >> 1 = 96, so the picture runs from row 96 to row 671.
    const int32_t g = (h - w * 9 / 16) >> 1;
    const int32_t top[4] = { x0, y0, x1, y0 + g }, bottom[4] = { x0, y1 - g, x1, y1 },
                  pic[4] = { x0, y0 + g, x1, y1 - g };
    memcpy(s_play.topBar, top, sizeof top);
    memcpy(s_play.bottomBar, bottom, sizeof bottom);
    memcpy(s_play.picture, pic, sizeof pic);
}

// A picture of one colour (the stand-in of a picture that cannot be read).
GImage* PlainImage(uint32_t colour)
{
    // Sixteen pixels are enough, because gimg_Draw is given the rectangle to fill. The result is
    // null when the image cannot be made.
    uint32_t px[16];
    for (uint32_t& p : px) p = colour;
    GImage* g = gimg_Create();
    if (g && gimg_SetPixels(g, px, 4, 4, IMAGE_MATERIAL_FLAGS, IMAGE_TEXTURE_FLAGS) != 0) FreeImage(&g);
    return g;
}

GImage* PictureImage(const char* fileName)
{
    ImageBuffer b {};
    // The file is tried as PCX and then as TGA, whatever its extension. The pixel buffer is
    // released on both ways out.
    if (pcx_Read(&b, fileName) != 0 && tga_Read(&b, fileName) != 0) {
        tex_FreeImage(&b);
        return PlainImage((uint32_t)CINE_MISSING_PICTURE);
    }
    GImage* g = gimg_Create();
    if (g && gimg_SetPixels(g, b.pixels, (uint32_t)b.width, (uint32_t)b.height, IMAGE_MATERIAL_FLAGS,
                 IMAGE_TEXTURE_FLAGS) != 0)
        FreeImage(&g);
    tex_FreeImage(&b);
    return g;
}

// A font slot's font: "couri20b.fnt" (every slot reads the same file). A
// typed text without that file falls back to the slot's system font (slot
// 0's is Courier New, 20 points, bold; the other slots name none).
void NeedFont(int32_t slot, bool typed)
{
    // Slots outside the array are left alone: FontOf maps -1 to -3 to the HUD's fonts. A slot that
    // has its font is not loaded again.
    if (slot < 0 || slot >= CINE_FONT_SLOTS || s_play.fonts[slot].font) return;
    // Stops here when the file loaded, and also when the system font may not replace it: for a
    // text that is not typed, or a slot other than 0.
    if (hud_FontLoad(&s_play.fonts[slot], "couri20b.fnt", 65536) == 0 || !typed || slot != 0) return;
    GFont* f = gfont_Create();
    if (f && f->InitFromSystemFont("Courier New", 20, 9) != 0) {
        gfont_Destroy(f);
        f = nullptr;
    }
    // If the system font fails too, f is null and the slot stays empty; FontOf then returns null
    // and the text is not drawn.
    s_play.fonts[slot] = HudFont { f, 1.0f, 1.0f };
}

// Without a graphics device the events still run, but Prepare gives them no pictures or fonts and
// Drawn does not wait.
bool HasDisplay()
{
    return ghw_GetDevice() != nullptr;
}

void Prepare(CineEvent* e)
{
    cine_PrepareEvent(e);
    if (!HasDisplay()) return;
    // An event that has its picture keeps it, so PrepareAll can pass over events prepared earlier
    // without loading them twice.
    if (e->kind == CINE_IMAGEFADE && !e->image) {
        if (e->fadeSource == 0)
            e->image = PictureImage(e->fileName);
        else
            e->image = PlainImage(e->fadeSource == 1 ? e->colour : (uint32_t)CINE_MISSING_PICTURE);
    } else if (e->kind == CINE_TELETYPE || e->kind == CINE_TEXTFADE) {
        NeedFont(e->font, e->kind == CINE_TELETYPE);
    }
}

void PrepareAll()
{
    for (CineEvent* e = CineList.head; e; e = e->next) Prepare(e);
}

// Reads a cinematic file into the list: plain text, or scrambled behind
// the keyed files' head. false when it is missing, empty or too large.
bool ReadFile(const char* name)
{
    const int32_t size = file_FileSizeEx(name);
    if (!file_Exists(name) || size <= 0 || size > CINE_FILE_MAX) return false;
    // One byte more than the file, for the terminator written after the read.
    std::vector<char> text((size_t)size + 1);
    // A short read counts as a failure, so a partly read file does not reach the parser.
    if (file_RawLoaderBoundedEx(name, text.data(), size) != size) return false;
    text[(size_t)size] = 0;
    InstallHooks();
    // A file that names no camera of its own starts in the player's view.
    CineList.primaryCamera = 0;
    cine_ReadText(text.data(), (size_t)size);
    // Taken after the parse, because the text may have chosen a primary camera.
    CineView.mainCamera = CineList.primaryCamera;
    return true;
}

// Sets the view back to the list's primary camera with no second view and no letterbox. Callers
// that want the player's own view set mainCamera to 0 afterwards.
void ResetView()
{
    CineView_t& v = CineView;
    v.mainCamera = CineList.primaryCamera;
    v.secondView = 0;
    v.secondCamera = 0;
    v.blend = 0;
    v.letterboxFading = v.letterboxShown = 0;
    v.letterboxLevel = 0;
}

// The mission file's name with another extension.
void MissionFile(char* out, size_t cap, const char* ext)
{
    // Cuts the copy at its last dot and appends ext, so "abc.xyz" with ".cin" becomes "abc.cin". A
    // name without a dot just gets ext added.
    str_Copy(out, cap, MissionFileName);
    char* dot = strrchr(out, '.');
    if (dot) *dot = 0;
    str_Append(out, cap, ext);
}

// An ending replaces whatever plays.
void BeginEnding()
{
    InstallHooks();
    CineEnding = CineEnding_t {};
    DeleteEvents();
    FreeFont(0);
    s_play.fileName[0] = 0;
    // One tick before 0, so that events starting at tick 0 still lie ahead.
    CineList.tick = -1;
    ResetView();
}

void Activate()
{
    s_play.active = 1;
}

// ---- the screens the endings build ----

const char* Epilog(const char* key)
{
    return text_GameString("Epilog", key);
}

void BuildWinScreen()
{
    // The list is already running, so the screen's times count from the current tick. White rises
    // for 32 ticks from o + 1, then fades away from o + 33 while the picture holds.
    const int32_t o = CineList.tick;
    const int32_t hold = CINE_SCREEN_TICKS;
    Prepare(cine_AddImageFade(o + 1, 32, "", CINE_FADE_IN, 0, 1, 0x00FFFFFFu, 0));
    Prepare(cine_AddImageFade(o + 33, 32, "", CINE_FADE_OUT, 0, 1, 0x00FFFFFFu, 0));
    Prepare(cine_AddImageFade(o + 33, hold, "lro_Epil.tga", CINE_FADE_STAY, 0, 0, 0, 0));
    // Zeroed first, then filled by CineStatsHook when one is set, otherwise by sptally_Lines.
    CineStats st {};
    (CineStatsHook ? CineStatsHook : sptally_Lines)(&st);
    // Keeps the count between 0 and the total. The inner max matters because std::clamp is
    // undefined when its upper bound is below the lower one.
    const int32_t enemies = std::clamp(st.enemyDown, 0, std::max(0, st.enemyTotal));
    struct Row
    {
        const char* key;
        int32_t value, total;
    };
    // A total of -1 marks a row that has none.
    const Row rows[] = {
        { "STREPILOG_OBJECTIVEBONUS", st.objectivesDone, st.objectivesTotal },
        { "STREPILOG_ENEMYUNITS", enemies, st.enemyTotal },
        { "STREPILOG_TEAMUNITS", st.teamLost, -1 },
        { "STREPILOG_FRIENDLYUNITS", st.friendlyLost, -1 },
        { "STREPILOG_SAVEGAME_BONUS", st.saveBonus, -1 },
    };
    // The rows start 60 ticks apart, from o + 157 to o + 397, at heights 160 to 352. The key text
    // at o + 457 follows the last row by the same step.
    for (int32_t i = 0; i < 5; i++)
        cine_AddCounter(o + 157 + 60 * i, hold, Epilog(rows[i].key), rows[i].value, rows[i].total,
            (float)(160 + 48 * i), CINE_FLAG_RENDER_LAST);
    // Added empty; its text is then written through CineList.tail, which relies on the new event
    // being the last in the list.
    Prepare(cine_AddTextFade(o + 457, hold, "", 0, 620, 1024, 100, -2, 140, 140, CINE_FLAG_RENDER_LAST));
    // The key text is the game's, not the mission's.
    if (CineEvent* e = CineList.tail) str_Copy(e->text, sizeof e->text, Epilog("STREPILOG_KEYINFO"));
}

// Adds a text across the full 1024 width that holds for the screen's time. The result is null when
// no event could be added.
CineEvent* ScreenText(int32_t start, const char* text, float y, int32_t fadeIn)
{
    CineEvent* e = cine_AddTextFadeOf(start, CINE_SCREEN_TICKS, text, 0, y, 1024, 100, -2, fadeIn, 140,
        CINE_FLAG_RENDER_LAST);
    if (e) Prepare(e);
    return e;
}

void BuildLoseScreen()
{
    // The white fade starts at o + 249 and takes 32 ticks, so b = o + 281 is the moment it is
    // complete and the picture can appear behind it.
    const int32_t o = CineList.tick, b = o + 281;
    Prepare(cine_AddImageFade(o + 249, 32, "", CINE_FADE_IN, 0, 1, 0x00FFFFFFu, 0));
    Prepare(cine_AddImageFade(b, 32, "", CINE_FADE_OUT, 0, 1, 0x00FFFFFFu, 0));
    Prepare(cine_AddImageFade(b, CINE_SCREEN_TICKS, "lro_Epl2.tga", CINE_FADE_STAY, 0, 0, 0, 0));
    ScreenText(b, text_GameString("Overlays", "ZEDEDUV2"), 120, 100);
    // The epilogue text wins over the end-game text; when both are empty the line is left out.
    const char* outcome = OvrEpilogueText[0] ? OvrEpilogueText : OvrEndGameText;
    if (outcome[0]) ScreenText(b, outcome, 160, 140);
    // With no saves allowed the count stays 0, which leaves out both the slot lines and the second
    // key text.
    const int32_t saves = SavesAllowed > 0 ? ovr_CountSavedGames() : 0;
    int32_t lines = 0;
    // Slots count from 1 and at most ten are listed, each 32 ticks later and 32 lower than the one
    // before. Slot 3 starts at b + 96 at height 294.
    for (int32_t i = 1; i <= saves && i <= 10; i++) {
        char line[128];
        ovr_GetSaveSlotInfo(i, line, sizeof line);
        ScreenText(b + 32 * i, line, (float)(230 + 32 * (i - 1)), 140);
        lines++;
    }
    // The key texts wait for the slot lines: with four lines b2 is b + 128 and the first key text
    // starts at b + 252.
    const int32_t b2 = b + 32 * lines;
    ScreenText(b2 + 124, Epilog("STREPILOG_KEYINFO"), 600, 140);
    if (saves > 0) ScreenText(b2 + 186, Epilog("STREPILOG_KEYINFO2"), 632, 140);
}

// The screen holds for its time, then the mission is left as its Return
// would leave it.
void HoldScreen()
{
    // Called once a tick after the screen is built; the end code is set on the first call past the
    // limit and again on each later one.
    if (++CineEnding.timer > CINE_ENDING_HOLD_TICKS) MissionEndCode = 1;
}

// The screens wait until the 2-D layer has been drawn once, so that they
// are built over a frame the player saw; a machine without a display draws
// none and does not wait.
bool Drawn()
{
    return s_play.overlayDrawn || !HasDisplay();
}

// Step 0 waits for endTick, step 4 for a drawn frame, and step 5 holds the finished screen.
void UpdateWin()
{
    CineEnding_t& e = CineEnding;
    // The new step is tested just below, so the screen can be built in this same tick. If no frame
    // has been drawn yet, step 4 tries again on the next.
    if (e.step == 0 && CineList.tick >= e.endTick) e.step = 4;
    if (e.step == 4) {
        if (!Drawn()) return;
        s_play.worldHeld = 1;
        BuildWinScreen();
        e.step = 5;
    } else if (e.step == 5) {
        HoldScreen();
    }
}

// Step 0 lets one tick pass, step 1 waits for a drawn frame and builds the screen, and the last
// step holds it.
void UpdateLose()
{
    CineEnding_t& e = CineEnding;
    if (e.step == 0) {
        e.step = 1;
    } else if (e.step == 1) {
        if (!Drawn()) return;
        s_play.worldHeld = 1;
        BuildLoseScreen();
        // Ends speech and sounds that began after cine_StartLoseEnding silenced them.
        dlg_ResetActive();
        snd_StopAllChannels();
        e.step = 2;
    } else {
        HoldScreen();
    }
}

int32_t EndOfList()
{
    int32_t first = 0, end = 0;
    cine_Span(&first, &end);
    return end;
}

// Whether the cinematic still runs; at its end it stops being active.
bool Running()
{
    if (!s_play.active) return false;
    // The end is measured anew on each call, so events added while running, such as an ending's
    // screen, prolong the cinematic.
    if (CineList.tick < EndOfList()) return true;
    // Asking has a side effect: the first call at or past the end switches the playback off. The
    // events stay in the list until it is cleared.
    s_play.active = 0;
    s_play.worldHeld = 0;
    return false;
}

void SetPlayingFlag()
{
    // The world holds while a cinematic plays and behind an ending's
    // screen; the winning ending's own view leaves it running.
    const bool running = Running();
    // During an ending the flag is 0 until UpdateWin or UpdateLose sets worldHeld and builds the
    // screen.
    CinePlaying = running && (CineEnding.kind == CINE_ENDING_NONE || s_play.worldHeld) ? 1 : 0;
}

// Used by cine_Play when the cinematic cannot be read: the list becomes one picture fading out
// over 93 ticks in the player's own view.
void ShowStill(const char* picture)
{
    CineEnding.kind = CINE_ENDING_NONE;
    DeleteEvents();
    FreeFont(0);
    s_play.fileName[0] = 0;
    CineView.mainCamera = 0;
    if (CineEvent* e = cine_AddImageFade(0, 93, picture, CINE_FADE_OUT, 0, 0, 0, 0)) e->generated = 1;
    CineList.primaryCamera = 0;
    PrepareAll();
}

void AddLoadingSequence()
{
    if (CineEvent* e = cine_AddImageFade(0, 93, "loadscrn.pcx", CINE_FADE_OUT, 23, 0, 0, 0)) e->generated = 1;
    if (CineEvent* e = cine_AddLetterbox(0, 62, CINE_FADE_IN)) e->generated = 1;
    // Measured with the cinematic's own events in the list, so the closing letterbox starts where
    // all of them have ended.
    const int32_t end = EndOfList();
    if (CineEvent* e = cine_AddLetterbox(end, 62, CINE_FADE_OUT)) e->generated = 1;
}

void AddLocaleText()
{
    // Tick 93 is when the loading picture of AddLoadingSequence has run its time.
    if (CineEvent* e = cine_AddTeletype(93, 372, "LOCALE", 40, 600, 0)) e->generated = 1;
}

// ---- drawing ----

float SX(float x)
{
    // Event positions are on a 1024 by 768 page that is stretched over the clip rectangle. With
    // the clip at 0..1919, x 512 becomes 959.5.
    return x * (float)(Screen.clipX1 - Screen.clipX0) / 1024.0f + (float)Screen.clipX0;
}

float SY(float y)
{
    return y * (float)(Screen.clipY1 - Screen.clipY0) / 768.0f + (float)Screen.clipY0;
}

uint32_t Alpha(float level)
{
    // The level becomes the top byte of a colour: 0.5 gives 127, that is 0x7F000000. Clamping
    // keeps values outside 0..1 from spilling out of that byte.
    return (uint32_t)(std::clamp(level, 0.0f, 1.0f) * 255.0f) << 24;
}

HudFont* FontOf(int32_t index, bool hudFonts)
{
    HudFont* f = nullptr;
    // Indexes from 0 are the cinematic's own slots; with hudFonts set, -1, -2 and -3 mean HudFonts
    // 0, 1 and 2. A font that is not loaded gives null, and the callers then draw nothing.
    if (index >= 0 && index < CINE_FONT_SLOTS)
        f = &s_play.fonts[index];
    else if (hudFonts && index >= -3 && index <= -1)
        return HudFonts[-index - 1].font ? &HudFonts[-index - 1] : nullptr;
    if (!f || !f->font) return nullptr;
    // The cinematic's fonts are sized for a screen 640 wide, so at 1280 they are drawn at twice
    // the size. The HUD's fonts return above with their own scale.
    f->scaleX = f->scaleY = (float)Screen.width / 640.0f;
    return f;
}

void DrawTeletype(const CineEvent* e, int32_t tick)
{
    HudFont* f = FontOf(e->font, false);
    if (!f) return;
    // Two bytes beyond the text leave room for the cursor and the terminator.
    char shown[CINE_TEXT + 2];
    str_CopyN(shown, sizeof shown, e->text, (size_t)std::max(0, e->shown));
    // The cursor shows while bit 3 or 4 of the tick is set: hidden for 8 ticks, then shown for 24.
    if (tick & 0x18) str_Append(shown, sizeof shown, "_");
    const int32_t lineHeight = hud_TextHeight('A', f);
    int32_t y = (int32_t)SY(e->y);
    // Splits the local copy in place at each line feed and drops a carriage return. The last line
    // has no line feed, so next is null and the loop ends.
    for (char* line = shown; line;) {
        char* next = strchr(line, '\n');
        if (next) *next++ = 0;
        if (char* cr = strchr(line, '\r')) *cr = 0;
        hud_DrawTextAlpha(f, (int32_t)SX(e->x), y, line, 0xFF808080u, 0);
        y += lineHeight;
        line = next;
    }
}

void DrawTextFade(const CineEvent* e)
{
    HudFont* f = FontOf(e->font, true);
    if (!f || e->alpha <= 0) return;
    hud_DrawTextBox(e->text, f, (int32_t)SX(e->x), (int32_t)SY(e->y), (int32_t)SX(e->x + e->width),
        (int32_t)SY(e->y + e->height), HUDTEXT_ALIGN_CENTRE, 0x00FFFFFFu | Alpha(e->alpha), 0);
}

void DrawCounter(const CineEvent* e, int32_t tick)
{
    if (tick < e->start) return;
    HudFont* f = FontOf(-2, true);
    if (!f) return;
    const int32_t y = (int32_t)SY(e->y);
    hud_DrawTextAlpha(f, (int32_t)SX(e->xs[0]), y, e->label, 0xFFFFFFFFu, 0);
    char n[48];
    // A negative value leaves this column empty, and a negative total shows the value without a
    // slash.
    if (e->value >= 0) {
        if (e->total >= 0)
            str_Format(n, sizeof n, "%ld/%ld", (long)e->value, (long)e->total);
        else
            str_Format(n, sizeof n, "%ld", (long)e->value);
        hud_DrawTextRightAlpha(f, (int32_t)SX(e->xs[1]), y, n, 0xFFFFFFFFu, 0);
    }
    // The counting number is left out when target and countStep are both -1.
    if (e->target != -1 || e->countStep != -1) {
        str_Format(n, sizeof n, "%ld", (long)e->number);
        hud_DrawTextRightAlpha(f, (int32_t)SX(e->xs[2]), y, n, 0xFFFFFFFFu, 0);
    }
}

// The second view over the picture, through the target's own material.
void DrawSecondView(const CineEvent* e, int32_t tick)
{
    const CineView_t& v = CineView;
    // The sum is made in 64 bits so that a late start with a long duration cannot overflow. The
    // last tick still counts.
    if (tick < e->start || tick > e->start + (int64_t)e->duration || !v.secondView) return;
    if (!s_play.target || !s_play.targetMaterial) return;
    static const float kWhole[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    // The right edge comes from the inclusive clip and needs one pixel more. The bottom edge is
    // the row where the lower bar begins and needs none.
    const float r[4] = { (float)s_play.picture[0], (float)s_play.picture[1], (float)s_play.picture[2] + 1,
        (float)s_play.picture[3] };
    ghw_SetDrawColor(0x7F7F7Fu | Alpha(v.blend));
    gmat_Select(s_play.targetMaterial, 0x700000); // no depth, no culling
    gtarget_SetTexture(s_play.target, 0);
    gdraw_TexturedRect(kWhole, r);
}

void DrawEvent(const CineEvent* e, int32_t tick)
{
    switch (e->kind) {
    case CINE_EDITFADE:
        DrawSecondView(e, tick);
        break;
    case CINE_IMAGEFADE: {
        // Drawn while started: before its first tick a fade has no level.
        if (!e->image || tick < e->start || tick > e->start + (int64_t)e->duration) break;
        // The clip's edges are inclusive, the picture's rectangle is not.
        const int32_t r[4] = { Screen.clipX0, Screen.clipY0, Screen.clipX1 + 1, Screen.clipY1 + 1 };
        if (e->level > 0) gimg_Draw(e->image, r, 0x7F7F7Fu | Alpha(e->level));
        break;
    }
    case CINE_TELETYPE:
        if (tick >= e->start && tick <= e->start + (int64_t)e->duration) DrawTeletype(e, tick);
        break;
    case CINE_TEXTFADE:
        if (tick >= e->start && tick <= e->start + (int64_t)e->duration) DrawTextFade(e);
        break;
    // There is no test for an end here or in DrawCounter, so a counter stays on the screen once it
    // has started.
    case CINE_COUNTER:
        DrawCounter(e, tick);
        break;
    default:
        break;
    }
}

void DrawBars(uint32_t alpha)
{
    // Made at the first use and kept for later cinematics; if that fails, the bars are skipped and
    // tried again at the next draw.
    if (!s_play.black) s_play.black = PlainImage(0xFF000000u);
    if (!s_play.black) return;
    // The bars' rectangles take their last pixel row in.
    int32_t top[4] = { s_play.topBar[0], s_play.topBar[1], s_play.topBar[2] + 1, s_play.topBar[3] };
    int32_t bottom[4] = { s_play.bottomBar[0], s_play.bottomBar[1], s_play.bottomBar[2] + 1, s_play.bottomBar[3] + 1 };
    gimg_Draw(s_play.black, top, alpha);
    gimg_Draw(s_play.black, bottom, alpha);
}

} // namespace

// Null unless someone sets it; BuildWinScreen then takes its figures from sptally_Lines.
void (*CineStatsHook)(CineStats* out);
// Nonzero keeps cine_LoadMissionCinematics from playing a mission's opening.
int32_t CineOpeningsOff;

// ---- mission start, ticks, teardown ----

void cine_Load()
{
    Layout();
    // Creates what is missing, so a second call without cine_FreeTargets between keeps the
    // existing target and material.
    if (!s_play.target) s_play.target = gtarget_Create(CINE_TARGET_WIDTH, CINE_TARGET_HEIGHT);
    if (!s_play.targetMaterial) s_play.targetMaterial = gmat_Create(nullptr, 0x621);
}

// The pointers are cleared as well, so cine_Load and DrawBars can create the objects anew.
void cine_FreeTargets()
{
    FreeImage(&s_play.black);
    if (s_play.target) gtarget_Destroy(s_play.target);
    s_play.target = nullptr;
    if (s_play.targetMaterial) gmat_Destroy(s_play.targetMaterial);
    s_play.targetMaterial = nullptr;
}

// When it returns 0, camera and target are left untouched. The mask on the camera number needs
// CINE_CAMERAS to be a power of two.
int32_t cine_SecondView(Orient* camera, GTarget** target)
{
    if (!Running() || !CineView.secondView || !s_play.target) return 0;
    *camera = CineView.cameras[CineView.secondCamera & (CINE_CAMERAS - 1)].place;
    *target = s_play.target;
    return 1;
}

void cine_Stop()
{
    ReleaseEvents();
    DeleteEvents();
    for (int32_t i = 0; i < CINE_FONT_SLOTS; i++) FreeFont(i);
    CineEnding = CineEnding_t {};
    s_play.active = 0;
    s_play.worldHeld = 0;
    s_play.fileName[0] = 0;
    CineList.tick = -1;
    ResetView();
    // Must follow ResetView, which copies the primary camera of the list that has just been
    // deleted.
    CineView.mainCamera = 0;
    CinePlaying = 0;
}

void cine_FreeData()
{
    cine_Stop();
}

// Returns 0 when the cinematic was read and -1 otherwise, even if the mission's still picture is
// shown instead.
int32_t cine_Play(const char* fileName)
{
    // This empties s_play.fileName, so the argument must not point into that buffer.
    cine_Stop();
    Layout();
    s_play.active = 1;
    str_Copy(s_play.fileName, sizeof s_play.fileName, fileName);
    int32_t result = -1;
    if (ReadFile(fileName)) {
        result = 0;
        if (CineList.editorFlags & CINE_EDITOR_SYSTEM_EVENTS) {
            // Generated events already in the list go first; otherwise the loading sequence would
            // be there twice and its closing letterbox would start too late.
            cine_FreeGeneratedEvents();
            AddLoadingSequence();
            AddLocaleText();
        }
        PrepareAll();
    } else {
        char still[MISSION_FILE_NAME + 8];
        MissionFile(still, sizeof still, ".pcx");
        if (file_Exists(still)) ShowStill(still);
    }
    // Set before SetPlayingFlag, because Running compares this tick with the end of the list.
    CineList.tick = -1;
    SetPlayingFlag();
    return result;
}

void cine_LoadMissionCinematics(int32_t full)
{
    // What played before stops even when the tests below rule out an opening.
    cine_Stop();
    if (!full || SaveLoadPending || NetGame || CineOpeningsOff) return;
    // A recording holds the play from the player's first view: one made or
    // played back starts there, so that its commands meet the same world.
    if (rec_IsPlaying() || rec_RecordingNumber() >= 0) return;
    char name[MISSION_FILE_NAME + 8];
    MissionFile(name, sizeof name, ".cin");
    cine_Play(name);
    // Runs the first tick at once, so the opening's first events take effect before the caller
    // goes on.
    cine_Tick();
}

void cine_Tick()
{
    if (s_play.active) {
        // The events go first, because UpdateWin and the screen builders read CineList.tick.
        cine_TickEvents();
        if (CineEnding.kind == CINE_ENDING_WIN) UpdateWin();
        if (CineEnding.kind == CINE_ENDING_LOSE) UpdateLose();
    }
    // Outside the test, so CinePlaying is refreshed when nothing is active too.
    SetPlayingFlag();
}

void cine_Skip()
{
    // An ending cannot be skipped; it runs until HoldScreen sets the end code.
    if (CineEnding.kind != CINE_ENDING_NONE) return;
    cine_Stop();
}

int32_t cine_IsPlaying()
{
    return Running() ? 1 : 0;
}

int32_t cine_CameraActive()
{
    return s_play.active && CineView.mainCamera != 0 ? 1 : 0;
}

// Returns 1 for a command the cinematic takes and 0 for one it lets through. Nothing is taken
// while the player's own view, camera 0, is shown.
int32_t cine_FilterCommand(int32_t id)
{
    if (!cine_CameraActive()) return 0;
    // These are taken during endings too, and each lifts the pause.
    if (id == 21 || id == 149 || id == 153) {
        GamePaused = 0;
        return 1;
    }
    // These ids are taken during a cinematic but pass through during an ending.
    const bool flight = id == 164 || id == 175 || id == 252 || (id >= 254 && id <= 270);
    return flight && CineEnding.kind == CINE_ENDING_NONE ? 1 : 0;
}

int cine_HandleCommand(int32_t id, int32_t, int32_t, int32_t arg3, int32_t)
{
    if (arg3 == CMD_CINEMATIC_MARKER) return 0;
    // Tested before cine_FilterCommand, which would take command 21 without stopping the
    // cinematic. It works with camera 0 too, where the filter takes nothing.
    if (id == 21 && CineEnding.kind == CINE_ENDING_NONE && Running()) {
        GamePaused = 0;
        cine_Skip();
        return 1;
    }
    return cine_FilterCommand(id);
}

int32_t cine_ViewOrient(Orient* out, const Orient& own)
{
    if (!Running()) return 0;
    // Camera 0 is the player's own view and is refreshed on each call, so with mainCamera 0 the
    // caller gets its own orientation back.
    CineView.cameras[0] = CineCamera {};
    CineView.cameras[0].place = own;
    *out = CineView.cameras[CineView.mainCamera & (CINE_CAMERAS - 1)].place;
    return 1;
}

int32_t cine_LookupFov()
{
    return CINE_DEFAULT_FOV;
}

int32_t cine_OwnViewShown()
{
    return CineView.mainCamera == 0 ? 1 : 0;
}

void cine_DrawOverlay()
{
    if (!Running()) return;
    // Repeated for each frame so that the bars and the picture follow the current clip rectangle.
    Layout();
    const int32_t tick = CineList.tick;
    // The first pass draws the ordinary events and the second those flagged to render last, so
    // counters and screen texts lie over the pictures. The letterbox bars come on top of both.
    for (int pass = 0; pass < 2; pass++)
        for (const CineEvent* e = CineList.head; e; e = e->next)
            if (((e->flags & CINE_FLAG_RENDER_LAST) != 0) == (pass == 1)) DrawEvent(e, tick);
    if (CineView.letterboxFading)
        DrawBars(0x7F7F7Fu | Alpha(CineView.letterboxLevel));
    else if (CineView.letterboxShown)
        DrawBars(0xFF7F7F7Fu);
    // Releases the endings waiting in Drawn.
    s_play.overlayDrawn = 1;
}

// ---- the endings ----

void cine_ClearEnding()
{
    // Forgets the ending but leaves the events and the active playback as they are.
    CineEnding = CineEnding_t {};
    s_play.worldHeld = 0;
}

int32_t cine_EndingRuns()
{
    return CineEnding.kind != CINE_ENDING_NONE;
}

void cine_StartWinEnding()
{
    BeginEnding();
    char name[MISSION_FILE_NAME + 8];
    MissionFile(name, sizeof name, ".end");
    if (file_Exists(name)) {
        Layout();
        Activate();
        ReadFile(name);
    }
    // One tick before the end, because at the end itself Running would switch the playback off and
    // cine_Tick would no longer reach UpdateWin.
    CineEnding.endTick = EndOfList() - 1;
    // No usable file: either it is missing or its events span too little. Its letterboxes are
    // removed, since one is added below for both cases.
    if (CineEnding.endTick < 1) {
        for (CineEvent* e = CineList.head; e;) {
            // Read before the event is deleted, as e->next is gone afterwards.
            CineEvent* next = e->next;
            if (e->kind == CINE_LETTERBOX) {
                cine_Unlink(e);
                delete e;
            }
            e = next;
        }
        // A level camera at the player's body; without a body it keeps its initial values.
        CineCamera own {};
        if (const Dcb* p = LocalPlayer.body) {
            own.place = p->place;
            own.place.roll = 0;
        }
        cine_AddMoveCamera(48, 600, 1, own, own, CINE_DEFAULT_FOV, 0, 0, CineAttach {}, CineAttach {});
        CineEnding.endTick = CINE_WIN_VIEW_TICKS;
        // The view stays the player's own until endTick, when the screen is built.
        CineView.mainCamera = CineList.primaryCamera = 0;
    }
    cine_AddLetterbox(0, 62, CINE_FADE_IN);
    Activate();
    PrepareAll();
    // Set before SetPlayingFlag, which reads it: with an ending in progress and no screen yet, the
    // world keeps running.
    CineEnding.kind = CINE_ENDING_WIN;
    console_ResetEntry();
    SetPlayingFlag();
}

// Reads no file: a letterbox and a short edit fade start the list, and UpdateLose adds the screen
// once a frame has been drawn.
void cine_StartLoseEnding()
{
    MissionOver = 1;
    dlg_ResetActive();
    snd_StopAllChannels();
    BeginEnding();
    cine_AddLetterbox(0, 100, CINE_FADE_IN);
    cine_AddEditFade(0, 1, 0, 0);
    Activate();
    PrepareAll();
    CineEnding.kind = CINE_ENDING_LOSE;
    console_ResetEntry();
    SetPlayingFlag();
}
