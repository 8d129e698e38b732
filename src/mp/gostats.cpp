/*
 * Builds the game-over statistics on the server, packs them into one byte record and serves it
 * piece by piece; the client gathers the pieces and unpacks them into ClientEndGame.
 * server_BuildGameOverStats fills an EndGameStats, gostats_Write turns it into s_record, and
 * server_OnStatsRequest answers from there by offset. On the client, client_StartGameOverStats has
 * to come first; then each piece that reaches client_OnStatsChunk asks for the one after it until
 * gostats_Read can parse the whole. Writer and reader share one field order and must be changed
 * together.
 */
#include "mp/gostats.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "hud/overlay.h"
#include "hud/statsfile.h"
#include "hud/ovrpages.h"
#include "mission/score.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/serversend.h"
#include "platform/win32/win32.h"
#include "world/dcb.h"

EndGameStats ClientEndGame;
int32_t ClientStatsFileOption = 1;
int32_t ClientStatsParses;

namespace {

// Used for the requests and the pieces alike: the download moves on only when a piece arrives, so
// a lost message would stall it.
const uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// ---- wire form ----

int32_t gostats_Write(const EndGameStats* s, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    // The clamped counts are both sent and used as loop limits, so the two cannot disagree and no
    // loop leaves the arrays.
    const int32_t n = Clamp(s->fieldCount, 0, ENDGAME_FIELDS);
    const int32_t m = Clamp(s->playerCount, 0, ENDGAME_PLAYERS);
    const int32_t t = Clamp(s->teamRowCount, 0, ENDGAME_TEAM_ROWS);
    mb_U8(&b, (uint32_t)s->winner);
    mb_U16(&b, (uint32_t)s->blueScore);
    mb_U16(&b, (uint32_t)s->redScore);
    mb_U8(&b, (uint32_t)n);
    for (int32_t j = 0; j < n; j++) {
        mb_U8(&b, (uint32_t)s->fields[j].id);
        mb_U8(&b, s->fields[j].shown);
    }
    mb_U8(&b, (uint32_t)m);
    for (int32_t i = 0; i < m; i++) {
        const EndGamePlayerRow& r = s->rows[i];
        mb_U8(&b, (uint32_t)r.player);
        mb_Text(&b, r.name, 32);
        // The second name goes out empty; gostats_Read then takes the first name alone.
        mb_Text(&b, "", 32);
        mb_U8(&b, r.team);
        mb_U8(&b, r.character);
        for (int32_t v : r.values)
            mb_U16(&b, (uint32_t)v);
        for (int32_t j = 0; j < n; j++)
            mb_U16(&b, (uint32_t)r.fields[j]);
    }
    mb_U8(&b, (uint32_t)t);
    for (int32_t k = 0; k < t; k++)
        for (int32_t j = 0; j < n; j++)
            mb_U16(&b, (uint32_t)s->teamTotals[k][j]);
    // The builder counts on past cap without storing, so len is the size the whole record needs
    // and one test at the end is enough.
    return b.len <= cap ? b.len : -1;
}

int32_t gostats_Read(const uint8_t* p, int32_t n, EndGameStats* s)
{
    // Cleared before the checks, so even a null or empty payload leaves no old rows behind.
    memset(s, 0, sizeof *s);
    s->ownRow = -1;
    if (!p || n < 1) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    s->winner = br_U8(&r);
    s->blueScore = br_I16(&r);
    s->redScore = br_I16(&r);
    // Counts beyond the record refuse it (the reader goes bad).
    const int32_t rawFields = br_U8(&r);
    if (rawFields > ENDGAME_FIELDS) r.bad = true;
    const int32_t fields = r.bad ? 0 : rawFields;
    s->fieldCount = fields;
    for (int32_t j = 0; j < fields; j++) {
        s->fields[j].id = br_U8(&r);
        s->fields[j].shown = br_U8(&r);
    }
    const int32_t players = br_U8(&r);
    if (players > ENDGAME_PLAYERS) r.bad = true;
    for (int32_t i = 0; i < players && !r.bad; i++) {
        EndGamePlayerRow& row = s->rows[i];
        // Two texts of up to 31 bytes, a blank and the terminator make 64 bytes; both holds 66, so
        // only gostats_CopyName shortens the joined name.
        char name[32], second[32], both[ENDGAME_NAME * 4 + 2];
        row.player = br_U8(&r);
        if (msg_ReadText(&r, name, sizeof name) < 0 || msg_ReadText(&r, second, sizeof second) < 0) break;
        if (second[0])
            str_Format(both, sizeof both, "%s %s", second, name);
        else
            str_Copy(both, sizeof both, name);
        gostats_CopyName(row.name, sizeof row.name, both);
        row.team = br_U8(&r);
        row.character = br_U8(&r);
        for (int32_t& v : row.values)
            v = br_I16(&r);
        for (int32_t j = 0; j < fields; j++)
            row.fields[j] = br_I16(&r);
    }
    s->playerCount = r.bad ? 0 : players;
    const int32_t teams = br_U8(&r);
    for (int32_t k = 0; k < teams && !r.bad; k++)
        for (int32_t j = 0; j < fields; j++) {
            // Rows past ENDGAME_TEAM_ROWS are still read, so that a short payload is noticed: of 7
            // announced rows all must be present, though 5 are kept.
            const int32_t v = br_I16(&r);
            if (k < ENDGAME_TEAM_ROWS) s->teamTotals[k][j] = v;
        }
    s->teamRowCount = teams < ENDGAME_TEAM_ROWS ? teams : ENDGAME_TEAM_ROWS;
    if (r.bad) {
        memset(s, 0, sizeof *s);
        s->ownRow = -1;
        return -1;
    }
    return 0;
}

void gostats_CopyName(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0) return;
    // Nothing of a longer name stays behind the terminator.
    memset(dst, 0, cap);
    if (str_Copy(dst, cap, src) == 0) return;
    // Cut: a UTF-8 sequence the cut left short goes whole.
    const size_t len = strlen(dst);
    // lead walks back over continuation bytes (10xxxxxx) and stops one past the last other byte.
    // With cap 16 and a two-byte letter starting at index 14, only its first byte was kept: lead
    // is 15, need is 2, one byte is there, so index 14 is cleared.
    size_t lead = len;
    while (lead > 0 && ((uint8_t)dst[lead - 1] & 0xC0) == 0x80)
        lead--;
    if (lead == 0) return;
    const uint8_t c = (uint8_t)dst[lead - 1];
    if (c < 0xC0) return;
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (len - (lead - 1) < need) memset(dst + lead - 1, 0, cap - (lead - 1));
}

// ---- server ----

namespace {

uint8_t s_record[GOSTATS_BUFFER];
int32_t s_recordSize;

int32_t SlotIndexOf(const PlayerSlot* slot)
{
    const PlayerTable* t = ServerPlayerTable;
    // The range test comes first because a pointer difference has a meaning only inside the array.
    if (!t || !slot || slot < t->slots || slot >= t->slots + t->count) return -1;
    return (int32_t)(slot - t->slots);
}

int32_t TeamRowsFor(int32_t type)
{
    if (type == 0 || type == 4 || type == 9) return 0;
    // Rows are indexed by team number with row 0 included: 3 rows cover teams 0 to 2, 5 rows teams
    // 0 to 4.
    return (type == 1 || type == 3 || type == 8) && GameSettings.mp_numteams == 4 ? 5 : 3;
}

} // namespace

void server_ClearGameOverStats()
{
    s_recordSize = 0;
}

const uint8_t* server_GameOverStatsBytes(int32_t* size)
{
    if (size) *size = s_recordSize;
    return s_recordSize > 0 ? s_record : nullptr;
}

void server_BuildGameOverStats(int32_t winner)
{
    // Emptied first, so that a missing player table or a record that does not fit leaves nothing
    // of the previous game to download.
    s_recordSize = 0;
    const PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    // Static keeps some 10 KB off the stack; as it survives between calls, it has to be cleared
    // each time.
    static EndGameStats s;
    memset(&s, 0, sizeof s);
    const int32_t type = ServerGameType;
    s.winner = winner;
    const ScoreStats* blue = rules_TeamStats(1);
    const ScoreStats* red = rules_TeamStats(2);
    s.blueScore = blue ? score_GetRankValue(blue, type, ServerTeams[1].holdSeconds) : 0;
    s.redScore = red ? score_GetRankValue(red, type, ServerTeams[2].holdSeconds) : 0;
    if (ScoreRules && type >= 0 && type < GAME_TYPES) {
        const ScoreRulesBlock& rules = ScoreRules[type];
        s.fieldCount = Clamp(rules.fieldCount, 0, ENDGAME_FIELDS);
        for (int32_t j = 0; j < s.fieldCount; j++)
            s.fields[j] = EndGameField { rules.fields[j].id, rules.fields[j].value };
    }
    const int32_t multiplier = score_GetVariable(8);
    // The players and their order are the score list's.
    static ScoreListMsg order;
    server_BuildScoreList(&order);
    for (int32_t i = 0; i < order.count && i < SCORE_RECORDS_MAX && s.playerCount < ENDGAME_PLAYERS; i++) {
        // The score list gives player numbers, so the slot in use with that number is searched
        // for. Players without statistics or a body are passed over; playerCount grows only for
        // rows kept, which leaves no gaps.
        const PlayerSlot* slot = nullptr;
        for (int32_t k = 0; k < t->count && !slot; k++)
            if (t->slots[k].inUse && t->slots[k].playerNumber == order.records[i].player) slot = &t->slots[k];
        const ScoreStats* st = slot ? rules_SlotStats(slot) : nullptr;
        if (!st || !slot->object) continue;
        EndGamePlayerRow& row = s.rows[s.playerCount++];
        row.player = slot->playerNumber;
        gostats_CopyName(row.name, sizeof row.name, slot->name);
        row.team = slot->team;
        row.character = (uint8_t)slot->classId;
        const int32_t values[ENDGAME_VALUES] = { order.records[i].score, st->experiencePoints, st->itemPoints,
            st->enemyKills, st->deaths, st->flagsSaved,
            st->enemyKills != 0 ? (int32_t)((int64_t)st->shotsFired * 65536 / st->enemyKills) : -1 };
        memcpy(row.values, values, sizeof row.values);
        for (int32_t j = 0; j < s.fieldCount; j++)
            row.fields[j] = score_FieldValue(s.fields[j].id, st, multiplier);
    }
    s.teamRowCount = TeamRowsFor(type);
    for (int32_t k = 0; k < s.teamRowCount; k++) {
        const ScoreStats* st = rules_TeamStats(k);
        for (int32_t j = 0; j < s.fieldCount; j++) {
            const int32_t id = s.fields[j].id;
            // Field 5 is the team's own hold time and needs no statistics, so it is filled even
            // where rules_TeamStats gives null; the other fields are then 0.
            s.teamTotals[k][j] = id == 5 ? ServerTeams[k].holdSeconds
                : st                     ? score_FieldValue(id, st, multiplier)
                                         : 0;
        }
    }
    const int32_t n = gostats_Write(&s, s_record, (int32_t)sizeof s_record);
    if (n < 0) {
        sys_WarnF(
            "game-over statistics: %d players do not fit %d bytes", (int)s.playerCount, (int)GOSTATS_BUFFER);
        return;
    }
    s_recordSize = n;
}

void server_OnStatsRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    const int32_t i = SlotIndexOf(slot);
    if (i < 0 || !slot->inUse || !p || n < 2) return;
    const int32_t offset = le_U16(p);
    // An offset equal to the size gets an empty piece. An empty record answers offset 0 in the
    // same way, with a total of 0.
    if (offset > s_recordSize) return;
    // A 450-byte record goes out as 200 bytes at 0, 200 at 200 and 50 at 400.
    const int32_t len = s_recordSize - offset < GOSTATS_CHUNK ? s_recordSize - offset : GOSTATS_CHUNK;
    uint8_t b[4 + GOSTATS_CHUNK];
    le_PutU16(b, (uint16_t)s_recordSize);
    le_PutU16(b + 2, (uint16_t)offset);
    if (len > 0) memcpy(b + 4, s_record + offset, (size_t)len);
    server_SendFiltered(SEND_TARGET, i, SC_STATS_CHUNK, kReliable, -1, b, 4 + len);
}

// ---- client ----

namespace {

uint8_t s_download[GOSTATS_BUFFER];
int32_t s_fileWritten;

void AskFrom(int32_t offset)
{
    uint8_t b[2];
    le_PutU16(b, (uint16_t)offset);
    client_SendToServer(CS_STATS_REQUEST, kReliable, -1, b, 2);
}

} // namespace

void client_StartGameOverStats()
{
    memset(&ClientEndGame, 0, sizeof ClientEndGame);
    ClientEndGame.ownRow = -1;
    ClientEndGame.gameOverTime = GetTickCount();
    s_fileWritten = 0;
    ovr_ChooseScoreLayout();
}

void client_OnStatsChunk(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 4) return;
    const int32_t total = le_U16(p), offset = le_U16(p + 2), len = n - 4;
    // With total held to the buffer and the end of the piece held to total, the copy below stays
    // inside s_download.
    if (total > GOSTATS_BUFFER || len > GOSTATS_CHUNK || offset + len > total) {
        sys_WarnF("statistics piece dropped: %d bytes at %d of %d", (int)len, (int)offset, (int)total);
        return;
    }
    if (offset == 0) memset(s_download, 0, sizeof s_download);
    if (len > 0) memcpy(s_download + offset, p + 4, (size_t)len);
    if (offset + len < total) {
        // An empty piece short of the total asks for nothing, as it would only ask for the same
        // offset again.
        if (len > 0) AskFrom(offset + len);
        return;
    }
    // gostats_Read clears the whole record, the time included, so the time is saved here and put
    // back on both ways out. A total of 0 ends in the malformed branch.
    const uint32_t when = ClientEndGame.gameOverTime;
    EndGameStats& s = ClientEndGame;
    if (gostats_Read(s_download, total, &s) != 0) {
        sys_WarnF("statistics of %d bytes dropped: malformed", (int)total);
        s.gameOverTime = when;
        return;
    }
    s.gameOverTime = when;
    for (int32_t i = 0; i < s.playerCount; i++)
        if (s.rows[i].player == Client.playerNumber) s.ownRow = i;
    s.ready = 1;
    ClientStatsParses++;
    ovr_ChooseScoreLayout();
    // A repeated last piece is parsed again but writes no second file; client_StartGameOverStats
    // resets the mark for the next game.
    if (NetGame && ClientStatsFileOption && !s_fileWritten) {
        s_fileWritten = 1;
        ovr_WriteStatsFile();
    }
}
