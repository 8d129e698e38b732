/*
 * Turns the end-game record into a text table, saves it under a free file name, and parses such a
 * text back into cells. ovr_WriteStatsFile runs statsfile_Format twice, first without a buffer to
 * learn the length and then into a block of that size. The reader takes its column positions from
 * the separator line, so widths, separators and blank lines written by the formatter are what
 * statsfile_Read depends on; change both sides together. Both directions use static work buffers,
 * so calls of the same function must not overlap.
 */
#include "hud/statsfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/errlog.h"
#include "core/file.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "mp/clientmsg.h"
#include "mp/gostats.h"
#include "platform/files/files.h"
#include "soldiers/player.h"
#include "world/dcb.h"

// Outlives each save, so a later search starts at the last number tried and does not return to
// lower ones.
int32_t StatsFileCounter;

namespace {

int32_t s_writes;
char s_lastName[STATSFILE_NAME];

struct Column
{
    // Includes the place of the separator's '+', so the widths add up to the line's length.
    int32_t width;
    char line1[STATSFILE_CELL], line2[STATSFILE_CELL];
};

// A growing text in a caller's buffer that counts what did not fit.
struct Out
{
    char* buf;
    size_t cap;
    size_t len; // the full length
};

// Copies what fits but always adds the whole n to len. With cap 8 and len 5, putting 4 characters
// copies 2, sets len to 9 and terminates at buf[7]. With cap 0 the buffer is never touched and may
// be null.
void Put(Out* o, const char* text, size_t n)
{
    if (o->cap > 0 && o->len + 1 < o->cap) {
        const size_t room = o->cap - 1 - o->len;
        memcpy(o->buf + o->len, text, n < room ? n : room);
    }
    o->len += n;
    if (o->cap > 0) o->buf[o->len < o->cap - 1 ? o->len : o->cap - 1] = 0;
}

void PutText(Out* o, const char* text)
{
    Put(o, text, strlen(text));
}

// An odd space goes to the right: "12" centred in 9 gets 3 spaces before and 4 after. Text longer
// than the width is written whole, without padding.
void PutPadded(Out* o, const char* text, int32_t width, bool centred)
{
    const int32_t len = (int32_t)strlen(text);
    const int32_t pad = centred ? (width - len) / 2 : 0;
    for (int32_t i = 0; i < pad; i++)
        Put(o, " ", 1);
    PutText(o, text);
    for (int32_t i = pad + len; i < width; i++)
        Put(o, " ", 1);
}

const char* kEnd = "\r\n";

void Separator(Out* o, const Column* cols, int32_t n)
{
    for (int32_t c = 0; c < n; c++) {
        for (int32_t i = 0; i < cols[c].width - 1; i++)
            Put(o, "-", 1);
        Put(o, "+", 1);
    }
    PutText(o, kEnd);
}

// A team outside 1..4 gets the first key's text.
const char* TeamHeading(int32_t team)
{
    static const char* const keys[5] = { "strcli01", "strcli05", "strcli06", "strcli17", "strcli18" };
    return text_GameString("client", team >= 1 && team <= 4 ? keys[team] : keys[0]);
}

} // namespace

int32_t statsfile_Format(
    const EndGameStats* s, int32_t gameType, int32_t localTeam, const StatsDate* d, char* out, size_t cap)
{
    Out o { out, cap, 0 };
    if (cap > 0) out[0] = 0;
    char line[256];
    str_Format(line, sizeof line, "MP Game Stats - %i/%i/%i, %i:%02i:%02i%s%s", (int)d->month, (int)d->day,
        (int)d->year, (int)d->hour, (int)d->minute, (int)d->second, kEnd, kEnd);
    PutText(&o, line);
    PutText(&o, ovr_GameTypeName(gameType));
    PutText(&o, kEnd);
    PutText(&o, kEnd);

    const int32_t players = s->playerCount < 0 ? 0
        : s->playerCount > ENDGAME_PLAYERS     ? ENDGAME_PLAYERS
                                               : s->playerCount;
    const int32_t fields = s->fieldCount < 0 ? 0
        : s->fieldCount > ENDGAME_FIELDS     ? ENDGAME_FIELDS
                                             : s->fieldCount;
    // Static, so it keeps the last call's columns; each one used is cleared before it is filled.
    static Column cols[STATSFILE_COLUMNS];
    int32_t n = 0;
    Column& name = cols[n++];
    name = Column {};
    str_Copy(name.line1, sizeof name.line1, text_GameStringDef("Overlays", "ZEDEDUV36", "!Name"));
    int32_t w = (int32_t)strlen(name.line1);
    for (int32_t i = 0; i < players; i++) {
        // strnlen stops at the field's size, so a name that fills it without a terminator is not
        // read past its end.
        const int32_t len = (int32_t)strnlen(s->rows[i].name, ENDGAME_NAME);
        if (len > w) w = len;
    }
    // The name column fits the longer of its heading and the longest name, plus 4: a longest name
    // of 12 gives 16.
    name.width = w + 4;
    // Every field gets a column, labelled with its short label; a label's
    // two lines are its parts before and after the line break.
    for (int32_t j = 0; j < fields && n < STATSFILE_COLUMNS; j++) {
        char label[OVR_STAT_LABEL];
        ovr_StatLabel(s->fields[j].id, 1, label, sizeof label);
        Column& c = cols[n++];
        c = Column {};
        // "Total\r\nKills" gives line1 "Total" and line2 "Kills", and a width of 5 + 3 = 8. A
        // label without a break leaves line2 empty, and any run of break characters counts as one
        // break.
        const size_t cut = strcspn(label, "\r\n");
        str_CopyN(c.line1, sizeof c.line1, label, cut);
        const char* rest = label + cut;
        rest += strspn(rest, "\r\n");
        str_CopyN(c.line2, sizeof c.line2, rest, strcspn(rest, "\r\n"));
        const int32_t l1 = (int32_t)strlen(c.line1), l2 = (int32_t)strlen(c.line2);
        c.width = (l1 > l2 ? l1 : l2) + 3;
    }

    const bool oneSection = gameType == 0 || gameType == 4 || gameType == 9;
    const int32_t sections = oneSection ? 1 : 3;
    for (int32_t k = 0; k < sections; k++) {
        // A filter of -1 takes every player and writes no heading. For localTeam 2 the sections
        // are everyone, team 2, team 1; for localTeam 0 the second section lists everyone again
        // and the third is team 1.
        int32_t filter = -1;
        if (k == 1 && localTeam != 0) filter = localTeam;
        if (k == 2) filter = localTeam == 1 ? 2 : 1;
        if (filter >= 0) {
            PutText(&o, TeamHeading(filter));
            PutText(&o, kEnd);
        }
        Separator(&o, cols, n);
        for (int32_t h = 0; h < 2; h++) {
            for (int32_t c = 0; c < n; c++)
                PutPadded(&o, h == 0 ? cols[c].line1 : cols[c].line2, cols[c].width, c != 0);
            PutText(&o, kEnd);
        }
        Separator(&o, cols, n);
        for (int32_t i = 0; i < players; i++) {
            const EndGamePlayerRow& r = s->rows[i];
            if (filter >= 0 && r.team != filter) continue;
            // A name from the network may hold line breaks: they would end
            // the table's line.
            char nameText[ENDGAME_NAME];
            str_CopyN(nameText, sizeof nameText, r.name, ENDGAME_NAME - 1);
            // Each character is replaced by one space, so the measured width still holds. The cast
            // matters where char is signed: bytes from 0x80 up would be negative and would be
            // blanked as well.
            for (char* c = nameText; *c; c++)
                if ((uint8_t)*c < 0x20) *c = ' ';
            PutPadded(&o, nameText, cols[0].width, false);
            // Column 0 is the name, so column c shows field c - 1.
            for (int32_t c = 1; c < n; c++) {
                char cell[24];
                ovr_StatValueText(s->fields[c - 1].id, r.fields[c - 1], 1, cell, sizeof cell);
                PutPadded(&o, cell, cols[c].width, true);
            }
            PutText(&o, kEnd);
        }
        // The reader ends a table at the first empty line. A player with an empty name does not
        // end it early, because his line still holds the padding.
        PutText(&o, kEnd);
        PutText(&o, kEnd);
    }
    return (int32_t)o.len;
}

int ovr_WriteStatsFile()
{
    char name[STATSFILE_NAME];
    for (;;) {
        // The counter is not advanced after a save: the next call finds that file on disk and
        // steps past it. With Stats000.txt and Stats001.txt present, the search from 0 stops at 2.
        // A failed write leaves the number to be tried again.
        if (StatsFileCounter >= STATSFILE_LAST) return -1;
        str_Format(name, sizeof name, "Stats%03ld.txt", (long)StatsFileCounter);
        if (!file_ExistsOnDisk(name)) break;
        StatsFileCounter++;
    }
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // struct tm counts months from 0 and years from 1900, so 11 and 126 become 12 and 2026.
    const StatsDate date { t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec };
    const int32_t local = ovr_LocalTeam();
    // The length excludes the terminator, hence size + 1 for the block and its cap. Both calls
    // must get the same record, team and date, or the length would not match the text.
    const int32_t size = statsfile_Format(&ClientEndGame, ServerGameType, local, &date, nullptr, 0);
    char* text = (char*)malloc((size_t)size + 1);
    if (!text) return -1;
    statsfile_Format(&ClientEndGame, ServerGameType, local, &date, text, (size_t)size + 1);
    const int rc = plat_WriteFileReplacing(name, text, (size_t)size);
    free(text);
    if (rc != 0) {
        sys_WarnF("%s was not written: %s", name, plat_LastWriteError());
        return -1;
    }
    // Reached only after a successful write, so the count and the last name never refer to a
    // failed one.
    s_writes++;
    str_Copy(s_lastName, sizeof s_lastName, name);
    return 0;
}

int32_t ovr_StatsFileWrites()
{
    return s_writes;
}

// Points to static storage: empty until the first successful save, and overwritten by the next.
const char* ovr_LastStatsFile()
{
    return s_lastName;
}

// ---- reading back ----

namespace {

struct Lines
{
    const char* p;
    const char* end;
};

// The next line without its end; -1 at the end of the text, -2 too long.
int NextLine(Lines* l, char* out, size_t cap)
{
    // A last line without '\n' is still returned, and a final '\n' does not produce an extra empty
    // line.
    if (l->p >= l->end) return -1;
    const char* s = l->p;
    const char* e = (const char*)memchr(s, '\n', (size_t)(l->end - s));
    const char* stop = e ? e : l->end;
    l->p = e ? e + 1 : l->end;
    size_t n = (size_t)(stop - s);
    if (n > 0 && s[n - 1] == '\r') n--;
    if (n + 1 > cap) return -2;
    memcpy(out, s, n);
    out[n] = 0;
    // A zero byte inside the line is refused like an excessive length, because callers use strlen
    // and would see only the part before it.
    if (memchr(out, 0, n)) return -2;
    return 0;
}

// Requiring a '+' at the end means an accepted line has at least one column.
bool IsSeparator(const char* line)
{
    if (!line[0]) return false;
    for (const char* c = line; *c; c++)
        if (*c != '-' && *c != '+') return false;
    return line[strlen(line) - 1] == '+';
}

void Trimmed(char* out, size_t cap, const char* s, size_t n)
{
    while (n > 0 && *s == ' ') {
        s++;
        n--;
    }
    while (n > 0 && s[n - 1] == ' ')
        n--;
    str_CopyN(out, cap, s, n);
}

int Fail(char* error, size_t cap, const char* why, int32_t lineNo)
{
    if (error && cap) str_Format(error, cap, "line %d: %s", (int)lineNo, why);
    return -1;
}

} // namespace

int statsfile_Read(const char* text, size_t size, StatsFileInfo* out, char* error, size_t errorCap)
{
    // Cleared first, so cells that no line fills read as empty text. After a failure out may hold
    // a partly read section, which sectionCount does not include.
    memset(out, 0, sizeof *out);
    if (error && errorCap) error[0] = 0;
    if (!text) return Fail(error, errorCap, "no text", 0);
    if (size > STATSFILE_MAX_BYTES) return Fail(error, errorCap, "larger than a statistics file", 0);
    Lines l { text, text + size };
    static char line[STATSFILE_LINE];
    int32_t no = 1;
    if (NextLine(&l, line, sizeof line) != 0 || strncmp(line, "MP Game Stats - ", 16) != 0)
        return Fail(error, errorCap, "no \"MP Game Stats\" title", no);
    str_Copy(out->title, sizeof out->title, line);
    no++;
    if (NextLine(&l, line, sizeof line) != 0 || line[0])
        return Fail(error, errorCap, "no blank line after the title", no);
    no++;
    if (NextLine(&l, line, sizeof line) != 0) return Fail(error, errorCap, "no game type", no);
    str_Copy(out->gameType, sizeof out->gameType, line);
    int32_t widths[STATSFILE_COLUMNS];
    for (;;) {
        no++;
        const int rc = NextLine(&l, line, sizeof line);
        if (rc == -1) break;
        if (rc == -2) return Fail(error, errorCap, "line too long", no);
        // Skips the blank lines after the game type and between sections.
        if (!line[0]) continue;
        if (out->sectionCount >= STATSFILE_SECTIONS)
            return Fail(error, errorCap, "more than three sections", no);
        StatsFileSection& sec = out->sections[out->sectionCount];
        // A line here that is not a separator is taken as the section's heading, and the separator
        // must follow directly.
        if (!IsSeparator(line)) {
            Trimmed(sec.heading, sizeof sec.heading, line, strlen(line));
            no++;
            if (NextLine(&l, line, sizeof line) != 0 || !IsSeparator(line))
                return Fail(error, errorCap, "a heading without its table", no);
        }
        // The separator gives the columns: each ends at a '+'.
        int32_t n = 0, at = 0;
        for (const char* c = line; *c; c++, at++)
            if (*c == '+') {
                if (n >= STATSFILE_COLUMNS) return Fail(error, errorCap, "too many columns", no);
                // Stores the position just past the '+', where the next column starts: "---+--+"
                // gives 4 and 7, so the columns are characters 0..3 and 4..6.
                widths[n++] = at + 1;
            }
        sec.columnCount = n;
        // IsSeparator has assured a '+', so n is at least 1 here.
        const int32_t total = widths[n - 1];
        for (int32_t part = 0; part < 3; part++) {
            no++;
            if (NextLine(&l, line, sizeof line) != 0)
                return Fail(error, errorCap, "the table's head ends early", no);
            // Parts 0 and 1 are the two header lines; part 2 is the closing separator, compared
            // with the first by length only.
            if (part == 2) {
                if (!IsSeparator(line) || (int32_t)strlen(line) != total)
                    return Fail(error, errorCap, "no separator under the table's head", no);
                break;
            }
            int32_t from = 0;
            const int32_t len = (int32_t)strlen(line);
            for (int32_t c = 0; c < n; c++) {
                // A header line shorter than the table is cut at its end, and the columns beyond
                // it stay empty.
                const int32_t to = widths[c] < len ? widths[c] : len;
                char* cell = part == 0 ? sec.header1[c] : sec.header2[c];
                if (from < to) Trimmed(cell, STATSFILE_CELL, line + from, (size_t)(to - from));
                from = widths[c];
            }
        }
        for (;;) {
            no++;
            const int rr = NextLine(&l, line, sizeof line);
            if (rr == -2) return Fail(error, errorCap, "line too long", no);
            if (rr == -1 || !line[0]) break;
            if (sec.rowCount >= STATSFILE_ROWS) return Fail(error, errorCap, "more than 64 players", no);
            const int32_t len = (int32_t)strlen(line);
            int32_t from = 0;
            for (int32_t c = 0; c < n; c++) {
                // The last column runs to the end of the line, so a value wider than its column is
                // kept whole up to the cell's size.
                const int32_t to = c == n - 1 ? len : widths[c] < len ? widths[c] : len;
                if (from < to)
                    Trimmed(sec.cells[sec.rowCount][c], STATSFILE_CELL, line + from, (size_t)(to - from));
                from = widths[c];
            }
            sec.rowCount++;
        }
        // Counted only once its table has been read to the end.
        out->sectionCount++;
    }
    if (out->sectionCount == 0) return Fail(error, errorCap, "no table", no);
    return 0;
}

int statsfile_ReadFile(const char* path, StatsFileInfo* out, char* error, size_t errorCap)
{
    // Needed here too, since the failures below return before statsfile_Read clears out.
    memset(out, 0, sizeof *out);
    FILE* f = fopen(path, "rb");
    if (!f) return Fail(error, errorCap, "cannot be opened", 0);
    char* text = (char*)malloc(STATSFILE_MAX_BYTES + 1);
    if (!text) {
        fclose(f);
        return Fail(error, errorCap, "no memory", 0);
    }
    // One byte over the limit is requested, so that a larger file arrives with a size
    // statsfile_Read refuses instead of being silently cut. The text is not terminated; n marks
    // its end.
    const size_t n = fread(text, 1, STATSFILE_MAX_BYTES + 1, f);
    fclose(f);
    const int rc = statsfile_Read(text, n, out, error, errorCap);
    free(text);
    return rc;
}
