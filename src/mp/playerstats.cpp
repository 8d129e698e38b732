/*
 * Turns one player's counters, sent by the server, into a record and shows that record as lines of
 * text on the client's screen. The handler parses each payload straight into the one global
 * record, so a new message replaces the old one and a malformed one leaves it cleared. The drawing
 * code reads the same record every frame and stops early unless its present flag is set, so a
 * clearing message is all it takes to hide the page.
 */
#include "mp/playerstats.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/str.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/playerlist.h"
#include "mp/cltext.h"
#include "mp/msgpack.h"

PlayerStatsRecord ClientPlayerStats;

namespace {

// The counters shown, by their number in the record (1-based).
const struct
{
    // Counts from 1, so the lookup subtracts one: number 7 reads values[6]. Numbers 6 and 10 have
    // no line.
    int32_t value;
    const char* label;
} kShown[] = { { 1, "experience points: #%ld" }, { 2, "item points: #%ld" }, { 3, "# suicides: #%ld" },
    { 4, "# friendly kills: #%ld" }, { 5, "# enemy kills: #%ld" }, { 7, "# secs in zone: #%ld" },
    { 8, "# flags captured: #%ld" }, { 9, "# flags saved: #%ld" }, { 11, "# shots fired: #%ld" },
    { 12, "# medic saves: #%ld" }, { 13, "# revives: #%ld" }, { 14, "# psp attempts: #%ld" },
    { 15, "# psp takeovers: #%ld" } };

} // namespace

// The record is zeroed first, so each early return leaves present at 0 and nothing to draw. Reads
// are not checked one by one: the reader's bad flag is tested once after the last field, and a
// payload that ran short is wiped whole instead of being kept half filled.
int32_t playerstats_Read(const uint8_t* p, int32_t n, PlayerStatsRecord* out)
{
    memset(out, 0, sizeof *out);
    if (!p || n < 1) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    out->player = br_U8(&r);
    if (out->player == 0) return 0;
    msg_ReadText(&r, out->name, sizeof out->name);
    msg_ReadText(&r, out->rank, sizeof out->rank);
    for (uint32_t& v : out->values)
        v = br_U32(&r);
    out->hasTeam = br_U8(&r) ? 1 : 0;
    if (out->hasTeam) {
        out->team = br_U8(&r);
        for (uint32_t& v : out->teamValues)
            v = br_U32(&r);
    }
    if (r.bad) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    out->present = 1;
    return 0;
}

// Both helpers test n against max before writing, so a small buffer cuts the page short without
// overrunning. A full team record gives 3 + 13 + 1 + 13 + 2 = 32 lines, which fits the 40 the
// drawing code offers.
int32_t playerstats_Lines(const PlayerStatsRecord* r, char (*lines)[80], int32_t max)
{
    int32_t n = 0;
    auto line = [&](const char* fmt, long v) {
        if (n < max) str_Format(lines[n++], 80, fmt, v);
    };
    auto text = [&](const char* word, const char* value) {
        // The name and rank come from the network: data, never a format.
        if (n < max) str_Format(lines[n++], 80, "%s: \"%s\"", word, value);
    };
    if (!r || !r->present) return 0;
    line("player #: %ld", r->player);
    text("name", r->name);
    text("rank", r->rank);
    for (const auto& s : kShown)
        line(s.label, (long)r->values[s.value - 1]);
    if (!r->hasTeam) return n;
    static const char* const teams[5] = { "Neutral/Green", "Blue", "Red", "Yellow", "Violet" };
    char name[16];
    // The team is a byte from the network, so it is checked before it indexes the names; 7 prints
    // as "<7>".
    if (r->team >= 0 && r->team <= 4)
        str_Copy(name, sizeof name, teams[r->team]);
    else
        str_Format(name, sizeof name, "<%ld>", (long)r->team);
    if (n < max) str_Format(lines[n++], 80, "Team: %s", name);
    for (const auto& s : kShown)
        line(s.label, (long)r->teamValues[s.value - 1]);
    // Team values 16 and 17 have no counterpart among the player's 15, so they stand outside the
    // shared table.
    line("# players in zone: #%ld", (long)r->teamValues[15]);
    line("# secs zone is occupied: #%ld", (long)r->teamValues[16]);
    return n;
}

void client_OnPlayerStats(void*, const uint8_t* p, int32_t n)
{
    if (playerstats_Read(p, n, &ClientPlayerStats) != 0)
        sys_WarnF("player statistics of %d bytes dropped: malformed", (int)n);
}

void client_DrawDebugOverlays(Screen2D*)
{
    cltext_DrawServerNotes();
    if (!ClientPlayerStats.present) return;
    static char lines[40][80];
    const int32_t n = playerstats_Lines(&ClientPlayerStats, lines, 40);
    HudFont* font = &HudFonts[0];
    for (int32_t i = 0; i < n; i++)
        hud_DrawTextVirtual(font, 32, 100 + 16 * i, lines[i], 0xFFFFFFFFu, 0x100);
    PlayerList* list = client_GetPlayerList();
    int32_t y = 100;
    // Rows start at 100 and step by 16 while below 760, so at most 42 players are listed, the last
    // at 756.
    for (PlayerListEntry* e = list ? list->usedHead : nullptr; e && y < 760; e = e->next, y += 16) {
        char entry[128];
        str_Format(entry, sizeof entry, "#%ld : %s %s (%ld)", (long)e->index, e->name ? e->name : "",
            e->secondText ? e->secondText : "", (long)e->ping);
        hud_DrawTextVirtual(font, 512, y, entry, 0xFFFFFFFFu, 0x100);
    }
}
