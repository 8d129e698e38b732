/*
 * Composes the server's status screen as a list of placed, coloured text lines and draws that list
 * at most once every 250 ms. server_DrawStatus is the way in: it checks the time, the display and
 * the device, has server_BuildStatus fill ServerStatusScreen, then draws its lines. The build
 * reads the player table, the rules and the host's settings and needs no graphics device. The two
 * toggles only flip flags that the next build looks at. The moving dot advances with each build,
 * so building has a small side effect.
 */
#include "mp/serverstatus.h"

#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "hud/hud.h"
#include "mission/score.h"
#include "mp/clientmsg.h"
#include "mp/hostgame.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

StatusScreen ServerStatusScreen;
// Counts calls to server_DrawStatus, including those that draw nothing.
uint32_t ServerStatusCalls;

namespace {

int32_t s_numbersView;
int32_t s_scorePage;
int32_t s_dot; // the moving dot's step, 0..31
uint32_t s_lastDraw;
// Lets the first frame through at once; s_lastDraw starts at 0 and says nothing about a real
// frame.
int32_t s_drawn; // a frame has been drawn since the program started

enum
{
    GRID_ROWS = 17,
    STATUS_PERIOD_MS = 250
};

const char* Text(const char* key, const char* fallback)
{
    return text_GameStringDef("Server", key, fallback);
}

// Appends one line. When the list is full the line is dropped silently, so what is added last is
// lost first. A null text becomes an empty line.
void Add(StatusScreen* s, int32_t x, int32_t y, uint8_t align, uint32_t colour, const char* text)
{
    if (s->count >= STATUS_LINES_MAX) return;
    StatusLine& l = s->lines[s->count++];
    l.x = (int16_t)x;
    l.y = (int16_t)y;
    l.align = align;
    l.colour = colour;
    str_Copy(l.text, sizeof l.text, text ? text : "");
}

uint32_t TeamColour(int32_t team)
{
    switch (team) {
    case 0:
        return 0xFF00FF00u;
    case 1:
        return 0xFF00AFFFu;
    case 2:
        return 0xFFFF0000u;
    case 3:
        return 0xFFFFFF00u;
    case 4:
        return 0xFFFF027Fu;
    default:
        // Reached by the team numbers from 5 up that server_AssignTeam gives out in games without
        // teams.
        return STATUS_TEXT_COLOUR;
    }
}

const char* TypeAbbrev(int32_t type)
{
    // Indexed by the game type's number, so the order must follow the GT_ values.
    static const char* const kAbbrev[10]
        = { "DM", "TDM", "COOP", "TKOTH", "KOTH", "S&D", "A&D", "CTF", "FBALL", "FMAT" };
    return type >= 0 && type < 10 ? kAbbrev[type] : "UNK";
}

// A player that is neither the server's own nor a robot.
bool Remote(const PlayerSlot* s)
{
    return !s->hostOwn && !s->robot;
}

void PlayerGrid(StatusScreen* out)
{
    const PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    const int32_t maxPlayers = HostGame.maxPlayers;
    char line[STATUS_TEXT], more[32];
    // Slot 0 is not shown, and the grid stops before maxPlayers even if the table is longer.
    for (int32_t n = 1; n < t->count; n++) {
        if (n >= maxPlayers) break;
        const PlayerSlot* s = &t->slots[n];
        // Columns of 17 rows: slot 20 falls in column 1, row 3, at x 250, y 132.
        const int32_t x = 10 + 240 * (n / GRID_ROWS), y = 48 + 28 * (n % GRID_ROWS);
        if (!s->inUse) {
            str_Format(line, sizeof line, "#%02ld %s", (long)n, Text("STRSRV01", "---"));
            Add(out, x, y, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
            continue;
        }
        if (s_numbersView) {
            str_Format(line, sizeof line, "#%02ld %5i %3i", (long)n,
                (int)s->channel.traffic.bytesSentSnapshot, (int)s->channel.traffic.bytesReceivedSnapshot);
            if (s->idleSeconds > 1) {
                str_Format(more, sizeof more, " (%i)", (int)s->idleSeconds);
                str_Append(line, sizeof line, more);
            }
        } else {
            str_Format(line, sizeof line, "#%02ld %s:%s", (long)n, server_ClassName(s->classId), s->name);
            // In this view the idle time appears only for remote players, while the numbers view
            // shows it for each occupied slot. One second or less is not shown in either.
            if (Remote(s) && s->idleSeconds > 1) {
                str_Format(more, sizeof more, " (%ld)", (long)s->idleSeconds);
                str_Append(line, sizeof line, more);
            }
        }
        if (Remote(s) && s->ping > 0) {
            str_Format(
                more, sizeof more, " [%ld%s]", (long)s->ping, text_GameStringDef("Server", "MS", "ms"));
            str_Append(line, sizeof line, more);
        }
        Add(out, x, y, STATUS_LEFT, TeamColour(s->team), line);
    }
}

void Header(StatusScreen* out)
{
    char line[STATUS_TEXT];
    const char* name = HostGame.serverName[0] ? HostGame.serverName : "";
    if (ServerState.connectionType == 1)
        str_Format(line, sizeof line, "%s %s [%s] (%i)%s", Text("STRSRV02", "Server"), name,
            TypeAbbrev(ServerGameType), (int)ServerState.joinKey, "");
    else
        str_Format(
            line, sizeof line, "%s %s [%s]", Text("STRSRV03", "Server"), name, TypeAbbrev(ServerGameType));
    Add(out, 512, 10, STATUS_CENTRE, STATUS_TEXT_COLOUR, line);
    // The map under the header: the mission an operator hosts.
    str_Format(line, sizeof line, "%s %s", Text("STRSRV26", "Map"),
        HostGame.missionName[0] ? HostGame.missionName : MissionFileName);
    Add(out, 512, 30, STATUS_CENTRE, STATUS_TEXT_COLOUR, line);
}

void TeamPanel(StatusScreen* out)
{
    const int32_t type = ServerGameType;
    if (type != GT_TDM && type != GT_CTF && type != GT_TKOTH) return;
    char line[STATUS_TEXT];
    Add(out, 800, 100, STATUS_LEFT, STATUS_TEXT_COLOUR, Text("STRSRV04", "Games won"));
    // Games neither team won: 7 played with 3 and 2 wins leaves 2 draws.
    const int32_t draws = RulesState.gamesPlayed - RulesState.wins[1] - RulesState.wins[2];
    str_Format(line, sizeof line, "  %2i %s", (int)RulesState.wins[1], Text("STRSRV05", "Team 1"));
    Add(out, 800, 130, STATUS_LEFT, TeamColour(1), line);
    str_Format(line, sizeof line, "  %2i %s", (int)RulesState.wins[2], Text("STRSRV06", "Team 2"));
    Add(out, 800, 160, STATUS_LEFT, TeamColour(2), line);
    str_Format(line, sizeof line, "  %2i %s", (int)draws, Text("STRSRV07", "Draws"));
    Add(out, 800, 190, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    Add(out, 800, 230, STATUS_LEFT, STATUS_TEXT_COLOUR, Text("STRSRV08", "This game"));
    // Each team's running value under its own name.
    for (int32_t team = 1; team <= 2; team++) {
        const ScoreStats* st = rules_TeamStats(team);
        const char* label = Text(team == 1 ? "STRSRV05" : "STRSRV06", team == 1 ? "Team 1" : "Team 2");
        if (type == GT_TKOTH) {
            const int32_t hold = ServerTeams[team].holdSeconds;
            // Seconds as minutes and seconds: 125 shows as 2:05.
            str_Format(line, sizeof line, "  %2i:%02i %s", (int)(hold / 60), (int)(hold % 60), label);
        } else {
            // Experience points in GT_TDM, captured flags in GT_CTF, and 0 while the team has no
            // statistics.
            const int32_t v = !st ? 0 : type == GT_TDM ? st->experiencePoints : st->flagsCaptured;
            str_Format(line, sizeof line, "  %2i %s", (int)v, label);
        }
        Add(out, 800, 230 + 30 * team, STATUS_LEFT, TeamColour(team), line);
    }
}

void BottomLines(const ServerLoopFigures* f, StatusScreen* out)
{
    char line[STATUS_TEXT];
    // From 61 up the exact rate is not shown.
    if (f->frameRate >= 61)
        str_Format(line, sizeof line, "%s 63+", Text("STRSRV10", "FPS"));
    else
        str_Format(line, sizeof line, "%s %i", Text("STRSRV10", "FPS"), (int)f->frameRate);
    Add(out, 16, 704, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    // 1000 in frameMs counts as full load, so 250 shows 25%. Values outside the range are held to
    // 0 and 100.
    int32_t percent = f->frameMs < 0 ? 0 : f->frameMs / 10;
    if (percent > 100) percent = 100;
    str_Format(line, sizeof line, "%s %i%%", Text("STRSRV17", "Load"), (int)percent);
    Add(out, 200, 704, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    const int32_t wait = ServerState.preGameCountdown < 0 ? 0 : ServerState.preGameCountdown;
    str_Format(
        line, sizeof line, "%s %i:%02i ", Text("STRSRV24", "Start in"), (int)(wait / 60), (int)(wait % 60));
    Add(out, 320, 704, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    // Both counts leave out the host's own slot; robots count as players but not as connected.
    int32_t network = 0, others = 0;
    const PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->hostOwn) continue;
        others++;
        if (!s->robot) network++;
    }
    str_Format(line, sizeof line, "%s %i", Text("STRSRV11", "Connected"), (int)network);
    Add(out, 512, 704, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    str_Format(line, sizeof line, "%s %i", Text("STRSRV25", "Players"), (int)others);
    Add(out, 700, 704, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    str_Format(line, sizeof line, "%s %i", Text("STRSRV12", "Updates"), (int)f->updates);
    Add(out, 16, 736, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    str_Format(line, sizeof line, "%s %u", Text("STRSRV13", "Server frames"), (unsigned)ServerState.frame);
    Add(out, 200, 736, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    const int32_t m = s_dot;
    // Steps 0 to 15 move the dot right from 700 to 775, steps 16 to 31 bring it back from 780 to
    // 705, and the mask below starts it over.
    Add(out, m <= 15 ? 700 + 5 * m : 860 - 5 * m, 736, STATUS_LEFT, STATUS_TEXT_COLOUR, ".");
    s_dot = (s_dot + 1) & 31;
}

} // namespace

int32_t server_ToggleStatusColumns()
{
    s_numbersView = !s_numbersView;
    return s_numbersView;
}

int32_t server_ToggleScorePage()
{
    s_scorePage = !s_scorePage;
    return s_scorePage;
}

// The key doubles as the text shown when the lookup has none. Numbers outside 1 to 9 give "?"
// without a lookup.
const char* server_ClassName(int32_t classId)
{
    const char* key = nullptr;
    switch (classId) {
    case 1:
    case 4:
        key = "Korax";
        break;
    case 2:
        key = "Ranger";
        break;
    case 3:
        key = "Tenth";
        break;
    case 5:
        key = "Cqb";
        break;
    case 6:
        key = "Medic";
        break;
    case 7:
        key = "Sniper";
        break;
    case 8:
        key = "Gunner";
        break;
    case 9:
        key = "Demo";
        break;
    default:
        return "?";
    }
    return text_GameStringDef("ServerCTA", key, key);
}

// Appends to the list without resetting it, so it can follow the normal screen. The entries stand
// in slot order, not by score.
void server_BuildScorePage(StatusScreen* out)
{
    Add(out, 512, 110, STATUS_CENTRE, STATUS_TEXT_COLOUR, Text("STRSRV23", "Scores"));
    const PlayerTable* t = ServerPlayerTable;
    const int32_t type = ServerGameType;
    const bool team = rules_IsTeamGame(type) != 0;
    char line[STATUS_TEXT];
    for (int32_t n = 0; n < 64; n++) {
        // Four columns of 16: slot 20 is in column 1, row 4, at x 330, y 300. Places beyond the
        // table show "--" like free slots.
        const int32_t x = 130 + 200 * (n / 16), y = 180 + 30 * (n % 16);
        const PlayerSlot* s = t && n < t->count ? &t->slots[n] : nullptr;
        if (!s || !s->inUse) {
            Add(out, x, y, STATUS_LEFT, STATUS_TEXT_COLOUR, "--");
            continue;
        }
        uint32_t colour = STATUS_TEXT_COLOUR;
        if (team && s->team >= 1 && s->team <= 4) colour = TeamColour(s->team);
        const ScoreStats* st = rules_SlotStats(s);
        const RulesSlot* r = rules_Slot(s);
        const int32_t zone = r ? r->zoneSeconds : 0;
        // Game types not handled below keep this empty text, and their players get a blank line.
        line[0] = 0;
        if (type == GT_DM || type == GT_TDM)
            str_Format(
                line, sizeof line, "%2i %3i %s", (int)n, (int)(st ? st->experiencePoints : 0), s->name);
        else if (type == GT_TKOTH || type == GT_KOTH)
            str_Format(
                line, sizeof line, "%2i %2i:%02i %s", (int)n, (int)(zone / 60), (int)(zone % 60), s->name);
        else if (type == GT_CTF || type == GT_FM)
            str_Format(line, sizeof line, "%2i %2i %s", (int)n, (int)(st ? st->flagsCaptured : 0), s->name);
        Add(out, x, y, STATUS_LEFT, colour, line);
    }
}

void server_BuildStatus(const ServerLoopFigures* figures, StatusScreen* out)
{
    static const ServerLoopFigures kNone = { 0, 0, -1, 0 };
    const ServerLoopFigures* f = figures ? figures : &kNone;
    // The list is rebuilt whole each time; nothing is kept from the last frame.
    out->count = 0;
    PlayerGrid(out);
    Header(out);
    TeamPanel(out);
    char line[STATUS_TEXT];
    if (ServerState.connectionType == 1) {
        str_Format(
            line, sizeof line, "%s 0x%04x", Text("STRSRV09", "Session"), (unsigned)ServerState.joinKey);
        Add(out, 10, 10, STATUS_LEFT, STATUS_TEXT_COLOUR, line);
    }
    if (f->clockFrames >= 0) {
        const int32_t c = f->clockFrames;
        // The clock runs at 62 frames a second, so 3720 make a minute and 223200 an hour: 230000
        // frames show as 1:01:49. A negative value hides the clock.
        str_Format(
            line, sizeof line, "%i:%02i:%02i", (int)(c / 223200), (int)(c / 3720 % 60), (int)(c / 62 % 60));
        Add(out, 1000, 10, STATUS_RIGHT, STATUS_TEXT_COLOUR, line);
    }
    BottomLines(f, out);
    // Added last, so with a full list it is the score page that loses lines.
    if (s_scorePage) server_BuildScorePage(out);
}

// A replaceable check; with null in it, server_DrawStatus goes on as if there were a display.
int (*ServerHasDisplay)() = plat_HasDisplay;

// Returns 1 only when a frame was presented.
int32_t server_DrawStatus(const ServerLoopFigures* figures)
{
    ServerStatusCalls++;
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps.
    if (s_drawn && now - s_lastDraw < STATUS_PERIOD_MS) return 0;
    // Nobody can look without a display, and a software renderer would
    // spend a good part of a core on the frames.
    if (ServerHasDisplay && !ServerHasDisplay()) return 0;
    if (ghw_CheckDevice() != 0) return 0;
    // Marked only after the display and device checks, so a failure there is tried again on the
    // next call. A failed ghw_BeginScene waits out the period.
    s_lastDraw = now;
    s_drawn = 1;
    server_BuildStatus(figures, &ServerStatusScreen);
    if (ghw_BeginScene() != 0) return 0;
    ghw_Clear(nullptr, 3);
    // The second font stands in when the first is not loaded. With neither, the loop draws no text
    // and the cleared frame is still presented.
    HudFont* font = HudFonts[0].font ? &HudFonts[0] : &HudFonts[1];
    for (int32_t i = 0; font->font && i < ServerStatusScreen.count; i++) {
        const StatusLine& l = ServerStatusScreen.lines[i];
        // draw2d's alignment codes: 0 left, 1 right, 2 centred.
        const int align = l.align == STATUS_RIGHT ? 1 : l.align == STATUS_CENTRE ? 2 : 0;
        draw2d_Text(&Screen, l.x, l.y, 0, l.text, font, l.colour, align);
    }
    ghw_EndScene();
    ghw_Present();
    return 1;
}
