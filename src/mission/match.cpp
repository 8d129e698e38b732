/*
 * Builds a record that describes a hosted game, packs it into bytes, reads it back and prints it.
 * On the host the record is filled from HostGame and then packed; the receiving side unpacks the
 * same fields, so the order of fields in match_Pack and match_Unpack must stay the same. A record
 * stores the running time at one stamped moment, and later readings add what MatchClock has
 * counted since. The valid flag is set last, and a record without it is not packed and prints as
 * "invalid".
 */
#include "mission/match.h"

#include <cstring>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "mp/hostgame.h"
#include "world/bms.h"
#include "core/netgame.h"
#include "platform/win32/win32.h"

// Wrapped because timeGetTime has the Windows calling convention and return type, while MatchClock
// points to an ordinary function.
static uint32_t SystemClock()
{
    return timeGetTime();
}
uint32_t (*MatchClock)() = SystemClock;

const char* match_ConditionText(int32_t kind)
{
    // Indexed by kind, so the order must be that of the ENDCOND_ values. MATCH_KIND_MAX is the
    // last valid index: 8 for nine texts.
    static const char* const kTexts[] = { "ZEDEDUV_ENDGAMECOND_XP", "ZEDEDUV_ENDGAMECOND_ENEMYKILLS",
        "ZEDEDUV_ENDGAMECOND_ZONETIME", "ZEDEDUV_ENDGAMECOND_BLUETGTS", "ZEDEDUV_ENDGAMECOND_REDTGTS",
        "ZEDEDUV_ENDGAMECOND_FLAGS", "ZEDEDUV_ENDGAMECOND_BLUEFLAGS", "ZEDEDUV_ENDGAMECOND_REDFLAGS",
        "ZEDEDUV_ENDGAMECOND_TIMELIMIT" };
    return kind >= 0 && kind <= MATCH_KIND_MAX ? kTexts[kind] : nullptr;
}

void match_Clear(MatchInfo* info)
{
    memset(info, 0, sizeof *info);
}

// A condition beyond the eighth is dropped silently; the array is never overrun.
static void AddCondition(MatchInfo* info, int32_t kind, int32_t value)
{
    if (info->conditionCount < MATCH_CONDITIONS)
        info->conditions[info->conditionCount++] = MatchEndCondition { (uint8_t)kind, value };
}

void score_BuildMatchInfo(MatchInfo* info)
{
    match_Clear(info);
    if (!LocalServer) return;
    // Read once, so that elapsed and timeStamp speak of the same moment.
    uint32_t now = MatchClock();
    str_Copy(info->serverName, sizeof info->serverName, HostGame.serverName);
    // The mission's own name, from its header (the host settings name none
    // of their own unless an operator gave one).
    const char* mission = HostGame.missionName[0] ? HostGame.missionName : mission_Name();
    // Three choices in turn: the host's own name, the name from the mission, and the mission's
    // file name when that one is null or empty.
    str_Copy(info->missionName, sizeof info->missionName, mission && mission[0] ? mission : MissionFileName);
    info->gameType = HostGame.gameType;
    info->maxPlayers = HostGame.maxPlayers;
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to 0x100
    // is 512 ms.
    info->elapsed = now - HostGame.startTime;
    for (int32_t i = 0; i < SCORE_VARS; i++) info->vars[i] = score_GetVariable(i);
    // Kill, zone time and flag limits are listed even when 0, but targets and the flags of each
    // side only when above 0. A type not named here gets no condition of its own.
    switch (HostGame.gameType) {
    case 0:
    case 1:
        AddCondition(info, ENDCOND_ENEMYKILLS, HostGame.killLimit);
        break;
    case 3:
    case 4:
        AddCondition(info, ENDCOND_ZONETIME, HostGame.zoneTime);
        break;
    case 5:
    case 6:
        if (HostGame.blueTargets > 0) AddCondition(info, ENDCOND_BLUETGTS, HostGame.blueTargets);
        if (HostGame.redTargets > 0) AddCondition(info, ENDCOND_REDTGTS, HostGame.redTargets);
        break;
    case 7:
        if (HostGame.redFlags > 0) AddCondition(info, ENDCOND_REDFLAGS, HostGame.redFlags);
        if (HostGame.blueFlags > 0) AddCondition(info, ENDCOND_BLUEFLAGS, HostGame.blueFlags);
        break;
    case 8:
    case 9:
        // These two types take their flag limit from killLimit, the same setting that types 0 and
        // 1 use for kills.
        AddCondition(info, ENDCOND_FLAGS, HostGame.killLimit);
        break;
    default:
        break;
    }
    if (NetGame && HostGame.timeLimit != 0) AddCondition(info, ENDCOND_TIMELIMIT, HostGame.timeLimit);
    info->timeStamp = now;
    info->valid = 1;
}

namespace {
// Appends fields to a buffer of fixed size. used never exceeds size, so size - used cannot wrap
// below zero.
struct Packer
{
    uint8_t* p;
    size_t size, used;
    bool full;
    // Writes a field only when all of it fits; after one does not, none does.
    bool Fits(size_t n)
    {
        // full stays set so that a later, smaller field cannot slip in after a gap. With 2 bytes
        // left a U32 fails, and a U8 after it is refused too, leaving an unbroken start of the
        // message.
        if (full || size - used < n) full = true;
        return !full;
    }
    void Bytes(const void* data, size_t n)
    {
        if (Fits(n)) memcpy(p + used, data, n), used += n;
    }
    // A name and its terminating zero, as one field.
    void Name(const char* text, size_t cap)
    {
        size_t n = strnlen(text, cap - 1);
        if (Fits(n + 1)) memcpy(p + used, text, n), p[used + n] = 0, used += n + 1;
    }
    void U8(uint32_t v)
    {
        uint8_t b = (uint8_t)v;
        Bytes(&b, 1);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        le_PutU32(b, v);
        Bytes(b, 4);
    }
};
} // namespace

int match_Pack(const MatchInfo* info, uint8_t* buffer, size_t size, size_t* outLength)
{
    if (outLength) *outLength = 0;
    if (!info->valid) return -1;
    // A null buffer counts as size 0: nothing is written, and the result is still 0 with a length
    // of 0.
    Packer k { buffer, buffer ? size : 0, 0, false };
    k.Name(info->serverName, MATCH_SERVER_NAME);
    k.Name(info->missionName, MATCH_MISSION_NAME);
    k.U8((uint32_t)info->gameType);
    k.U8((uint32_t)info->maxPlayers);
    k.U32(info->elapsed);
    for (int32_t i = 0; i < SCORE_VARS; i++) k.U32((uint32_t)info->vars[i]);
    // The count is brought into 0 to 8 first, so that the byte sent agrees with the number of
    // entries that follow.
    int32_t n = info->conditionCount < 0 ? 0 : info->conditionCount > MATCH_CONDITIONS ? MATCH_CONDITIONS : info->conditionCount;
    k.U8((uint32_t)n);
    for (int32_t i = 0; i < n; i++) {
        k.U8(info->conditions[i].kind);
        k.U32((uint32_t)info->conditions[i].value);
    }
    if (outLength) *outLength = k.used;
    return 0;
}

// A zero-terminated name: the first cap-1 characters are kept.
static bool ReadName(ByteReader* r, char* out, size_t cap)
{
    size_t left = br_Left(r);
    const uint8_t* end = (const uint8_t*)memchr(r->cur, 0, left);
    // Without a zero in the bytes left, the name has no end and the whole message is bad.
    if (!end) {
        r->bad = true;
        return false;
    }
    size_t n = (size_t)(end - r->cur);
    str_CopyN(out, cap, (const char*)r->cur, n < cap - 1 ? n : cap - 1);
    // The cursor passes the whole name even when only part was kept, so the next field starts in
    // the right place. With a cap of 32, a name of 40 characters keeps 31 and moves the cursor by
    // 41.
    r->cur = end + 1;
    return true;
}

int match_Unpack(MatchInfo* info, const uint8_t* buffer, size_t size)
{
    match_Clear(info);
    // Read into a local record and copied at the end, so a message that breaks off leaves nothing
    // half filled in the caller's.
    MatchInfo m {};
    ByteReader r = br_Make(buffer, buffer ? size : 0);
    if (!ReadName(&r, m.serverName, sizeof m.serverName) || !ReadName(&r, m.missionName, sizeof m.missionName))
        return -1;
    m.gameType = br_U8(&r);
    m.maxPlayers = br_U8(&r);
    m.elapsed = br_U32(&r);
    for (int32_t i = 0; i < SCORE_VARS; i++) m.vars[i] = br_I32(&r);
    uint32_t n = br_U8(&r);
    for (uint32_t i = 0; i < n && !r.bad; i++) {
        uint8_t kind = br_U8(&r);
        int32_t value = br_I32(&r);
        // An entry with an unknown kind, or one too many, has been read already and is just not
        // kept. That keeps the cursor in step with the message.
        if (!r.bad && kind <= MATCH_KIND_MAX && m.conditionCount < MATCH_CONDITIONS)
            m.conditions[m.conditionCount++] = MatchEndCondition { kind, value };
    }
    if (r.bad) return -1;
    // The receiver's own clock, as the sender's stamp is not in the message and two machines'
    // clocks do not compare.
    m.timeStamp = MatchClock();
    m.valid = 1;
    *info = m;
    return 0;
}

int32_t match_GetVariable(const MatchInfo* info, int32_t index)
{
    return info->valid && index >= 0 && index < SCORE_VARS ? info->vars[index] : 0;
}

uint32_t match_GetElapsed(const MatchInfo* info)
{
    // With 60000 ms elapsed at stamp 5000, a clock of 7500 gives 62500.
    return info->valid ? info->elapsed + (MatchClock() - info->timeStamp) : 0;
}

int match_GetCondition(const MatchInfo* info, int32_t n, MatchEndCondition* out)
{
    // The count alone would not do: the second limit guards the array against a count above 8. On
    // -1 *out is left untouched.
    if (n < 0 || n >= info->conditionCount || n >= MATCH_CONDITIONS) return -1;
    *out = info->conditions[n];
    return 0;
}

void match_Format(const MatchInfo* m, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    if (!m || !m->valid) {
        str_Copy(out, cap, "invalid");
        return;
    }
    str_Format(out, cap, "server \"%s\" mission \"%s\" type %d players %d vars", m->serverName, m->missionName,
        (int)m->gameType, (int)m->maxPlayers);
    // Large enough for each piece: a 32-bit number takes at most 11 characters with its sign.
    char part[32];
    for (int32_t i = 0; i < SCORE_VARS; i++) {
        str_Format(part, sizeof part, " %d", (int)m->vars[i]);
        str_Append(out, cap, part);
    }
    const int32_t n = m->conditionCount < 0 ? 0 : m->conditionCount > MATCH_CONDITIONS ? MATCH_CONDITIONS : m->conditionCount;
    str_Format(part, sizeof part, " conditions %d", (int)n);
    str_Append(out, cap, part);
    for (int32_t i = 0; i < n; i++) {
        str_Format(part, sizeof part, " %d=%d", (int)m->conditions[i].kind, (int)m->conditions[i].value);
        str_Append(out, cap, part);
    }
}
