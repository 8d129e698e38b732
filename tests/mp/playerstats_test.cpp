// The player statistics record of SC_PLAYER_STATS: read field by field, its
// debug page's lines, and the payloads the reader refuses.
#include "mp/playerstats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lays the payload out byte by byte: the player number, two strings with their terminators, 15
// counters, a team flag and, only when that flag is 1, the team block.
std::vector<uint8_t> Record(bool team)
{
    std::vector<uint8_t> b = { 7 };
    for (const char* t : { "Ann %s", "Sergeant" })
        b.insert(b.end(), t, t + strlen(t) + 1);
    // Each counter is its place times 10, low byte first, so a field read from the wrong offset
    // shows up as a wrong number.
    for (uint32_t v = 1; v <= 15; v++)
        for (int k = 0; k < 4; k++)
            b.push_back((uint8_t)((v * 10) >> (8 * k)));
    b.push_back(team ? 1 : 0);
    if (team) {
        b.push_back(2);
        // Times 100 here, which keeps team values apart from the player's and fills a second byte:
        // the 17th, 1700, goes in as 164, 6, 0, 0.
        for (uint32_t v = 1; v <= 17; v++)
            for (int k = 0; k < 4; k++)
                b.push_back((uint8_t)((v * 100) >> (8 * k)));
    }
    return b;
}

TEST(PlayerStats, ARecordAndItsPage)
{
    PlayerStatsRecord r;
    const std::vector<uint8_t> b = Record(true);
    ASSERT_EQ(playerstats_Read(b.data(), (int32_t)b.size(), &r), 0);
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.player, 7);
    EXPECT_STREQ(r.name, "Ann %s");
    EXPECT_EQ(r.values[14], 150u);
    EXPECT_EQ(r.team, 2);
    EXPECT_EQ(r.teamValues[16], 1700u);
    char lines[40][80];
    const int32_t n = playerstats_Lines(&r, lines, 40);
    // Player, name, rank, 13 counters, the team, 13 counters and two more.
    ASSERT_EQ(n, 3 + 13 + 1 + 13 + 2);
    EXPECT_STREQ(lines[0], "player #: 7");
    EXPECT_STREQ(lines[1], "name: \"Ann %s\"") << "the name is data, not a format";
    EXPECT_STREQ(lines[2], "rank: \"Sergeant\"");
    EXPECT_STREQ(lines[3], "experience points: #10");
    EXPECT_STREQ(lines[8], "# secs in zone: #70") << "value 6 is not shown";
    EXPECT_STREQ(lines[11], "# shots fired: #110") << "value 10 is not shown";
    EXPECT_STREQ(lines[16], "Team: Red");
    EXPECT_STREQ(lines[n - 1], "# secs zone is occupied: #1700");
    EXPECT_EQ(playerstats_Lines(&r, lines, 5), 5) << "bounded by the caller's lines";

    // Player 0 clears; every shortened record is refused and leaves none.
    const uint8_t none[1] = { 0 };
    // A lone zero byte is a whole record, while the lone 7 of the first cut below is refused.
    EXPECT_EQ(playerstats_Read(none, 1, &r), 0);
    EXPECT_EQ(r.present, 0);
    // The full record is 147 bytes. A cut at 78 ends just after the team flag, so a flag of 1
    // without its block must fail too.
    for (size_t cut = 1; cut < b.size(); cut++) {
        EXPECT_EQ(playerstats_Read(b.data(), (int32_t)cut, &r), -1) << cut;
        EXPECT_EQ(r.present, 0);
    }
    const std::vector<uint8_t> plain = Record(false);
    ASSERT_EQ(playerstats_Read(plain.data(), (int32_t)plain.size(), &r), 0);
    // Without a team the page stops after the 3 heading lines and 13 counters.
    EXPECT_EQ(playerstats_Lines(&r, lines, 40), 16);
}

} // namespace
