/*
 * Saves player commands to a numbered binary file, plays such a file back by tick, and converts
 * between the bytes and an editable text form. A recording is one header and then fixed-size
 * records; rec_StartRecording writes the header, rec_RecordCommand appends until
 * rec_CloseRecording. For playback, rec_OpenPlayback checks the whole file before it changes any
 * setting, then rec_PlaybackPass dispatches the commands that are due, with one record read ahead
 * in s_pending. The file statics hold one recording and one playback at a time. Files, text and
 * playback share the same write and parse functions, so the layout must change in both together.
 */
#include "soldiers/record.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/profile.h"
#include "platform/files/files.h"
#include "soldiers/command.h"
#include "soldiers/msglog.h"

RecordSwitches_t RecordSwitches;

static FILE* s_recording;
// Number of the open recording's file, -1 while none is open.
static int32_t s_recordingNumber = -1;
static FILE* s_playback;
// The next command to dispatch, read ahead of its tick; meaningful only while s_playback is open
// and s_playbackEnded is 0.
static PlayerCommand s_pending;
static int32_t s_playbackEnded;
static int32_t s_playbackLeft; // whole records not yet read
static char s_playbackNotice[MSGLOG_TEXT]; // for the screen, once the mission is up

// ---- the format ----------------------------------------------------------------

static void PutText(uint8_t* out, size_t n, const char* text)
{
    // The zero fill comes first, so the bytes behind a short text are defined in the file. At most
    // n - 1 characters are copied, which leaves a terminator: a 20-character name in a 16-byte
    // field keeps its first 15.
    memset(out, 0, n);
    size_t len = strnlen(text, n - 1);
    memcpy(out, text, len);
}

// Little-endian layout of 68 bytes: player name at 0, face at 16, gender at 20, mission name at
// 24, result at 60, wind at 64. rec_ParseHeader reads the fields in this same order without
// offsets, so a moved or resized field has to change in both.
void rec_WriteHeader(const RecordingHeader* h, uint8_t out[REC_HEADER_BYTES])
{
    PutText(out, REC_NAME, h->playerName);
    le_PutU32(out + 16, h->faceNumber);
    le_PutU32(out + 20, h->gender);
    PutText(out + 24, REC_MISSION, h->missionName);
    le_PutU32(out + 60, h->missionResult);
    le_PutU32(out + 64, (uint32_t)h->wind);
}

// Five 32-bit words, 20 bytes in all. The id word goes out whole, with the CMD_REVERSE bit beside
// the command number, so the direction needs no field of its own.
void rec_WriteRecord(const PlayerCommand* c, uint8_t out[REC_RECORD_BYTES])
{
    le_PutU32(out, c->id);
    le_PutU32(out + 4, (uint32_t)c->tick);
    le_PutU32(out + 8, (uint32_t)c->arg1);
    le_PutU32(out + 12, (uint32_t)c->arg2);
    le_PutU32(out + 16, (uint32_t)c->arg3);
}

// Returns 0, or -1 when the data is too short. The fields are read into a local and the reader's
// bad flag is tested once at the end, so *h is unchanged on failure. Bytes behind the header are
// ignored.
int rec_ParseHeader(const void* data, size_t size, RecordingHeader* h)
{
    ByteReader r = br_Make(data, size);
    RecordingHeader t;
    br_Text(&r, t.playerName, sizeof t.playerName, REC_NAME);
    t.faceNumber = br_U32(&r);
    t.gender = br_U32(&r);
    br_Text(&r, t.missionName, sizeof t.missionName, REC_MISSION);
    t.missionResult = br_U32(&r);
    t.wind = br_I32(&r);
    if (r.bad) return -1;
    *h = t;
    return 0;
}

// Returns 0, or -1 for short data or a command number outside the table; *c is written only on
// success. Only the first record of the data is read, so callers may pass everything that remains.
int rec_ParseRecord(const void* data, size_t size, PlayerCommand* c)
{
    ByteReader r = br_Make(data, size);
    PlayerCommand t;
    t.id = br_U32(&r);
    t.tick = br_I32(&r);
    t.arg1 = br_I32(&r);
    t.arg2 = br_I32(&r);
    t.arg3 = br_I32(&r);
    // The id indexes the command table at dispatch.
    if (r.bad || (t.id & CMD_ID_MASK) >= COMMAND_ROWS) return -1;
    *c = t;
    return 0;
}

// Bytes of an incomplete last record. With a 68-byte header and 20-byte records, a file of 135
// bytes has 67 behind the header: three whole records and 67 % 20 = 7 cut bytes. A size below the
// header gives 0 instead of wrapping the unsigned subtraction.
size_t rec_CutBytes(size_t size)
{
    return size < REC_HEADER_BYTES ? 0 : (size - REC_HEADER_BYTES) % REC_RECORD_BYTES;
}

// Returns the number of whole records, or -1. `each` may be null and is called as records are
// parsed, so it has already seen the earlier ones when a later one fails. *badIndex stays -1 if
// the header or the size is at fault rather than a record.
int32_t rec_ParseFile(
    const void* data, size_t size, RecordingHeader* h, RecRecordFn each, void* user, int32_t* badIndex)
{
    if (badIndex) *badIndex = -1;
    if (rec_ParseHeader(data, size, h) != 0) return -1;
    // The count and the index passed to `each` are int32_t.
    if ((size - REC_HEADER_BYTES) / REC_RECORD_BYTES > INT32_MAX) return -1;
    const uint8_t* p = (const uint8_t*)data + REC_HEADER_BYTES;
    // A cut last record (a game killed while writing it) is left out.
    size_t left = size - REC_HEADER_BYTES - rec_CutBytes(size);
    int32_t n = 0;
    // `left` is a multiple of the record size here, so the subtraction ends at exactly 0.
    for (; left > 0; n++) {
        PlayerCommand c;
        if (rec_ParseRecord(p, left, &c) != 0) {
            if (badIndex) *badIndex = n;
            return -1;
        }
        if (each) each(n, &c, user);
        p += REC_RECORD_BYTES;
        left -= REC_RECORD_BYTES;
    }
    return n;
}

void rec_FileName(int32_t n, char* out, size_t cap)
{
    // The number is padded to three digits: 7 gives kvqrc007.rcf.
    str_Format(out, cap, "kvqrc%03d.rcf", (int)n);
}

// ---- the text form -------------------------------------------------------------

const char* rec_CommandName(uint32_t id)
{
    const CommandRow* row = cmd_Row(id & CMD_ID_MASK);
    // Hidden rows keep a checksum where the name would be; a name the text
    // reader could not take back as one token shows as "-" too.
    if (!row || !row->bindName[0] || (row->category & 0xFF) == CMDCAT_CHEAT) return "-";
    const char* name = row->bindName;
    size_t n = strnlen(name, sizeof row->bindName);
    // The length test comes first: a name that fills its field has no terminator, and strcmp would
    // read past it. "reverse" and "args" are refused because they are keywords of the record line.
    if (n == sizeof row->bindName || strcmp(name, "reverse") == 0 || strcmp(name, "args") == 0) return "-";
    for (size_t i = 0; i < n; i++)
        if (!isgraph((unsigned char)name[i]) || name[i] == '"') return "-";
    return name;
}

void rec_FormatHeaderText(const RecordingHeader* h, char* out, size_t cap)
{
    // The names are clipped to 15 and 35 characters, the limits ParsePlayer and ParseMission
    // accept.
    char player[REC_NAME], mission[REC_MISSION];
    str_CopyN(player, sizeof player, h->playerName, REC_NAME - 1);
    str_CopyN(mission, sizeof mission, h->missionName, REC_MISSION - 1);
    str_Format(out, cap, "player \"%s\" face %u gender %u\nmission \"%s\" result %u wind %d\n", player,
        (unsigned)h->faceNumber, (unsigned)h->gender, mission, (unsigned)h->missionResult, (int)h->wind);
}

void rec_FormatRecordText(int32_t index, const PlayerCommand* c, char* out, size_t cap)
{
    const uint32_t id = c->id & CMD_ID_MASK;
    // A forward command prints seven blanks where "reverse" would stand. That keeps the columns
    // aligned and adds no token, so the line splits into 10 tokens, or 11 with "reverse".
    str_Format(out, cap, "%6d tick %-8d id %-4u %-20s %s args %d %d %d\n", (int)index, (int)c->tick,
        (unsigned)id, rec_CommandName(id), (c->id & CMD_REVERSE) ? "reverse" : "       ", (int)c->arg1,
        (int)c->arg2, (int)c->arg3);
}

namespace {

enum
{
    // The longest valid line has 11 tokens. The spare one lets a line with one word too many reach
    // its parser, which then names the expected form.
    TEXT_TOKENS = 12,
};

// One line split into tokens: runs of non-blanks, or a quoted text (its
// quotes dropped, its blanks kept). `quoted` marks the quoted ones.
struct TextLine
{
    char buf[REC_TEXT_LINE];
    // These point into buf of the same object, so a copied TextLine would still refer to the
    // original's text.
    const char* tok[TEXT_TOKENS];
    bool quoted[TEXT_TOKENS];
    int32_t count;
};

// false for an unclosed quote or more than TEXT_TOKENS tokens.
bool SplitLine(TextLine* l)
{
    // Cuts buf in place by writing terminators over the blanks and closing quotes. For example,
    // player "A B" face 3 becomes the tokens player, A B (quoted), face and 3. An empty quoted
    // text is a valid token.
    l->count = 0;
    char* p = l->buf;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p) return true;
        if (l->count == TEXT_TOKENS) return false;
        bool q = *p == '"';
        if (q) {
            char* end = strchr(p + 1, '"');
            if (!end) return false;
            *end = 0;
            l->tok[l->count] = p + 1;
            p = end + 1;
            // A quoted text stands alone.
            if (*p && *p != ' ' && *p != '\t') return false;
        } else {
            l->tok[l->count] = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '"')
                p++;
            // A quote in the middle of a word is refused, just as text directly behind a closing
            // quote is.
            if (*p == '"') return false;
            // The step past the terminator is skipped at the end of the line, where p must stay on
            // the final zero for the loop to stop.
            if (*p) *p++ = 0;
        }
        l->quoted[l->count++] = q;
    }
}

// Quoted tokens never match, so a player named "face" is not taken for the keyword.
bool Word(const TextLine& l, int32_t i, const char* word)
{
    return i < l.count && !l.quoted[i] && strcmp(l.tok[i], word) == 0;
}

// A whole-token decimal number within lo..hi.
bool Number(const TextLine& l, int32_t i, int64_t lo, int64_t hi, int64_t* v)
{
    if (i >= l.count || l.quoted[i] || !l.tok[i][0]) return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old value
    // would reject a good number. The *end test refuses trailing text such as 12x, and also a
    // token with no digits, where end stays at its start.
    errno = 0;
    char* end = nullptr;
    long long n = strtoll(l.tok[i], &end, 10);
    if (errno || *end || n < lo || n > hi) return false;
    *v = n;
    return true;
}

// Refuses a text longer than maxLen instead of shortening it, so a name is never silently changed
// on its way into the header.
bool Quoted(const TextLine& l, int32_t i, size_t maxLen, char* out, size_t cap)
{
    if (i >= l.count || !l.quoted[i] || strlen(l.tok[i]) > maxLen) return false;
    str_Copy(out, cap, l.tok[i]);
    return true;
}

// Needs exactly six tokens. h->playerName may already be written when a later token fails, so *h
// is usable only after true.
bool ParsePlayer(const TextLine& l, RecordingHeader* h)
{
    int64_t face, gender;
    if (l.count != 6 || !Word(l, 0, "player")
        || !Quoted(l, 1, REC_NAME - 1, h->playerName, sizeof h->playerName) || !Word(l, 2, "face")
        || !Number(l, 3, 0, UINT32_MAX, &face) || !Word(l, 4, "gender")
        || !Number(l, 5, 0, UINT32_MAX, &gender))
        return false;
    h->faceNumber = (uint32_t)face;
    h->gender = (uint32_t)gender;
    return true;
}

bool ParseMission(const TextLine& l, RecordingHeader* h)
{
    int64_t result, wind;
    if (l.count != 6 || !Word(l, 0, "mission")
        || !Quoted(l, 1, REC_MISSION - 1, h->missionName, sizeof h->missionName) || !Word(l, 2, "result")
        || !Number(l, 3, 0, UINT32_MAX, &result) || !Word(l, 4, "wind")
        || !Number(l, 5, INT32_MIN, INT32_MAX, &wind))
        return false;
    h->missionResult = (uint32_t)result;
    h->wind = (int32_t)wind;
    return true;
}

// "<index> tick <t> id <id> <name> [reverse] args <a1> <a2> <a3>"
const char* ParseRecordLine(const TextLine& l, int32_t index, PlayerCommand* c)
{
    int64_t n, tick, id, a[3];
    // Shifts the positions from "args" on: the arguments are tokens 7 to 9 without "reverse" and 8
    // to 10 with it. The keyword itself is checked below, so 11 tokens alone do not make a
    // reversed command.
    const int32_t rev = l.count == 11 ? 1 : 0;
    if ((l.count != 10 && l.count != 11) || !Number(l, 0, 0, INT32_MAX, &n) || !Word(l, 1, "tick")
        || !Number(l, 2, INT32_MIN, INT32_MAX, &tick) || !Word(l, 3, "id") || !Number(l, 4, 0, INT32_MAX, &id)
        || (rev && !Word(l, 6, "reverse")) || !Word(l, 6 + rev, "args"))
        return "is not \"<index> tick <t> id <id> <name> [reverse] args <a1> <a2> <a3>\"";
    for (int k = 0; k < 3; k++)
        if (!Number(l, 7 + rev + k, INT32_MIN, INT32_MAX, &a[k]))
            return "has an argument that is not a 32-bit number";
    // Each record states its own place, so a line deleted, doubled or moved by hand is noticed
    // instead of shifting the playback.
    if (n != index) return "is out of order (its index is not the count of the records before it)";
    if (id >= COMMAND_ROWS) return "names a command id past the command table";
    // The name must be what rec_CommandName gives for the id, including "-" for a row without a
    // printable name. Editing only the id or only the name is therefore an error. The range check
    // on the id has to come before this.
    if (l.quoted[5] || strcmp(l.tok[5], rec_CommandName((uint32_t)id)) != 0)
        return "names another command than its id";
    c->id = (uint32_t)id | (rev ? CMD_REVERSE : 0u);
    c->tick = (int32_t)tick;
    c->arg1 = (int32_t)a[0];
    c->arg2 = (int32_t)a[1];
    c->arg3 = (int32_t)a[2];
    return nullptr;
}

} // namespace

// Returns the number of records, or -1 with a message that names the line. Bytes go to `out` as
// the lines are accepted, so after a failure it may hold the header and some records; use it only
// on success. The order is fixed: player, mission, records, count line. Blank and comment lines
// may stand anywhere and still count as lines.
int32_t rec_ParseText(const char* text, size_t size, ByteBuffer* out, char* error, size_t errorCap)
{
    if (errorCap) error[0] = 0;
    RecordingHeader h;
    memset(&h, 0, sizeof h);
    enum
    {
        PLAYER,
        MISSION,
        RECORDS,
        DONE
    } stage
        = PLAYER;
    int32_t records = 0;
    const char* p = text;
    const char* end = text + size;
    const char* fault = nullptr;
    int32_t lineNo = 0;
    while (p < end && !fault) {
        lineNo++;
        const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
        size_t len = (size_t)((nl ? nl : end) - p);
        const char* next = nl ? nl + 1 : end;
        // Accepts CRLF line ends; without this the last token would keep the '\r' and fail its
        // check.
        if (len && p[len - 1] == '\r') len--;
        TextLine l;
        if (len >= sizeof l.buf) {
            fault = "is longer than 255 characters";
            break;
        }
        memcpy(l.buf, p, len);
        l.buf[len] = 0;
        p = next;
        // The string functions below would stop at a NUL and silently drop the rest of the line.
        if (memchr(l.buf, 0, len)) {
            fault = "holds a NUL byte";
            break;
        }
        // A comment is any text: it is not split into words.
        const char* first = l.buf + strspn(l.buf, " \t");
        if (*first == ';') continue;
        if (!SplitLine(&l)) {
            fault = "has an unclosed quote or too many words";
            break;
        }
        if (l.count == 0 || (!l.quoted[0] && l.tok[0][0] == ';')) continue;
        switch (stage) {
        case PLAYER:
            if (!ParsePlayer(l, &h)) fault = "is not 'player \"<name of up to 15>\" face <n> gender <n>'";
            stage = MISSION;
            break;
        case MISSION: {
            if (!ParseMission(l, &h)) {
                fault = "is not 'mission \"<name of up to 35>\" result <n> wind <n>'";
                break;
            }
            // The header is written only now because its fields come from two lines, player and
            // mission.
            uint8_t head[REC_HEADER_BYTES];
            rec_WriteHeader(&h, head);
            if (bytebuf_Write(out, head, REC_HEADER_BYTES) != REC_HEADER_BYTES)
                fault = "does not fit in memory";
            stage = RECORDS;
            break;
        }
        case RECORDS: {
            int64_t count;
            if (l.count == 2 && Word(l, 1, "records")) {
                // The closing count shows that the text is complete: after records 0 and 1 it must
                // read "2 records". A text cut between two lines would otherwise pass as a shorter
                // recording.
                if (!Number(l, 0, 0, INT32_MAX, &count) || count != records)
                    fault = "counts another number of records than the text holds";
                stage = DONE;
                break;
            }
            if (records >= REC_TEXT_MAX_RECORDS) {
                fault = "is one record more than a recording text may hold";
                break;
            }
            PlayerCommand c;
            fault = ParseRecordLine(l, records, &c);
            if (fault) break;
            uint8_t rec[REC_RECORD_BYTES];
            rec_WriteRecord(&c, rec);
            if (bytebuf_Write(out, rec, REC_RECORD_BYTES) != REC_RECORD_BYTES) {
                fault = "does not fit in memory";
                break;
            }
            records++;
            break;
        }
        case DONE:
            fault = "follows the line that counts the records";
            break;
        }
    }
    if (!fault && stage != DONE) {
        lineNo++;
        fault = stage == RECORDS ? "is missing: the text ends before the line that counts the records"
                                 : "is missing: the text ends before the player and mission lines";
    }
    if (fault) {
        str_Format(error, errorCap, "line %d %s", (int)lineNo, fault);
        return -1;
    }
    return records;
}

// ---- recording -----------------------------------------------------------------

int rec_StartRecording()
{
    // Closes a recording still open, so its file is not lost when s_recording is replaced. Returns
    // 0, or -1 when no file of the number range could be created.
    rec_CloseRecording();
    char name[REC_FILE_NAME];
    FILE* f = nullptr;
    int32_t n = 0;
    // Exclusive creation: an existing recording is never overwritten, and
    // the next free number is taken.
    for (; n < REC_MAX_FILES && !f; n++) {
        rec_FileName(n, name, sizeof name);
        f = plat_FOpen(name, "wbx");
    }
    if (!f) return -1;
    // Unbuffered: the header and every record reach the file with one write
    // each as they come, so a game killed mid-mission leaves a recording that
    // reads (and plays) up to its last command, never a cut record.
    setvbuf(f, nullptr, _IONBF, 0);
    RecordingHeader h;
    // Clears the bytes behind the copied names too, so no stack contents stay in the struct.
    memset(&h, 0, sizeof h);
    str_Copy(h.playerName, sizeof h.playerName, ProfileSettings.playerName);
    h.faceNumber = (uint32_t)ProfileSettings.faceNumber;
    h.gender = (uint32_t)profile_FaceGender(ProfileSettings.faceNumber);
    str_Copy(h.missionName, sizeof h.missionName, MissionFileName);
    h.missionResult = (uint32_t)ProfileSettings.missionResult;
    h.wind = ProfileSettings.mpWind;
    uint8_t bytes[REC_HEADER_BYTES];
    rec_WriteHeader(&h, bytes);
    fwrite(bytes, 1, sizeof bytes, f);
    s_recording = f;
    // The loop increments n once more after the successful open. If number 0 is taken and 1 is
    // free, n ends at 2 and the file is number 1.
    s_recordingNumber = n - 1;
    return 0;
}

// Does nothing while no recording is open, so callers need not ask first.
void rec_RecordCommand(const PlayerCommand* c)
{
    if (!s_recording) return;
    uint8_t bytes[REC_RECORD_BYTES];
    rec_WriteRecord(c, bytes);
    // A failed write is not fatal: the recording goes on.
    fwrite(bytes, 1, sizeof bytes, s_recording);
}

void rec_CloseRecording()
{
    if (s_recording) fclose(s_recording);
    s_recording = nullptr;
    s_recordingNumber = -1;
}

int32_t rec_RecordingNumber()
{
    return s_recordingNumber;
}

// ---- playback ------------------------------------------------------------------

// Only the whole records the file held when it was opened and checked are
// read: a file that grows or changes meanwhile cannot feed the playback
// anything unchecked beyond them.
static void ReadPending()
{
    uint8_t bytes[REC_RECORD_BYTES];
    // The count is tested first, so nothing is read beyond the records that were checked. At the
    // end s_pending keeps the old command, and s_playbackEnded is what stops it from being
    // dispatched again.
    if (s_playbackLeft <= 0 || fread(bytes, 1, sizeof bytes, s_playback) != sizeof bytes) {
        s_playbackEnded = 1;
        return;
    }
    s_playbackLeft--;
    // Parsed again although CheckRecords accepted it, because the file may have changed on disk
    // since and the id goes on to the dispatch.
    if (rec_ParseRecord(bytes, sizeof bytes, &s_pending) != 0) {
        sys_ErrLogF("Playback: a record changed since the file was opened (command id of %u); playback ends",
            (unsigned)(le_U32(bytes) & CMD_ID_MASK));
        s_playbackEnded = 1;
    }
}

// A played file that is refused: a line in the error log, and the same
// for the screen once the mission is up (the player asked for the file).
static void RefusePlayback(const char* name, const char* why)
{
    sys_ErrLogF("Playback: %s %s; the mission is played live", name, why);
    str_Format(s_playbackNotice, sizeof s_playbackNotice, "Recording %s %s: played live", name, why);
}

// Checks every whole record of an opened file (its position after the
// header): the number of them, or -1 with the refused one in *bad.
static int32_t CheckRecords(FILE* f, int64_t size, int32_t* bad)
{
    const int64_t whole = (size - REC_HEADER_BYTES) / REC_RECORD_BYTES;
    if (whole > INT32_MAX) return -1;
    uint8_t bytes[REC_RECORD_BYTES];
    PlayerCommand c;
    for (int32_t i = 0; i < (int32_t)whole; i++)
        if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes || rec_ParseRecord(bytes, sizeof bytes, &c) != 0) {
            *bad = i;
            return -1;
        }
    return (int32_t)whole;
}

// Returns 1 with the first command read ahead, or 0 when the file is refused. A playback already
// open is closed first in either case. A refusal leaves the profile settings and the mission name
// untouched, since they are set only after all checks.
int rec_OpenPlayback(const char* name)
{
    if (s_playback) {
        fclose(s_playback);
        s_playback = nullptr;
    }
    s_playbackNotice[0] = 0;
    FILE* f = name ? plat_FOpen(name, "rb") : nullptr;
    if (!f) {
        RefusePlayback(name ? name : "(none)", "cannot be opened (missing, or outside the game's folders)");
        return 0;
    }
    const int64_t size = plat_StreamSize(f);
    uint8_t bytes[REC_HEADER_BYTES];
    RecordingHeader h;
    if (size < REC_HEADER_BYTES || fread(bytes, 1, sizeof bytes, f) != sizeof bytes
        || rec_ParseHeader(bytes, sizeof bytes, &h) != 0) {
        RefusePlayback(name, "is shorter than a recording header");
        fclose(f);
        return 0;
    }
    int32_t bad = -1;
    const int32_t records = CheckRecords(f, size, &bad);
    // CheckRecords has read through the records, so the position goes back to the first one for
    // ReadPending.
    if (records < 0 || fseek(f, REC_HEADER_BYTES, SEEK_SET) != 0) {
        char why[64];
        str_Format(why, sizeof why, "is damaged at record %d", (int)bad);
        RefusePlayback(name, why);
        fclose(f);
        return 0;
    }
    if (rec_CutBytes((size_t)size))
        sys_ErrLogF("Playback: %s is cut %d bytes into a record; played up to its last whole record", name,
            (int)rec_CutBytes((size_t)size));
    s_playbackLeft = records;
    // The recorded values replace the live ones that rec_StartRecording saves. Gender is taken
    // from the file as it stands, while recording derives it from the face number.
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, h.playerName);
    ProfileSettings.faceNumber = (int32_t)h.faceNumber;
    ProfileSettings.gender = (int32_t)h.gender;
    str_Copy(MissionFileName, sizeof MissionFileName, h.missionName);
    ProfileSettings.missionResult = (int32_t)h.missionResult;
    ProfileSettings.mpWind = h.wind;
    // ReadPending uses s_playback and s_playbackLeft, so both are set before it. s_playbackEnded
    // is cleared before it as well, because a file with only a header ends the playback in that
    // very call.
    s_playback = f;
    s_playbackEnded = 0;
    ReadPending();
    return 1;
}

// Dispatches every command due by `tick`, in file order. With pending ticks 10, 10 and 12, a pass
// at 11 runs the first two and leaves the third. Ticks skipped between passes lose nothing, and a
// record with an earlier tick than the one before it runs in the same pass.
void rec_PlaybackPass(int32_t tick)
{
    while (s_playback && !s_playbackEnded && tick >= s_pending.tick) {
        PlayerCommand c = s_pending;
        cmd_Dispatch((int32_t)(c.id & CMD_ID_MASK), c.arg1, c.arg2, c.arg3, (c.id & CMD_REVERSE) ? 1 : 0);
        ReadPending();
    }
}

// The mission end code is set only if a file was open; the playback switch is cleared either way,
// so it also goes off after a refused file.
void rec_ClosePlayback()
{
    if (s_playback) {
        fclose(s_playback);
        s_playback = nullptr;
        MissionEndCode = 2;
    }
    RecordSwitches.playback = 0;
}

// Shows the refusal text once: it is emptied after being handed to the console, so later calls do
// nothing.
void rec_ShowPlaybackNotice()
{
    if (!s_playbackNotice[0]) return;
    console_AddMessage(s_playbackNotice, -1, REC_NOTICE_UPDATES);
    s_playbackNotice[0] = 0;
}

// Stays true after the last command until rec_ClosePlayback; rec_PlaybackEnded tells whether
// commands remain.
int rec_IsPlaying()
{
    return s_playback != nullptr;
}

// Becomes 1 as soon as the last command has been dispatched and no further record could be read.
// Closing does not reset it; the next successful open does.
int rec_PlaybackEnded()
{
    return s_playbackEnded;
}
