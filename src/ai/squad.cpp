// The squad command menu: see squad.h.
#include "ai/squad.h"

#include <cstdlib>
#include <cstring>

#include "ai/aiteam.h"
#include "audio/sound.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/mathrender.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "mission/event.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "world/dcb.h"

// Where the menu stands until "wingpos.def" says otherwise.
WingmanMenu_t WingmanMenu = { 0, WINGMAN_PAGE_MAIN, 16, 160, {} };

namespace {

// The keys of the texts, in WMT_ order.
const char* const kTextKeys[] = {
    "wm_title",
    "wm_takedown",
    "wm_hold_fire",
    "wm_fire_at_will",
    "wm_f2hold_fire",
    "wm_f2fire_at_will",
    "wm_guard",
    "wm_regroup",
    "wm_f2guard",
    "wm_f2regroup",
    "wm_spacing",
    "wm_flashbang",
    "wm_frag",
    "wm_2_meters",
    "wm_5_meters",
    "wm_10_meters",
    "wm_formation",
    "wm_abreast",
    "wm_line",
    "wm_wedge",
    "wm_echelon_left",
    "wm_echelon_right",
};
static_assert(sizeof kTextKeys / sizeof kTextKeys[0] == WMT_COUNT, "a key for every text");

enum : int32_t
{
    CMD_ESCAPE = 21,
    CMD_TEAMMATEMENU = 300,
    CMD_WINGMAN1 = 301, // .. wingman8 308; 309 and 310 stand for '9' and '0'
    CMD_WINGMAN9 = 309,
    CMD_WINGMAN0 = 310,
};

// The formation values of page 1's entries.
const int32_t kFormations[] = { 3, 1, 4, 5, 6 };
const int32_t kSpacings[] = { 2, 5, 10 };

int32_t Members()
{
    return aiteam_PlayerMemberCount();
}

bool IsLocalBody(const Dcb* person)
{
    return person && person == LocalPlayer.body;
}

void Close()
{
    WingmanMenu.open = 0;
    CmdInput.categoryFilter = 0;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The entry's order on page 0: 1 when taken (the menu then closes), -1 when
// taken with the menu staying open, 0 when not taken (the command goes on).
// An order the team is too small for is taken and does nothing.
int MainEntry(int32_t entry)
{
    const int32_t n = Members();
    switch (entry) {
    case 1:
        if (aiteam_AutoRoomPending()) aiteam_PlayerTakeRoom();
        return 1;
    case 2:
        if (n > 1) aiteam_SetPlayerFireAtWill(!aiteam_PlayerFireAtWill());
        return 1;
    case 3:
        if (n > 2) aiteam_SetPlayerTeam2FireAtWill(!aiteam_PlayerTeam2FireAtWill());
        return 1;
    case 4:
        if (n > 1) {
            if (aiteam_PlayerRoomAttackRunning())
                aiteam_PlayerRegroup();
            else
                aiteam_SetPlayerHold(!aiteam_PlayerHold());
        }
        return 1;
    case 5:
        if (n > 2) aiteam_SetPlayerTeam2Hold(!aiteam_PlayerTeam2Hold());
        return 1;
    case 6:
        WingmanMenu.page = WINGMAN_PAGE_SPACING;
        return -1;
    case 7:
    case 8:
        aiteam_ThrowGrenadeOrder(entry - 7);
        return 1;
    case 9:
        // The formations' page: no entry of the original menu led to it.
        if (n < 2) return 1;
        WingmanMenu.page = WINGMAN_PAGE_FORMATION;
        return -1;
    default:
        return 0;
    }
}

int SpacingEntry(int32_t entry)
{
    if (entry < 1 || entry > (int32_t)(sizeof kSpacings / sizeof kSpacings[0])) return 0;
    aiteam_SetPlayerSpacing(kSpacings[entry - 1]);
    return 1;
}

int FormationEntry(int32_t entry)
{
    if (entry < 1 || entry > (int32_t)(sizeof kFormations / sizeof kFormations[0])) return 0;
    aiteam_SetPlayerFormation(kFormations[entry - 1]);
    return 1;
}

// Page 0's entries: 1 room, 2 fire, 3 fire team 2, 4 hold or regroup, 5 fire
// team 2 hold, 6 spacing, 7 flash-bang, 8 fragmentation, 9 formation.
const char* MainText(int32_t i, int32_t* usable)
{
    const int32_t n = Members();
    switch (i) {
    case 0:
        *usable = aiteam_AutoRoomPending();
        return WingmanMenu.texts[WMT_TAKEDOWN];
    case 1:
        *usable = n != 1;
        return WingmanMenu.texts[aiteam_PlayerFireAtWill() ? WMT_HOLD_FIRE : WMT_FIRE_AT_WILL];
    case 2:
        *usable = n > 2;
        return WingmanMenu.texts[aiteam_PlayerTeam2FireAtWill() ? WMT_F2HOLD_FIRE : WMT_F2FIRE_AT_WILL];
    case 3:
        *usable = n != 1;
        return WingmanMenu
            .texts[aiteam_PlayerHold() || aiteam_PlayerRoomAttackRunning() ? WMT_REGROUP : WMT_GUARD];
    case 4:
        *usable = n > 2;
        return WingmanMenu.texts[aiteam_PlayerTeam2Hold() ? WMT_F2REGROUP : WMT_F2GUARD];
    case 5:
        *usable = n != 1;
        return WingmanMenu.texts[WMT_SPACING];
    case 6:
        *usable = n != 1;
        return WingmanMenu.texts[WMT_FLASHBANG];
    case 7:
        *usable = n != 1;
        return WingmanMenu.texts[WMT_FRAG];
    default:
        *usable = n > 1;
        return WingmanMenu.texts[WMT_FORMATION];
    }
}

int32_t Width(const char* text, HudFont* font)
{
    if (Screen.width <= 0) return 0;
    return (int32_t)((int64_t)hud_TextWidth(text, font) * 1024 / Screen.width);
}

int32_t Height(const char* text, HudFont* font)
{
    int32_t w = 0, h = 0;
    hud_TextSize(text, font, &w, &h);
    if (Screen.height <= 0) return 0;
    return (int32_t)((int64_t)h * 768 / Screen.height);
}

} // namespace

int wingman_PositionLine(TokenLine* line, int32_t)
{
    if (!line || line->count < 3 || !line->tokens[0] || str_ICmp(line->tokens[0], "WINGMANMENU") != 0)
        return 0;
    // Read as decimals and truncated; a place off the virtual screen would
    // hide the menu, so it is kept on it.
    WingmanMenu.x = Clamp(math_TruncSat(strtod(line->tokens[1], nullptr)), 0, 1023);
    WingmanMenu.y = Clamp(math_TruncSat(strtod(line->tokens[2], nullptr)), 0, 767);
    return 0;
}

void wingman_Init()
{
    WingmanMenu.open = 0;
    WingmanMenu.page = WINGMAN_PAGE_MAIN;
    for (int32_t i = 0; i < WMT_COUNT; i++)
        str_Copy(WingmanMenu.texts[i], WINGMAN_TEXT, text_GameString("hud", kTextKeys[i]));
    cfg_ReadDefFile("wingpos.def", wingman_PositionLine, DEFKEY_WINGPOS);
}

int wingman_OpenMenu(Dcb* person)
{
    if (!IsLocalBody(person) || NetGame) return -1;
    if (WingmanMenu.open) return 1;
    CmdInput.categoryFilter = 0;
    WingmanMenu.page = WINGMAN_PAGE_MAIN;
    WingmanMenu.open = 1;
    const FixedVec at = { person->place.x, person->place.y, person->place.z };
    snd_PlayAtPosVol(snd_NamedSound("FARP_SELECT"), &at, 255);
    return 0;
}

void wingman_CloseMenu(Dcb* person)
{
    if (IsLocalBody(person) && WingmanMenu.open) Close();
}

bool wingman_SquadAvailable()
{
    return !EventState.squadCommandsDisabled && Members() > 0;
}

int wingman_HandleCommand(int32_t command, int32_t a, int32_t b, int32_t c, int32_t)
{
    if (!WingmanMenu.open) return 0;
    const int32_t page = WingmanMenu.page;
    if (command == CMD_ESCAPE || command == CMD_TEAMMATEMENU) {
        // Falls to the closing below.
    } else if (command >= CMD_WINGMAN1 && command <= CMD_WINGMAN9) {
        const int32_t entry = command - CMD_WINGMAN1 + 1;
        const int r = page == WINGMAN_PAGE_MAIN ? MainEntry(entry)
            : page == WINGMAN_PAGE_SPACING      ? SpacingEntry(entry)
                                                : FormationEntry(entry);
        if (r < 0) return 1;
        if (r == 0) return 0;
    } else if (command == CMD_WINGMAN0) {
        return 0;
    } else {
        // While the menu is open, a command bound to a digit key acts as the
        // matching entry: it comes back as that entry in the next pass.
        const CommandRow* row = cmd_Row((uint32_t)command);
        if (!row || row->key < '0' || row->key > '9') return 0;
        const int32_t id = row->key == '0' ? CMD_WINGMAN0 : CMD_WINGMAN1 + (row->key - '1');
        cmd_Inject((uint32_t)id, CommandTick, a, b, c);
        return 1;
    }
    if (page == WINGMAN_PAGE_SPACING) {
        if (aiteam_PlayerHold()) aiteam_SetPlayerHold(0);
        if (aiteam_PlayerTeam2Hold()) aiteam_SetPlayerTeam2Hold(0);
    }
    Close();
    return 1;
}

int32_t wingman_PageLines()
{
    switch (WingmanMenu.page) {
    case WINGMAN_PAGE_MAIN:
        return WINGMAN_LINES;
    case WINGMAN_PAGE_SPACING:
        return (int32_t)(sizeof kSpacings / sizeof kSpacings[0]);
    case WINGMAN_PAGE_FORMATION:
        return (int32_t)(sizeof kFormations / sizeof kFormations[0]);
    default:
        return 0;
    }
}

const char* wingman_LineText(int32_t i, int32_t* usable)
{
    int32_t ignored = 0;
    if (!usable) usable = &ignored;
    *usable = 0;
    if (i < 0 || i >= wingman_PageLines()) return "";
    switch (WingmanMenu.page) {
    case WINGMAN_PAGE_MAIN:
        return MainText(i, usable);
    case WINGMAN_PAGE_SPACING:
        *usable = 1;
        return WingmanMenu.texts[WMT_2_METERS + i];
    default:
        *usable = 1;
        return WingmanMenu.texts[WMT_ABREAST + i];
    }
}

void wingman_Draw()
{
    if (!WingmanMenu.open) return;
    HudFont* font = HudFonts[1].font ? &HudFonts[1] : nullptr;
    if (!font) return;
    const char* title = WingmanMenu.texts[WMT_TITLE];
    const int32_t lh = Height("W) ", font), pw = Width("W) ", font);
    int32_t w = Width(title, font);
    int32_t h = Height(title, font) + lh;
    const int32_t lines = wingman_PageLines();
    for (int32_t i = 0; i < lines; i++) {
        const int32_t tw = Width(wingman_LineText(i, nullptr), font);
        if (tw > w) w = tw;
        h += lh;
    }
    // One line below the last for the bottom edge, and one more: the box's
    // bottom band covers about a line, and the last entry must clear it.
    h += 2 * lh;
    w += 40 + pw;
    const int32_t x = WingmanMenu.x, y = WingmanMenu.y;
    if (KeyHelpBoxHook) KeyHelpBoxHook(&Screen, x, y, x + w, y + h, title, 255);
    int32_t ly = y + 28;
    for (int32_t i = 0; i < lines; i++) {
        int32_t usable = 0;
        const char* text = wingman_LineText(i, &usable);
        const uint32_t colour = usable ? HudColours[HUDCOL_HUD] : WINGMAN_GREY;
        char label[4];
        str_Format(label, sizeof label, "%d)", (int)(i + 1));
        draw2d_Text(&Screen, x + 20, ly, 0, label, font, colour, 0);
        if (text[0]) draw2d_Text(&Screen, x + 20 + pw, ly, 0, text, font, colour, 0);
        ly += lh;
    }
}
