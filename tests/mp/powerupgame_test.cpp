// Power-ups over UDP on 127.0.0.1: a dedicated server (mpgame) on the
// starter mission, whose range holds a first-aid kit, an ammunition can and
// a vest. Ann steps onto the can; the server gives it to her and hides it,
// and brings it back after its ten seconds. Both Ann and Cat, who only
// watches, must see it go when Ann takes it and come back about ten seconds
// later, as the server's states say: a client runs no countdown of its own.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../net/nettest.h"

namespace {

// When the line's event happened (seconds since the program set the
// power-ups up), or -1.
double At(const std::string& out, const std::string& what)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(what + " at ([0-9]+\\.[0-9]) s"))) return -1;
    return std::stod(m[1].str());
}

TEST(PowerUpGame, ATakenCanGoesAndComesBackForEveryPlayerAsTheServerSays)
{
    const nettest::MpGameFiles f = nettest::MpGameOfBuild();
    nettest::Child host;
    std::string at, first;
    ASSERT_TRUE(nettest::StartMpGameHost(
        &host, f, nettest::BuildDir() + "/starter.bms", "2", { "--powerup", "run" }, &at, &first))
        << first;
    auto player = [&](nettest::Child& c, const char* name, const char* mode) {
        return c.Start({ f.tool, "join", at, "--items", f.items, "--name", name, "--time", "22", "--moves",
            "--resource", f.resource, "--powerup", mode });
    };
    nettest::Child ann, cat;
    ASSERT_TRUE(player(cat, "cat", "watch"));
    ASSERT_TRUE(player(ann, "ann", "take"));
    const int annCode = ann.Wait(80000), catCode = cat.Wait(80000);
    const std::string annOut = ann.Rest(1000), catOut = cat.Rest(1000);
    EXPECT_EQ(annCode, 0) << annOut;
    EXPECT_EQ(catCode, 0) << catOut;
    EXPECT_EQ(host.Wait(90000), 0);
    const std::string hostOut = host.Rest(1000);

    std::smatch step;
    ASSERT_TRUE(std::regex_search(annOut, step, std::regex("we step onto power-up ([0-9]+)\n"))) << annOut;
    const std::string can = "power-up " + step[1].str() + " \\(AMMO\\)";
    // Every machine had the can on show when it set its power-ups up.
    for (const std::string* out : { &hostOut, &annOut, &catOut })
        EXPECT_TRUE(std::regex_search(*out, std::regex(can + " is shown"))) << *out;
    // The server took it and brought it back ten seconds later.
    const double taken = At(hostOut, can + " taken"), back = At(hostOut, can + " back");
    ASSERT_GE(taken, 0) << hostOut;
    ASSERT_GE(back, 0) << hostOut;
    EXPECT_NEAR(back - taken, 10.0, 0.5) << hostOut;
    // Each client saw both, as far apart.
    for (const std::string* out : { &annOut, &catOut }) {
        const double t = At(*out, can + " taken"), b = At(*out, can + " back");
        ASSERT_GE(t, 0) << *out;
        ASSERT_GE(b, 0) << *out;
        EXPECT_NEAR(b - t, 10.0, 1.0) << *out;
    }
    // The kit and the vest nobody touched stayed where they were.
    EXPECT_EQ(catOut.find("(HEALTH) taken"), std::string::npos) << catOut;
    EXPECT_EQ(catOut.find("(ARMOUR) taken"), std::string::npos) << catOut;
}

} // namespace
