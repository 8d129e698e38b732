// aitool: a text graph compiled into an ".ain" file that the game's reader
// takes back as written, the refusals of bad sources, and "info" on the
// starter mission's graph that the data build makes, and "aip" on the
// built jeep definition, a plain source and a file that is no definition.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "ai/ainfile.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs the tool; its exit code, with what it printed in *out.
int RunAiTool(const std::string& args, std::string* out)
{
    const std::string cmd = std::string(KVQ_TOOLS_DIR) + "/aitool " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    char buf[4096];
    out->clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    const int status = pclose(f);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AiTool, BuildsAGraphTheReaderTakesBack)
{
    const std::string dir = test_MakeTempDir("aitool");
    ASSERT_TRUE(test_WriteFile(dir + "/g.txt",
        "; a room and its door\n"
        "node a 1 2 3\n"
        "node b 4.5 -2 3 radius=0.5 kind=stack group=3 facing=4 cover=0A\n"
        "node c 8 0 3 kind=entry linked=3 flags=jumpfree,twosided\n"
        "link a b\n"
        "link b c jump oneway\n"
        "group 3 room auto\n"));
    std::string out;
    ASSERT_EQ(RunAiTool("build " + dir + "/g.txt " + dir + "/g.ain", &out), 0) << out;
    const std::string bytes = test_ReadFile(dir + "/g.ain");
    AinGraph g;
    char err[96];
    ASSERT_EQ(ainfile_Read(bytes.data(), bytes.size(), &g, err, sizeof err), 0) << err;
    EXPECT_EQ(g.form, AINFILE_NAI2);
    ASSERT_EQ(g.count, 3);
    EXPECT_EQ(g.nodes[1].x, 0x48000);
    EXPECT_EQ(g.nodes[1].y, -0x20000);
    EXPECT_EQ(g.nodes[1].radius, 8);
    EXPECT_EQ(g.nodes[1].kind, AINODEK_STACK);
    EXPECT_EQ(g.nodes[1].group, 3);
    EXPECT_EQ(g.nodes[1].cover, 0x4A);
    EXPECT_EQ(g.nodes[2].linkedGroup, 3);
    EXPECT_EQ(g.nodes[2].group, 0);
    EXPECT_EQ(g.nodes[2].flags, AINODEF_JUMP_FREE | AINODEF_TWO_SIDED);
    ASSERT_EQ(g.nodes[0].linkCount, 1);
    ASSERT_EQ(g.nodes[1].linkCount, 2);
    EXPECT_EQ(g.nodes[1].links[1], 2);
    EXPECT_EQ(g.nodes[1].linkBytes[1], AINODEL_JUMP);
    EXPECT_EQ(g.nodes[2].linkCount, 0) << "one way";
    EXPECT_EQ(g.groupInfoCount, 4);
    EXPECT_EQ(g.groupFlags[3], 0x3u);
    ainfile_Free(&g);

    ASSERT_EQ(RunAiTool("info " + dir + "/g.ain", &out), 0) << out;
    EXPECT_NE(out.find("form NAI2 nodes 3 groups 4"), std::string::npos) << out;
    EXPECT_NE(
        out.find(
            "node 1 at 4.5000 -2.0000 3.0000 flags 0x00 kind 9 group 3 radius 0.5000 cover 0x4A linked 3 "
            "links 0 2/0x01"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("group 3 flags 0x3"), std::string::npos) << out;
}

TEST(AiTool, RefusesBadSourcesAndFiles)
{
    const std::string dir = test_MakeTempDir("aitool_bad");
    std::string eleven = "node hub 0 0 0\n";
    for (int i = 0; i < 11; i++)
        eleven += "node n" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 0\nlink hub n"
            + std::to_string(i) + "\n";
    const struct
    {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        { "a link to nowhere", "node a 0 0 0\nlink a b\n", "no node \"b\"" },
        { "a name twice", "node a 0 0 0\nnode a 1 0 0\n", "named twice" },
        { "eleven links", eleven, "more than 10 links" },
        { "a radius too large", "node a 0 0 0 radius=16\n", "radius" },
        { "an unknown kind", "node a 0 0 0 kind=tower\n", "0..255" },
        { "no nodes", "; nothing\n", "no nodes" },
        { "a self link", "node a 0 0 0\nlink a a\n", "itself" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test_WriteFile(dir + "/bad.txt", c.text));
        std::string out;
        EXPECT_EQ(RunAiTool("build " + dir + "/bad.txt " + dir + "/bad.ain", &out), 1) << c.what;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
        EXPECT_TRUE(test_ReadFile(dir + "/bad.ain").empty()) << c.what << ": nothing written";
    }
    ASSERT_TRUE(test_WriteFile(dir + "/short.ain", std::string("NAI2\x02\0\0\0", 8)));
    std::string out;
    EXPECT_EQ(RunAiTool("info " + dir + "/short.ain", &out), 1);
    EXPECT_NE(out.find("shorter than its node records"), std::string::npos) << out;
}

TEST(AiTool, TheStarterGraphIsTheBuiltOne)
{
    std::string out;
    ASSERT_EQ(RunAiTool("info " + std::string(KVQ_TOOLS_DIR) + "/../starter.ain", &out), 0) << out;
    EXPECT_NE(out.find("form NAI2 nodes 21 groups 2"), std::string::npos) << out;
    EXPECT_NE(out.find("group 1 flags 0x3"), std::string::npos) << out;
    // The jump and the ladder.
    EXPECT_NE(out.find("/0x01"), std::string::npos) << out;
    EXPECT_NE(out.find("/0x08"), std::string::npos) << out;
}

TEST(AiTool, PrintsAVehicleDefinitionAsTheReaderTakesIt)
{
    // The keyed jeep of the data build, its weapon looked up in the built
    // ammunition file.
    const std::string stage = std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/";
    std::string out;
    ASSERT_EQ(RunAiTool("aip " + stage + "jeep.aip " + stage + "ammo.def", &out), 0) << out;
    for (const char* line : { "form                   keyed", "type                   2 GROUND",
             "default state          17 GROUND_FOLLOWWP", "priority order         organics ground air decorations",
             "view field             1431655680 (120.00 degrees)", "primary flags          0x5 WEAPON_TURRET WEAPON_FAST",
             "patrol speed           8738 (30.0 km/h)", "turn rate              8659207 (0.73 degrees/update)" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("primary weapon         "), std::string::npos);
    EXPECT_EQ(out.find("primary weapon         0 (none)"), std::string::npos) << "rifle is an ammunition row";

    // A plain source with LF line ends reads as deftool would write it; a
    // file that is no definition is a record of zeros, not a failure.
    const std::string dir = test_MakeTempDir("aitoolaip");
    ASSERT_TRUE(test_WriteFile(dir + "/b.txt", "type GROUND\nsubtype BOAT\naim_skill 9\n"));
    ASSERT_EQ(RunAiTool("aip " + dir + "/b.txt", &out), 0) << out;
    EXPECT_NE(out.find("form                   plain"), std::string::npos) << out;
    EXPECT_NE(out.find("subtype                1 BOAT"), std::string::npos) << out;
    EXPECT_NE(out.find("aim skill              4"), std::string::npos) << out;
    ASSERT_TRUE(test_WriteFile(dir + "/junk.aip", std::string("KDF1\x01\x02\x03", 7)));
    ASSERT_EQ(RunAiTool("aip " + dir + "/junk.aip", &out), 0) << out;
    EXPECT_NE(out.find("type                   0 none"), std::string::npos) << out;
    EXPECT_EQ(RunAiTool("aip " + dir + "/missing.aip", &out), 1) << out;
}

TEST(AiTool, PrintsAVehicleStateRecordAsAClientReadsIt)
{
    const std::string dir = test_MakeTempDir("aitoolstate");
    // Head: object 300, item 2090, kind 11; then the compact words x 1.0
    // (0x8000: mantissa 0x8000, shift 1), y 0, z -0.5 (0x3FF1: the sign bit
    // on the complement 0x7FFF, 0x3FF0 at shift 1), angles 0x40 0x01 0xFF,
    // velocity 1.0, 0, 0, turret 0x80 0x10, states 17 and 18.
    const std::string full = std::string("\x2C\x01\x2A\x08\x0B", 5)
        + std::string("\x00\x80\x00\x00\xF1\x3F\x40\x01\xFF\x00\x80\x00\x00\x00\x00\x80\x10\x11\x12", 19);
    ASSERT_TRUE(test_WriteFile(dir + "/full.bin", full));
    std::string out;
    ASSERT_EQ(RunAiTool("state " + dir + "/full.bin", &out), 0) << out;
    for (const char* line : { "object 300 item 2090 kind 11", "position 1.000 0.000 -0.500", "velocity 1.0000 0.0000 0.0000",
             "angles yaw 64 pitch 1 roll 255", "turret yaw 128 pitch 16", "state 17 next 18", "(19 bytes)" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // A record cut short, a state beyond the table and an unknown kind are
    // refused; a target record names its object.
    struct Case
    {
        const char* name;
        std::string bytes;
        int code;
        const char* shows;
    } const cases[] = {
        { "short", full.substr(0, 23), 1, "no AI vehicle state record of 18 bytes" },
        { "state", full.substr(0, 22) + "\x19\x12", 1, "no AI vehicle state record" },
        { "kind", full.substr(0, 4) + "\x07" + full.substr(5), 1, "kind 7" },
        { "target", std::string("\x2C\x01\x2A\x08\x01\xFF\xFF\xFF\xFF", 9), 0, "target -1 (none)" },
        { "head", std::string("\x01\x02", 2), 1, "shorter than the 5-byte head" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test_WriteFile(dir + "/" + c.name, c.bytes));
        EXPECT_EQ(RunAiTool("state " + dir + "/" + c.name, &out), c.code) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.shows), std::string::npos) << c.name << "\n" << out;
    }
}

// "Compound Raid"'s defenders (team 3: 431 at (41, -44), 432 at (40, -46),
// 433 at (41, -48), facing north) as the game orders them to follow and to
// take the house (room group 1, its entry node at the open west side).
TEST(AiTool, PlanShowsATeamsFollowingOrderFormationPlacesAndRoomPositions)
{
    const std::string res = std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/";
    const std::string files = res + "items.def " + res + "iacompound.bms " + res + "iacompound.ain ";
    std::string out;
    ASSERT_EQ(RunAiTool("plan " + files + "3 1", &out), 0) << out;
    EXPECT_NE(out.find("mission \"Compound Raid\": team 3, 3 members"), std::string::npos) << out;
    // The nearest to the others leads; the rest follow by distance.
    EXPECT_NE(out.find("slot 0 id 432 at (40.00, -46.00, 51.00)"), std::string::npos) << out;
    EXPECT_NE(out.find("leads"), std::string::npos) << out;
    // A wedge behind the leader, who faces north: 3.25 back and to each side.
    EXPECT_NE(out.find("wedge: slot 1 (36.75, -49.25, 51.00) slot 2 (43.25, -49.25, 51.00)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("abreast: slot 1 (36.75, -46.00, 51.00) slot 2 (43.25, -46.00, 51.00)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("room 1: 4 positions, 1 grenade points"), std::string::npos) << out;
    EXPECT_NE(out.find("entry node 9 (45.50, -45.00, 51.00)"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 1 id 433 first goes to node 10 (47.50, -42.00"), std::string::npos) << out;

    ASSERT_EQ(RunAiTool("plan " + files + "5", &out), 0) << out;
    EXPECT_NE(out.find("team 5 has no members"), std::string::npos) << out;
    EXPECT_EQ(RunAiTool("plan " + files + "64", &out), 1);
    EXPECT_NE(out.find("not a team 0-63"), std::string::npos) << out;
    EXPECT_EQ(RunAiTool("plan " + files + "3 0", &out), 1);
    EXPECT_EQ(RunAiTool("plan " + res + "items.def " + res + "nosuch.bms " + res + "iacompound.ain 3", &out), 1);
}
