/*
 * Draws the large overlay pages: the single-player briefing and score, the match information and
 * the end-of-game statistics. ovr_DrawPageWindows and ovr_DrawEndPages choose a page from NetGame,
 * the game-over flags and OverlayState, while the paging functions change the page numbers that
 * the next drawing reads. Statistics tables take two steps: ovr_LayoutStatColumns measures
 * ClientEndGame into the shared OvrStatLayout, and the header, row and totals functions draw from
 * it, so the layout has to run first. ovr_ChooseScoreLayout likewise has to set the page limits
 * that scrolling and drawing use.
 */
#include "hud/ovrpages.h"

#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "hud/ovrlayout.h"
#include "hud/playerlist.h"
#include "hud/scorepanel.h"
#include "mission/event.h"
#include "mission/match.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/gostats.h"
#include "mp/playerstats.h"
#include "mp/server.h"
#include "mp/sptally.h"
#include "platform/win32/win32.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/saverq.h"
#include "world/spawnarea.h"
#include "world/world.h"

// Holds the limits of the end-game pages and the text offset at which each briefing page starts;
// drawing the briefing fills the offsets in and ovr_ChangePage reads them.
OvrPages_t OvrPages;
// One table layout shared by the header, the rows and the totals, which keeps their columns
// aligned. It holds until the next ovr_LayoutStatColumns.
StatLayout OvrStatLayout;

namespace {

const uint32_t kText = 0xFF00FF00u; // the overlay green (the text routines halve it)
const uint32_t kWhite = 0xFFFFFFFFu;
const int32_t kTop = 0, kBottom = 768;

HudFont* Plain()
{
    return &HudFonts[0];
}
HudFont* Title()
{
    // Falls back to the bold font while the title font is not loaded; Large falls back through
    // here as well, so it can end at bold too.
    return HudFonts[2].font ? &HudFonts[2] : &HudFonts[1];
}
HudFont* Large()
{
    return HudFonts[3].font ? &HudFonts[3] : Title();
}

void Box(Screen2D* screen, int32_t l, int32_t t, int32_t r, int32_t b, const char* title)
{
    // Without the hook no frame is drawn, but the page's texts still are.
    if (KeyHelpBoxHook) KeyHelpBoxHook(screen, l, t, r, b, title, 255);
}

const char* Ovr(const char* key, const char* def)
{
    return text_GameStringDef("Overlays", key, def);
}

const char* PageText(const char* key, const char* def)
{
    return text_KeyHelpString("Text", key, def);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A virtual width from a text's pixel width in the plain font.
int32_t VirtualWidth(const char* text)
{
    // Columns are laid out in virtual units while the font measures pixels: 100 pixels on a 1280
    // wide screen are 80 units. The product is taken in 64 bits so it cannot overflow, and a width
    // not yet known counts as 1024.
    const int32_t px = hud_TextWidth(text, Plain());
    const int32_t w = Screen.width > 0 ? Screen.width : 1024;
    return (int32_t)((int64_t)px * 1024 / w);
}

bool GameIsOver()
{
    // A client knows the end from its own flag; a host playing on his own server also accepts the
    // server's flag.
    return ClientGameOver || (LocalServer && NetGame && ServerState.gameOver);
}

const char* WinnerText(int32_t winner)
{
    // Outside team games the winner number is not looked at, so the title only says that the
    // mission is over.
    if (!ovr_IsTeamGame(ServerGameType)) return Ovr("ZEDEDUV_MISSIONOVER", "!Mission Over");
    switch (winner) {
    case 1:
        return Ovr("ZEDEDUV32", "!Blue team wins");
    case 2:
        return Ovr("ZEDEDUV33", "!Red team wins");
    case 3:
        return Ovr("ZEDEDUV61", "!Third team wins");
    case 4:
        return Ovr("ZEDEDUV62", "!Fourth team wins");
    default:
        return Ovr("ZEDEDUV34", "!Draw");
    }
}

// The page number is given as the player reads it, counted from 1; callers add the 1 to their own
// index.
void PageLines(int32_t page, int32_t pages, int32_t y0, int32_t y1, uint32_t colour)
{
    char line[96];
    text_FormatData(line, sizeof line, PageText("PAGE", "!Page %i of %i"), "dd", page, pages);
    hud_DrawTextCenteredVirtual(Plain(), 512, kTop + y0, line, colour, 0);
    hud_DrawTextCenteredVirtual(
        Plain(), 512, kTop + y1, PageText("CHANGE_SCREEN", "!PgUp and PgDn to change pages"), colour, 0);
}

} // namespace

// ---- paging ----

uint32_t ovr_TeamColour(int32_t team, uint32_t other)
{
    static const uint32_t kColours[5] = { 0xFF00FF00u, 0xFF00AFFFu, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFF027Fu };
    // Teams 0 to 4 are green, blue, red, yellow and violet, the same order as in TeamHeading. Any
    // other number gets the caller's colour.
    return team >= 0 && team <= 4 ? kColours[team] : other;
}

int32_t ovr_EndGamePagesUp()
{
    // The same conditions under which ovr_DrawEndPages reaches ovr_DrawEndGame, so the two have to
    // change together.
    return NetGame && ServerGameType != 2 && GameIsOver() ? 1 : 0;
}

// Prefers the team recorded in the final statistics, since the body may be gone by then. Without a
// valid own row it asks the body, and with no body the answer is 0.
int32_t ovr_LocalTeam()
{
    const EndGameStats& s = ClientEndGame;
    if (s.ready && s.ownRow >= 0 && s.ownRow < s.playerCount && s.ownRow < ENDGAME_PLAYERS)
        return s.rows[s.ownRow].team;
    const Dcb* body = LocalPlayer.body;
    return body ? body->team : 0;
}

int32_t ovr_IsTeamGame(int32_t t)
{
    // Besides the titles, this decides which set of end-game pages is used, so
    // ovr_ChooseScoreLayout and ovr_DrawEndGame must both get the same answer.
    return t == 1 || t == 3 || t == 5 || t == 6 || t == 7 || t == 8;
}

void ovr_ChangePage(int32_t offset)
{
    int32_t& index = OverlayState.briefingPage;
    // Offset 0 starts again from the first page and forgets the page starts, which belong to the
    // text shown before.
    if (offset == 0) {
        memset(OvrPages.pageStarts, 0, sizeof OvrPages.pageStarts);
        index = 0;
        return;
    }
    if (NetGame) {
        // Match pages go round in both directions. The remainder of a negative number is negative
        // in C++, so a page count is added before the second remainder: from page 0, -1 leads to
        // the last page.
        index = ((index + offset) % OVR_MATCH_PAGES + OVR_MATCH_PAGES) % OVR_MATCH_PAGES;
        return;
    }
    index = Clamp(index, 0, OVR_BRIEFING_PAGES - 1);
    // The briefing does not wrap. A step forward needs the start of the next page, which
    // ovr_DrawBriefing stores only after drawing this one and finding text left over; 0 means no
    // such page is known.
    if (offset == 1 && index <= OVR_BRIEFING_PAGES - 2 && OvrPages.pageStarts[index + 1] != 0)
        index++;
    else if (offset == -1 && index > 0)
        index--;
}

void ovr_ChooseScoreLayout()
{
    // Uses the number of players in the final statistics once they are here and the running score
    // list before that.
    const int32_t n = ClientEndGame.ready ? ClientEndGame.playerCount : ClientScores.count;
    if (ovr_IsTeamGame(ServerGameType)) {
        // Team games open on page 2, which shows teams 1 and 2 together.
        OverlayState.statsPage = 2;
        OvrPages.endMin = 0;
        OvrPages.endMax = n <= 32 ? 3 : 4;
    } else {
        OverlayState.statsPage = 0;
        OvrPages.endMin = 0;
        // Each page covers 17 players: 17 fit on page 0, 18 need a second page and 35 a third.
        OvrPages.endMax = n <= 17 ? 0 : n <= 34 ? 1 : 2;
    }
}

void ovr_ScrollEndGamePage(int32_t offset)
{
    int32_t& page = OverlayState.statsPage;
    page += offset;
    // Wraps at both ends: with limits 0 to 3, a step on from 3 gives 0 and a step back from 0
    // gives 3.
    if (page < OvrPages.endMin) page = OvrPages.endMax;
    if (page > OvrPages.endMax) page = OvrPages.endMin;
}

void ovr_StepStatsPage(int32_t step)
{
    ovr_ScrollEndGamePage(step);
}

void ovr_ToggleAdvancedStats()
{
    OverlayState.advancedStats = !OverlayState.advancedStats;
}

// ---- statistics table ----

void ovr_StatLabel(int32_t fieldId, int32_t small, char* out, size_t cap)
{
    char key[48], def[64];
    // The key itself, with a "!" in front, is passed as the default, so a label without a text can
    // be recognised by its number.
    str_Format(key, sizeof key, small ? "ZEDEDUV_STATFIELDSMALL%02d" : "ZEDEDUV_STATFIELD%02d", (int)fieldId);
    str_Format(def, sizeof def, "!%s", key);
    str_Copy(out, cap, Ovr(key, def));
}

void ovr_StatValueText(int32_t id, int32_t v, int32_t forFile, char* out, size_t cap)
{
    // Field 5 is a number of seconds shown as minutes and seconds: 125 gives "2:05" in a file and
    // " 2:05" on the screen, where the padding keeps the column steady.
    if (id == 5)
        str_Format(out, cap, forFile ? "%i:%02i" : "%2i:%02i", (int)(v / 60), (int)(v % 60));
    else if (id == 19)
        str_Format(out, cap, "%i", (int)v);
    else if (id >= 1 && id <= 30)
        str_Format(out, cap, v == -1 ? "-" : "%i", (int)v);
    else
        str_Copy(out, cap, "??");
}

// Measures names and labels and then spreads the spare width. For 40 to 1008 with short names and
// ten columns of 50, the names take 110 and 358 is spare. A quarter, 89, moves the left edge to
// 129; half, 179, shared by the ten columns and the name, adds 16 to each. The table then ends at
// 915, with about the same margin on both sides.
void ovr_LayoutStatColumns(int32_t left, int32_t right)
{
    StatLayout& l = OvrStatLayout;
    const EndGameStats& s = ClientEndGame;
    memset(&l, 0, sizeof l);
    int32_t name = 100;
    for (int32_t i = 0; i < Clamp(s.playerCount, 0, ENDGAME_PLAYERS); i++) {
        const int32_t w = VirtualWidth(s.rows[i].name);
        if (w > name) name = w;
    }
    name += 10;
    // Either switch brings in the hidden fields, and the small labels are then used to save width.
    const bool all = OvrPages.allFields || OverlayState.advancedStats;
    int32_t sum = 0;
    for (int32_t j = 0; j < Clamp(s.fieldCount, 0, ENDGAME_FIELDS); j++) {
        if (!all && !s.fields[j].shown) continue;
        StatColumn& c = l.columns[l.count++];
        ovr_StatLabel(s.fields[j].id, all, c.label, sizeof c.label);
        int32_t w = VirtualWidth(c.label);
        c.width = (w > 40 ? w : 40) + 10;
        // Keeps the index into the row's fields, not the field's id: with hidden columns left out,
        // the column number and the field index differ.
        c.field = j;
        sum += c.width;
    }
    const int32_t spare = (right - left) - name - sum;
    // Without spare width the measured widths and the left edge stay as they are.
    if (spare > 0) {
        left += spare >> 2;
        // The name column takes a share too; the added 1 also keeps the division valid when no
        // field is shown.
        const int32_t extra = (spare >> 1) / (l.count + 1);
        for (int32_t k = 0; k < l.count; k++)
            l.columns[k].width += extra;
        name += extra;
    }
    int32_t x = left + name;
    for (int32_t k = 0; k < l.count; k++) {
        StatColumn& c = l.columns[k];
        c.x = x;
        c.centre = x + c.width / 2;
        x += c.width;
    }
    l.left = left;
    l.right = x;
    l.nameWidth = name;
}

void ovr_DrawStatHeader(int32_t y, uint32_t colour)
{
    const StatLayout& l = OvrStatLayout;
    hud_DrawTextVirtual(Plain(), l.left, kTop + y, Ovr("ZEDEDUV36", "!Name"), colour, 0);
    for (int32_t k = 0; k < l.count; k++) {
        // A two-line label: the second line below the first.
        char first[OVR_STAT_LABEL];
        str_Copy(first, sizeof first, l.columns[k].label);
        // Without a line break the cut falls on the terminator, so second is empty and only one
        // line is drawn. "Kills\r\nTotal" gives "Kills" and, 17 units lower, "Total".
        const size_t cut = strcspn(first, "\r\n");
        const char* second = l.columns[k].label + cut;
        first[cut] = 0;
        second += strspn(second, "\r\n");
        hud_DrawTextCenteredVirtual(Plain(), l.columns[k].centre, kTop + y, first, colour, 0);
        if (second[0])
            hud_DrawTextCenteredVirtual(Plain(), l.columns[k].centre, kTop + y + 17, second, colour, 0);
    }
    // Halved by hand because the text routines halve the text's colour: 0xFF00FF00 becomes
    // 0xFF007F00, so the frame matches its labels.
    const uint32_t line = ((colour >> 1) & 0x7F7F7Fu) | 0xFF000000u;
    const int32_t a[2] = { l.left, y - 3 }, b[2] = { l.right, y - 3 }, c[2] = { l.right, y + 38 },
                  d[2] = { l.left, y + 38 };
    draw2d_Line(&Screen, a, b, line);
    draw2d_Line(&Screen, b, c, line);
    draw2d_Line(&Screen, c, d, line);
    draw2d_Line(&Screen, d, a, line);
}

void ovr_DrawStatRow(int32_t row, int32_t y, uint32_t colour)
{
    const EndGameStats& s = ClientEndGame;
    // A row outside the received players draws nothing, so callers may pass one without checking.
    if (row < 0 || row >= Clamp(s.playerCount, 0, ENDGAME_PLAYERS)) return;
    const StatLayout& l = OvrStatLayout;
    const EndGamePlayerRow& r = s.rows[row];
    hud_DrawTextVirtual(Plain(), l.left, kTop + y, r.name, colour, 0x101);
    char cell[24];
    for (int32_t k = 0; k < l.count; k++) {
        // The column's field index reaches both the field list and the row's values, so it is
        // limited before either is read.
        const int32_t j = Clamp(l.columns[k].field, 0, ENDGAME_FIELDS - 1);
        ovr_StatValueText(s.fields[j].id, r.fields[j], 0, cell, sizeof cell);
        hud_DrawTextCenteredVirtual(Plain(), l.columns[k].centre, kTop + y, cell, colour, 0);
    }
}

void ovr_DrawTeamTotals(int32_t team, int32_t y, uint32_t colour)
{
    static const char* const keys[] = { "strcli19", "strcli05", "strcli06", "strcli17", "strcli18" };
    const EndGameStats& s = ClientEndGame;
    const StatLayout& l = OvrStatLayout;
    hud_DrawTextVirtual(Plain(), l.left, kTop + y,
        text_GameString("client", team >= 0 && team <= 4 ? keys[team] : "strcli01"), colour, 0);
    char cell[24];
    // The team's name is already drawn at this point; a team without a totals row keeps its name
    // and the two rules but has no numbers.
    if (team >= 0 && team < s.teamRowCount && team < ENDGAME_TEAM_ROWS)
        for (int32_t k = 0; k < l.count; k++) {
            const int32_t j = Clamp(l.columns[k].field, 0, ENDGAME_FIELDS - 1);
            ovr_StatValueText(s.fields[j].id, s.teamTotals[team][j], 0, cell, sizeof cell);
            hud_DrawTextCenteredVirtual(Plain(), l.columns[k].centre, kTop + y, cell, colour, 0);
        }
    const int32_t a[2] = { l.left, y - 4 }, b[2] = { l.right, y - 4 }, c[2] = { l.left, y + 20 },
                  d[2] = { l.right, y + 20 };
    draw2d_Line(&Screen, a, b, colour);
    draw2d_Line(&Screen, c, d, colour);
}

uint32_t ovr_PulseColour(uint32_t colour, uint32_t liveUpdates)
{
    // Runs through 64 updates: 0 at update 8, up to 32 at update 40, then back down.
    int32_t p = (int32_t)((liveUpdates - 8u) & 63u);
    if (p > 32) p = 63 - p;
    // The signed shift keeps a full alpha byte full: 0xFF00FF00 gives 0xFF007F00, the darkest
    // point of the pulse.
    const uint32_t half = (uint32_t)((int32_t)colour >> 1) & 0xFF7F7F7Fu;
    uint32_t out = half & 0xFF000000u;
    for (int sh = 0; sh <= 16; sh += 8) {
        const uint32_t ch = (half >> sh) & 0xFF;
        // Moves each channel towards 255 by p parts in 32. Green 0x7F stays at p 0 and reaches 255
        // at p 32, as do red and blue, so the peak is white.
        out |= ((ch + (((255 - ch) * (uint32_t)p) >> 5)) & 0xFF) << sh;
    }
    return out;
}

// ---- single-player score page and briefing ----

// The score page's five rows as label and value texts.
static void ScoreRows(const char* labels[5], char values[5][32])
{
    SpTallyLines v;
    sptally_Lines(&v);
    static const char* const keys[5] = { "STREPILOG_OBJECTIVEBONUS", "STREPILOG_ENEMYUNITS",
        "STREPILOG_TEAMUNITS", "STREPILOG_FRIENDLYUNITS", "STREPILOG_SAVEGAME_BONUS" };
    for (int32_t n = 0; n < 5; n++)
        labels[n] = text_GameString("Epilog", keys[n]);
    str_Format(values[0], 32, "%d/%d", (int)v.objectivesDone, (int)v.objectivesTotal);
    str_Format(values[1], 32, "%d/%d", (int)v.enemyDown, (int)v.enemyTotal);
    str_Format(values[2], 32, "%d", (int)v.teamLost);
    str_Format(values[3], 32, "%d", (int)v.friendlyLost);
    str_Format(values[4], 32, "%d", (int)v.saveBonus);
}

void ovr_DrawMissionScore(Screen2D* screen)
{
    const char* labels[5];
    char values[5][32];
    ScoreRows(labels, values);
    Box(screen, 128, 280, 896, 620, text_GameString("Score", "SCORE_TITLE"));
    for (int32_t n = 0; n < 5; n++) {
        // The five rows stand at 328, 376, 424, 472 and 520, inside the box that ends at 620.
        const int32_t y = 280 + 48 * (n + 1);
        hud_DrawTextVirtual(Title(), 200, y, labels[n], kWhite, 0);
        hud_DrawTextRightVirtual(Title(), 620, y, values[n], kWhite, 0);
    }
}

// The item-list form of ovr_DrawMissionScore. It repeats that page's box and positions, so a
// change to one has to be made in the other.
void ovr_LayoutMissionScore(OvrLayout* l)
{
    const char* labels[5];
    char values[5][32];
    ScoreRows(labels, values);
    ovrl_Box(l, 128, 280, 896, 620, text_GameString("Score", "SCORE_TITLE"), 255);
    for (int32_t n = 0; n < 5; n++) {
        const int32_t y = 280 + 48 * (n + 1);
        ovrl_Text(l, OVR_FONT_TITLE, OVR_LEFT, 200, y, labels[n], kWhite, 0);
        ovrl_Text(l, OVR_FONT_TITLE, OVR_RIGHT, 620, y, values[n], kWhite, 0);
    }
}

void ovr_DrawBriefing(Screen2D* screen)
{
    Box(screen, 200, 40, 824, 728, nullptr);
    const char* text = text_MissionString("info", "briefing2");
    // An absent or empty second briefing falls back to the first; if that is null as well, only
    // the frame is shown.
    if (!text || !text[0]) text = text_MissionString("info", "briefing");
    if (!text) return;
    int32_t& index = OverlayState.briefingPage;
    index = Clamp(index, 0, OVR_BRIEFING_PAGES - 1);
    int32_t l = 235, t = 75, r = 789, b = 693;
    draw2d_ToScreen(screen, &l, &t);
    draw2d_ToScreen(screen, &r, &b);
    // Draws from this page's start and returns where the text that did not fit goes on, 0 when
    // nothing is left. Storing that offset is what lets ovr_ChangePage go forward.
    const int32_t next = hud_DrawTextBox(text, Plain(), l, t, r, b, 0, kWhite, OvrPages.pageStarts[index]);
    if (next != 0 && index + 1 < OVR_BRIEFING_PAGES) OvrPages.pageStarts[index + 1] = next;
}

// ---- match information ----

void ovr_FormatEndCondition(char* out, size_t cap, int32_t kind, int32_t value)
{
    static const char* const keys[9] = { "ZEDEDUV_ENDGAMECOND_XP", "ZEDEDUV_ENDGAMECOND_ENEMYKILLS",
        "ZEDEDUV_ENDGAMECOND_ZONETIME", "ZEDEDUV_ENDGAMECOND_BLUETGTS", "ZEDEDUV_ENDGAMECOND_REDTGTS",
        "ZEDEDUV_ENDGAMECOND_FLAGS", "ZEDEDUV_ENDGAMECOND_BLUEFLAGS", "ZEDEDUV_ENDGAMECOND_REDFLAGS",
        "ZEDEDUV_ENDGAMECOND_TIMELIMIT" };
    const char* format = kind >= 0 && kind <= 8 ? Ovr(keys[kind], "!?? %d") : "!?? %d";
    text_FormatData(out, cap, format, "d", (int)value);
}

namespace {

void Add(char* out, size_t cap, const char* fmt, const char* a, const char* b)
{
    char line[512];
    // The texts are data: only the program's own formats take them.
    str_Format(line, sizeof line, fmt, a, b);
    str_Append(out, cap, line);
}

} // namespace

const MatchInfo* ovr_ShownMatchInfo()
{
    // The host's own client asks for none: the host builds it from his
    // settings as his server would for a player.
    static MatchInfo host;
    // The host's copy is rebuilt by every call into the same static record, so a pointer from an
    // earlier call then shows the new values.
    if (!LocalServer) return &ClientMatchInfo;
    score_BuildMatchInfo(&host);
    return &host;
}

// Fills out with one page and returns its length, or 0 with an empty text while no match
// information is valid. Pages 0 and 1 share the server block; page 0 adds the rules, page 1 the
// points and penalties, and later pages explain the scoring entries.
int32_t ovr_MatchInfoText(int32_t page, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    const MatchInfo& m = *ovr_ShownMatchInfo();
    if (!m.valid) return 0;
    page = Clamp(page, 0, OVR_MATCH_PAGES - 1);
    char v[128];
    if (page <= 1) {
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_SERVERNAME", "!Servername:"), m.serverName);
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_MISSIONNAME", "!Missionname:"), m.missionName);
        const uint32_t t = match_GetElapsed(&m);
        // Elapsed milliseconds become days and a clock: 90061000 gives "1 01:01:01".
        str_Format(v, sizeof v, "%ld %2.2ld:%2.2ld:%2.2ld", (long)(t / 86400000u),
            (long)((t / 3600000u) % 24), (long)((t / 60000u) % 60), (long)((t / 1000u) % 60));
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_UPTIME", "!Uptime:"), v);
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_GAMETYPE", "!Gametype:"),
            m.gameType >= 0 && m.gameType <= 9 ? ovr_GameTypeName(m.gameType) : "");
        str_Format(v, sizeof v, "%ld", (long)m.maxPlayers);
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_MAXPLAYERSALLOWED", "!Max Players:"), v);
        // The player count comes from the live score list, not from the match information.
        str_Format(v, sizeof v, "%ld", (long)ClientScores.count);
        Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_NUMPLAYERS", "!Num Players:"), v);
        str_Append(out, cap, "\r\n");
        for (int32_t k = 0; k < Clamp(m.conditionCount, 0, MATCH_CONDITIONS); k++) {
            ovr_FormatEndCondition(v, sizeof v, m.conditions[k].kind, m.conditions[k].value);
            // Only the first condition carries the title; the others leave the label empty, so the
            // tab lines them up below the first value.
            if (k == 0)
                Add(out, cap, "%s\t%s\r\n", Ovr("ZEDEDUV_ENDGAMECOND_TITLEWIN", "!Win Condition:"), v);
            else
                Add(out, cap, "%s\t%s\r\n", "", v);
        }
        str_Append(out, cap, "\r\n\r\n\r\n\r\n");
    }
    const int32_t type = ServerGameType;
    if (page == 0) {
        static const char* const rules[9]
            = { "ZEDEDUV_RULES_DM", "ZEDEDUV_RULES_TDM", nullptr, "ZEDEDUV_RULES_TKOTH", "ZEDEDUV_RULES_KOTH",
                  "ZEDEDUV_RULES_SD", "ZEDEDUV_RULES_AD", "ZEDEDUV_RULES_CTF", "ZEDEDUV_RULES_FB" };
        // Type 2 has a null entry and types past the table are refused, so those get no rules
        // text.
        if (type >= 0 && type <= 8 && rules[type]) str_Append(out, cap, Ovr(rules[type], "!"));
        if ((type == 1 || type == 3 || type == 5 || type == 6) && world_HasSpawnPoints()) {
            str_Append(out, cap, "\r\n\r\n");
            str_Append(out, cap, Ovr("ZEDEDUV_RULES_PSPGAMES", "!"));
        }
    } else if (page == 1) {
        // Two passes over the same variables: positive values first as points, then negative ones
        // as penalties. A value of 0 appears in neither.
        for (int32_t sign = 1; sign >= -1; sign -= 2) {
            Add(out, cap, "%s\r\n%s",
                sign > 0 ? Ovr("ZEDEDUV_RULEPOINTS", "!Points:")
                         : Ovr("ZEDEDUV_RULEPENALTIES", "!Penalties:"),
                "");
            for (int32_t k = 0; k < SCORE_VARS; k++) {
                const int32_t value = match_GetVariable(&m, k);
                // Variable 8 is listed only while variable 7 is not 0.
                if (k == 8 && match_GetVariable(&m, 7) == 0) continue;
                if (sign > 0 ? value <= 0 : value >= 0) continue;
                char key[40], def[48], line[160];
                str_Format(key, sizeof key, "ZEDEDUV_STATVAR%02d", (int)k);
                str_Format(def, sizeof def, "!%s", key);
                // These two are distances, printed plainly with their unit; the other values carry
                // a sign, so 5 reads "+5".
                if (k == 26 || k == 27)
                    str_Format(line, sizeof line, "%s:\t%ld %s\r\n", Ovr(key, def), (long)value,
                        Ovr("METERS", "!meters"));
                else
                    str_Format(line, sizeof line, "%s:\t%+ld\r\n", Ovr(key, def), (long)value);
                str_Append(out, cap, line);
            }
            if (sign > 0) str_Append(out, cap, "\r\n");
        }
    } else {
        int32_t entry = 0;
        for (int32_t sign = 1; sign >= -1; sign -= 2)
            for (int32_t k = 0; k < SCORE_VARS; k++) {
                const int32_t value = match_GetVariable(&m, k);
                if (sign > 0 ? value <= 0 : value >= 0) continue;
                // Counted before the page test, so an entry has the same number on every page:
                // entries 1 to 8 belong to page 2, and the ninth opens the page after it.
                entry++;
                if (entry < (page == 2 ? 1 : 9) || entry > (page == 2 ? 8 : 16)) continue;
                char key[40], def[48], xkey[40], xdef[48];
                str_Format(key, sizeof key, "ZEDEDUV_STATVAR%02d", (int)k);
                str_Format(xkey, sizeof xkey, "ZEDEDUV_STATVAREXP%02d", (int)k);
                str_Format(def, sizeof def, sign > 0 ? "!%s" : "%s", key);
                str_Format(xdef, sizeof xdef, sign > 0 ? "!%s" : "%s", xkey);
                Add(out, cap, "<b>%s<-b>\r\n%s", Ovr(key, def), "");
                Add(out, cap, "%s\r\n\r\n%s", Ovr(xkey, xdef), "");
            }
    }
    return (int32_t)strlen(out);
}

void ovr_DrawMatchInfo(Screen2D* screen)
{
    Box(screen, 170, 76, 854, 692, nullptr);
    // Until the information is valid the window is an empty frame.
    if (!ovr_ShownMatchInfo()->valid) return;
    static char text[8192];
    const int32_t page = Clamp(OverlayState.briefingPage, 0, OVR_MATCH_PAGES - 1);
    ovr_MatchInfoText(page, text, sizeof text);
    // The texts put a tab between label and value, so the tab width sets where the values start.
    // The font takes it in pixels; zero only fills the y that the conversion needs.
    int32_t tab = 240, zero = 0;
    draw2d_ToScreen(screen, &tab, &zero);
    if (Plain()->font) gfont_SetTabWidth(Plain()->font, tab);
    int32_t l = 170 + 42, t = 76 + 38, r = 854 - 42, b = 692 - 48;
    draw2d_ToScreen(screen, &l, &t);
    draw2d_ToScreen(screen, &r, &b);
    hud_DrawTextBox(text, Plain(), l, t, r, b, 0, kWhite, 0);
    PageLines(page + 1, OVR_MATCH_PAGES, 700, 720, kWhite);
}

// ---- end-game pages ----

void ovr_DrawGameOver(Screen2D* screen)
{
    // Cleared in every frame after the end, so the help screen cannot stay open together with the
    // end-game pages.
    OverlayState.helpScreen = 0;
    if (NetGame && ServerGameType != 2) ovr_DrawEndGame(screen);
}

void ovr_DrawEndGame(Screen2D* screen)
{
    const EndGameStats& s = ClientEndGame;
    // For the first six seconds after the end, and for as long as the statistics are not ready,
    // only the result is shown. The unsigned difference stays right when the tick count wraps.
    if (!s.ready || GetTickCount() - s.gameOverTime < 6000u) {
        ovr_DrawMissionOver(screen);
        return;
    }
    if (ovr_IsTeamGame(ServerGameType)) {
        ovr_DrawTeamEndGame(screen);
        return;
    }
    ovr_LayoutStatColumns(40, 1008);
    const int32_t n = Clamp(s.playerCount, 0, ENDGAME_PLAYERS);
    // Only the local copy is limited; the stored page number is left to the paging functions.
    const int32_t page = Clamp(OverlayState.statsPage, OvrPages.endMin, OvrPages.endMax);
    int32_t first = 0, last = -1;
    ovr_FreeForAllRange(page, n, &first, &last);
    Box(screen, 8, kTop + 8, 1015, kBottom - 8, Ovr("ZEDEDUV_ENDGAME", "!End Game"));
    char heading[96];
    // With at most one player there is no range to name, so the heading is plain.
    if (page == 0 && last <= 0)
        str_Copy(heading, sizeof heading, Ovr("TOPPLAYERS", "!Top Players"));
    else
        text_FormatData(heading, sizeof heading, Ovr("TOPPLAYERS_XXXTOXXX", "!Top Players (%d-%d)"), "dd",
            (int)(first + 1), (int)(last + 1));
    hud_DrawTextCenteredVirtual(Plain(), 512, kTop + 28, heading, kText, 0);
    ovr_DrawStatHeader(60, kText);
    // The player's own row pulses so that he can find it in the list.
    for (int32_t row = first, y = 102; row <= last; row++, y += 25)
        ovr_DrawStatRow(row, y, row == s.ownRow ? ovr_PulseColour(kText, UpdateCounters.liveUpdates) : kText);
    // Page lines appear only when there is a second page to go to.
    if (OvrPages.endMax != 0) PageLines(page + 1, OvrPages.endMax + 1, 700, 720, kText);
}

void ovr_DrawMissionOver(Screen2D* screen)
{
    const EndGameStats& s = ClientEndGame;
    ovr_LayoutStatColumns(40, 984);
    // Until the statistics come, the game-over message's own values.
    const GameOverMsg& g = ClientGameOverInfo.msg;
    // Winner and scores switch to the statistics together, as soon as those are ready.
    const int32_t winner = s.ready ? s.winner : g.winner;
    const char* title = WinnerText(winner);
    Box(screen, 8, kTop + 8, 1015, kBottom - 8, title);
    hud_DrawTextCenteredVirtual(Large(), 512, 300, title, kText, 0);
    if (!ovr_IsTeamGame(ServerGameType)) return;
    char line[96];
    str_Format(line, sizeof line, "%s : %ld", Ovr("ZEDEDUV_BLUETEAM", "!Blue Team"),
        (long)(s.ready ? s.blueScore : g.valueA));
    hud_DrawTextCenteredVirtual(Large(), 512, 412, line, kText, 0);
    str_Format(line, sizeof line, "%s : %ld", Ovr("ZEDEDUV_REDTEAM", "!Red Team"),
        (long)(s.ready ? s.redScore : g.valueB));
    hud_DrawTextCenteredVirtual(Large(), 512, 444, line, kText, 0);
}

namespace {


const char* TeamHeading(int32_t team)
{
    switch (team) {
    case 0:
        return Ovr("TOPNEUTRAL", "!Top Players");
    case 1:
        return Ovr("TOPBLUE", "!Top Blue Players");
    case 2:
        return Ovr("TOPRED", "!Top Red Players");
    case 3:
        return Ovr("TOPYELLOW", "!Top Yellow Players");
    case 4:
        return Ovr("TOPVIOLET", "!Top Violet Players");
    default:
        return Ovr("TOPPLAYERS", "!Top Players");
    }
}

} // namespace

// Describes a page as one or two sections: which team, the range of rows, how many rows to look
// at, how many to show and the line step. A filter of -1 takes every team. Page 0 is the player's
// own team, 1 the opposing one, 2 both teams with ten rows each, and 3 and 4 the whole list, 25
// rows a page.
int32_t ovr_TeamSections(int32_t page, int32_t n, int32_t local, EndGameSection* out)
{
    n = Clamp(n, 0, ENDGAME_PLAYERS);
    page = Clamp(page, 0, 4);
    // The second list page exists only for more than 25 players.
    if (page == 4 && n <= 25) page = 3;
    switch (page) {
    case 0:
        // A player without a team sees everybody.
        out[0] = { local == 0 ? -1 : local, 0, n - 1, 32, 32, 20 };
        return 1;
    case 1:
        out[0] = { local == 1 ? 2 : 1, 0, n - 1, 32, 32, 20 };
        return 1;
    case 2:
        out[0] = { 1, 0, n - 1, n, 10, 20 };
        out[1] = { 2, 0, n - 1, n, 10, 20 };
        return 2;
    case 3:
        out[0] = { -1, 0, n - 1 < 24 ? n - 1 : 24, n, 25, 19 };
        return 1;
    default:
        out[0] = { -1, 25, n - 1 < 49 ? n - 1 : 49, n, 25, 19 };
        return 1;
    }
}

// Collects the indices of matching rows in the order the statistics hold them. overflow is set
// only when one more row matches than fits: with a limit of 10, ten team members leave it 0 and an
// eleventh sets it.
int32_t ovr_SectionRows(
    const EndGameSection* sec, const EndGameStats* s, int32_t* rows, int32_t cap, int32_t* overflow)
{
    const int32_t n = Clamp(s->playerCount, 0, ENDGAME_PLAYERS);
    const int32_t scanned = sec->scanned < n ? sec->scanned : n;
    int32_t count = 0;
    *overflow = 0;
    for (int32_t row = 0; row < scanned; row++) {
        if (row < sec->from || row > sec->to) continue;
        if (sec->filter >= 0 && s->rows[row].team != sec->filter) continue;
        if (count >= sec->limit || count >= cap) {
            *overflow = 1;
            break;
        }
        rows[count++] = row;
    }
    return count;
}

// Gives the first and last row of a page, both included. With no players last is -1, so a loop
// from first to last draws nothing.
void ovr_FreeForAllRange(int32_t page, int32_t n, int32_t* first, int32_t* last)
{
    n = Clamp(n, 0, ENDGAME_PLAYERS);
    page = page < 0 ? 0 : page;
    // A page past the rows shows the last one that holds any.
    if (n > 0 && page * OVR_FFA_PAGE_ROWS > n - 1) page = (n - 1) / OVR_FFA_PAGE_ROWS;
    *first = page * OVR_FFA_PAGE_ROWS;
    *last = *first + OVR_FFA_PAGE_ROWS - 1 < n - 1 ? *first + OVR_FFA_PAGE_ROWS - 1 : n - 1;
}

void ovr_DrawTeamEndGame(Screen2D* screen)
{
    const EndGameStats& s = ClientEndGame;
    ovr_LayoutStatColumns(40, 984);
    Box(screen, 8, kTop + 8, 1015, kBottom, WinnerText(s.winner));
    const int32_t n = Clamp(s.playerCount, 0, ENDGAME_PLAYERS);
    int32_t page = Clamp(OverlayState.statsPage, 0, 4);
    // The second list page exists only for more than 25 players.
    if (page == 4 && n <= 25) page = 3;
    EndGameSection sections[2];
    const int32_t count = ovr_TeamSections(page, n, ovr_LocalTeam(), sections);
    // y runs down through the sections, each adding its heading, table header, rows and totals. On
    // page 2 with both teams over ten players the second heading stands at 377 and the last rule
    // at 694, just above the page lines at 696.
    int32_t y = 40;
    for (int32_t k = 0; k < count; k++) {
        const EndGameSection& sec = sections[k];
        char heading[96];
        if (page >= 3) {
            if (sec.from == 0 && sec.to <= 0)
                str_Copy(heading, sizeof heading, Ovr("TOPPLAYERS", "!Top Players"));
            else
                text_FormatData(heading, sizeof heading, Ovr("TOPPLAYERS_XXXTOXXX", "!Top Players (%d-%d)"),
                    "dd", (int)(sec.from + 1), (int)(sec.to + 1));
        } else {
            // A section for all teams has the filter -1 and takes the heading of team 0.
            str_Copy(heading, sizeof heading, TeamHeading(sec.filter < 0 ? 0 : sec.filter));
        }
        hud_DrawTextCenteredVirtual(Plain(), 512, kTop + y, heading, kText, 0);
        ovr_DrawStatHeader(y + 25, kText);
        y += 67;
        int32_t rows[ENDGAME_PLAYERS], overflow = 0;
        const int32_t drawn = ovr_SectionRows(&sec, &s, rows, ENDGAME_PLAYERS, &overflow);
        for (int32_t i = 0; i < drawn; i++) {
            const int32_t row = rows[i];
            uint32_t colour = ovr_TeamColour(s.rows[row].team, kText);
            // Pulses from the team's own colour, so the row still shows its team.
            if (row == s.ownRow) colour = ovr_PulseColour(colour, UpdateCounters.liveUpdates);
            ovr_DrawStatRow(row, y, colour);
            y += sec.step;
        }
        // One empty line stands for the players who did not fit.
        if (overflow) y += sec.step;
        if (page == 2) {
            ovr_DrawTeamTotals(sec.filter, y + sec.step / 2, sec.filter == 1 ? 0xFF00AFFFu : 0xFFFF0000u);
            y += sec.step / 2 + sec.step;
        }
        y += sec.step;
    }
    if (OvrPages.endMax != 0) PageLines(page + 1, OvrPages.endMax + 1, 696, 714, kText);
    hud_DrawTextCenteredVirtual(Plain(), 512, kTop + 732,
        PageText("MPSCREENKEYS", "!Press 'A' for advanced stats, 'S' to save to file"), kText, 0);
}

// ---- the frame's pages ----

void ovr_DrawClientPages(Screen2D* screen)
{
    client_DrawDebugOverlays(screen);
    // The debug overlays do not depend on the player; the score pages wait until he is alive.
    if (player_IsAlive()) client_DrawScorePages(screen);
}

void ovr_DrawPageWindows(Screen2D* screen)
{
    // Both kinds of page take their number from briefingPage, so ovr_ChangePage serves whichever
    // is open.
    if (!OverlayState.briefing) return;
    if (NetGame)
        ovr_DrawMatchInfo(screen);
    else
        ovr_DrawBriefing(screen);
}

void ovr_DrawEndPages(Screen2D* screen)
{
    // The end of the game comes first, so the single-player score page is not drawn once the game
    // is over, even with its switch on.
    if (GameIsOver())
        ovr_DrawGameOver(screen);
    else if (OverlayState.scorePage && !NetGame)
        ovr_DrawMissionScore(screen);
}
