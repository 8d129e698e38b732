/*
 * Draws the running scores of a network game, either as a small panel or as a full player list,
 * from the rows held in ClientScores. client_DrawScorePages is the gate: it checks that the game
 * is still on and picks the drawing by OverlayState.playerListMode, which client_CycleScorePage
 * steps. Team, class and ping are looked up by the row's player number through clstatus_Player.
 * The wanted scroll stays in OverlayState and is bound to the rows only when the list is drawn.
 */
#include "hud/scorepanel.h"

#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/gostats.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "world/dcb.h"

namespace {

const uint32_t kPanel = 0xFFE0E0E0u;
const uint32_t kHighlight = 0xFFFFFF00u;
const uint32_t kList = 0xFF00FF00u;

HudFont* Plain()
{
    return &HudFonts[0];
}

const char* ClientText(const char* key, const char* def)
{
    return text_GameStringDef("Client", key, def);
}

// The count is clamped to 0..SCORE_ROWS here, so the loops below can index ClientScores.rows with
// it directly.
int32_t Rows()
{
    const int32_t n = ClientScores.count;
    return n < 0 ? 0 : n > SCORE_ROWS ? SCORE_ROWS : n;
}

// Team 0 has its own text; a number outside 0..4 gets the STRCLI01 text, so the index never leaves
// the array.
const char* TeamName(int32_t team)
{
    static const char* const keys[5] = { "STRCLI19", "STRCLI05", "STRCLI06", "STRCLI17", "STRCLI18" };
    return ClientText(team >= 0 && team <= 4 ? keys[team] : "STRCLI01", "!Team");
}

// A player whose entry is missing or not in use counts as team 0, which matches no column of the
// team list, so his row is left out there.
int32_t TeamOf(const ScoreRow& row)
{
    const PlayerListEntry* e = clstatus_Player(row.player);
    return e && e->inUse ? e->team : 0;
}

bool FourTeams()
{
    return ClientScores.teamCount >= 4;
}

} // namespace

int32_t client_CycleScorePage()
{
    int32_t& m = OverlayState.playerListMode;
    // A negative or too large mode also wraps to 0.
    m = m >= 2 || m < 0 ? 0 : m + 1;
    if (m == 1) OverlayState.playerListPage = 0;
    return m;
}

void client_DrawScorePages(Screen2D* screen)
{
    if (!NetGame || ClientGameOver || (LocalServer && ServerState.gameOver)) return;
    if (OverlayState.playerListMode == 0)
        client_DrawScorePanel(screen);
    else if (OverlayState.playerListMode == 1)
        client_DrawPlayerList(screen);
}

void client_DrawScorePanel(Screen2D*)
{
    const int32_t x = SCORE_PANEL_X, n = Rows();
    char line[96];
    str_Format(line, sizeof line, "%s %i", ClientText("STRCLI04", "!Players:"), (int)n);
    hud_DrawTextVirtual(Plain(), x, 375, line, kPanel, 0);
    const int32_t type = ServerGameType;
    int32_t y = 395;
    if (type == 2 || type == 0 || type == 4 || type == 9) {
        const bool timed = type == 4;
        int32_t own = -1;
        for (int32_t i = 0; i < n; i++)
            if (ClientScores.rows[i].player == Client.playerNumber) own = i;
        // Draws one row at the current y and moves y on by 15, so successive calls stack
        // downwards. A timed score of 125 prints as " 2:05".
        auto row = [&](int32_t i) {
            const ScoreRow& r = ClientScores.rows[i];
            char name[CLIENT_NAME];
            gostats_CopyName(name, sizeof name, r.name);
            if (timed)
                str_Format(line, sizeof line, "%2i:%02i %s", (int)(r.score / 60), (int)(r.score % 60), name);
            else
                str_Format(line, sizeof line, "%3i %s", (int)r.score, name);
            hud_DrawTextVirtual(Plain(), x, y, line, type != 2 && i == own ? kHighlight : kPanel, 0x100);
            y += 15;
        };
        for (int32_t i = 0; i < n && i < SCORE_PANEL_ROWS; i++)
            row(i);
        // The player's own row follows as a ninth line when it lies below the first eight: own =
        // 11 is drawn at y = 395 + 8 * 15 = 515. Type 2 neither highlights nor adds it.
        if (type != 2 && own >= SCORE_PANEL_ROWS) row(own);
        return;
    }
    const int32_t teams
        = ClientScores.teamCount < CLIENT_TEAM_ROWS ? ClientScores.teamCount : CLIENT_TEAM_ROWS;
    if (type == 1 || type == 3) {
        // With fewer than four teams at most two lines show, even for a teamCount of 3. The array
        // starts at 0 but team numbers start at 1, hence t + 1 for name and colour.
        for (int32_t t = 0; t < teams && t < (FourTeams() ? 4 : 2); t++) {
            const TeamRow& r = ClientScores.team[t];
            str_Format(line, sizeof line, "%2i:%02i %s (%i)", (int)(r.valueA / 60), (int)(r.valueA % 60),
                TeamName(t + 1), (int)r.valueB);
            hud_DrawTextVirtual(Plain(), x, y, line, ovr_TeamColour(t + 1, kList), 0);
            y += 15;
        }
    } else if (type == 5 || type == 7 || type == 8) {
        static const char* const keys[2] = { "STRCLI07", "STRCLI08" };
        for (int32_t t = 0; t < teams && t < 2; t++) {
            str_Format(
                line, sizeof line, "%i %s", (int)ClientScores.team[t].valueA, ClientText(keys[t], "!Team"));
            hud_DrawTextVirtual(Plain(), x, y, line, ovr_TeamColour(t + 1, kList), 0);
            y += 15;
        }
    }
}

void client_PlayerListRowText(int32_t rowNumber, int32_t scoreRow, int32_t ownTeam, char* out, int32_t cap)
{
    if (!out || cap <= 0) return;
    out[0] = 0;
    if (scoreRow < 0 || scoreRow >= Rows()) return;
    const ScoreRow& r = ClientScores.rows[scoreRow];
    char name[CLIENT_NAME];
    gostats_CopyName(name, sizeof name, r.name);
    str_Format(out, (size_t)cap, "%02ld #%02ld %s", (long)rowNumber, (long)r.player, name);
    const PlayerListEntry* e = clstatus_Player(r.player);
    // ownTeam is 0 when the viewer has no body; without the test for 0 he would then see the class
    // of every player on team 0.
    if (e && e->inUse && ownTeam != 0 && e->team == ownTeam) {
        static const char* const classes[5]
            = { "STROVR_CQB", "STROVR_MEDIC", "STROVR_SNIPER", "STROVR_GUNNER", "STROVR_DEMO" };
        const int32_t c = e->person ? e->person->char_class : 0;
        // Classes 5..9 map to places 0..4, so class 7 picks STROVR_SNIPER. A player without a
        // person counts as class 0 and gets the unknown text.
        const char* key = c >= 5 && c <= 9 ? classes[c - 5] : "STROVR_UNKNOWN";
        char part[48];
        str_Format(part, sizeof part, " (%s)", text_GameStringDef("Overlays", key, "!?"));
        str_Append(out, (size_t)cap, part);
    }
    if (e && e->inUse && e->ping > 0) {
        char part[48];
        str_Format(part, sizeof part, " [%ld%s]", (long)e->ping, ClientText("MS", "ms"));
        str_Append(out, (size_t)cap, part);
    }
}

// Pages count from 0: 17 rows give (17 - 1) / 17 = 0 as the last page, 18 rows give 1. The stored
// page is not changed.
int32_t client_PlayerListScroll(int32_t longestColumn)
{
    // A scroll past the rows shows the last page that holds any.
    const int32_t last = longestColumn > 0 ? (longestColumn - 1) / PLAYER_LIST_SCROLL_ROWS : 0;
    const int32_t scroll = OverlayState.playerListPage < 0 ? 0 : OverlayState.playerListPage;
    return scroll < last ? scroll : last;
}

void client_DrawPlayerList(Screen2D* screen)
{
    if (KeyHelpBoxHook)
        KeyHelpBoxHook(
            screen, 100, 68, 924, 700, text_GameStringDef("Overlays", "ZEDEDUV_KILLLIST", "!Kill List"), 255);
    hud_DrawTextCenteredVirtual(Plain(), 512, 120, ClientText("STRCLI09", "!Players"), kList, 0);
    const int32_t n = Rows();
    const Dcb* body = LocalPlayer.body;
    const int32_t own = body ? body->team : 0;
    char line[128];
    if (ovr_IsTeamGame(ServerGameType)) {
        // More than two teams: the page shows teams 1 and 2, then 3 and 4,
        // 128 frames each.
        const int32_t h = FourTeams() && ((UpdateCounters.updates >> 7) & 1) ? 3 : 1;
        // The rows are counted in a pass of their own because the scroll must be bound before the
        // first row is placed. Both columns share the scroll of the longer one.
        int32_t longest[2] = { 0, 0 };
        for (int32_t i = 0; i < n; i++) {
            const int32_t team = TeamOf(ClientScores.rows[i]);
            if (team == h || team == h + 1) longest[team - h]++;
        }
        const int32_t scroll = client_PlayerListScroll(longest[0] > longest[1] ? longest[0] : longest[1]);
        int32_t inColumn[2] = { 0, 0 };
        for (int32_t i = 0; i < n; i++) {
            const int32_t team = TeamOf(ClientScores.rows[i]);
            if (team != h && team != h + 1) continue;
            const int32_t c = team - h;
            // Rows scrolled out of view are counted too, so numbering continues across pages. The
            // increment leaves inColumn[c] as the number to print: with scroll 1, the column's row
            // 17 (from 0) lands at y = 160 as number 18.
            const int32_t y
                = (inColumn[c]++ - scroll * PLAYER_LIST_SCROLL_ROWS) * PLAYER_LIST_STEP + PLAYER_LIST_TOP;
            // Both ends are inclusive, so 18 rows fit (160 + 17 * 28 = 636) while a scroll step
            // moves 17: the bottom row of one page is the top row of the next.
            if (y < PLAYER_LIST_TOP || y > PLAYER_LIST_BOTTOM) continue;
            client_PlayerListRowText(inColumn[c], i, own, line, (int32_t)sizeof line);
            hud_DrawTextVirtual(Plain(), c == 0 ? 130 : 512, y, line, ovr_TeamColour(team, kList), 0x100);
        }
        return;
    }
    const int32_t scroll = client_PlayerListScroll(n < PLAYER_LIST_COLUMN_ROWS ? n : PLAYER_LIST_COLUMN_ROWS);
    for (int32_t i = 0; i < n; i++) {
        // Rows fill a column downwards before moving 250 to the right: i = 20 at scroll 0 gives x
        // = 380 and y = 160 + 4 * 28 = 272.
        const int32_t x = 130 + 250 * (i / PLAYER_LIST_COLUMN_ROWS);
        const int32_t y = (i % PLAYER_LIST_COLUMN_ROWS - scroll * PLAYER_LIST_SCROLL_ROWS) * PLAYER_LIST_STEP
            + PLAYER_LIST_TOP;
        if (y < PLAYER_LIST_TOP || y > PLAYER_LIST_BOTTOM) continue;
        client_PlayerListRowText(i + 1, i, own, line, (int32_t)sizeof line);
        hud_DrawTextVirtual(Plain(), x, y, line, kList, 0x100);
    }
}
