// The player's helicopter over UDP on 127.0.0.1: a dedicated server (mpgame)
// on "Helicopter Run" steps the helicopter; Ann boards it and flies it up and
// forward; Cat only watches; Bob, once Ann holds the pilot's seat, asks for
// that seat and then sends a report on the helicopter as if he flew it, 500
// units from where it is. Cat must see the helicopter climb, move off and its
// rotor turn; the server must refuse Bob's claim and drop his report. Ann
// raises the gear once airborne: Cat's machine draws her helicopter as hers
// does, the rotor's disc in place of the blades, no gear, the stub wings and
// the same stores on the same hardpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "../net/nettest.h"

namespace {

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

struct Seen
{
    int x, y, z;
    unsigned speed, phase;
};

// Cat's lines on the helicopter, in order.
std::vector<Seen> Sightings(const std::string& out, const std::string& heli)
{
    std::vector<Seen> v;
    const std::regex line(
        "helicopter " + heli + " at (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) rotor speed ([0-9]+) phase ([0-9]+)");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
        v.push_back({ std::stoi((*i)[1]), std::stoi((*i)[2]), std::stoi((*i)[3]),
            (unsigned)std::stoul((*i)[4]), (unsigned)std::stoul((*i)[5]) });
    return v;
}

// The last line on what a machine's draw of the helicopter shows.
std::string LastShown(const std::string& out, const std::string& heli)
{
    const std::regex line("helicopter " + heli + " shows ([^\n]*)\n");
    std::string last;
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
        last = (*i)[1].str();
    return last;
}

// The first line on what a machine's draw of the helicopter shows.
std::string FirstShown(const std::string& out, const std::string& heli)
{
    std::smatch m;
    return std::regex_search(out, m, std::regex("helicopter " + heli + " shows ([^\n]*)\n")) ? m[1].str() : "";
}

// The rounds drawn on all hardpoints of a "shows" line, -1 without its list.
int RoundsLeft(const std::string& shows)
{
    std::smatch m;
    if (!std::regex_search(shows, m, std::regex("rounds ([-0-9a-f]{14})$"))) return -1;
    int n = 0;
    for (char c : m[1].str())
        n += c == '-' ? 0 : std::stoi(std::string(1, c), nullptr, 16);
    return n;
}

// A dedicated server (mpgame) stepping the helicopter of "Helicopter Run",
// and the players who join it.
struct HeliRun
{
    nettest::MpGameFiles f = nettest::MpGameOfBuild();
    nettest::Child host;
    std::string at, first;
    bool Host(const char* players)
    {
        return nettest::StartMpGameHost(&host, f, nettest::BuildDir() + "/data/stage/resource/iaheli.bms",
            players, { "--heli", "fly" }, &at, &first);
    }
    bool Join(nettest::Child& c, const char* name, const char* seconds, const char* mode)
    {
        return c.Start({ f.tool, "join", at, "--items", f.items, "--name", name, "--time", seconds, "--moves",
            "--resource", f.resource, "--heli", mode });
    }
};

TEST(HeliGame, TheOthersSeeThePilotsHelicopterFlyAndAForgedSeatClaimIsRefused)
{
    HeliRun run;
    ASSERT_TRUE(run.Host("3")) << run.first;
    nettest::Child &host = run.host, ann, bob, cat;
    auto player = [&](nettest::Child& c, const char* name, const char* seconds, const char* mode) {
        return run.Join(c, name, seconds, mode);
    };
    ASSERT_TRUE(player(ann, "ann", "30", "pilot"));
    ASSERT_TRUE(player(cat, "cat", "28", "watch"));
    ASSERT_TRUE(player(bob, "bob", "20", "forge"));
    const int annCode = ann.Wait(80000), catCode = cat.Wait(80000), bobCode = bob.Wait(80000);
    const std::string annOut = ann.Rest(1000), catOut = cat.Rest(1000), bobOut = bob.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(bobCode, 0) << bobOut;
    EXPECT_EQ(host.Wait(90000), 0);

    // Ann boarded at the left door and flew it.
    std::smatch rides;
    ASSERT_TRUE(
        std::regex_search(annOut, rides, std::regex("person ([0-9]+) \\(ann\\) rides object ([0-9]+)\n")))
        << annOut;
    const std::string annBody = rides[1].str(), heli = rides[2].str();
    EXPECT_TRUE(Has(annOut, "(we fly it)")) << annOut;
    EXPECT_TRUE(Has(catOut, "person " + annBody + " (ann) rides object " + heli + "\n")) << catOut;

    // Cat saw it climb from its pad, fly off and its rotor turn, and never
    // where Bob's forged report put it.
    const std::vector<Seen> seen = Sightings(catOut, heli);
    ASSERT_GE(seen.size(), 10u) << catOut;
    const Seen& start = seen.front();
    const Seen& last = seen.back();
    EXPECT_EQ(start.x, 2) << "on its pad at (2, 3)";
    EXPECT_EQ(start.y, 3);
    EXPECT_GE(last.z, start.z + 6) << "it climbed";
    EXPECT_GT(std::abs(last.x - start.x) + std::abs(last.y - start.y), 60) << "and flew off";
    EXPECT_EQ(last.speed, 0x11C71C60u) << "its rotor at full speed";
    int turning = 0;
    for (size_t i = 1; i < seen.size(); i++) {
        turning += seen[i].phase != seen[i - 1].phase;
        EXPECT_LT(seen[i].x, 100) << "never where the forged report put it";
    }
    EXPECT_GE(turning, (int)seen.size() - 2) << "the rotor turns from second to second";

    // Both machines draw it alike: at full rotor speed, gear up, its wings
    // and stores.
    EXPECT_TRUE(Has(annOut, "we raise helicopter " + heli + "'s gear\n")) << annOut;
    const std::string annShows = LastShown(annOut, heli), catShows = LastShown(catOut, heli);
    std::smatch shown;
    ASSERT_TRUE(std::regex_match(catShows, shown,
        std::regex("blades 0 disc 1 gear 0 wings 1 stores 0x([0-9a-f]{4}) rounds [-0-9a-f]{14}")))
        << catShows;
    EXPECT_NE(shown[1].str(), "0000") << "stores hang on its hardpoints";
    EXPECT_EQ(catShows, annShows) << "the watcher draws what the pilot's machine draws";

    // Bob asked for the seat Ann holds: refused on every machine, and he
    // stays on foot.
    std::smatch bobBody;
    ASSERT_TRUE(std::regex_search(bobOut, bobBody, std::regex("person ([0-9]+) \\(bob\\) is on foot")))
        << bobOut;
    ASSERT_TRUE(Has(bobOut, "we ask for helicopter " + heli + "'s seat\n")) << bobOut;
    const std::regex refused(
        "heard mount left: person " + bobBody[1].str() + " object " + heli + " point [1-9] kind 1");
    EXPECT_TRUE(std::regex_search(bobOut, refused)) << bobOut;
    EXPECT_FALSE(Has(bobOut, "(bob) rides object")) << bobOut;
    EXPECT_FALSE(Has(catOut, "(bob) rides object")) << catOut;
    EXPECT_TRUE(Has(bobOut, "we forge a report on helicopter " + heli)) << bobOut;
}

// Ann flies the helicopter up and fires one heat-seeking missile; the server
// takes the launch from her seat and Cat's machine has the missile too: a
// heat seeker of the helicopter's, leaving from beside it. Her rack holds one
// missile fewer afterwards, on her machine, on Cat's and on the machine of
// Dan, who enters the game after the shot.
TEST(HeliGame, TheMissileThePilotFiresIsLaunchedOnTheOtherPlayersMachineToo)
{
    HeliRun run;
    ASSERT_TRUE(run.Host("3")) << run.first;
    nettest::Child &host = run.host, ann, cat, dan;
    ASSERT_TRUE(run.Join(ann, "ann", "20", "missile"));
    ASSERT_TRUE(run.Join(cat, "cat", "20", "watch"));
    // Dan enters only once Ann has fired.
    std::string annOut;
    for (int i = 0; i < 60 && !Has(annOut, "we fire a missile"); i++)
        annOut += ann.Line(1000) + "\n";
    ASSERT_TRUE(Has(annOut, "we fire a missile")) << annOut;
    ASSERT_TRUE(run.Join(dan, "dan", "8", "watch"));
    const int annCode = ann.Wait(80000), catCode = cat.Wait(80000), danCode = dan.Wait(80000);
    annOut += ann.Rest(1000);
    const std::string catOut = cat.Rest(1000), danOut = dan.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(danCode, 0) << danOut;
    EXPECT_EQ(host.Wait(90000), 0);

    std::smatch fired;
    ASSERT_TRUE(std::regex_search(annOut, fired, std::regex("we fire a missile from helicopter ([0-9]+)\n")))
        << annOut;
    const std::string heli = fired[1].str();
    std::smatch where;
    ASSERT_TRUE(std::regex_search(annOut, where,
        std::regex("helicopter " + heli + " at (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) [^\\n]*\\(we fly it\\)")))
        << annOut;
    // Cat's copy: the stinger's heat seeker, launched by the helicopter.
    std::smatch seen;
    ASSERT_TRUE(std::regex_search(catOut, seen,
        std::regex("round [0-9]+ of helicopter " + heli
            + ": ammunition stinger, class stng, at (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) moving (-?[0-9]+) "
              "(-?[0-9]+) "
              "(-?[0-9]+)\n")))
        << catOut;
    EXPECT_LT(std::abs(std::stoi(seen[1].str()) - std::stoi(where[1].str())), 40) << "beside the helicopter";
    EXPECT_LT(std::abs(std::stoi(seen[2].str()) - std::stoi(where[2].str())), 40);
    const double speed
        = std::hypot(std::stod(seen[4].str()), std::stod(seen[5].str()), std::stod(seen[6].str()));
    EXPECT_NEAR(speed / 65536.0, 400.0 / 62.0, 0.5) << "at the missile's speed";
    EXPECT_TRUE(Has(annOut, "of helicopter " + heli + ": ammunition stinger, class stng"))
        << "and on Ann's own";

    // The rack she fired from holds a missile fewer on her machine, and Cat's
    // copy draws the same rounds on the same hardpoints.
    const std::string annFirst = FirstShown(annOut, heli), annShows = LastShown(annOut, heli);
    ASSERT_FALSE(annFirst.empty()) << annOut;
    EXPECT_EQ(RoundsLeft(annShows), RoundsLeft(annFirst) - 1) << annFirst << " then " << annShows;
    EXPECT_EQ(LastShown(catOut, heli), annShows) << "the watcher draws what the pilot's machine draws";
    // Dan, entering after the shot, draws what she has left too (his world
    // arrives with the full load-out; the server's record follows).
    const std::string danShows = LastShown(danOut, heli);
    ASSERT_FALSE(danShows.empty()) << danOut;
    EXPECT_EQ(RoundsLeft(danShows), RoundsLeft(annShows)) << danOut;
}

// Ann raises the gear, then jettisons the wings: Cat's copy loses the wings
// and their stores as her machine does, and on both machines the two stub
// wings fly off as debris.
TEST(HeliGame, TheWingsThePilotJettisonsAreGoneOnTheOtherPlayersMachineToo)
{
    HeliRun run;
    ASSERT_TRUE(run.Host("2")) << run.first;
    nettest::Child &host = run.host, ann, cat;
    ASSERT_TRUE(run.Join(ann, "ann", "20", "jettison"));
    ASSERT_TRUE(run.Join(cat, "cat", "20", "watch"));
    const int annCode = ann.Wait(80000), catCode = cat.Wait(80000);
    const std::string annOut = ann.Rest(1000), catOut = cat.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(host.Wait(90000), 0);

    std::smatch thrown;
    ASSERT_TRUE(std::regex_search(annOut, thrown, std::regex("we jettison helicopter ([0-9]+)'s wings\n")))
        << annOut;
    const std::string heli = thrown[1].str();
    EXPECT_NE(FirstShown(catOut, heli).find("wings 1"), std::string::npos) << "it came with its wings";
    // The bay is shut in flight: nothing hangs anywhere.
    const std::string annShows = LastShown(annOut, heli);
    EXPECT_EQ(annShows, "blades 0 disc 1 gear 0 wings 0 stores 0x0000 rounds --------------") << annOut;
    EXPECT_EQ(LastShown(catOut, heli), annShows) << catOut;
    const std::string pieces = "helicopter " + heli + " throws 2 pieces\n";
    EXPECT_TRUE(Has(annOut, pieces)) << annOut;
    EXPECT_TRUE(Has(catOut, pieces)) << "the watcher sees the wings fly off too\n" << catOut;
}

} // namespace
