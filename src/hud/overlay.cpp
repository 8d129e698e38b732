/*
 * Lays out and draws the overlay windows on top of the game view, and keeps the state and mission
 * texts that belong to them. The layout functions only append boxes, lines and texts to a list.
 * The matching draw functions clear one shared list, have a window laid out in it and draw it at
 * once, before the next window reuses it. ovr_DrawAll runs them in stacking order, reads the save
 * slots when the quit prompt opens and leaves the mission when the connection stays lost. The
 * table at the end offers the same layouts by name, several of them with sample values in place of
 * live ones.
 */
#include "hud/overlay.h"

#include <cstring>

#include "core/file.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "frontend/loadout.h"
#include "gfx/draw2d.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "hud/ovrpages.h"
#include "hud/playerlist.h"
#include "hud/zonebar.h"
#include "mission/event.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/gamelimits.h"
#include "soldiers/command.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/console.h"
#include "soldiers/gamecmd.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/savefile.h"
#include "world/saverq.h"
#include "world/world.h"

OverlayState_t OverlayState;
int32_t MapViewMode;
// Must hold the same values as the initialiser of OverlayColumns below: ovr_Reset copies this row
// back over it, undoing any change made to the columns during a mission.
static const int32_t kDefaultColumns[OVR_LAYOUT_COLUMNS] = {0, 16, 520, 16, 520, 0, 0, 0};
int32_t OverlayColumns[OVR_LAYOUT_COLUMNS] = {0, 16, 520, 16, 520, 0, 0, 0};

// Frames the connection-lost box has stood in this mission.
static int32_t s_lostShown;

// Puts the overlay back to its state at mission start. MapViewMode, the end texts and the slot
// lines are not touched here, so they keep their values across a call.
void ovr_Reset()
{
    // The clearing has to come first, because the tag mode and the colours set below are not zero
    // and would be wiped by it.
    memset(&OverlayState, 0, sizeof OverlayState);
    s_lostShown = 0;
    // Every mission starts with the full team tags and without the enemies'.
    OverlayState.friendlyTagMode = 1;
    hud_SetEnemyTags(0);
    for (uint32_t& c : OverlayState.hudColours)
        c = 0xFFFFFFFFu;
    memcpy(OverlayColumns, kDefaultColumns, sizeof OverlayColumns);
}

// Steps 0, 1, 2 and back to 0, where 1 is the window and 2 the whole screen. The test is made
// after the increment, so a value out of range also lands on 0: 7 becomes 8 and then 0, -5 becomes
// -4 and then 0.
void ovr_CycleMapView()
{
    if (++MapViewMode > 2 || MapViewMode < 0) MapViewMode = 0;
}

// An index outside the table yields 0, so callers need no range check of their own.
int32_t ovr_GetLayoutColumn(int32_t index)
{
    return index >= 0 && index < OVR_LAYOUT_COLUMNS ? OverlayColumns[index] : 0;
}

int32_t CommandMapLastEvent;

void CommandMapMouse(int32_t event, uint32_t buttons)
{
    CommandMapLastEvent = event;
}

// ---- mission messages ----

char OvrEndGameText[OVR_OUTCOME_TEXT];
int32_t OvrEndGameWon;
char OvrEpilogueText[OVR_OUTCOME_TEXT];

// Null and empty texts are dropped before the log and the console see them, so a missing text
// leaves no blank line.
void ovr_ShowMissionMessage(const char* text)
{
    if (!text || !text[0])
        return;
    svclog_Add("ovr_ShowMissionMessage %s", text);
    console_AddMessage(text, -1, 930);
}

void ovr_SetEndGameText(const char* text, int32_t won)
{
    svclog_Add("ovr_SetEndGameText %d %s", won, text ? text : "");
    str_Copy(OvrEndGameText, sizeof OvrEndGameText, text);
    OvrEndGameWon = won;
}

void ovr_SetEpilogueText(const char* text)
{
    svclog_Add("ovr_SetEpilogueText %s", text ? text : "");
    str_Copy(OvrEpilogueText, sizeof OvrEpilogueText, text);
}

// Announces an objective in two console lines: the general notice, then the directive's own text.
// The mission header holds one byte for each objective, and that byte, not the objective's index,
// picks the text: a byte of 7 for a win directive gives the key STRWINDIRECTIVE007.
void ovr_ShowDirective(int32_t objective, int32_t winFlag, int32_t showFlag)
{
    if (!showFlag)
        return;
    char key[32];
    int32_t base = winFlag ? MHDR_WIN_MESSAGE : MHDR_LOSE_MESSAGE;
    // Only indices 0 to 31 are looked up, which keeps the read inside the block of message bytes;
    // others count as number 0.
    int32_t number = objective >= 0 && objective < 32 ? world_HeaderByte(base + objective) : 0;
    str_Format(key, sizeof key, winFlag ? "STRWINDIRECTIVE%03i" : "STRLOSEDIRECTIVE%03i", (int)number);
    const char* text = text_MissionStringB(winFlag ? "WinConditions" : "LoseConditions", key);
    svclog_Add("ovr_ShowDirective %d %d", objective, winFlag);
    console_AddMessage(text_GameString("Misc", "STRMISC_NEWOBJECTIVE"), -1, 930);
    // A text shorter than two characters counts as none, and then the general notice stands alone.
    if (text && strlen(text) >= 2)
        console_AddMessage(text, -1, 930);
}

int32_t ScoreWindowShown;
int32_t OverlayWindowShown;
int32_t OverlayRoundFlag;



// ---- texts ----

static const char* Ovr(const char* key, const char* def)
{
    return text_GameStringDef("Overlays", key, def);
}

const char* ovr_GameTypeName(int32_t type)
{
    // Indexed by the game type, so the order of the keys is fixed. Types 0 and 9 share one key and
    // therefore one name.
    static const char* const kKeys[] = { "ZEDEDUV29", "ZEDEDUV64", "ZEDEDUV28", "ZEDEDUV48", "ZEDEDUV30",
        "ZEDEDUV56", "ZEDEDUV57", "ZEDEDUV31", "ZEDEDUV58", "ZEDEDUV29" };
    if (type < 0 || type >= (int32_t)(sizeof kKeys / sizeof kKeys[0])) return "";
    return text_GameString("Overlays", kKeys[type]);
}

// Text sizes in virtual units: measured in pixels with the font, scaled by
// the screen's width. Without a loaded font (the tools) a line counts 24
// high, so that lists still step down.
static int32_t VirtualWidth(const char* text, int32_t font)
{
    const int32_t w = Screen.width > 0 ? Screen.width : 1024;
    // Pixels become units of a screen 1024 wide: 320 pixels on a screen 640 wide give 512. The
    // product is formed in 64 bits so that it can't overflow before the division.
    return (int32_t)((int64_t)hud_TextWidth(text, &HudFonts[font]) * 1024 / w);
}

static int32_t VirtualHeight(const char* text, int32_t font)
{
    const int32_t w = Screen.width > 0 ? Screen.width : 1024;
    int32_t tw = 0, th = 0;
    hud_TextSize(text, &HudFonts[font], &tw, &th);
    // Scaled by the width, like VirtualWidth, so both measures share one unit: 12 pixels at width
    // 640 give 19.
    return th > 0 ? (int32_t)((int64_t)th * 1024 / w) : 24;
}

// ---- the windows ----

void ovr_LayoutQuitPrompt(OvrLayout* l)
{
    const char* text;
    if (NetGame)
        text = LocalServer ? Ovr("ZEDEDUV_QUITSERVER", "!Stop the server?") : Ovr("ZEDEDUV_QUITCLIENT", "!Leave the game?");
    else
        text = Ovr("ZEDEDUV5", "!Leave the mission?");
    ovrl_Box(l, 280, 340, 744, 428, nullptr, 255);
    ovrl_Text(l, OVR_FONT_LARGE, OVR_CENTRE, 512, 364, text, OVR_PALETTE_GREEN, 0);
}

void ovr_LayoutLoadSlots(OvrLayout* l)
{
    const int32_t n = OvrSlots.readable;
    ovrl_StdBox(l, 128, 60, 896, 140 + 24 * n, Ovr("ZEDEDUV_SLOTTITLE_LOAD", "!Load a saved game"));
    const int32_t count = OvrSlots.count < 0 ? 0 : OvrSlots.count > OVR_SLOTS ? OVR_SLOTS : OvrSlots.count;
    for (int32_t i = 0; i < count; i++)
        ovrl_Text(l, OVR_FONT_PLAIN, OVR_LEFT, 200, 104 + 24 * i, OvrSlots.lines[i], OVR_GREEN, 0);
}

// Works in two passes. The first collects the visible objectives and measures them, since the box
// goes into the list before its texts and needs their widest line and total height. The second
// adds a tick box and a text for each collected row.
void ovr_LayoutObjectives(OvrLayout* l, int32_t x, int32_t y, uint32_t alpha)
{
    const char* title = Ovr("ZEDEDUV_MISSIONOBJECTIVES", "!Mission Objectives");
    uint32_t shown = 0, reached = 0, lose = 0;
    event_GetDirectiveMasks(&shown, &lose);
    event_GetObjectiveMasks(&reached, &lose);
    struct Row
    {
        const char* text;
        int32_t reached, height;
    } rows[OVR_OBJECTIVES];
    int32_t count = 0, width = VirtualWidth(title, OVR_FONT_TITLE), total = 0;
    for (int32_t k = 1; k <= OVR_OBJECTIVES; k++) {
        const int32_t directive = world_HeaderByte(MHDR_WIN_MESSAGE + k);
        // A byte of 0 or 255 ends the mission's list, so nothing after it is looked at. An
        // objective that is merely not shown yet is skipped instead, and later ones still appear.
        if (directive == 0 || directive == 255) break;
        // Bit k of the masks belongs to objective k, counted from 1; bit 0 is not used here.
        if (!(shown >> k & 1)) continue;
        char key[32];
        str_Format(key, sizeof key, "STRWINCOND%03i", (int)directive);
        Row& r = rows[count++];
        r.text = text_MissionString("WinConditions", key);
        r.reached = (int32_t)(reached >> k & 1);
        r.height = VirtualHeight(r.text, OVR_FONT_TITLE);
        const int32_t w = VirtualWidth(r.text, OVR_FONT_TITLE);
        width = w > width ? w : width;
        total += r.height;
    }
    ovrl_Box(l, x, y - 24, x + width + 72, y + total + 48, nullptr, alpha);
    // The item pointer can be null, so it is tested before the kind and the alpha are changed.
    if (OvrItem* t = ovrl_Text(l, OVR_FONT_PLAIN, OVR_LEFT, x + 24, y, title, OVR_WHITE, 0)) {
        t->kind = OVR_TEXT_RAW;
        t->alpha = alpha;
    }
    y += 24;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t box = 0xFFE0E0E0u, cross = 0xFFFF0000u;
        ovrl_Line(l, x, y, x + 16, y, box, alpha);
        ovrl_Line(l, x + 16, y, x + 16, y + 16, box, alpha);
        ovrl_Line(l, x + 16, y + 16, x, y + 16, box, alpha);
        ovrl_Line(l, x, y + 16, x, y, box, alpha);
        if (rows[i].reached) {
            // Each diagonal is drawn three times, shifted by one unit to either side, which makes
            // the cross thicker than the box around it.
            ovrl_Line(l, x, y, x + 16, y + 16, cross, alpha);
            ovrl_Line(l, x + 1, y, x + 16, y + 15, cross, alpha);
            ovrl_Line(l, x, y + 1, x + 15, y + 16, cross, alpha);
            ovrl_Line(l, x + 16, y, x, y + 16, cross, alpha);
            ovrl_Line(l, x + 15, y, x, y + 15, cross, alpha);
            ovrl_Line(l, x + 16, y + 1, x + 1, y + 16, cross, alpha);
        }
        OvrItem* t = ovrl_Text(l, OVR_FONT_TITLE, OVR_LEFT, x + 24, y - 2, rows[i].text,
            rows[i].reached ? 0xFF808080u : OVR_WHITE, 0);
        if (t) {
            t->kind = OVR_TEXT_RAW;
            t->alpha = alpha;
        }
        y += rows[i].height;
    }
}

void ovr_LayoutEmotes(OvrLayout* l)
{
    ovrl_Box(l, 128, 180, 896, 550, Ovr("ZEDEDUV_EMOTES", "!Emotes"), 255);
    for (int32_t i = 1; i <= OVR_EMOTES; i++) {
        char key[16], line[OVR_ITEM_TEXT];
        str_Format(key, sizeof key, "EMO%i", (int)i);
        // The emote's name is data: it is an argument, never the format.
        str_Format(line, sizeof line, "%i - %s", (int)i, text_GameString("Emotes", key));
        ovrl_Text(l, OVR_FONT_PLAIN, OVR_LEFT, 200, 235 + 30 * (i - 1), line, OVR_GREEN, 0);
    }
}

// Places the rows in pixels for a screen of width w, but the box in virtual units, so the box's
// edges have to be converted. At w = 1024 a row is 12 * 1024 / 640 = 19 pixels high, the chat
// column starts at 34 and the game column at 514.
void ovr_LayoutMessageHistory(OvrLayout* l, int32_t w)
{
    if (w <= 0) w = 1024;
    const int32_t h = 12 * w / 640, y0 = OVR_TOP + 120 * w / 1024;
    // The box's corners in virtual units (the rows are placed in pixels).
    int32_t vx = 0, v0 = y0, v1 = y0 + OVR_HISTORY_ROWS * h;
    // A copy of the screen takes the width asked for and a 4:3 height, so the conversion follows w
    // and the real Screen stays unchanged.
    Screen2D s = Screen;
    s.width = w;
    s.height = w * 3 / 4;
    draw2d_ToVirtual(&s, &vx, &v0);
    // draw2d_ToVirtual converts both coordinates in place, so x is set back to 0 before the second
    // corner.
    vx = 0;
    draw2d_ToVirtual(&s, &vx, &v1);
    ovrl_Box(l, 8, v0 - 32, 1016, v1 + 32, Ovr("ZEDEDUV43", "!Recent Messages"), 255);
    for (int32_t k = 0; k < OVR_HISTORY_ROWS; k++) {
        const int32_t y = y0 + 10 * w / 1024 + k * h;
        // Display line 15 - k: the oldest shown line on top and the newest
        // (line 0) at the bottom; the window is the only place a player can
        // read a line again, so the newest one is never left out.
        const MessageLine& chat = ChatLogWrapped.lines[OVR_HISTORY_ROWS - 1 - k];
        const MessageLine& game = GameLogWrapped.lines[OVR_HISTORY_ROWS - 1 - k];
        const struct
        {
            const MessageLine* line;
            int32_t x;
        } cols[2] = { { &chat, 32 * w / 1024 + 2 }, { &game, w / 2 + 2 } };
        for (const auto& c : cols) {
            // Empty lines add no item but keep their row, so the chat and game columns stay level
            // with each other.
            if (!c.line->text[0]) continue;
            // Chat comes from other players: markup off.
            OvrItem* t = ovrl_Text(l, OVR_FONT_PLAIN, OVR_LEFT, c.x, y, c.line->text, (uint32_t)c.line->colour,
                HUDTEXT_NOMARKUP);
            if (t) {
                t->kind = OVR_TEXT_RAW;
                // Marks the position as pixels; without it the row would be taken for virtual
                // units and miss the box on any screen not 1024 wide.
                t->pixels = 1;
                // The top byte of the line's colour is its opacity, and it is handed on so that
                // the text is drawn as strong as its log line says.
                t->alpha = (uint32_t)c.line->colour >> 24;
            }
        }
    }
}

// t is the wait still to go, in ticks, and the bar fills as it shrinks. With half of
// OVR_RESPAWN_TICKS to go, p is 50 and the bar gets 500 of 1000. The colour is red while t is
// above OVR_RESPAWN_RED and green from there on.
void ovr_LayoutRespawnBar(OvrLayout* l, int32_t x, int32_t y, int32_t t)
{
    if (t <= 0) return;
    const uint32_t colour = t > OVR_RESPAWN_RED ? 0xFFFF0000u : 0xFF00FF00u;
    const int32_t p = (int32_t)((int64_t)t * 100 / OVR_RESPAWN_TICKS);
    // Also catches a wait longer than the whole bar, where p is 100 or more and the filled part
    // would be zero or negative.
    if (100 - p <= 0) return;
    const int64_t left = OVR_RESPAWN_TICKS - t;
    ovrl_Bar(l, x - 100, y, x + 100, y + 10, colour, (int32_t)(left * 1000 / OVR_RESPAWN_TICKS));
    ovrl_Text(l, OVR_FONT_PLAIN, OVR_CENTRE, x, y + 15, Ovr("ZEDEDUV91", "!Respawn"), colour, 0);
}

void ovr_LayoutPrompt(OvrLayout* l, const char* title, const char* text, int32_t cursorOn)
{
    char line[OVR_ITEM_TEXT];
    // One byte of the buffer is held back so that the cursor still fits behind a text that fills
    // the line.
    ovrl_CopyText(line, sizeof line - 1, text);
    if (cursorOn) str_Append(line, sizeof line, "_");
    ovrl_Box(l, 50, OVR_BOTTOM - 160, 974, OVR_BOTTOM - 96, title, 255);
    // What the player types is shown as typed: markup off.
    ovrl_Text(l, OVR_FONT_PLAIN, OVR_LEFT, 82, OVR_BOTTOM - 136, line, OVR_GREEN, 0x101);
}

// s is in seconds: 75 shows as 1:15. Zero means no delay and draws nothing, while a negative value
// keeps the box up with 0:00.
void ovr_LayoutStartDelay(OvrLayout* l, int32_t s)
{
    if (s == 0) return;
    if (s < 0) s = 0;
    char line[OVR_ITEM_TEXT];
    str_Format(line, sizeof line, "%s %i:%02i", Ovr("ZEDEDUV59", "!Game starts in"), (int)(s / 60), (int)(s % 60));
    ovrl_Box(l, 262, 15, 762, 95, nullptr, 255);
    ovrl_Text(l, OVR_FONT_TITLE, OVR_CENTRE, 512, 28, line, OVR_GREEN, 0);
    ovrl_Text(l, OVR_FONT_TITLE, OVR_CENTRE, 512, 55, Ovr("ZEDEDUV63", "!Choose your kit"), OVR_GREEN, 0);
}

void ovr_LayoutPaused(OvrLayout* l)
{
    ovrl_Box(l, 310, 320, 714, 448, nullptr, 255);
    ovrl_Text(l, OVR_FONT_LARGE, OVR_CENTRE, 512, 364, Ovr("ZEDEDUV7", "!Paused"), OVR_PALETTE_GREEN, 0);
}

void ovr_LayoutConnectionLost(OvrLayout* l)
{
    ovrl_Box(l, 310, 200, 714, 300, nullptr, 255);
    ovrl_Text(l, OVR_FONT_TITLE, OVR_CENTRE, 512, 240, Ovr("ZEDEDUV6", "!Connection lost"), OVR_PALETTE_RED, 0);
}

// Blinks in a cycle of 64 updates: off for counts 0 to 15, where bits 4 and 5 are both clear, and
// on for 16 to 63. At 62 updates a second that is about one blink a second.
int32_t ovr_PromptCursorOn(uint32_t updates)
{
    return (updates & 0x30u) != 0;
}

// ---- save slots ----

OvrSlotLines OvrSlots;

// Builds the line for one slot from the bytes of its save. The output is emptied first and stays
// empty when the data is null or doesn't parse; ovr_ReadSlots relies on this to tell a usable slot
// from the rest.
void ovr_FormatSlotInfo(int32_t slot, const uint8_t* data, size_t size, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    out[0] = 0;
    SaveView v;
    if (!data || savefile_Parse(data, size, &v, nullptr, 0) != 0) return;
    // The title is the file's text: an argument, cut to its field.
    char title[SAVE_NAME];
    ovrl_CopyText(title, sizeof title, v.header.description);
    const uint32_t t = v.header.ticks;
    // Ticks run at 62 a second, so 3720 make a minute and 223200 an hour. 230702 ticks leave 7502
    // after one hour, then 62 after two minutes, and show as 1:02:01.
    text_FormatData(out, cap, Ovr("ZEDEDUV_SLOTINFO", "!%d: %s %d:%02d:%02d"), "dsddd", (int)slot, title,
        (int)(t / 223200), (int)(t % 223200 / 3720), (int)(t % 3720 / 62));
}

// Slots are numbered from 1. A number out of range, no loaded mission file or a network game
// leaves the line empty, as does a missing or unreadable save.
void ovr_GetSaveSlotInfo(int32_t slot, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    out[0] = 0;
    if (slot < 1 || slot > OVR_SLOTS || !MissionFileName[0] || NetGame) return;
    char path[64];
    save_SlotFileName(MissionFileName, slot, path, sizeof path);
    // The directory mode is shared by all file access, so the old one is kept and put back at the
    // end. Don't return between the two calls, or later loads would run in the wrong mode.
    const int old = file_SetDirectoryMode(1);
    if (file_ExistsOnDisk(path)) {
        int32_t size = 0;
        uint8_t* data = (uint8_t*)file_LoadFileSizedEx(path, &size);
        if (data && size > 0) ovr_FormatSlotInfo(slot, data, (size_t)size, out, cap);
        // The loaded buffer belongs to this function and is freed even when its size is 0.
        if (data) mem_Free(data);
    }
    file_SetDirectoryMode(old);
}

// Loads and parses each allowed slot's file, so it is too slow to call every frame; ovr_DrawAll
// calls it once for each opening of the quit prompt. Entry i holds slot i + 1, and readable counts
// the lines that aren't empty.
void ovr_ReadSlots()
{
    memset(&OvrSlots, 0, sizeof OvrSlots);
    OvrSlots.count = SavesAllowed > OVR_SLOTS ? OVR_SLOTS : SavesAllowed;
    for (int32_t i = 0; i < OvrSlots.count; i++) {
        ovr_GetSaveSlotInfo(i + 1, OvrSlots.lines[i], sizeof OvrSlots.lines[i]);
        OvrSlots.readable += OvrSlots.lines[i][0] != 0;
    }
}

int32_t ovr_CountSavedGames()
{
    ovr_ReadSlots();
    return OvrSlots.readable;
}

// ---- the frame ----

// One list serves every window: each is laid out and drawn before the next,
// so that windows of other modules drawn in between keep the order.
static OvrLayout s_list;

// Pair each call with End before calling it again: the list is shared, and a second Begin throws
// away whatever has not been drawn.
static OvrLayout* Begin()
{
    ovrl_Clear(&s_list);
    return &s_list;
}

static void End(Screen2D* screen)
{
    ovrl_Draw(screen, &s_list);
}

void ovr_DrawRespawnBar(Screen2D* screen, int32_t x, int32_t y)
{
    // The client keeps the wait in whole seconds.
    ovr_LayoutRespawnBar(Begin(), x, y, client_GetRespawnDelay() * 62);
    End(screen);
}

static void DrawServerSilence(Screen2D* screen)
{
    if (!NetGame || LocalServer || ClientGameOver) return;
    // The client steps once an update, 62 a second.
    const int32_t n = Client.framesSinceLastPacket / 62;
    // Whole seconds are compared, so the notice first appears at 3, after 186 updates without a
    // packet. Shorter gaps are passed over.
    if (n <= 2) return;
    char line[OVR_ITEM_TEXT];
    str_Format(line, sizeof line, "%s (%i)", Ovr("ZEDEDUV54", "!No answer from the server"), (int)n);
    ovrl_Text(Begin(), OVR_FONT_PLAIN, OVR_RIGHT, 1000, OVR_TOP + 70, line, OVR_WHITE, 0);
    End(screen);
}

static void DrawStartDelay(Screen2D* screen)
{
    ovr_LayoutStartDelay(Begin(), client_GetStartDelay());
    End(screen);
}

static void DrawArmouryHint(Screen2D* screen)
{
    const Dcb* body = LocalPlayer.body;
    const int inArmoury = body && (body->flags & WD_ARMOURY_FLAG);
    // The hint shows in an armoury or while the start delay runs, and gives way once the loadout
    // window is open.
    if ((!inArmoury && client_GetStartDelay() == 0) || wd_IsOpen()) return;
    char line[OVR_ITEM_TEXT];
    const CommandRow* row = cmd_Row(217);
    // With neither a key nor a mouse trigger bound there is nothing to press, so the hint names
    // the console command instead.
    if (!row || (!row->key && !row->mouseTrigger)) {
        str_Copy(line, sizeof line, Ovr("ZEDEDUV_ARMORY_NOKEY", "!Type loadout_menu at the console for your kit"));
    } else {
        char binding[KEYHELP_TEXT];
        keyhelp_BindingText(row, binding, sizeof binding);
        text_FormatData(line, sizeof line, Ovr("ZEDEDUV_ARMORY_INFO", "!Press %s for your kit"), "s", binding);
    }
    ovrl_Text(Begin(), OVR_FONT_TITLE, OVR_CENTRE, 512, 280, line, HudColours[HUDCOL_HUD], 0);
    End(screen);
}

void ovr_DrawObjectives(Screen2D* screen, int32_t x, int32_t y)
{
    if (NetGame) return; // single player only
    // The objectives field is both switch and opacity: ovr_DrawAll draws the list when it is not
    // zero, and its low byte becomes the alpha here.
    ovr_LayoutObjectives(Begin(), x, y, (uint32_t)OverlayState.objectives & 0xFF);
    End(screen);
}

void ovr_DrawQuitPrompt(Screen2D* screen)
{
    ovr_LayoutQuitPrompt(Begin());
    End(screen);
}

void ovr_DrawLoadSlots(Screen2D* screen)
{
    ovr_LayoutLoadSlots(Begin());
    End(screen);
}

void ovr_DrawMessageHistory(Screen2D* screen)
{
    if (!OverlayState.recentMessages) return;
    ovr_LayoutMessageHistory(Begin(), screen->width);
    End(screen);
}

void ovr_DrawEmotes(Screen2D* screen)
{
    ovr_LayoutEmotes(Begin());
    End(screen);
}

void ovr_DrawPromptBox(Screen2D* screen)
{
    if (!console_IsPromptOpen()) return;
    ovr_LayoutPrompt(Begin(), console_PromptTitle(), console_PromptText(),
        ovr_PromptCursorOn(UpdateCounters.updates));
    End(screen);
}

// Draws one frame of the overlay. It also changes state: it counts how long the connection has
// been lost and can dispatch the exit command, so a second call in the same frame would shorten
// the wait.
void ovr_DrawAll(Screen2D* screen)
{
    const OverlayState_t& o = OverlayState;
    // The load slots are read from disk once as the quit prompt opens.
    static int32_t slotsRead;
    // Closing the prompt clears the mark, so the next opening reads the disk again and finds saves
    // made in the meantime.
    if (!o.quitPrompt) slotsRead = 0;
    if (o.quitPrompt && !slotsRead && !NetGame) {
        ovr_ReadSlots();
        slotsRead = 1;
    }
    // One line a window, in the order they stack (later ones on top).
    if (!ClientGameOver) ovr_DrawRespawnBar(screen, 512, OVR_TOP + 80);
    ovr_DrawZoneStatus(screen, 622, 660);
    DrawServerSilence(screen);
    DrawStartDelay(screen);
    DrawArmouryHint(screen);
    ovr_DrawClientPages(screen);
    ovr_DrawPageWindows(screen);
    if (o.objectives) ovr_DrawObjectives(screen, 8, OVR_TOP + 160);
    keyhelp_Draw(screen);
    if (o.quitPrompt) {
        ovr_DrawQuitPrompt(screen);
        // The list of saves is left out when no slot could be read, and in a network game, where
        // ovr_ReadSlots isn't run and the counts may be old.
        if (!NetGame && OvrSlots.readable > 0) ovr_DrawLoadSlots(screen);
    }
    ovr_DrawEndPages(screen);
    if (!ClientGameOver) {
        ovr_DrawMessageHistory(screen);
        if (o.emoteList) ovr_DrawEmotes(screen);
    }
    if (ClientConnectionLost) {
        // A server gone after the game's end leaves nothing to wait for:
        // the mission is left at once instead of telling so. During the
        // game the box says it, and after a while the mission is left all
        // the same: a game without its server never comes back, and the
        // menus say again why it ended.
        if (ClientGameOver || ++s_lostShown > OVR_LOST_SHOWN_FRAMES) {
            cmd_Dispatch(GCMD_EXIT, 0, 0, 0, 0);
        } else {
            ovr_LayoutConnectionLost(Begin());
            End(screen);
        }
    } else {
        // A connection that returns clears the count, so each new loss gets the full time before
        // the mission is left.
        s_lostShown = 0;
    }
    if (GamePaused) {
        ovr_LayoutPaused(Begin());
        End(screen);
    }
    // Comes last so that the line being typed stays visible above every other window, the pause
    // box included.
    ovr_DrawPromptBox(screen);
}

// ---- the window table (hudtool) ----

static void ToolQuitPrompt(OvrLayout* l)
{
    ovr_LayoutQuitPrompt(l);
    if (!NetGame && OvrSlots.readable > 0) ovr_LayoutLoadSlots(l);
}

static void ToolObjectives(OvrLayout* l)
{
    // Uses a fixed full alpha, because the live field is 0 while the objectives are switched off
    // and the list would then be invisible.
    ovr_LayoutObjectives(l, 8, OVR_TOP + 160, 255);
}

static void ToolHistory(OvrLayout* l)
{
    ovr_LayoutMessageHistory(l, Screen.width > 0 ? Screen.width : 1024);
}

static void ToolPrompt(OvrLayout* l)
{
    ovr_LayoutPrompt(l, console_PromptTitle() ? console_PromptTitle() : text_GameString("Misc", "STRMISC_ENTERCMD"),
        console_PromptText() ? console_PromptText() : "", 1);
}

static void ToolRespawn(OvrLayout* l)
{
    ovr_LayoutRespawnBar(l, 512, OVR_TOP + 80, OVR_RESPAWN_TICKS / 2);
}

static void ToolStartDelay(OvrLayout* l)
{
    ovr_LayoutStartDelay(l, 75);
}

// Ends with a row of nulls, which tells a reader of the table where to stop, so new rows go above
// it. Each function only fills the list it is given; clearing and drawing it is up to the caller.
const OvrWindowRow OvrWindows[] = {
    { "quit", "the quit prompt (with the load slots when a slot holds a save)", ToolQuitPrompt },
    { "slots", "the load slots", ovr_LayoutLoadSlots },
    { "objectives", "the mission's objectives", ToolObjectives },
    { "emotes", "the emote list", ovr_LayoutEmotes },
    { "messages", "the recent messages", ToolHistory },
    { "prompt", "the text prompt (console or chat) with its title and typed text", ToolPrompt },
    { "respawn", "the respawn bar half way", ToolRespawn },
    { "startdelay", "the start delay at 75 seconds", ToolStartDelay },
    { "paused", "the pause box", ovr_LayoutPaused },
    { "score", "the single-player score page (F9)", ovr_LayoutMissionScore },
    { "connectionlost", "the lost connection's box", ovr_LayoutConnectionLost },
    { nullptr, nullptr, nullptr },
};
