// gatefake, our own online gate: it answers the query and the list request
// through the game's gate client, keeps a listing under its sender's address
// and port, drops what it cannot read with a line, and its --print shows
// what the game reads from an answer kept in a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../net/nettest.h"
#include "mp/gatequery.h"
#include "net/gate.h"
#include "net/socket.h"
#include "platform/winsock/winsock.h"
#include "support/testfs.h"

namespace {

// The gate's answer to a request text, or "" when none came.
std::string Ask(uint16_t port, const char* text)
{
    GateRequest* r = gate_CreateRequest("127.0.0.1", port, text, 200, 30000, 0);
    if (!r || gate_StartRequest(r) != 0) return "";
    while (gate_GetStatus(r) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char* reply = gate_CopyReply(r, nullptr);
    std::string out = reply ? reply : "";
    gate_FreeReply(reply);
    gate_DestroyRequest(r);
    return out;
}

TEST(GateFake, AnswersKeepsListingsAndDropsWhatItCannotRead)
{
    nettest::Child gate;
    ASSERT_TRUE(gate.Start({ std::string(KVQ_TOOLS_DIR) + "/gatefake", "--port", "0" }));
    unsigned gatePort = 0, postPort = 0;
    const std::string opened = gate.Line(30000);
    ASSERT_EQ(sscanf(opened.c_str(), "gatefake: gate %u post %u", &gatePort, &postPort), 2) << opened;

    const std::string answer = Ask((uint16_t)gatePort, GATE_REQUEST_TEXT);
    ASSERT_EQ(gate_ReadResults(answer.c_str(), 0), 0) << answer;
    EXPECT_EQ(OnlineResults.postAddress, 0x0100007Fu);
    EXPECT_EQ(OnlineResults.postPort, (int32_t)postPort);
    EXPECT_STREQ(OnlineResults.lobby, "gatefake");

    // A listing from a socket of ours, then a line that is no listing.
    ASSERT_EQ(wsock_Startup(), 0);
    WSOCKET s = wsock_UdpSocket();
    ASSERT_EQ(wsock_Bind(s, WSOCK_ADDR_LOOPBACK, 0), 0);
    const uint16_t from = wsock_BoundPort(s);
    uint8_t framed[512];
    for (const char* text : { "gatefake ServerName = Blue GameType = CTF MissionName = m Players = 1 MaxPlayers = 4 "
                              "Port = -1",
             "gatefake nonsense" }) {
        const int n = socket_FrameShort(text, (int)strlen(text), framed, sizeof framed);
        ASSERT_GT(wsock_SendTo(s, framed, n, WSOCK_ADDR_LOOPBACK, (uint16_t)postPort), 0);
    }
    EXPECT_EQ(gate.Line(30000).rfind("gatefake: query answered", 0), 0u);
    EXPECT_EQ(gate.Line(30000).rfind("gatefake: listing \"Blue\" CTF 1/4", 0), 0u);
    EXPECT_EQ(gate.Line(30000).rfind("gatefake: a malformed listing", 0), 0u);

    GateSession list[GATELIST_MAX];
    const std::string listed = Ask((uint16_t)gatePort, GATE_REQUEST_TEXT GATE_LIST_SUFFIX);
    ASSERT_EQ(gatelist_Parse(listed.c_str(), list, GATELIST_MAX), 1) << listed;
    EXPECT_STREQ(list[0].name, "Blue");
    EXPECT_EQ(list[0].address, WSOCK_ADDR_LOOPBACK);
    EXPECT_EQ(list[0].port, from);

    // The closing form takes it off the list.
    const char closing[] = "gatefake Port = -1 DELETE";
    const int n = socket_FrameShort(closing, (int)strlen(closing), framed, sizeof framed);
    ASSERT_GT(wsock_SendTo(s, framed, n, WSOCK_ADDR_LOOPBACK, (uint16_t)postPort), 0);
    for (int i = 0; i < 100 && gatelist_Parse(Ask((uint16_t)gatePort, GATE_REQUEST_TEXT GATE_LIST_SUFFIX).c_str(),
                                   list, GATELIST_MAX) != 0;
         i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gatelist_Parse(Ask((uint16_t)gatePort, GATE_REQUEST_TEXT GATE_LIST_SUFFIX).c_str(), list, GATELIST_MAX), 0);
    wsock_Close(s);
    wsock_Cleanup();
    kill(gate.pid, SIGTERM);
    EXPECT_EQ(gate.Wait(10000), 0);
}

TEST(GateFake, PrintShowsWhatTheGameReads)
{
    ASSERT_TRUE(test_WriteFile("answer.txt",
        "VAR POSTIPADDRESS 10.0.0.1\r\nVAR POSTIPPORT $1B58\r\nVAR CUS pub\r\n"
        "VAR SESSIONS 1\nVAR S0NAME \"A B\"\nVAR S0TYPE DM\nVAR S0ADDRESS 10.0.0.2\nVAR S0PORT 17479\n"
        "VAR S0PLAYERS 1\nVAR S0MAX 8\n"));
    nettest::Child tool;
    ASSERT_TRUE(tool.Start({ std::string(KVQ_TOOLS_DIR) + "/gatefake", "--print", "answer.txt" }));
    EXPECT_EQ(tool.Rest(30000),
        "query ok\npost 10.0.0.1:7000\nlobby \"pub\" (public \"pub\", private \"\")\nstatus \"\":0 label \"\" off\n"
        "sessions 1\n  \"A B\" DM 10.0.0.2:17479 1/8\n");
    EXPECT_EQ(tool.Wait(30000), 0);
}

// The exit status says whether the answer was one the game can use: a
// query's answer or a list of games (an empty one too); garbage is neither.
TEST(GateFake, PrintFailsOnAnAnswerTheGameCannotUse)
{
    struct Case
    {
        const char* answer;
        int exit;
        const char* lines; // what the print says of the query and the list
    };
    const Case cases[] = {
        { "%%% not a gate %%%\n", 1, "query failed|no session list" },
        { "VAR SESSIONS 0\r\n", 0, "query failed|sessions 0" },
        { "VAR POSTIPADDRESS 10.0.0.1\r\nVAR POSTIPPORT 7000\r\nVAR CUS pub\r\n", 0, "query ok|no session list" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test_WriteFile("answer.txt", c.answer));
        nettest::Child tool;
        ASSERT_TRUE(tool.Start({ std::string(KVQ_TOOLS_DIR) + "/gatefake", "--print", "answer.txt" }));
        std::string said;
        for (const std::string& line : nettest::Lines(tool.Rest(30000)))
            if (line.rfind("query ", 0) == 0 || line.find("session") != std::string::npos)
                said += (said.empty() ? "" : "|") + line;
        EXPECT_EQ(said, c.lines) << c.answer;
        EXPECT_EQ(tool.Wait(30000), c.exit) << c.answer;
    }
}

} // namespace
