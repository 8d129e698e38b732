// The status reports: a leaving player's block and the server's, their
// lines byte for byte, and the scrambled datagram that goes to the status
// server only in an internet game that has one.
#include "mp/metreport.h"

#include <string>
#include <vector>

#include "core/str.h"
#include "core/sys.h"
#include "mp/client.h"
#include "mp/msgpack.h"
#include "mp/reportcheck.h"
#include "mp/gamelimits.h"
#include "mp/gatequery.h"
#include "mp/rules.h"
#include "net/net.h"
#include "platform/win32/win32.h"
#include "rulesfixture.h"
#include "weapons/met.h"

namespace {

using rulestest::GameTest;

struct Datagram
{
    std::string bytes;
    uint32_t address;
    uint16_t port;
};
std::vector<Datagram> g_sent;

int Capture(const void* data, int32_t length, uint32_t address, uint16_t port)
{
    g_sent.push_back({ std::string((const char*)data, (size_t)length), address, port });
    return 1;
}

class MetReportTest : public GameTest
{
protected:
    NetProvider provider = {};
    const NetProvider* saved = nullptr;

    void SetUp() override
    {
        GameTest::SetUp();
        str_Copy(OnlineResults.statusLabel, sizeof OnlineResults.statusLabel, "lab");
        str_Copy(OnlineResults.lobby, sizeof OnlineResults.lobby, "lobby1");
        str_Copy(GameCodeText, sizeof GameCodeText, "ab");
        SysSettings.versionText = "V1.2";
        NetGameType = 1;
        provider.sendDatagram = Capture;
        saved = Net.provider;
        Net.provider = &provider;
        g_sent.clear();
    }
    void TearDown() override
    {
        Net.provider = saved;
        OnlineResults = {};
        GameTest::TearDown();
    }
    static void Times(ActivityTimer* a, uint32_t loading, uint32_t waiting, uint32_t playing, uint32_t stats)
    {
        *a = {};
        a->total[ACT_LOADING] = loading;
        a->total[ACT_WAITING] = waiting;
        a->total[ACT_PLAYING] = playing;
        a->total[ACT_STATS] = stats;
        a->counts[0] = 2;
        a->counts[1] = 1;
    }
};

TEST_F(MetReportTest, ThePlayersAndTheServersBlocks)
{
    PlayerSlot* ann = Join("ann", 1, 1);
    ASSERT_NE(ann, nullptr);
    str_Copy(ann->identity, sizeof ann->identity, "id77");
    ann->joinTime = timeGetTime() - 65500;
    Times(&ann->activity, 3999, 1000, 60000, 500);
    char text[MET_REPORT_MAX];
    ASSERT_GT(met_BuildReport(ann, text, sizeof text), 0);
    EXPECT_STREQ(text,
        "METPROTOCOL 1\r\nBLOCK \"PLAYER\"\r\n\tLABEL \"lab\"\r\n\tLOBBY \"lobby1\"\r\n\tGAMETYPE \"TDM\"\r\n"
        "\tRUNNING 65\r\n\tLOADINGMISSION 3\r\n\tWAITINGTOBEGIN 1\r\n\tPLAYING 60\r\n\tGAMEOVERSTATS 0\r\n"
        "\tNUMMISSIONCOMPLETES 2\r\n\tNUMCYCLES 1\r\n\tPCC \"\"\r\n\tGCC \"ab\"\r\n\tPV \"\"\r\n\tGV \"V1.2\"\r\n"
        "\tPID \"id77\"\r\nENDBLOCK\r\n");

    // The server's own phases: loading from the mission's reset, playing from
    // its start (no pre-game countdown), the statistics from game over.
    PlayerSlot* own = server_SlotByIndex(0);
    server_MissionReset();
    EXPECT_EQ(own->activity.activity, ACT_LOADING);
    server_StartMission();
    EXPECT_EQ(own->activity.activity, ACT_PLAYING);
    server_GameOver(1);
    EXPECT_EQ(own->activity.activity, ACT_STATS);
    Times(&own->activity, 2000, 0, 7000, 1000);
    ServerState.startTick = timeGetTime() - 10200;
    ServerState.peakPlayers = 3;
    GameSettings.maxplayers = 6;
    NetGameType = 9;
    ASSERT_GT(met_BuildReport(nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text,
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tLABEL \"lab\"\r\n\tLOBBY \"lobby1\"\r\n\tGAMETYPE \"NA\"\r\n"
        "\tRUNNING 10\r\n\tLOADINGMISSION 2\r\n\tWAITINGTOBEGIN 0\r\n\tPLAYING 7\r\n\tGAMEOVERSTATS 1\r\n"
        "\tNUMMISSIONCOMPLETES 2\r\n\tNUMCYCLES 1\r\n\tGCC \"ab\"\r\n\tGV \"V1.2\"\r\n"
        "\tMAXPLAYERS 6\r\n\tMOSTPLAYERS 3\r\nENDBLOCK\r\n");
    // Too small a buffer: nothing.
    EXPECT_EQ(met_BuildReport(nullptr, text, 64), -1);
    EXPECT_STREQ(text, "");
}

// The player's code and version texts travel in his connect data and come
// back in his block; what a player sends there is cut to its field, and a
// quote or a control character (which would end or break the quoted report
// line) becomes '?'.
TEST_F(MetReportTest, ThePlayersCodeAndVersionComeFromHisConnectData)
{
    const uint8_t record[CONNECT_RECORD] = {};
    client_SetConnectData(record, 0);
    str_Copy(GameCodeText, sizeof GameCodeText, "KV");
    SysSettings.versionText = "V1.2.0.4";
    uint8_t data[34 + CONNECT_JOIN_TEXT_PAIRS];
    const int32_t n = client_WriteConnect(data, sizeof data);
    ASSERT_EQ(n, 34 + 4 + 3 + 3 + 9);
    PlayerSlot* ann = Join("ann", 1, 1);
    ASSERT_NE(ann, nullptr);
    server_ReadJoinTexts(ann, data + 34, n - 34);
    EXPECT_STREQ(ann->codeText, "KV");
    EXPECT_STREQ(ann->versionText, "V1.2.0.4");
    char text[MET_REPORT_MAX];
    ASSERT_GT(met_BuildReport(ann, text, sizeof text), 0);
    EXPECT_NE(strstr(text, "\tPCC \"KV\"\r\n\tGCC \"KV\"\r\n\tPV \"V1.2.0.4\"\r\n"), nullptr) << text;

    // A version text longer than its field goes cut; so does the pair's room.
    SysSettings.versionText = "V1.2.0.4 with a tail that runs well past the field";
    EXPECT_EQ(client_WriteConnect(data, sizeof data), 34 + 4 + 3 + 3 + 32);

    static const char hostile[] = "PCC\0a\"b\x01" "cdefghijk\0PV\0\x1b[31m\"\0";
    server_ReadJoinTexts(ann, (const uint8_t*)hostile, (int32_t)sizeof hostile - 1);
    EXPECT_STREQ(ann->codeText, "a?b?cde");
    EXPECT_STREQ(ann->versionText, "?[31m?");
    const int32_t length = met_BuildReport(ann, text, sizeof text);
    ASSERT_GT(length, 0);
    // As the status server reads it.
    met_ScrambleText(text, length, MET_STATUS_KEY);
    MetReport r;
    ASSERT_EQ(met_ReadReport(text, length, &r), 0);
    EXPECT_STREQ(r.pcc, "a?b?cde");
    EXPECT_STREQ(r.pv, "?[31m?");
    // A pair cut short, or none: empty texts.
    server_ReadJoinTexts(ann, (const uint8_t*)"PCC\0KV", 6);
    EXPECT_STREQ(ann->codeText, "");
    server_ReadJoinTexts(ann, nullptr, 0);
    EXPECT_STREQ(ann->versionText, "");
    str_Copy(GameCodeText, sizeof GameCodeText, "ab");
    SysSettings.versionText = "V1.2";
}

// A player's block goes out scrambled when he leaves a hosted game whose
// gate named a status server; not without one, and never for a robot.
TEST_F(MetReportTest, ReportsGoScrambledToTheStatusServerOnly)
{
    PlayerSlot* ann = Join("ann", 1, 1);
    PlayerSlot* bob = Join("bob", 2, 2);
    PlayerSlot* robot = Join("robo", 3, 2);
    robot->robot = 1;
    // No status server: nothing.
    server_RemovePlayer(ann);
    EXPECT_TRUE(g_sent.empty());

    OnlineResults.statusAddress = 0x7F000001;
    OnlineResults.statusPort = 4321;
    EXPECT_EQ(met_SendPlayerReport(robot), 0);
    server_RemovePlayer(bob);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].address, 0x7F000001u);
    EXPECT_EQ(g_sent[0].port, 4321);
    std::string plain = g_sent[0].bytes;
    EXPECT_EQ(plain.find("BLOCK"), std::string::npos) << "sent in the clear";
    met_DescrambleText(plain.data(), (int)plain.size(), MET_STATUS_KEY);
    EXPECT_EQ(plain.rfind("METPROTOCOL 1\r\nBLOCK \"PLAYER\"\r\n", 0), 0u) << plain;
    EXPECT_NE(plain.find("\tGAMETYPE \"TDM\"\r\n"), std::string::npos) << plain;
    MetReport r;
    ASSERT_EQ(met_ReadReport(g_sent[0].bytes.data(), (int32_t)g_sent[0].bytes.size(), &r), 0);
    EXPECT_EQ(r.player, 1);
    EXPECT_STREQ(r.gameType, "TDM");
    EXPECT_STREQ(r.gv, "V1.2");

    // The game ends: the server's block.
    EXPECT_EQ(met_CloseServerRecord(), 1);
    ASSERT_EQ(g_sent.size(), 2u);
    plain = g_sent[1].bytes;
    met_DescrambleText(plain.data(), (int)plain.size(), MET_STATUS_KEY);
    EXPECT_NE(plain.find("BLOCK \"SERVER\"\r\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\tMOSTPLAYERS "), std::string::npos) << plain;
}

// The status server's side: a hand-written block read back; our own block
// reads back; anything else is refused.
TEST(MetReportRead, AHandWrittenBlockAndMalformedOnes)
{
    auto scrambled = [](std::string t) {
        met_ScrambleText(t.data(), (int)t.size(), MET_STATUS_KEY);
        return t;
    };
    const std::string good = "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tLABEL \"lab\"\r\n\tGAMETYPE \"CTF\"\r\n"
                             "\tRUNNING 70\r\n\tPLAYING 60\r\n\tLATERKEY 5\r\n\tMOSTPLAYERS 4\r\nENDBLOCK\r\n";
    MetReport r;
    std::string bytes = scrambled(good);
    ASSERT_EQ(met_ReadReport(bytes.data(), (int32_t)bytes.size(), &r), 0);
    EXPECT_EQ(r.player, 0);
    EXPECT_STREQ(r.label, "lab");
    EXPECT_STREQ(r.gameType, "CTF");
    EXPECT_EQ(r.running, 70);
    EXPECT_EQ(r.playing, 60);
    EXPECT_EQ(r.loading, -1) << "a missing line";
    EXPECT_EQ(r.mostPlayers, 4);

    const char* const bad[] = {
        "METPROTOCOL 2\r\nBLOCK \"SERVER\"\r\nENDBLOCK\r\n", // another protocol
        "METPROTOCOL 1\r\nBLOCK \"OTHER\"\r\nENDBLOCK\r\n",
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tRUNNING 70\r\n", // no ENDBLOCK
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tRUNNING -3\r\nENDBLOCK\r\n",
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tRUNNING 7x\r\nENDBLOCK\r\n",
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\n\tLABEL lab\r\nENDBLOCK\r\n", // unquoted
        "METPROTOCOL 1\r\nBLOCK \"SERVER\"\r\nLABEL \"lab\"\r\nENDBLOCK\r\n", // not indented
        "METPROTOCOL 1\nBLOCK \"SERVER\"\nENDBLOCK\n", // bare line ends
        "BLOCK \"SERVER\"\r\nENDBLOCK\r\n",
    };
    for (const char* b : bad) {
        bytes = scrambled(b);
        EXPECT_EQ(met_ReadReport(bytes.data(), (int32_t)bytes.size(), &r), -1) << b;
    }
    // A long label is cut to the record's room; a report past the size is refused.
    bytes = scrambled("METPROTOCOL 1\r\nBLOCK \"PLAYER\"\r\n\tLABEL \"" + std::string(300, 'a')
        + "\"\r\nENDBLOCK\r\n");
    ASSERT_EQ(met_ReadReport(bytes.data(), (int32_t)bytes.size(), &r), 0);
    EXPECT_EQ(std::string(r.label), std::string(63, 'a'));
    const std::string huge(MET_REPORT_MAX + 1, 'x');
    EXPECT_EQ(met_ReadReport(huge.data(), (int32_t)huge.size(), &r), -1);
}

} // namespace
