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
#include "mp/joinwire.h"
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
    ~Sender()
    {
        hold_Clear(&hold);
        channel_Release(channel.get());
    }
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

// Seeds of the two catalogue targets: a control byte, then {u8 id, u16
// length, payload} records built by the game's own message writers.
inline std::string Message(uint8_t id, const uint8_t* payload, int32_t length)
{
    return std::string(1, (char)id) + U16((uint16_t)length) + std::string((const char*)payload, (size_t)length);
}

inline bool WriteCatalogueSeeds(const std::string& root)
{
    std::error_code ec;
    std::string cl = root + "/clientmsg_fuzz", sv = root + "/servermsg_fuzz";
    std::filesystem::create_directories(cl, ec);
    std::filesystem::create_directories(sv, ec);
    uint8_t b[1024];
    bool ok = true;

    // The server's side of a join, as a remote client receives it.
    std::string join(1, '\0');
    LinkProbe probe = { 1000, 1, 256 };
    join += Message(102, b, wire_WriteLinkProbe(&probe, b, sizeof b));
    JoinAnswer answer = {};
    answer.code = 1;
    answer.slotNumber = 2;
    answer.slotCount = 8;
    join += Message(26, b, wire_WriteJoinAnswer(&answer, b, sizeof b));
    const uint8_t interval[4] = { 3, 0, 3, 0 };
    join += Message(101, interval, 4);
    ServerNames names = {};
    memcpy(names.server, "LAN game", 9);
    memcpy(names.mission, "m01.bms", 8);
    join += Message(40, b, wire_WriteServerNames(&names, b, sizeof b));
    GameSettingsMsg settings = {};
    settings.values[3] = 1;
    join += Message(2, b, wire_WriteGameSettings(&settings, b, sizeof b));
    const uint8_t word[10] = { 1, 5, 'A' ^ 0x5A, 'D' ^ 0x5A, 'M' ^ 0x5A, 'I' ^ 0x5A, 'N' ^ 0x5A, 0x5A, 0x5A, 0x5A };
    join += Message(38, word, 10);
    join += Message(23, b, 0);
    std::vector<uint8_t> header(MISSION_HEADER_BYTES, 7);
    join += Message(6, header.data(), (int32_t)header.size());
    const uint8_t flags[5] = { 2, 3, 0, 59, 2 };
    join += Message(99, flags, 5);
    join += Message(12, b, 0);
    ok &= tool_WriteFile(cl + "/configuration", join.data(), join.size());

    std::string world(1, '\0');
    const uint8_t tick[4] = { 0x10, 0x27, 0, 0 };
    world += Message(20, tick, 4);
    WireStatic st[2] = {};
    st[1].itemId = 5;
    world += Message(11, b, wire_WriteStaticBatch(0, st, 2, b, sizeof b));
    WireMoving mv = {};
    mv.index = 3;
    mv.itemId = 6006;
    memcpy(mv.name, "truck", 6);
    world += Message(8, b, wire_WriteCreateItem(&mv, 1, b, sizeof b));
    WirePerson ps = {};
    ps.index = 4;
    ps.kind = 3;
    memcpy(ps.name, "Bob", 4);
    world += Message(7, b, wire_WriteCreatePerson(&ps, b, sizeof b));
    world += Message(7, b, wire_WriteCreatePerson(&ps, b, sizeof b)); // the same place again
    WireMarker mk[2] = {};
    mk[0].itemId = 6000;
    world += Message(28, b, wire_WriteMarkerBatch(0, mk, 2, b, sizeof b));
    world += Message(66, header.data(), 200);
    world += Message(21, tick, 4);
    const uint8_t spawn[4 + 12 + 6 + 120 + 2] = {};
    world += Message(10, spawn, sizeof spawn);
    world += Message(94, tick, 4);
    world += Message(24, b, 0);
    ok &= tool_WriteFile(cl + "/world", world.data(), world.size());
    world[0] = 1;
    ok &= tool_WriteFile(cl + "/world-on-host", world.data(), world.size());

    // A player's side: the join through the entry and its reports.
    std::string player(1, '\2'); // state 1: connected
    JoinRequest j = {};
    j.version = j.versionCheck = 1;
    j.protocol = 55;
    j.build = 3;
    j.settingsSize = 176;
    memcpy(j.account, "acct", 5);
    player += Message(6, b, wire_WriteJoin(&j, b, sizeof b));
    LinkProbeAnswer pa = { 1000, 0, 3, 256 };
    player += Message(60, b, wire_WriteLinkProbeAnswer(&pa, b, sizeof b));
    player += Message(7, b, 0);
    player += Message(8, b, 0);
    EnterReport e = {};
    memcpy(e.mission, "m01.bms", 8);
    e.version = ENTER_VERSION;
    player += Message(9, b, wire_WriteEnterReport(&e, b, sizeof b));
    const uint8_t step[6] = { 1, 0, 2, 0, 3, 0 };
    player += Message(61, step, 6);
    const uint8_t full[16] = { 9 };
    player += Message(62, full, 16);
    player += Message(52, tick, 4);
    player += Message(55, tick, 4);
    const uint8_t near[3] = { 4, 9, 200 };
    player += Message(53, near, 3);
    player += Message(31, tick, 4);
    EnvironmentReport env = {};
    env.count = 1;
    player += Message(63, b, wire_WriteEnvironmentReport(&env, b, sizeof b));
    const uint8_t words[14] = { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    player += Message(64, words, sizeof words);
    player += Message(32, words + 3, 5);
    player += Message(33, words + 3, 9);
    player += Message(28, words, 4);
    player += Message(5, words, 8);
    ok &= tool_WriteFile(sv + "/join-and-reports", player.data(), player.size());
    // An internet game's join with a key that is not the server's.
    std::string keyed(1, (char)0x82);
    j.joinKey = 4;
    keyed += Message(6, b, wire_WriteJoin(&j, b, sizeof b));
    keyed += Message(7, b, 0);
    ok &= tool_WriteFile(sv + "/internet-key", keyed.data(), keyed.size());
    // A player in the game (state 8) asks what a late joiner asks: the dead
    // objects from 0, the free people, a load; pings its own and answers ours.
    std::string asks(1, (char)9);
    const uint8_t dead[10] = { 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0, 0, 0 };
    asks += Message(40, dead, 10);
    asks += Message(50, b, 0);
    asks += Message(48, b, 0);
    const uint8_t own[5] = { 0xE8, 3, 0, 0, 1 }, pong[5] = { 0xE0, 3, 0, 0, 0 };
    asks += Message(44, own, 5);
    asks += Message(44, pong, 5);
    ok &= tool_WriteFile(sv + "/requests", asks.data(), asks.size());
    return ok;
}

} // namespace mpseeds
