// The connection protocol as a host sees it: the input is a run of messages
// (each a u16 length and that many bytes, from one of four senders) that are
// framed and received by a hosted session. Connection tokens the host hands
// out replace the word 0xC0DEC0DE in later messages, so the fuzzer gets past
// the token checks to the add, remove, data and disconnect handlers.
#include <cstdlib>

#include "core/bytes.h"
#include "fuzz_target.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "net/netsock.h"
#include "net/socket.h"
#include "net_seams.h"

static const uint32_t kTokenMark = 0xC0DEC0DEu;

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    static uint32_t token = 0;
    if (!ready) {
        dgram_Install();
        if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0) abort();
        net_SetServerBinding(1);
        net_SetPorts(0, 0);
        if (net_InitConnection("") != 0 || net_HostSession("fuzz", "pw", 8, 1, 2, 3, 4) != 0) abort();
        if (net_CreatePlayer("host", 1, nullptr, 0) != 0) abort();
        ready = true;
    }
    ByteReader r = br_Make(data, size);
    int messages = 0;
    while (br_Left(&r) >= 3 && messages++ < 64) {
        uint8_t from = br_U8(&r);
        size_t n = br_U16(&r);
        if (n > br_Left(&r)) n = br_Left(&r);
        std::vector<uint8_t> m(r.cur, r.cur + n);
        br_Skip(&r, n);
        for (size_t i = 0; token && i + 4 <= m.size(); i += 4)
            if (le_U32(&m[i]) == kTokenMark) le_PutU32(&m[i], token);
        std::vector<uint8_t> frame(m.size() + SOCKET_LONG_HEADER);
        int framed = m.empty() ? 0 : socket_FrameShort(m.data(), (int)m.size(), frame.data(), (int)frame.size());
        frame.resize(framed > 0 ? (size_t)framed : 0);
        dgram_Queue(frame, 0x7F000001u + (from & 3u), (uint16_t)(5000 + (from & 3)));
        dgram_Sent().clear();
        for (int i = 0; i < 4 && net_Receive(); i++) {
        }
        for (const Datagram& d : dgram_Sent()) {
            static uint8_t reply[SOCKET_BUFFER_SIZE];
            int length = 0, flags = 0;
            NetMsg msg;
            if (socket_Unframe(d.bytes.data(), (int)d.bytes.size(), reply, sizeof reply, &length, &flags) == 0
                && netmsg_Read(reply, length, &msg) == NETMSG_OK && msg.tag == NETMSG_CONNECT_REPLY
                && msg.kind == NETMSG_ACCEPTED)
                token = msg.token2;
        }
    }
    dgram_Forget();
    return 0;
}
