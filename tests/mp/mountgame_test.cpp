// Mounting over UDP on 127.0.0.1: a dedicated server (mpgame) on the starter
// mission with its emplaced gun, models loaded from the resource archive.
// Ann uses the gun; Bob, who joins once she rides it, asks for the same gun
// and then forges a request naming her body; Cat joins later still and only
// watches. Every machine must end with Ann on the gun and Bob on foot.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../net/nettest.h"

namespace {

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

TEST(MountGame, OneGunnerEverywhereAndTheOthersRefused)
{
    const nettest::MpGameFiles f = nettest::MpGameOfBuild();
    nettest::Child host;
    std::string at, first;
    ASSERT_TRUE(nettest::StartMpGameHost(&host, f, nettest::BuildDir() + "/starter.bms", "3", {}, &at, &first))
        << first;
    auto player = [&](nettest::Child& c, const char* name, const char* seconds, const char* mode) {
        return c.Start({ f.tool, "join", at, "--items", f.items, "--name", name, "--time", seconds, "--moves",
            "--resource", f.resource, "--mount", mode });
    };

    // Ann steps beside the gun after 4 s and uses it.
    nettest::Child ann, bob, cat;
    ASSERT_TRUE(player(ann, "ann", "30", "first"));
    std::string annOut;
    std::smatch rides;
    const std::regex annRides("person ([0-9]+) \\(ann\\) rides object ([0-9]+)\n");
    for (int i = 0; i < 100 && !std::regex_search(annOut, rides, annRides); i++) {
        const std::string line = ann.Line(60000);
        if (line.empty()) break;
        annOut += line + "\n";
    }
    ASSERT_FALSE(rides.empty()) << annOut;
    const std::string annBody = rides[1].str(), gun = rides[2].str();
    EXPECT_TRUE(std::regex_search(annOut, std::regex("we use object " + gun + ": kind 2 point [1-9]")))
        << annOut;

    // Now the others come.
    ASSERT_TRUE(player(bob, "bob", "16", "second"));
    ASSERT_TRUE(player(cat, "cat", "12", "watch"));
    const int bobCode = bob.Wait(80000), catCode = cat.Wait(80000), annCode = ann.Wait(80000);
    const std::string bobOut = bob.Rest(1000), catOut = cat.Rest(1000);
    annOut += ann.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(bobCode, 0) << bobOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(host.Wait(90000), 0);

    // Bob asked for the gun Ann holds: every machine heard the refusal (72)
    // with his request, and he stays on foot.
    std::smatch bobBody;
    ASSERT_TRUE(std::regex_search(bobOut, bobBody, std::regex("person ([0-9]+) \\(bob\\) is on foot")))
        << bobOut;
    ASSERT_TRUE(Has(bobOut, "we ask for object " + gun + "\n")) << bobOut;
    const std::regex refused(
        "heard mount left: person " + bobBody[1].str() + " object " + gun + " point [1-9] kind 2");
    EXPECT_TRUE(std::regex_search(bobOut, refused)) << bobOut;
    EXPECT_TRUE(std::regex_search(annOut, refused)) << annOut;
    // His request naming Ann's body got no answer at all.
    EXPECT_TRUE(Has(bobOut, "we forge a request: person " + annBody + " object " + gun)) << bobOut;
    EXPECT_TRUE(Has(bobOut, "answers to the forged request: 0\n")) << bobOut;
    EXPECT_FALSE(Has(bobOut, "heard mount taken")) << bobOut;

    // Cat learned the link from the sweep of a joining client: it never heard
    // the mount itself (only, perhaps, Bob's refusal).
    EXPECT_TRUE(Has(catOut, "the link sweep ended\n")) << catOut;
    EXPECT_FALSE(Has(catOut, "heard mount taken")) << catOut;

    // The end: Ann rides the gun and the gun carries her, on every machine.
    const std::string annOnGun = "at the end person " + annBody + " (ann) rides object " + gun + "\n";
    const std::string gunHasAnn = "at the end object " + gun + "'s rider is person " + annBody + " (ann)\n";
    const std::string* outs[] = { &annOut, &bobOut, &catOut };
    for (const std::string* out : outs) {
        EXPECT_TRUE(Has(*out, annOnGun)) << *out;
        EXPECT_TRUE(Has(*out, gunHasAnn)) << *out;
    }
    EXPECT_TRUE(Has(bobOut, "at the end person " + bobBody[1].str() + " (bob) is on foot\n")) << bobOut;
}

} // namespace
