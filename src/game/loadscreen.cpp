#include "game/loadscreen.h"

#include <cstring>

#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/input.h"
#include "game/loadbar.h"
#include "core/loaderr.h"
#include "game/qendar.h"
#include "mp/session.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "core/textmacro.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/imgfile.h"
#include "hud/hud.h"
#include "hud/hudfont.h"
#include "mission/match.h"
#include "core/netgame.h"
#include "platform/win32/win32.h"

LoadingPicture_t LoadingPicture;
int32_t LoadingWaitForKey;
void (*LoadingPromptFrameHook)(int32_t frame);

// ---- pictures ---------------------------------------------------------------------------

static const char* LoadingText(const char* key)
{
    return text_GameString("LoadingText", key);
}

// An image file as a named picture; null when it cannot be read.
static GImage* LoadImage(const char* file, const char* name, uint32_t material)
{
    ImageBuffer img;
    tex_ClearImage(&img);
    const size_t n = strlen(file);
    const bool tga = n >= 4 && (strcmp(file + n - 4, ".tga") == 0 || strcmp(file + n - 4, ".TGA") == 0);
    GImage* g = nullptr;
    if ((tga ? tga_Read(&img, file) : pcx_Read(&img, file)) == IMG_OK && (g = gimg_Create()) != nullptr) {
        str_Copy(g->name, GIMG_NAME_SIZE, name);
        gimg_SetPixels(g, img.pixels, (uint32_t)img.width, (uint32_t)img.height, material, 0);
    }
    tex_FreeImage(&img);
    return g;
}

static void ScreenSize(int32_t* w, int32_t* h)
{
    int32_t r[4];
    ghw_GetViewportRect(r);
    *w = r[2] - r[0];
    *h = r[3] - r[1];
    if (*w <= 0 || *h <= 0) *w = Screen.width, *h = Screen.height;
}

static void DrawFullScreen(GImage* image)
{
    if (!image) return;
    int32_t rect[4] = { 0, 0, 0, 0 };
    ScreenSize(&rect[2], &rect[3]);
    gimg_Draw(image, rect, 0xFFFFFFFFu);
}

// A frame of its own: cleared, the picture over the whole screen.
static void BeginPictureFrame(GImage* image)
{
    ghw_BeginScene();
    ghw_Clear(nullptr, 3);
    DrawFullScreen(image);
}

static void EndPictureFrame()
{
    ghw_EndScene();
    ghw_Present();
}

// ---- the loading picture -------------------------------------------------------------------

enum
{
    TEXT_LEFT = 28,
    TEXT_RIGHT = 772,
    HEADER_TOP = 24,
    BODY_TOP = 52,
    BODY_BOTTOM = 500,
    MESSAGE_TOP = 528,
    MESSAGE_BOTTOM = 580,
    LOADING_TAB_WIDTH = 120,
    BODY_CHARS = 8192,
};

static const char* const GameTypeTitles[9] = { "LTGT_DM", "LTGT_TDM", "LTGT_COOP", "LTGT_TKOTH", "LTGT_KOTH",
    "LTGT_SD", "LTGT_AD", "LTGT_CTF", "LTGT_FB" };
static const char* const PrimaryObjectives[9] = { "LT_PRIMARY_DM", "LT_PRIMARY_TDM", "LT_PRIMARY_COOP",
    "LT_PRIMARY_TKOTH", "LT_PRIMARY_KOTH", "LT_PRIMARY_SD", "LT_PRIMARY_AD", "LT_PRIMARY_CTF", "LT_PRIMARY_FB" };

// Deathmatch and king of the hill are played every man for himself.
static bool TeamGameType(int32_t type)
{
    return type > 0 && type < 9 && type != 4;
}

static void ComposeHeader(const char* text, GFont* font, int32_t type, ImageBuffer* img)
{
    if (!text || !text[0]) return;
    char line[256];
    str_Format(line, sizeof line, "<cFFFFFF>%s", text);
    hud_ComposeText(line, font, TEXT_LEFT, HEADER_TOP, TEXT_RIGHT, BODY_BOTTOM, type, img->pixels, img->width,
        img->height);
}

static void AppendSection(char* body, int32_t cap, const char* key)
{
    const char* text = LoadingText(key);
    if (!text[0]) return;
    static const char* const Tags[2] = { "<cFC8932>", "<cE0E0E0>\t" };
    if (body[0]) str_Append(body, (size_t)cap, "\n");
    str_Append(body, (size_t)cap, text_ExpandMacros(text, Tags, 2));
}

void game_LoadingBodyText(int32_t type, char* out, int32_t cap)
{
    if (!out || cap <= 0) return;
    out[0] = 0;
    if (type >= 0 && type < 9) AppendSection(out, cap, PrimaryObjectives[type]);
    AppendSection(out, cap, "LT_ARMORY");
    if (TeamGameType(type)) {
        AppendSection(out, cap, "LT_MEDICS");
        AppendSection(out, cap, "LT_PSPS");
    }
    AppendSection(out, cap, "LT_EWEAPS");
    AppendSection(out, cap, "LT_MAPLEGEND");
}

// The network game's texts from the server's info text (as the session
// fetched it): who serves what, the rules of the game type and the host's
// message.
static void ComposeNetworkText(ImageBuffer* img)
{
    // The server rebuilds the match record before its texts go on the picture.
    if (LocalServer) score_BuildMatchInfo(&MissionMatch);
    const ServerInfoText* si = &ServerInfo;
    const int32_t type = si->gameType;
    const bool known = type >= 0 && type < 9;
    GFont* body = hud_LoadMemoryFont("Arials18.fnt", LOADING_TAB_WIDTH);
    GFont* head = hud_LoadMemoryFont("Arial22.fnt", LOADING_TAB_WIDTH);

    ComposeHeader(si->serverName, head, HUD_COMPOSE_LEFT, img);
    ComposeHeader(si->missionName, head, HUD_COMPOSE_CENTRE, img);
    ComposeHeader(known ? LoadingText(GameTypeTitles[type]) : "??", head, HUD_COMPOSE_RIGHT, img);

    static char text[BODY_CHARS];
    game_LoadingBodyText(type, text, BODY_CHARS);
    if (text[0])
        hud_ComposeText(text, body, TEXT_LEFT, BODY_TOP, TEXT_RIGHT, BODY_BOTTOM, HUD_COMPOSE_LEFT, img->pixels,
            img->width, img->height);

    if (si->customText[0]) {
        str_Format(text, BODY_CHARS, "<c80E0FF>%s:\r\n<cFFFFFF>%s",
            text_GameStringDef("LoadingText", "LT_SERVERMSG", "Message from Game Server"), si->customText);
        hud_ComposeText(text, body, TEXT_LEFT, MESSAGE_TOP, TEXT_RIGHT, MESSAGE_BOTTOM, HUD_COMPOSE_LEFT,
            img->pixels, img->width, img->height);
    }
    hud_FreeMemoryFont(head);
    hud_FreeMemoryFont(body);
}

void game_BuildLoadingScreen()
{
    game_FreeLoadingScreen();
    LoadingPicture_t& lp = LoadingPicture;
    game_LoadingPictureName(lp.file, sizeof lp.file);
    ImageBuffer img;
    tex_ClearImage(&img);
    const int rc = pcx_Read(&img, lp.file);
    if (rc == IMG_OK && NetGame) ComposeNetworkText(&img);
    // Without its file the picture stays blank: the loading lines and the bar
    // still show.
    lp.image = gimg_Create();
    if (lp.image) {
        str_Copy(lp.image->name, GIMG_NAME_SIZE, "Loadscrn");
        if (rc == IMG_OK)
            gimg_SetPixels(lp.image, img.pixels, (uint32_t)img.width, (uint32_t)img.height,
                LOADING_PICTURE_MATERIAL, 0);
    }
    tex_FreeImage(&img);
    LoadingScreen.pictureShown = lp.image != nullptr;
    game_SetLoadingPicture(lp.image, 0xFFFFFFFFu);
}

void game_FreeLoadingScreen()
{
    LoadingPicture_t& lp = LoadingPicture;
    // The device's shutdown may have taken the image with every other one.
    for (GImage* g = gimg_First(); g && lp.image; g = g->next)
        if (g == lp.image) {
            gimg_Destroy(g);
            break;
        }
    lp.image = nullptr;
    LoadingScreen.pictureShown = 0;
    game_SetLoadingPicture(nullptr, 0);
}

// ---- the join's waits ------------------------------------------------------------------------

ClientWaitDraws_t ClientWaitDraws;

void game_ClientWaitRefresh(int32_t stage)
{
    // The value mission start reported before the wait is the base; a value
    // reported since (the next loading step) becomes the new base.
    static uint32_t base, drawn = 0xFFFFFFFFu;
    const uint32_t last = LoadingProgress.lastReported;
    if (last != drawn) base = last;
    uint32_t p = base + (uint32_t)(stage < 0 ? 0 : stage > 6 ? 6 : stage);
    if (p > 100) p = 100;
    drawn = p;
    ClientWaitDraws.calls++;
    if ((int32_t)p > ClientWaitDraws.highest) ClientWaitDraws.highest = (int32_t)p;
    game_LoadingStep((int32_t)p);
}

// ---- the load-error screen ------------------------------------------------------------------

static void GameErrText(int32_t x, int32_t y, uint32_t colour, const char* text)
{
    draw2d_Text(&Screen, x, y, 0, text, &HudFonts[1], colour, 0);
}
static void GameErrSleep(uint32_t ms)
{
    Sleep(ms);
}
static const LoadErrorScreen GameErrScreen = { GameErrText, EndPictureFrame, GameErrSleep };
static LoadErrorScreen s_errScreen = GameErrScreen;

void game_SetLoadErrorScreen(const LoadErrorScreen* screen)
{
    s_errScreen = screen ? *screen : GameErrScreen;
}

void game_ShowLoadErrors()
{
    BeginPictureFrame(LoadingPicture.image);
    const int32_t n = sys_LoadErrorCount();
    for (int32_t i = 0; i < n; i++) {
        const char* t = sys_LoadErrorText(i);
        s_errScreen.text(LOADERR_TEXT_X, LOADERR_TEXT_Y + LOADERR_TEXT_STEP * i, (uint32_t)LOADERR_TEXT_COLOUR,
            t ? t : "");
    }
    s_errScreen.present();
    for (int i = 0; i < LOADERR_WAITS; i++) {
        if (sys_PumpMessages() || sys_QuitRequested()) break;
        s_errScreen.sleep(LOADERR_WAIT_MS);
    }
    sys_ClearLoadErrors();
}

// ---- the continue prompt ----------------------------------------------------------------------

enum
{
    PROMPT_X = 512, // virtual screen
    PROMPT_Y = 730,
    PROMPT_BLINK_BIT = 0x200, // of the ms clock
};

void game_ContinuePrompt()
{
    input_FlushKeyEvents();
    input_SetMouseCallback(nullptr);
    int32_t w, h;
    ScreenSize(&w, &h);
    GImage* pointer = LoadImage("newarow1.tga", "newarow1", LOADING_POINTER_MATERIAL);
    static SoundTrigger startSound;
    if (!startSound.name[0]) str_Copy(startSound.name, sizeof startSound.name, "START_MISSION");
    snd_Play2D(&startSound);
    const char* text = LoadingText("LT_Continue");
    const uint32_t buttons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
    for (int32_t frame = 0; !(Mouse.buttons & buttons) && !input_PopKeyEvent(); frame++) {
        BeginPictureFrame(LoadingPicture.image);
        const uint32_t colour = (GetTickCount() & PROMPT_BLINK_BIT) ? 0xFFFFFFFFu : 0xFFFF8080u;
        draw2d_Text(&Screen, PROMPT_X, PROMPT_Y, 0, text, &HudFonts[2], colour, 2);
        if (pointer) {
            // The pointer follows the 640 x 480 mouse, drawn at its size on an 800 x 600 screen.
            int32_t r[4];
            r[0] = (int32_t)((int64_t)Mouse.x * w / 640);
            r[1] = (int32_t)((int64_t)Mouse.y * h / 480);
            r[2] = r[0] + (int32_t)((int64_t)pointer->width * w / 800);
            r[3] = r[1] + (int32_t)((int64_t)pointer->height * h / 600);
            gimg_Draw(pointer, r, 0xFFFFFFFFu);
        }
        EndPictureFrame();
        if (LoadingPromptFrameHook) LoadingPromptFrameHook(frame);
        if (sys_PumpMessages()) {
            PostQuitMessage(0); // the window is going: leave the quit for the main loop
            break;
        }
    }
    BeginPictureFrame(LoadingPicture.image);
    EndPictureFrame();
    if (pointer) gimg_Destroy(pointer);
    game_FreeLoadingScreen();
}

// ---- pictures and fonts around the menus ---------------------------------------------------------

void game_ShowReloadPicture()
{
    GImage* g = LoadImage("mnurelod.pcx", "mnurelod", LOADING_PICTURE_MATERIAL);
    if (!g) return;
    for (int i = 0; i < 2; i++) { // front and back buffer
        BeginPictureFrame(g);
        EndPictureFrame();
    }
    gimg_Destroy(g);
}

void game_FreeHudFonts()
{
    for (HudFont& f : HudFonts)
        hud_FontFree(&f);
}

// 16.16 scale of a width against a reference width.
static int32_t WidthScale(int32_t w, int32_t reference)
{
    return (int32_t)(((int64_t)(w < 0 ? 0 : w) << 16) / reference);
}

void game_LoadHudFonts(int32_t w)
{
    // Mission start's order is followed in the service log: the fonts' place
    // among the loaders is marked there.
    svclog_Add("game_LoadHudFonts");
    game_FreeHudFonts();
    const char *normal, *bold;
    int32_t scale;
    if (w <= 640) {
        normal = "Arial14n.fnt", bold = "Arial12b.fnt", scale = WidthScale(w, 640);
    } else if (w < 1024) {
        // 800 x 600 draws them at their size; the widths between scale from it.
        normal = "Arial14n.fnt", bold = "Arial14b.fnt", scale = WidthScale(w, 800);
    } else {
        normal = "Arial16n.fnt", bold = "Arial16b.fnt", scale = WidthScale(w, 1024);
    }
    hud_FontLoad(&HudFonts[0], normal, scale);
    hud_FontLoad(&HudFonts[1], bold, scale);
    hud_FontLoad(&HudFonts[2], "Impac22b.fnt", WidthScale(w, 800));
    hud_FontLoad(&HudFonts[3], "Impac38b.fnt", WidthScale(w, 800));
}
