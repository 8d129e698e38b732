// packetdump: prints what the game's packet reader sees in packets saved to
// files: the header, then each message's flags, id and payload, or the
// sequences a resend request asks for, and where a message runs past the end.
//   packetdump <file>...              one packet a file
//   packetdump --records <file>...    a loopback buffer: u32 length + packet, repeated
//   packetdump --fuzz <file>...       a packet fuzz input: u8 control, u16 length, packet
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "mp/msgtable.h"
#include "mp/packet.h"
#include "toolsupport.h"

static const char* kTool = "packetdump";

static const char* ClassName(uint8_t flags)
{
    if (flags & MSGF_RELIABLE)
        return "reliable";
    if (flags & MSGF_UNRELIABLE)
        return "unreliable";
    return "once";
}

static void DumpPayload(const uint8_t* p, int32_t n)
{
    int32_t shown = n < 48 ? n : 48;
    for (int32_t i = 0; i < shown; i++)
        printf(" %02x", p[i]);
    if (shown < n)
        printf(" ...");
    printf("  |");
    for (int32_t i = 0; i < shown; i++)
        putchar(p[i] >= 0x20 && p[i] < 0x7F ? p[i] : '.');
    printf("|\n");
}

static void DumpPacket(const uint8_t* p, int32_t length)
{
    if (length < PACKET_HEADER) {
        printf("  %d bytes: shorter than a header, ignored\n", (int)length);
        return;
    }
    if (length > PACKET_MAX)
        printf("  %d bytes: longer than %d, dropped by the intake\n", (int)length, PACKET_MAX);
    uint32_t sequence = le_U32(p), ack = le_U32(p + 4);
    if (sequence == 0) {
        int32_t entries = (length - PACKET_HEADER) / 4;
        printf("  resend request, ack %u, %d entries%s:", ack, (int)entries, entries > RESEND_LIST_MAX ? " (32 taken)" : "");
        for (int32_t i = 0; i < entries; i++)
            printf(" %u", le_U32(p + PACKET_HEADER + 4 * i));
        printf("%s\n", (length - PACKET_HEADER) % 4 ? " + stray bytes" : "");
        return;
    }
    printf("  sequence %u, ack %u, %d bytes of messages\n", sequence, ack, (int)(length - PACKET_HEADER));
    const uint8_t* body = p + PACKET_HEADER;
    int32_t n = length - PACKET_HEADER;
    int32_t pos = 0;
    while (pos < n) {
        MessageHeader h;
        if (msg_ReadHeader(body, n, pos, &h) != 0) {
            printf("    at byte %d: message runs past the end; it and the rest are dropped\n", (int)pos);
            return;
        }
        printf("    id %3u flags 0x%02x %-10s length %4d:", h.id, h.flags, ClassName(h.flags), (int)h.size);
        DumpPayload(body + h.payload, h.size);
        pos = h.payload + h.size;
    }
}

int main(int argc, char** argv)
{
    int first = 1;
    enum { ONE, RECORDS, FUZZ } mode = ONE;
    if (argc > 1 && !strcmp(argv[1], "--records")) {
        mode = RECORDS;
        first = 2;
    } else if (argc > 1 && !strcmp(argv[1], "--fuzz")) {
        mode = FUZZ;
        first = 2;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: packetdump [--records | --fuzz] <file>...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) {
            status = tool_Fail(kTool, std::string("cannot read ") + argv[i]);
            continue;
        }
        printf("%s:\n", argv[i]);
        if (mode == ONE) {
            DumpPacket((const uint8_t*)bytes.data(), (int32_t)(bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size()));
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
            if (r.bad || length > br_Left(&r)) {
                printf(" record %d: length %u runs past the end of the file\n", k, length);
                break;
            }
            if (mode == FUZZ)
                printf(" record %d (to the %s%s%s%s):\n", k, control & 1 ? "server" : "client",
                    control & 2 ? ", loopback" : "", control & 4 ? ", then send" : "", control & 8 ? ", after 10 s" : "");
            else
                printf(" record %d:\n", k);
            DumpPacket(r.cur, (int32_t)length);
            br_Skip(&r, length);
        }
    }
    return status;
}
