// Seeds of the message fuzz targets: real packets, packed by the game's own
// channels, of the kinds a running game exchanges. The message ids and the
// record layout of the packet target are those of fuzz/mp_fuzz.h and
// fuzz/packet_fuzz.cpp.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "mp/channel.h"
#include "mp/packet.h"
#include "toolsupport.h"

namespace mpseeds {

enum { CHAT = 1, POSITION = 2, LIST = 3, STATE = 4, LINKED = 5, OWN = 6, IGNORED = 7 };

inline std::vector<std::string>* captured;

inline int32_t Capture(PacketLink*, const uint8_t* packet, int32_t length)
{
    captured->emplace_back((const char*)packet, (size_t)length);
    return 0;
}

// A sending side: a channel and a link whose packets land in `packets`.
struct Sender
{
    std::unique_ptr<MessageChannel> channel = std::make_unique<MessageChannel>();
    HoldList hold{};
    PacketLink link{};
    std::vector<std::string> packets;
    Sender()
    {
        channel_Init(channel.get(), 0);
        link.channel = channel.get();
        link.hold = &hold;
        link.transmit = Capture;
    }
    ~Sender() { hold_Clear(&hold); }
    void Queue(uint8_t id, uint32_t delivery, const std::string& payload)
    {
        channel_Queue(channel.get(), id, delivery, 0, payload.data(), (int32_t)payload.size());
    }
    void Send()
    {
        captured = &packets;
        packet_Send(&link);
    }
};

inline std::string U16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }

// One record of the packet target: control, u16 length, the packet.
inline std::string Record(uint8_t control, const std::string& packet)
{
    return std::string(1, (char)control) + U16((uint16_t)packet.size()) + packet;
}

inline bool WriteSeeds(const std::string& root)
{
    std::error_code ec;
    std::string pk = root + "/packet_fuzz", mu = root + "/msgunpack_fuzz";
    std::filesystem::create_directories(pk, ec);
    std::filesystem::create_directories(mu, ec);
    const std::string chat = std::string("\x01", 1) + "hello all" + std::string(1, '\0');
    const std::string position = U16(3) + U16(0x0010) + U16(0x8000) + U16(0x0001);
    const std::string list = std::string("\x02", 1) + U16(1) + U16(10) + U16(0) + U16(7);
    const std::string state = U16(3) + U16(6006) + std::string("\x01" "abcd", 5);
    const std::string linked = U16(256) + U16(0x0102) + std::string("\x02" "wxyz", 5);

    // The server's packets to a client: state, positions, chat, a list.
    Sender server;
    server.Queue(STATE, MSGD_RELIABLE, state);
    server.Queue(POSITION, MSGD_UNRELIABLE, position);
    server.Send();
    server.Queue(CHAT, MSGD_RELIABLE, chat);
    server.Queue(LIST, 0, list);
    server.Queue(LINKED, MSGD_UNRELIABLE, linked);
    server.Send();
    server.Queue(IGNORED, 0, std::string(300, 'p')); // a u16 length
    server.Queue(99, MSGD_RELIABLE, "?"); // an id without a handler
    server.Send();
    const std::vector<std::string>& s = server.packets;
    bool ok = s.size() == 3;
    if (!ok)
        return false;
    std::string inOrder = Record(4, s[0]) + Record(4, s[1]) + Record(4, s[2]);
    ok &= tool_WriteFile(pk + "/in-order", inOrder.data(), inOrder.size());
    // 1, then 3 ahead of 2, then 2; later ten seconds of silence.
    std::string gap = Record(0, s[0]) + Record(0, s[2]) + Record(4, s[1]) + Record(8, "");
    ok &= tool_WriteFile(pk + "/gap", gap.data(), gap.size());
    std::string loop = Record(2, s[0]) + Record(2, s[1]) + Record(6, s[2]);
    ok &= tool_WriteFile(pk + "/loopback", loop.data(), loop.size());

    // A client's packets to the server: its own state and chat; then a
    // resend request asking for 2 after 3 arrived early.
    Sender client;
    client.Queue(OWN, MSGD_UNRELIABLE, state);
    client.Queue(CHAT, MSGD_RELIABLE, chat);
    client.Send();
    client.channel->lastInOrder = 1;
    const uint8_t held[8] = {3};
    hold_Add(&client.hold, 3, held, 8);
    captured = &client.packets;
    packet_RequestResends(&client.link, 1);
    std::string report = Record(5, client.packets[0]) + Record(1, client.packets[1]);
    ok &= tool_WriteFile(pk + "/server-report", report.data(), report.size());
    std::string ask = Record(0, s[0]) + Record(4, client.packets[1]);
    ok &= tool_WriteFile(pk + "/resend-request", ask.data(), ask.size());

    // The unpacker takes the message area of a packet.
    for (size_t i = 0; i < s.size(); i++) {
        std::string body = s[i].substr(PACKET_HEADER);
        ok &= tool_WriteFile(mu + "/server-" + std::to_string(i + 1), body.data(), body.size());
    }
    std::string own = client.packets[0].substr(PACKET_HEADER);
    ok &= tool_WriteFile(mu + "/client-1", own.data(), own.size());
    return ok;
}

} // namespace mpseeds
