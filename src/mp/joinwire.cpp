/*
 * Packs the messages of joining and of the world transfer into bytes and reads them back, with a
 * reader to match each writer. Writers append fields to a MsgBuild through the mb_ functions;
 * readers take them off a ByteReader in the same order, so a field has to be added, moved or
 * resized on both sides at once. No writer here reports an overflow: it returns the length the
 * message needs, and the caller has to compare that with cap. Readers return 0 on success; after a
 * failure the output may be partly filled.
 */
#include "mp/joinwire.h"

#include <cstring>

#include "core/bytes.h"
#include "core/rand.h"
#include "mp/msgpack.h"

// A null buffer gets capacity 0, so the writers store nothing and still return the length, which
// allows a message to be measured first.
MsgBuild mb_Make(uint8_t* buf, int32_t cap)
{
    return MsgBuild{ buf, buf ? cap : 0, 0 };
}

// A value that does not fit still moves len past cap, so no smaller value can follow behind the
// gap. With cap 5, a U32 fills 4 bytes, a U16 is left out and makes len 6, and a U8 after it finds
// no room.
static bool Room(const MsgBuild* b, int32_t n)
{
    return b->len >= 0 && b->len + n <= b->cap;
}

void mb_U8(MsgBuild* b, uint32_t v)
{
    if (Room(b, 1)) b->buf[b->len] = (uint8_t)v;
    b->len += 1;
}

void mb_U16(MsgBuild* b, uint32_t v)
{
    if (Room(b, 2)) le_PutU16(b->buf + b->len, (uint16_t)v);
    b->len += 2;
}

void mb_U32(MsgBuild* b, uint32_t v)
{
    if (Room(b, 4)) le_PutU32(b->buf + b->len, v);
    b->len += 4;
}

// Null data stands for n zero bytes, which wire_WriteMarkerBatch uses as padding; an n of 0 or
// less adds nothing.
void mb_Bytes(MsgBuild* b, const void* data, int32_t n)
{
    if (n <= 0) return;
    if (Room(b, n)) {
        if (data)
            memcpy(b->buf + b->len, data, (size_t)n);
        else
            memset(b->buf + b->len, 0, (size_t)n);
    }
    b->len += n;
}

// limit counts the terminator: with 16, at most 15 characters go out and then the zero. A null
// text or a limit of 0 or less still writes the zero, so the message keeps its layout.
void mb_Text(MsgBuild* b, const char* text, int32_t limit)
{
    int32_t n = text && limit > 0 ? (int32_t)strnlen(text, (size_t)(limit - 1)) : 0;
    mb_Bytes(b, text, n);
    mb_U8(b, 0);
}

// Filler of the link probe and its answer: random bytes, so the link sees
// data that does not compress.
static void Filler(MsgBuild* b, int32_t n)
{
    for (int32_t i = 0; i < n; i++) mb_U8(b, (uint32_t)(math_LibRand() >> 3) & 0xFF);
}

int32_t wire_WriteJoin(const JoinRequest* j, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, j->clientKind);
    mb_U32(&b, j->version);
    mb_U32(&b, j->versionCheck);
    mb_U32(&b, j->pingExempt);
    mb_U32(&b, j->protocol);
    mb_U32(&b, j->build);
    mb_U32(&b, j->joinKey);
    for (uint32_t v : j->reserved) mb_U32(&b, v);
    mb_U32(&b, j->settingsSize);
    mb_U32(&b, j->profileValue);
    mb_Text(&b, j->account, JOIN_ACCOUNT);
    return b.len;
}

int32_t wire_ReadJoin(const uint8_t* p, int32_t n, JoinRequest* j)
{
    memset(j, 0, sizeof *j);
    // A negative n becomes an empty payload here and in the other readers; cast to size_t as it
    // is, it would be a huge length.
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    j->clientKind = br_U32(&r);
    j->version = br_U32(&r);
    j->versionCheck = br_U32(&r);
    j->pingExempt = br_U32(&r);
    j->protocol = br_U32(&r);
    j->build = br_U32(&r);
    j->joinKey = br_U32(&r);
    for (uint32_t& v : j->reserved) v = br_U32(&r);
    j->settingsSize = br_U32(&r);
    j->profileValue = br_U32(&r);
    // The reader remembers a read past the end, so one test covers all the numbers above; the
    // account is read only when they were all present.
    if (r.bad || msg_ReadText(&r, j->account, sizeof j->account) != 0) return -1;
    return 0;
}

int32_t wire_WriteLinkProbe(const LinkProbe* p, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, p->tick);
    mb_U32(&b, p->epoch);
    mb_U32(&b, p->answerSize);
    Filler(&b, LINK_PROBE_FILLER);
    return b.len;
}

int32_t wire_ReadLinkProbe(const uint8_t* p, int32_t n, LinkProbe* out)
{
    // The filler is neither read nor measured, so a probe that ends after its three numbers is
    // still accepted.
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->tick = br_U32(&r);
    out->epoch = br_U32(&r);
    out->answerSize = br_U32(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteLinkProbeAnswer(const LinkProbeAnswer* a, uint8_t* buf, int32_t cap)
{
    // Limited while still unsigned, so that a huge size cannot turn negative in the cast below.
    uint32_t size = a->size > (uint32_t)LINK_PROBE_SIZE ? (uint32_t)LINK_PROBE_SIZE : a->size;
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, a->tick);
    mb_U32(&b, a->epoch);
    mb_U32(&b, a->pollCount);
    mb_U32(&b, size);
    // size leaves out its own four bytes; the 12 are tick, epoch and pollCount. A size of 100
    // gives 88 filler bytes and 104 in all, and a size under 12 gives no filler, just the 16-byte
    // head.
    Filler(&b, (int32_t)size - 12);
    return b.len;
}

int32_t wire_ReadLinkProbeAnswer(const uint8_t* p, int32_t n, LinkProbeAnswer* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->tick = br_U32(&r);
    out->epoch = br_U32(&r);
    out->pollCount = br_U32(&r);
    out->size = br_U32(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteJoinAnswer(const JoinAnswer* a, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, (uint32_t)a->code);
    // Only a code above 0 brings slot data; otherwise the code is the whole message, 4 bytes.
    if (a->code > 0) {
        for (uint32_t v : a->slotValues) mb_U32(&b, v);
        mb_U8(&b, a->serverOptions);
        mb_U8(&b, a->slotNumber);
        mb_U8(&b, a->slotCount);
    }
    return b.len;
}

int32_t wire_ReadJoinAnswer(const uint8_t* p, int32_t n, JoinAnswer* out)
{
    memset(out, 0, sizeof *out);
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->code = br_I32(&r);
    // The code itself tells the reader which form came. With 0 or less the slot fields keep the
    // zeros of the memset.
    if (!r.bad && out->code > 0) {
        for (uint32_t& v : out->slotValues) v = br_U32(&r);
        out->serverOptions = br_U8(&r);
        out->slotNumber = br_U8(&r);
        out->slotCount = br_U8(&r);
    }
    return r.bad ? -1 : 0;
}

int32_t wire_WriteGameSettings(const GameSettingsMsg* g, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    for (uint32_t v : g->values) mb_U32(&b, v);
    // The options go out as raw bytes without a length, so both ends need the same size of this
    // array.
    mb_Bytes(&b, g->options, sizeof g->options);
    mb_U8(&b, g->serverOptions);
    return b.len;
}

int32_t wire_ReadGameSettings(const uint8_t* p, int32_t n, GameSettingsMsg* out)
{
    // out is not cleared first and is written even from a short payload, so its values count only
    // after a return of 0.
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    for (uint32_t& v : out->values) v = br_U32(&r);
    br_Bytes(&r, out->options, sizeof out->options);
    out->serverOptions = br_U8(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteServerNames(const ServerNames* s, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_Text(&b, s->server, SERVER_NAME_TEXT);
    mb_Text(&b, s->mission, MISSION_NAME_TEXT);
    return b.len;
}

int32_t wire_ReadServerNames(const uint8_t* p, int32_t n, ServerNames* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    if (msg_ReadText(&r, out->server, sizeof out->server) != 0) return -1;
    return msg_ReadText(&r, out->mission, sizeof out->mission);
}

int32_t wire_ReadSlotFlags(const uint8_t* p, int32_t n, uint8_t flags[WEAPON_RULES])
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    int32_t count = msg_ReadCount(&r, 1, 255, 2);
    if (count < 0) return -1;
    // Set only once the count was accepted, so a refused message leaves the caller's flags alone.
    // Only 0 and 2 replace the 1: for an entry in range, the pair 5,2 sets entry 5 to 2 and a
    // later 5,1 leaves it at 2. Entries out of range are skipped without failing the message.
    memset(flags, 1, WEAPON_RULES);
    for (int32_t i = 0; i < count; i++) {
        uint8_t entry = br_U8(&r);
        uint8_t value = br_U8(&r);
        if (entry < WEAPON_RULES && (value == 0 || value == 2)) flags[entry] = value;
    }
    return 0;
}

int32_t wire_WriteEnterReport(const EnterReport* e, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_Text(&b, e->mission, MISSION_NAME_TEXT);
    mb_U32(&b, e->heightCrc);
    mb_U32(&b, e->colourCrc);
    mb_U32(&b, e->version);
    return b.len;
}

int32_t wire_ReadEnterReport(const uint8_t* p, int32_t n, EnterReport* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    // The text has no fixed length, so the numbers behind it can be found only when its end was.
    if (msg_ReadText(&r, out->mission, sizeof out->mission) != 0) return -1;
    out->heightCrc = br_U32(&r);
    out->colourCrc = br_U32(&r);
    out->version = br_U32(&r);
    return r.bad ? -1 : 0;
}

// ---- world transfer ----------------------------------------------------------------

int32_t wire_WriteStaticBatch(int32_t first, const WireStatic* records, int32_t count, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, (uint32_t)first);
    // The count is sent as given, but the reader refuses more than STATIC_BATCH_MAX, so the caller
    // has to keep each batch within that.
    mb_U16(&b, (uint32_t)count);
    for (int32_t i = 0; i < count; i++) {
        const WireStatic& s = records[i];
        mb_U16(&b, (uint16_t)s.itemId);
        // An empty record takes 2 bytes where a full one takes 27, and still counts, so those
        // after it keep their positions. Three records with an empty middle one make 4 + 27 + 2 +
        // 27 = 60 bytes.
        if (s.itemId == 0) continue;
        mb_U32(&b, (uint32_t)s.x);
        mb_U32(&b, (uint32_t)s.y);
        mb_U32(&b, (uint32_t)s.z);
        mb_U16(&b, (uint16_t)s.yaw);
        mb_U16(&b, (uint16_t)s.pitch);
        mb_U32(&b, s.partBits);
        mb_U8(&b, s.team);
        mb_U8(&b, s.flags);
        mb_U8(&b, s.byte230);
        mb_U8(&b, s.variantA);
        mb_U8(&b, s.variantB);
    }
    return b.len;
}

int32_t wire_ReadStaticBatch(const uint8_t* p, int32_t n, int32_t* first, WireStatic* records, int32_t* count)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    *first = br_I16(&r);
    int32_t c = br_I16(&r);
    *count = 0;
    // records needs room for STATIC_BATCH_MAX entries. The caller's count is 0 by now and changes
    // only after the last record, so a failed batch reports none.
    if (r.bad || c < 0 || c > STATIC_BATCH_MAX) return -1;
    for (int32_t i = 0; i < c; i++) {
        WireStatic& s = records[i];
        memset(&s, 0, sizeof s);
        s.itemId = br_I16(&r);
        if (s.itemId != 0) {
            s.x = br_I32(&r);
            s.y = br_I32(&r);
            s.z = br_I32(&r);
            s.yaw = br_I16(&r);
            s.pitch = br_I16(&r);
            s.partBits = br_U32(&r);
            s.team = br_U8(&r);
            s.flags = br_U8(&r);
            s.byte230 = br_U8(&r);
            s.variantA = br_U8(&r);
            s.variantB = br_U8(&r);
        }
        if (r.bad) return -1;
    }
    *count = c;
    return 0;
}

int32_t wire_WriteCreateItem(const WireMoving* m, int32_t hasAi, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->index);
    mb_U16(&b, m->itemId);
    // Without AI the name goes out empty and aiA and aiB as 0; the layout stays the same and the
    // reader needs no flag for it.
    mb_Text(&b, hasAi ? m->name : "", sizeof m->name);
    mb_U32(&b, m->flags);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U32(&b, m->partBits);
    mb_U16(&b, (uint16_t)m->yaw);
    mb_U16(&b, (uint16_t)m->pitch);
    mb_U8(&b, m->team);
    mb_U16(&b, m->riderLink);
    mb_U16(&b, m->secondLink);
    mb_U8(&b, m->partMask);
    mb_U8(&b, m->byte230);
    mb_U32(&b, hasAi ? m->aiA : 0);
    mb_U32(&b, hasAi ? m->aiB : 0);
    mb_U8(&b, m->variantA);
    mb_U8(&b, m->variantB);
    return b.len;
}

int32_t wire_ReadCreateItem(const uint8_t* p, int32_t n, WireMoving* m)
{
    memset(m, 0, sizeof *m);
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    m->index = br_U16(&r);
    m->itemId = br_U16(&r);
    if (msg_ReadText(&r, m->name, sizeof m->name) != 0) return -1;
    m->flags = br_U32(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->partBits = br_U32(&r);
    m->yaw = br_I16(&r);
    m->pitch = br_I16(&r);
    m->team = br_U8(&r);
    m->riderLink = br_U16(&r);
    m->secondLink = br_U16(&r);
    m->partMask = br_U8(&r);
    m->byte230 = br_U8(&r);
    m->aiA = br_U32(&r);
    m->aiB = br_U32(&r);
    m->variantA = br_U8(&r);
    m->variantB = br_U8(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteCreatePerson(const WirePerson* m, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, m->index);
    mb_U8(&b, m->kind);
    // Kind 0 ends the message after 3 bytes, the index and the kind.
    if (m->kind == 0) return b.len;
    mb_U16(&b, m->itemId);
    mb_U32(&b, m->playerId);
    mb_Text(&b, m->name, sizeof m->name);
    // The flags take 16 bits here and 32 in wire_WriteCreateItem; yaw is the other way round, 32
    // bits here and 16 there.
    mb_U16(&b, m->flags);
    mb_U32(&b, (uint32_t)m->x);
    mb_U32(&b, (uint32_t)m->y);
    mb_U32(&b, (uint32_t)m->z);
    mb_U32(&b, m->yaw);
    mb_U8(&b, m->team);
    mb_U8(&b, m->byte364);
    mb_U8(&b, m->characterClass);
    mb_U8(&b, m->aiByte128);
    mb_Bytes(&b, m->appearance, sizeof m->appearance);
    // A byte without content that wire_ReadCreatePerson reads and drops; taking it out on one side
    // would shift all the fields after it.
    mb_U8(&b, 0);
    mb_U8(&b, m->ownerSlot);
    mb_U8(&b, m->variantA);
    mb_U8(&b, m->variantB);
    mb_U16(&b, m->mountedLink);
    return b.len;
}

int32_t wire_ReadCreatePerson(const uint8_t* p, int32_t n, WirePerson* m)
{
    memset(m, 0, sizeof *m);
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    m->index = br_U16(&r);
    m->kind = br_U8(&r);
    // Tested before kind is looked at, so that a message cut short cannot pass as one of kind 0.
    if (r.bad) return -1;
    if (m->kind == 0) return 0;
    m->itemId = br_U16(&r);
    m->playerId = br_U32(&r);
    if (msg_ReadText(&r, m->name, sizeof m->name) != 0) return -1;
    m->flags = br_U16(&r);
    m->x = br_I32(&r);
    m->y = br_I32(&r);
    m->z = br_I32(&r);
    m->yaw = br_U32(&r);
    m->team = br_U8(&r);
    m->byte364 = br_U8(&r);
    m->characterClass = br_U8(&r);
    m->aiByte128 = br_U8(&r);
    br_Bytes(&r, m->appearance, sizeof m->appearance);
    br_U8(&r);
    m->ownerSlot = br_U8(&r);
    m->variantA = br_U8(&r);
    m->variantB = br_U8(&r);
    m->mountedLink = br_U16(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteMarkerBatch(int32_t first, const WireMarker* records, int32_t count, uint8_t* buf, int32_t cap)
{
    // Clamped before the header is written, so the count sent agrees with the records that follow.
    if (count < 0) count = 0;
    if (count > MARKER_BATCH_MAX) count = MARKER_BATCH_MAX;
    MsgBuild b = mb_Make(buf, cap);
    mb_U16(&b, (uint32_t)first);
    mb_U16(&b, (uint32_t)count);
    for (int32_t i = 0; i < count; i++) {
        const WireMarker& m = records[i];
        mb_U16(&b, (uint16_t)m.itemId);
        mb_U32(&b, (uint32_t)m.x);
        mb_U32(&b, (uint32_t)m.y);
        mb_U32(&b, (uint32_t)m.z);
        mb_U32(&b, (uint32_t)m.yaw);
        mb_U8(&b, m.team);
        mb_U32(&b, m.radius);
        mb_U8(&b, m.byte230);
        mb_U32(&b, m.missionId);
    }
    // Zeros fill the unused places, so the length is the same for any count as long as
    // MARKER_RECORD equals the 28 bytes written per record (2 + 4 x 4 + 1 + 4 + 1 + 4).
    mb_Bytes(&b, nullptr, (MARKER_BATCH_ROOM - count) * MARKER_RECORD);
    return b.len;
}

int32_t wire_ReadMarkerBatch(const uint8_t* p, int32_t n, int32_t* first, WireMarker* records, int32_t* count)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    *first = br_I16(&r);
    int32_t c = br_I16(&r);
    *count = 0;
    if (r.bad || c < 0) return -1;
    // Too high a count is cut here, where wire_ReadStaticBatch refuses it; records needs room for
    // MARKER_BATCH_ROOM entries.
    if (c > MARKER_BATCH_ROOM) c = MARKER_BATCH_ROOM; // the message has room for no more
    for (int32_t i = 0; i < c; i++) {
        WireMarker& m = records[i];
        m.itemId = br_I16(&r);
        m.x = br_I32(&r);
        m.y = br_I32(&r);
        m.z = br_I32(&r);
        m.yaw = br_I32(&r);
        m.team = br_U8(&r);
        m.radius = br_U32(&r);
        m.byte230 = br_U8(&r);
        m.missionId = br_U32(&r);
    }
    // The cut count bounds the loop, so one test after it is enough; on failure the caller's count
    // stays 0.
    if (r.bad) return -1;
    *count = c;
    return 0;
}

int32_t wire_ReadU32(const uint8_t* p, int32_t n, uint32_t* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    *out = br_U32(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_WriteEnvironmentReport(const EnvironmentReport* e, uint8_t* buf, int32_t cap)
{
    MsgBuild b = mb_Make(buf, cap);
    mb_U32(&b, e->count);
    mb_U32(&b, e->hidden);
    // All values are sent whatever count says, so the message has one fixed length.
    for (uint32_t v : e->values) mb_U32(&b, v);
    return b.len;
}

int32_t wire_ReadEnvironmentReport(const uint8_t* p, int32_t n, EnvironmentReport* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->count = br_U32(&r);
    out->hidden = br_U32(&r);
    for (uint32_t& v : out->values) v = br_U32(&r);
    return r.bad ? -1 : 0;
}

int32_t wire_ReadListCheck(const uint8_t* p, int32_t n, ListCheck* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->start = br_U32(&r);
    out->count = 0;
    // Only start is required; a list without checksums is valid. The rest is taken four bytes at a
    // time up to LIST_CHECK_MAX: a 14-byte payload gives start and 2 values, and the last 2 bytes
    // are ignored.
    if (r.bad) return -1;
    while (out->count < LIST_CHECK_MAX && br_Left(&r) >= 4) out->crc[out->count++] = br_U32(&r);
    return 0;
}

int32_t wire_ReadCrcAnswer(const uint8_t* p, int32_t n, int32_t withRequest, CrcAnswer* out)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->item = br_U8(&r);
    out->value = br_U32(&r);
    // withRequest has to match the form that was sent: 9 bytes with the request, 5 without. Asking
    // for it on a 5-byte payload makes the call fail.
    out->request = withRequest ? br_U32(&r) : 0;
    return r.bad ? -1 : 0;
}
