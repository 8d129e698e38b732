// The dedicated server's commands over UDP on 127.0.0.1: the operator's
// console (the server's standard input) kicks and bans players, a ban by
// address is kept in "banned.txt" and refuses the next join even after the
// server restarts, and a player without the admin password runs nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../net/nettest.h"
#include "../support/testfs.h"

namespace {

std::string MpGame()
{
    return std::string(KVQ_TOOLS_DIR) + "/mpgame";
}

// Lines of the child until one holds `what` (within a minute): that line,
// or "" with everything seen.
std::string Until(nettest::Child& c, const std::string& what, std::string* seen)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::string line = c.Line(1000);
        if (line.empty() && c.Done()) break;
        *seen += line + "\n";
        if (line.find(what) != std::string::npos) return line;
    }
    return "";
}

bool StartHost(nettest::Child& host, const std::string& dir, int* port, bool internet = false)
{
    host.withInput = true;
    std::vector<std::string> args = { MpGame(), "host", "--port", "0", "--players", "9", "--time", "120", "--admin",
        "s3cret" };
    if (internet) args.push_back("--internet");
    if (!host.Start(args, dir.c_str())) return false;
    *port = nettest::HostedPort(host.Line(60000));
    return *port > 0;
}

// extra: more options of the player ("--internet", "J:K", "--pcid", ID).
bool StartClient(nettest::Child& c, int port, const std::string& name, const char* console = nullptr,
    const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = { MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name", name,
        "--forge", "watch", "--time", "90" };
    if (console) {
        args.push_back("--console");
        args.push_back(console);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return c.Start(args);
}

// The keys an internet host prints after its port: "J:K" for --internet.
std::string HostKeys(nettest::Child& host, std::string* seen)
{
    const std::string line = Until(host, "join key ", seen);
    unsigned join = 0, session = 0;
    if (sscanf(line.c_str(), "join key %u, session key %u", &join, &session) != 2) return "";
    return std::to_string(join) + ":" + std::to_string(session);
}

TEST(ConsoleGame, KickBanAndAPlayerWithoutThePassword)
{
    const std::string dir = test_MakeTempDir("consolegame");
    ASSERT_FALSE(dir.empty());
    std::string hostSeen, seen;
    int port = 0;
    {
        nettest::Child host;
        ASSERT_TRUE(StartHost(host, dir, &port));
        nettest::Child alpha, bravo;
        ASSERT_TRUE(StartClient(alpha, port, "alpha"));
        ASSERT_NE(Until(host, "player 1 (alpha) is in the game", &hostSeen), "") << hostSeen;
        // Bravo tries to kick alpha with a wrong password: refused, told so,
        // and alpha stays.
        ASSERT_TRUE(StartClient(bravo, port, "bravo", "ADMIN guess KICK 1"));
        ASSERT_NE(Until(host, "player 2 (bravo) is in the game", &hostSeen), "") << hostSeen;
        std::string bravoSeen;
        EXPECT_NE(Until(bravo, "text 3: Wrong server password.", &bravoSeen), "") << bravoSeen;
        EXPECT_EQ(bravoSeen.find("guess"), std::string::npos) << bravoSeen;
        host.Send("PLAYERS");
        EXPECT_NE(Until(host, "(1) alpha  127.0.0.1", &hostSeen), "") << hostSeen;
        EXPECT_NE(Until(host, "(2) bravo  127.0.0.1", &hostSeen), "") << hostSeen;
        EXPECT_FALSE(alpha.Done());

        // The operator's kick: alpha is ordered out and leaves at once.
        host.Send("KICK 1");
        EXPECT_NE(Until(host, "Kicked Player #1 \"alpha\".", &hostSeen), "") << hostSeen;
        EXPECT_EQ(alpha.Wait(15000), 0);
        std::string out = alpha.Rest(1000);
        EXPECT_NE(out.find("end order 1"), std::string::npos) << out;

        // The ban by address: bravo leaves, the address is in the file.
        host.Send("BAN 2");
        EXPECT_NE(Until(host, "Banned Player #2 \"bravo\".", &hostSeen), "") << hostSeen;
        EXPECT_EQ(bravo.Wait(15000), 0);
        EXPECT_EQ(test_ReadFile(dir + "/banned.txt"), "           127.0.0.1   \"bravo\"\n");

        // The next join from that address is refused with its reason.
        nettest::Child again;
        ASSERT_TRUE(StartClient(again, port, "bravo"));
        EXPECT_NE(again.Wait(60000), 0);
        out = again.Rest(1000);
        EXPECT_NE(out.find("join refused (-8): banned from this server"), std::string::npos) << out;

        // The restart ends the game at once, with no winner.
        host.Send("RESTART");
        EXPECT_NE(Until(host, "The game is over; the next one starts.", &hostSeen), "") << hostSeen;
        EXPECT_NE(Until(host, "game over at frame", &hostSeen).find("team 0 wins"), std::string::npos) << hostSeen;
    }
    // A new server in the same folder reads the ban back.
    nettest::Child host;
    ASSERT_TRUE(StartHost(host, dir, &port));
    host.Send("BANS");
    EXPECT_NE(Until(host, "127.0.0.1   \"bravo\"", &hostSeen), "") << hostSeen;
    nettest::Child late;
    ASSERT_TRUE(StartClient(late, port, "charlie"));
    EXPECT_NE(late.Wait(60000), 0);
    std::string out = late.Rest(1000);
    EXPECT_NE(out.find("join refused (-8): banned from this server"), std::string::npos) << out;
}

// The ban by online identity on an internet server that requires the login:
// the operator's BANID leaves the player in this game, his next join (with
// the same identity, under any name) is refused as banned, and a new server
// in the same folder reads "banlist.txt" back and refuses him too, while a
// player of another identity still comes in.
TEST(ConsoleGame, ABanByIdentityRefusesTheNextJoinAcrossARestart)
{
    const std::string dir = test_MakeTempDir("consolegame_id");
    ASSERT_FALSE(dir.empty());
    std::string hostSeen;
    int port = 0;
    const std::string banned = "A-KD-PLRVUE";
    {
        nettest::Child host;
        ASSERT_TRUE(StartHost(host, dir, &port, true));
        const std::string keys = HostKeys(host, &hostSeen);
        ASSERT_NE(keys, "") << hostSeen;
        nettest::Child alpha;
        ASSERT_TRUE(StartClient(alpha, port, "alpha", nullptr, { "--internet", keys, "--pcid", banned }));
        ASSERT_NE(Until(host, "player 1 (alpha) is in the game", &hostSeen), "") << hostSeen;
        host.Send("BANID 1");
        EXPECT_NE(Until(host, "Banned Player #1 \"alpha\".", &hostSeen), "") << hostSeen;
        host.Send("BANIDS");
        EXPECT_NE(Until(host, "\"" + banned + "\" \"alpha\"", &hostSeen), "") << hostSeen;
        // He stays in this game.
        EXPECT_FALSE(alpha.Done());
        const std::string file = test_ReadFile(dir + "/banlist.txt");
        EXPECT_NE(file.find("\r\nVERSION 1\r\n"), std::string::npos) << file;
        EXPECT_NE(file.find("\r\nBAN \"" + banned + "\" \"alpha\"\r\n"), std::string::npos) << file;

        nettest::Child again;
        ASSERT_TRUE(StartClient(again, port, "other", nullptr, { "--internet", keys, "--pcid", "a-kd-plrvue" }));
        EXPECT_NE(again.Wait(60000), 0);
        const std::string out = again.Rest(1000);
        EXPECT_NE(out.find("join refused (-20): banned from this server"), std::string::npos) << out;
    }
    nettest::Child host;
    ASSERT_TRUE(StartHost(host, dir, &port, true));
    const std::string keys = HostKeys(host, &hostSeen);
    ASSERT_NE(keys, "") << hostSeen;
    nettest::Child late, fresh;
    ASSERT_TRUE(StartClient(late, port, "alpha", nullptr, { "--internet", keys, "--pcid", banned }));
    EXPECT_NE(late.Wait(60000), 0);
    std::string out = late.Rest(1000);
    EXPECT_NE(out.find("join refused (-20): banned from this server"), std::string::npos) << out;
    ASSERT_TRUE(StartClient(fresh, port, "bravo", nullptr, { "--internet", keys, "--pcid", "A-TG-NHSWOB" }));
    EXPECT_NE(Until(host, "(bravo) is in the game", &hostSeen), "") << hostSeen;
}

// The internet host's operator has a plain joined player (join --stay) to
// list and ban: the player is listed, banned by address and ordered out.
TEST(ConsoleGame, AnInternetHostListsAndBansAStayingPlayer)
{
    const std::string dir = test_MakeTempDir("consolegame_stay");
    ASSERT_FALSE(dir.empty());
    std::string hostSeen, seen;
    int port = 0;
    nettest::Child host;
    ASSERT_TRUE(StartHost(host, dir, &port, true));
    const std::string keys = HostKeys(host, &hostSeen);
    ASSERT_NE(keys, "") << hostSeen;
    nettest::Child alpha;
    ASSERT_TRUE(alpha.Start({ MpGame(), "join", "127.0.0.1:" + std::to_string(port), "--name", "alpha", "--time",
        "90", "--stay", "--internet", keys, "--pcid", "A-KD-PLRVUE" }));
    ASSERT_NE(Until(host, "player 1 (alpha) is in the game", &hostSeen), "") << hostSeen;
    host.Send("PLAYERS");
    EXPECT_NE(Until(host, "(1) alpha  127.0.0.1", &hostSeen), "") << hostSeen;
    EXPECT_FALSE(alpha.Done());
    host.Send("BAN 1");
    EXPECT_NE(Until(host, "Banned Player #1 \"alpha\".", &hostSeen), "") << hostSeen;
    EXPECT_NE(Until(alpha, "ordered out: end order", &seen), "") << seen;
    EXPECT_EQ(alpha.Wait(15000), 0);
}

// Units over UDP: Bravo's console makes a unit, which his team mate Alpha
// hears of; when Bravo is kicked, the unit loses its only member and Alpha
// is told it is gone.
TEST(ConsoleGame, AUnitIsToldToTheTeamAndEndsWithItsLastMember)
{
    const std::string dir = test_MakeTempDir("consolegame_unit");
    ASSERT_FALSE(dir.empty());
    std::string hostSeen, alphaSeen;
    int port = 0;
    nettest::Child host;
    ASSERT_TRUE(StartHost(host, dir, &port));
    nettest::Child alpha, bravo;
    ASSERT_TRUE(StartClient(alpha, port, "alpha"));
    ASSERT_NE(Until(host, "player 1 (alpha) is in the game", &hostSeen), "") << hostSeen;
    ASSERT_TRUE(StartClient(bravo, port, "bravo", "CREATEUNIT \"Red Dogs\""));
    EXPECT_NE(Until(alpha, "text 8: Unit \"Red Dogs\" created.", &alphaSeen), "") << alphaSeen;
    std::string bravoSeen;
    EXPECT_NE(Until(bravo, "text 8: Unit \"Red Dogs\" created.", &bravoSeen), "") << bravoSeen;
    host.Send("KICK 2");
    EXPECT_EQ(bravo.Wait(15000), 0);
    EXPECT_NE(Until(alpha, "text 8: Player #2 \"bravo\" has left unit #1 \"Red Dogs\".", &alphaSeen), "")
        << alphaSeen;
    EXPECT_NE(Until(alpha, "text 8: Unit #1 \"Red Dogs\" has been disbanded.", &alphaSeen), "") << alphaSeen;
}

} // namespace
