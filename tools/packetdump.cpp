// packetdump: prints what the game's packet reader sees in packets saved to
// files: the header, then each message's flags, id and payload, or the
// sequences a resend request asks for, and where a message runs past the end.
//   packetdump <file>...              one packet a file
//   packetdump --records <file>...    a loopback buffer: u32 length + packet, repeated
//   packetdump --fuzz <file>...       a packet fuzz input: u8 control, u16 length, packet
//   packetdump --device <file>...     a planting message body (id 86)
//   packetdump --linked <file>...     a missile's linked-state body (id 65)
//   packetdump --mines <file>...      a minefield state: u8 value, then the mine mask
//   packetdump --lock <file>...       a character-attribute lock: u8 value code (id 62)
//   packetdump --options <file>...    a character-attribute option set: u16 bits (id 63)
//   packetdump --client [option] <file>...  the packets a client sent: ids are the client's
// Messages 86, 65, 62 and 63 inside packets are decoded the same way, and so are
// the players' action messages and the server's round, effect, sound, reload and
// load-out messages.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "mp/actionwire.h"
#include "mp/clstatus.h"
#include "mp/msgids.h"
#include "mp/msgtable.h"
#include "mp/packet.h"
#include "soldiers/charattr.h"
#include "toolsupport.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/mine.h"
#include "world/msl.h"

// Turns saved packet bytes into readable text. main takes one mode from the leading switches,
// reads each named file whole, and hands its bytes either to DumpPacket, once or per record, or
// straight to a single body decoder. DumpPacket walks the messages in a packet and passes the
// payloads of some ids to those same decoders. s_fromServer is settled before the first file is
// read and decides which id list applies. Input that does not decode is reported in the output and
// leaves the exit status alone.
static const char* kTool = "packetdump";
// 1 while the packets are the server's (message ids of the server-to-client list).
static int s_fromServer = 1;

// The reliable bit is tested first, so a message with both bits set is shown as reliable; "once"
// means neither is set.
static const char* ClassName(uint8_t flags)
{
    if (flags & MSGF_RELIABLE) return "reliable";
    if (flags & MSGF_UNRELIABLE) return "unreliable";
    return "once";
}

// Finishes a line the caller may have begun: up to 48 bytes as hex, then the same bytes as text. A
// payload of 100 bytes shows 48 and " ..."; an empty one shows just the two bars.
static void DumpPayload(const uint8_t* p, int32_t n)
{
    int32_t shown = n < 48 ? n : 48;
    for (int32_t i = 0; i < shown; i++)
        printf(" %02x", p[i]);
    if (shown < n) printf(" ...");
    printf("  |");
    // Bytes outside 0x20 to 0x7E become dots, so control characters in a payload cannot break up
    // the output.
    for (int32_t i = 0; i < shown; i++)
        putchar(p[i] >= 0x20 && p[i] < 0x7F ? p[i] : '.');
    printf("|\n");
}

// A planting message as the client's reader sees it, and whether its checks
// would drop it (item types are checked against a table of 65536 here).
static void DumpPlant(const uint8_t* p, int32_t n)
{
    PlantMessage m;
    if (dev_ReadPlant(p, n, &m) != 0) {
        printf("      planting: %d bytes, shorter than %d: dropped\n", (int)n, PLANT_MSG_SIZE);
        return;
    }
    // Owner, slot and support are held one higher than the number shown, so a stored 0 prints as
    // -1.
    printf("      planting: item type %u, owner %d, friendly %u, foe %u, slot %d, support %d\n", m.itemType,
        (int)m.owner - 1, m.friendlyType, m.foeType, (int)m.slot - 1, (int)m.support - 1);
    // Coordinates are 16.16 fixed point: 0x18000 prints as 1.5000. The casts keep a negative angle
    // to four hex digits, -1 as 0xffff.
    printf("      at %.4f %.4f %.4f, yaw 0x%04x pitch 0x%04x roll 0x%04x\n", m.x / 65536.0, m.y / 65536.0,
        m.z / 65536.0, (uint16_t)m.yaw, (uint16_t)m.pitch, (uint16_t)m.roll);
    const char* why = nullptr;
    // The check comes after the printing, so a message that would be dropped still shows its
    // contents.
    if (dev_CheckPlant(&m, 0x10000, &why) != 0) printf("      %s: dropped\n", why);
}

// The head is 5 bytes: u16 launcher, u16 round and a signed state value that decides what follows.
// Reads past the end are gathered in r.bad and reported once at the end of the line, so a short
// body prints its fields before the note.
static void DumpLinked(const uint8_t* p, int32_t n)
{
    if (n < 5) {
        printf("      linked state: %d bytes, shorter than the head: dropped\n", (int)n);
        return;
    }
    int32_t value = (int8_t)p[4];
    printf("      linked state: launcher %u, round %u, value %d,", le_U16(p), le_U16(p + 2), (int)value);
    ByteReader r = br_Make(p + 5, (size_t)(n - 5));
    switch (value) {
    case MSL_STATE_SPENT:
    case MSL_STATE_LOST:
        // The byte's value is not shown; it is read so that a body without it, 5 bytes in all, is
        // reported as too short.
        br_U8(&r);
        printf(" %s", value == MSL_STATE_SPENT ? "spent" : "lock lost");
        break;
    case MSL_STATE_LOCKED: {
        uint32_t index = br_U32(&r);
        printf(" locked on object %u%s", index, index >= (uint32_t)DCB_TOTAL ? " (past every pool)" : "");
        break;
    }
    case MSL_STATE_PHASE: {
        uint32_t phase = br_U32(&r);
        printf(" phase %u%s", phase, phase > 4 ? " (no such phase)" : "");
    }
        // A phase is followed by the same aim point as the decoyed state, so its tail is 4 + 12
        // bytes against 12 there.
        [[fallthrough]];
    case MSL_STATE_DECOYED: {
        // Separate declarators are evaluated left to right, which keeps x, y, z in wire order; as
        // arguments of one call the reads could happen in any order.
        int32_t x = br_I32(&r), y = br_I32(&r), z = br_I32(&r);
        printf(" aim %.4f %.4f %.4f", x / 65536.0, y / 65536.0, z / 65536.0);
        break;
    }
    case MSL_STATE_LAUNCH:
        printf(" launch");
        break;
    default:
        printf(" unknown value: dropped\n");
        // The line is already ended here, so the closing printf must be skipped.
        return;
    }
    printf("%s\n", r.bad ? ": too short, dropped" : "");
}

// Called for the --mines mode alone; DumpPacket does not use it. An empty body prints nothing
// beyond the payload line.
static void DumpMines(const uint8_t* p, int32_t n)
{
    if (n < 1) return;
    int32_t value = (int8_t)p[0];
    if ((value != MINE_STATE_A && value != MINE_STATE_B) || n < 3) {
        // The size printed leaves out the value byte: a 2-byte body reports 1, one short of the
        // u16 mask.
        printf("      mine state: value %d, %d bytes: dropped\n", (int)value, (int)n - 1);
        return;
    }
    uint16_t mask = le_U16(p + 1);
    printf("      mine state: value %d, live mines:", (int)value);
    // Bit i stands for mine i, so a mask of 0x0005 lists mines 0 and 2.
    for (int32_t i = 0; i < MINE_MAX; i++)
        if (mask & (1u << i)) printf(" %d", (int)i);
    printf("\n");
}

// The value codes' names, by code, as "charattr.def" spells them.
static const char* const CharAttrCodeNames[CHARATTR_CODES]
    = { "ATTRIBUTES", "(none)", "STEALTH", "HPBONUS", "MANABONUS", "RECOIL_MUTE", "XHAIR_MUTE", "SCOPE_MUTE",
          "XHAIRDX_MUTE", "RELOAD_MUTE", "JUNGLE_CAMMO", "DESERT_CAMMO", "ARCTIC_CAMMO", "RUN_MODIFIER" };

// The reader gives a negative result both for an empty body and for a code out of range; n tells
// the two apart for the message. A code that is not negative indexes the name table directly.
static void DumpLock(const uint8_t* p, int32_t n)
{
    int32_t code = charattr_ReadLockMessage(p, n);
    if (code < 0)
        printf("      attribute lock: %s: dropped\n", n < 1 ? "empty" : "code past 13");
    else
        printf("      attribute lock: code %d %s%s\n", (int)code, CharAttrCodeNames[code],
            n > 1 ? " (trailing bytes ignored)" : "");
}

static void DumpOptions(const uint8_t* p, int32_t n)
{
    int32_t bits = charattr_ReadOptionMessage(p, n);
    if (bits < 0) {
        printf("      attribute options: %d bytes, shorter than 2: dropped\n", (int)n);
        return;
    }
    // What the receiver's switches become.
    charattr_Reset();
    // The bits go through the game's own switch state, which this overwrites. The reset before it
    // keeps one message's switches from showing up in the next.
    charattr_SetOptionBits((uint16_t)bits);
    printf("      attribute options: bits 0x%04x, switched off:", (unsigned)bits);
    for (int32_t code = 0; code < CHARATTR_CODES; code++)
        if (!charattr_OptionEnabled(code)) printf(" %d %s", (int)code, CharAttrCodeNames[code]);
    // Bits that were sent but do not read back were not kept: if 0x8001 went in and 0x0001 came
    // back, 0x8000 is listed as ignored.
    const uint32_t ignored = (uint32_t)bits & ~charattr_GetOptionBits();
    if (ignored) printf("; bits 0x%04x ignored", (unsigned)ignored);
    printf("\n");
}

// p must hold length bytes. The header starts with two little-endian u32 values, sequence and ack,
// and the length is tested before either is read.
static void DumpPacket(const uint8_t* p, int32_t length)
{
    if (length < PACKET_HEADER) {
        printf("  %d bytes: shorter than a header, ignored\n", (int)length);
        return;
    }
    // Just a note: decoding goes on, so the contents of an oversized packet can still be seen.
    if (length > PACKET_MAX)
        printf("  %d bytes: longer than %d, dropped by the intake\n", (int)length, PACKET_MAX);
    uint32_t sequence = le_U32(p), ack = le_U32(p + 4);
    // Sequence 0 marks a resend request, whose body is a list of u32 sequences instead of
    // messages. Ten bytes after the header give 2 entries and a note about stray bytes. Entries
    // beyond the limit are still printed.
    if (sequence == 0) {
        int32_t entries = (length - PACKET_HEADER) / 4;
        printf("  resend request, ack %u, %d entries%s:", ack, (int)entries,
            entries > RESEND_LIST_MAX ? " (32 taken)" : "");
        for (int32_t i = 0; i < entries; i++)
            printf(" %u", le_U32(p + PACKET_HEADER + 4 * i));
        printf("%s\n", (length - PACKET_HEADER) % 4 ? " + stray bytes" : "");
        return;
    }
    printf("  sequence %u, ack %u, %d bytes of messages\n", sequence, ack, (int)(length - PACKET_HEADER));
    const uint8_t* body = p + PACKET_HEADER;
    int32_t n = length - PACKET_HEADER;
    int32_t pos = 0;
    // pos and h.payload are both offsets into body, and each message starts right where the
    // previous payload ends. A message that overruns stops the walk, since nothing marks where a
    // later one would begin. A packet with only a header prints no messages.
    while (pos < n) {
        MessageHeader h;
        if (msg_ReadHeader(body, n, pos, &h) != 0) {
            printf("    at byte %d: message runs past the end; it and the rest are dropped\n", (int)pos);
            return;
        }
        printf("    id %3u flags 0x%02x %-10s length %4d:", h.id, h.flags, ClassName(h.flags), (int)h.size);
        DumpPayload(body + h.payload, h.size);
        // These ids belong to the server's list; the same number in a client's packet is another
        // message, hence the test on each decoder.
        if (s_fromServer && h.id == SC_DEVICE_STATE) DumpPlant(body + h.payload, h.size);
        if (s_fromServer && h.id == SC_LINKED_STATE) DumpLinked(body + h.payload, h.size);
        if (s_fromServer && h.id == SC_CHARATTR_OPTION) DumpLock(body + h.payload, h.size);
        if (s_fromServer && h.id == SC_CHARATTR_VALUE) DumpOptions(body + h.payload, h.size);
        if (s_fromServer) {
            char line[512];
            if (clstatus_Describe(h.id, body + h.payload, h.size, line, sizeof line) > 0)
                printf("      %s\n", line);
        }
        // Action messages go both ways, so the direction is passed along with the id; ids without
        // an action name give null and print nothing more.
        if (const char* name = wire_ActionName(s_fromServer, h.id)) {
            char text[512];
            wire_DescribeAction(s_fromServer, h.id, body + h.payload, h.size, text, sizeof text);
            printf("      %s: %s\n", name, text);
        }
        pos = h.payload + h.size;
    }
}

int main(int argc, char** argv)
{
    int first = 1;
    // Taken off the front first, so that a mode switch is found at argv[1] with or without it. It
    // therefore has to come before the mode switch.
    if (argc > 1 && !strcmp(argv[1], "--client")) {
        s_fromServer = 0;
        argv++;
        argc--;
    }
    enum
    {
        ONE,
        RECORDS,
        FUZZ,
        DEVICE,
        LINKED,
        MINES,
        LOCK,
        OPTIONS
    } mode
        = ONE;
    // One mode switch is recognised, in this position only; any other word here is taken as a file
    // name.
    if (argc > 1 && !strcmp(argv[1], "--records")) {
        mode = RECORDS;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--fuzz")) {
        mode = FUZZ;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--device")) {
        mode = DEVICE;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--linked")) {
        mode = LINKED;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--mines")) {
        mode = MINES;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--lock")) {
        mode = LOCK;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--options")) {
        mode = OPTIONS;
        first = 2;
    }
    if (first >= argc) {
        fprintf(stderr,
            "usage: packetdump [--client] [--records | --fuzz | --device | --linked | --mines | --lock | "
            "--options] <file>...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) {
            // An unreadable file sets the exit status, but the files after it are still dumped.
            status = tool_Fail(kTool, std::string("cannot read ") + argv[i]);
            continue;
        }
        printf("%s:\n", argv[i]);
        const int32_t size = (int32_t)(bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size());
        const uint8_t* data = (const uint8_t*)bytes.data();
        if (mode == ONE) {
            DumpPacket(data, size);
            continue;
        }
        // These files hold a bare message body with no packet header. The raw bytes are printed
        // first, then the decoded form, whichever direction was chosen.
        if (mode == DEVICE || mode == LINKED || mode == MINES || mode == LOCK || mode == OPTIONS) {
            DumpPayload(data, size);
            if (mode == LOCK) DumpLock(data, size);
            if (mode == OPTIONS) DumpOptions(data, size);
            if (mode == DEVICE) DumpPlant(data, size);
            if (mode == LINKED) DumpLinked(data, size);
            if (mode == MINES) DumpMines(data, size);
            continue;
        }
        ByteReader r = br_Make(bytes.data(), bytes.size());
        for (int k = 1; br_Left(&r) > 0; k++) {
            uint32_t control = 0, length;
            if (mode == RECORDS) {
                length = br_U32(&r);
            } else {
                control = br_U8(&r);
                length = br_U16(&r);
            }
            // r.bad covers a file that ends inside the length field itself. The length must be
            // checked before DumpPacket gets a pointer into the buffer; on failure the rest of
            // this file is given up and the next one starts.
            if (r.bad || length > br_Left(&r)) {
                printf(" record %d: length %u runs past the end of the file\n", k, length);
                break;
            }
            // The control bits affect this heading only: 5 reads "to the server, then send". Which
            // id list is used still depends on --client.
            if (mode == FUZZ)
                printf(" record %d (to the %s%s%s%s):\n", k, control & 1 ? "server" : "client",
                    control & 2 ? ", loopback" : "", control & 4 ? ", then send" : "",
                    control & 8 ? ", after 10 s" : "");
            else
                printf(" record %d:\n", k);
            DumpPacket(r.cur, (int32_t)length);
            // DumpPacket works from the pointer and does not move the reader, so the packet is
            // stepped over here.
            br_Skip(&r, length);
        }
    }
    return status;
}
