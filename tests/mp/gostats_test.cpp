// The game-over statistics on the wire and their download in pieces: the
// layout field by field, display names cut on a character boundary, the
// reader's refusals, and the client's piece-by-piece assembly.
#include "mp/gostats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/netgame.h"
#include "hud/overlay.h"
#include "hud/ovrpages.h"
#include "hud/statsfile.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/msgids.h"
#include "support/files_env.h"
#include "support/worldfixture.h"
#include "worlddefs.h"
#include "world/dcb.h"
#include "remoteplayer.h"
#include "mission/score.h"
#include "mp/server.h"
#include "mp/rules.h"
#include "core/str.h"

namespace {

// Builds a record by hand, byte by byte, independently of gostats_Write, so that a mistake shared
// by reader and writer would still show. The methods return the object for chaining and check
// nothing, which lets the tests build broken records as well.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& u8(int v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    // The low byte goes first: -3 is written as FD FF.
    Bytes& i16(int v)
    {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
        return *this;
    }
    // The terminating zero is written too, so "Sgt" takes four bytes and an empty text takes one.
    Bytes& text(const char* t)
    {
        b.insert(b.end(), t, t + strlen(t) + 1);
        return *this;
    }
};

// One player's record: number, names, team, class, seven values, fields.
Bytes& Player(Bytes& b, int number, const char* name, const char* second, int team, int fields)
{
    // With one field, a player takes 21 bytes plus the letters of both names. The tests below rely
    // on such sizes, for instance to fill several pieces.
    b.u8(number).text(name).text(second).u8(team).u8(6);
    for (int v = 0; v < 7; v++)
        b.i16(100 + v);
    // The first field is -1 to show that the sign survives. The others depend on the player: field
    // 1 of player 4 is 41, so mixed-up rows would be noticed.
    for (int j = 0; j < fields; j++)
        b.i16(j == 0 ? -1 : 10 * number + j);
    return b;
}

TEST(GameOverStatsWire, FieldByFieldWithNamesCutOnACharacterBoundary)
{
    Bytes b;
    // In order: the winner, the blue and red scores, the number of fields, an id and a shown flag
    // for each of the two fields, and the number of players.
    b.u8(2).i16(7).i16(-3).u8(2).u8(19).u8(1).u8(5).u8(0).u8(2);
    Player(b, 4, "LongNameOfPlayer", "Sgt", 2, 2);
    // 14 letters and a two-byte character: 16 bytes, cut to 15 without it.
    Player(b, 9, "Abcdefghijklmn\xC3\xA9", "", 1, 2);
    // Three team rows of two totals each. The last one, 6, lands in teamTotals[2][1].
    b.u8(3).i16(1).i16(2).i16(3).i16(4).i16(5).i16(6);
    EndGameStats s;
    ASSERT_EQ(gostats_Read(b.b.data(), (int32_t)b.b.size(), &s), 0);
    EXPECT_EQ(s.winner, 2);
    EXPECT_EQ(s.blueScore, 7);
    EXPECT_EQ(s.redScore, -3);
    ASSERT_EQ(s.fieldCount, 2);
    EXPECT_EQ(s.fields[1].id, 5);
    EXPECT_EQ(s.fields[1].shown, 0);
    ASSERT_EQ(s.playerCount, 2);
    // The second text goes in front of the name with a space between, and the limit of 15 bytes
    // applies to the joined result: "Sgt " leaves room for 11 letters of the name.
    EXPECT_STREQ(s.rows[0].name, "Sgt LongNameOfP");
    EXPECT_EQ(s.rows[0].player, 4);
    EXPECT_EQ(s.rows[0].team, 2);
    EXPECT_EQ(s.rows[0].values[6], 106);
    EXPECT_EQ(s.rows[0].fields[0], -1);
    EXPECT_EQ(s.rows[0].fields[1], 41);
    EXPECT_STREQ(s.rows[1].name, "Abcdefghijklmn");
    EXPECT_EQ(s.teamRowCount, 3);
    EXPECT_EQ(s.teamTotals[2][1], 6);
    // The record does not say whose copy it is, so the reader leaves ownRow at -1. The client
    // finds its row by player number after the download.
    EXPECT_EQ(s.ownRow, -1);

    // Written back, the record reads the same.
    uint8_t out[GOSTATS_BUFFER];
    const int32_t n = gostats_Write(&s, out, sizeof out);
    ASSERT_GT(n, 0);
    EndGameStats again;
    ASSERT_EQ(gostats_Read(out, n, &again), 0);
    // The comparison takes in unused rows and fields as well, so gostats_Read must clear the whole
    // structure and not only what the record fills.
    EXPECT_EQ(memcmp(&again, &s, sizeof s), 0);
    EXPECT_EQ(gostats_Write(&s, out, 20), -1) << "too small a buffer";
}

TEST(GameOverStatsWire, MalformedRecordsAreRefused)
{
    Bytes good;
    good.u8(1).i16(0).i16(0).u8(1).u8(3).u8(1).u8(1);
    Player(good, 1, "Ann", "", 1, 1);
    good.u8(0);
    EndGameStats s;
    // The intact record must be accepted first. Otherwise the refusals below could have some cause
    // other than the change under test.
    ASSERT_EQ(gostats_Read(good.b.data(), (int32_t)good.b.size(), &s), 0);
    std::vector<std::vector<uint8_t>> cases;
    // The record is 34 bytes long, which gives 34 cuts from 0 to 33 bytes. The empty one may reach
    // the reader as a null pointer with length 0.
    for (size_t cut = 0; cut < good.b.size(); cut++)
        cases.emplace_back(good.b.begin(), good.b.begin() + (long)cut);
    Bytes fields;
    fields.u8(1).i16(0).i16(0).u8(25);
    cases.push_back(fields.b);
    Bytes players;
    players.u8(1).i16(0).i16(0).u8(0).u8(65);
    cases.push_back(players.b);
    Bytes unended;
    // The name has no terminating zero before the data ends, so the search for its end must stop
    // at the given size.
    unended.u8(1).i16(0).i16(0).u8(0).u8(1).u8(1).u8('A').u8('n').u8('n');
    cases.push_back(unended.b);
    for (const auto& c : cases) {
        EXPECT_EQ(gostats_Read(c.data(), (int32_t)c.size(), &s), -1) << c.size();
        // A refused record leaves no players behind, so a caller that shows the structure anyway
        // finds an empty table.
        EXPECT_EQ(s.playerCount, 0);
    }
}

class StatsDownload : public ::testing::Test
{
protected:
    std::filesystem::path was;
    void SetUp() override
    {
        filestest_Setup();
        was = std::filesystem::current_path();
        // The statistics file is written during these tests, so they run in a folder of their own.
        // TearDown returns to the old one.
        std::filesystem::current_path(filestest_Dir("statsdownload"));
        worldtest_StartSession(50000, 1, 0, 0);
        ASSERT_EQ(StartTestWorld(), 0);
        client_Init();
        // Cleared so that AskedOffsets sees only this test's requests. Starting the download below
        // queues none itself: the first offset the test expects is 200, not 0.
        client_ClearSent();
        Client.playerNumber = 3;
        NetGame = 1;
        ServerGameType = 0;
        client_StartGameOverStats();
    }
    void TearDown() override
    {
        client_Shutdown();
        EndTestWorld();
        worldtest_EndSession();
        NetGame = 0;
        std::filesystem::current_path(was);
    }
    // Collects the offsets requested since the last clear, oldest first. A request starts with its
    // offset as 16 bits, low byte first.
    static std::vector<int> AskedOffsets()
    {
        std::vector<int> out;
        for (int i = 0; i < client_SentCount(); i++) {
            const ClientSentMessage* m = client_SentMessage(i);
            if (m->id == CS_STATS_REQUEST) out.push_back(le_U16(m->data));
        }
        return out;
    }
    // Hands the client one piece as the server would send it: the record's total size, the piece's
    // offset, both 16 bits, then the bytes. The caller must keep offset + length within the
    // record, as nothing here checks it.
    static void Piece(const std::vector<uint8_t>& record, int offset, int length)
    {
        std::vector<uint8_t> p(4);
        le_PutU16(p.data(), (uint16_t)record.size());
        le_PutU16(p.data() + 2, (uint16_t)offset);
        p.insert(p.end(), record.begin() + offset, record.begin() + offset + length);
        client_OnStatsChunk(nullptr, p.data(), (int32_t)p.size());
    }
};

TEST_F(StatsDownload, PiecesAssembleParseOnceAndWriteTheFileOnce)
{
    // Twenty players of long names: over two pieces' worth.
    Bytes b;
    b.u8(0).i16(0).i16(0).u8(1).u8(3).u8(1).u8(20);
    for (int i = 1; i <= 20; i++)
        Player(b, i, "A-rather-long-name", "", 0, 1);
    b.u8(0);
    const std::vector<uint8_t>& r = b.b;
    ASSERT_GT(r.size(), 600u);
    const int writes = ovr_StatsFileWrites();
    // Offset of the last piece. The record has 790 bytes, so this is 789 / 200 * 200 = 600, and
    // 190 bytes remain. The - 1 matters for an exact multiple: 800 bytes must also give 600, not
    // an empty piece at 800.
    const int last = (int)(r.size() - 1) / 200 * 200;
    std::vector<int> want;
    for (int at = 0; at < last; at += 200) {
        Piece(r, at, 200);
        // Each piece but the last makes the client ask for the next offset, here 200, 400 and 600.
        want.push_back(at + 200);
    }
    EXPECT_EQ(ClientEndGame.ready, 0);
    EXPECT_EQ(AskedOffsets(), want);
    // A piece beyond the total or longer than a piece is dropped.
    std::vector<uint8_t> bad(4 + 201, 0);
    le_PutU16(bad.data(), (uint16_t)r.size());
    le_PutU16(bad.data() + 2, 0);
    client_OnStatsChunk(nullptr, bad.data(), (int32_t)bad.size());
    // Twenty bytes from ten before the end would run ten past the record. The size is within a
    // piece's limit, so only the check against the total can refuse this one.
    le_PutU16(bad.data() + 2, (uint16_t)(r.size() - 10));
    client_OnStatsChunk(nullptr, bad.data(), 4 + 20);
    EXPECT_EQ(ClientEndGame.ready, 0);
    // Counted after the two bad pieces, so the increase below comes from the last good piece
    // alone.
    const int parses = ClientStatsParses;
    Piece(r, last, (int)r.size() - last);
    ASSERT_EQ(ClientEndGame.ready, 1);
    EXPECT_EQ(ClientStatsParses, parses + 1);
    EXPECT_EQ(ClientEndGame.playerCount, 20);
    EXPECT_EQ(ClientEndGame.ownRow, 2) << "player number 3";
    EXPECT_EQ(OvrPages.endMax, 1) << "twenty players: two pages";
    EXPECT_EQ(ovr_StatsFileWrites(), writes + 1);
    // The last piece again parses again; the file is not written again.
    Piece(r, last, (int)r.size() - last);
    EXPECT_EQ(ClientStatsParses, parses + 2);
    EXPECT_EQ(ovr_StatsFileWrites(), writes + 1);
    static StatsFileInfo info;
    char error[128];
    ASSERT_EQ(statsfile_ReadFile(ovr_LastStatsFile(), &info, error, sizeof error), 0) << error;
    EXPECT_EQ(info.sections[0].rowCount, 20);
}

// The largest game: a dedicated server of 50 players, each named with 15
// characters. The record outgrows 1,024 bytes; each player's client asks
// for it piece by piece on his own channel and ends with the server's
// statistics, every row and team total, his own row found.
class LargestGameStats : public RemotePlayerTest
{
protected:
    void SetUp() override
    {
        // These are set before the base SetUp runs, because that is what starts the server with
        // them.
        hostPlays = 0;
        maxPlayers = 50;
        dedicated = 1;
        ServerGameType = 1;
        RemotePlayerTest::SetUp();
        ClientStatsFileOption = 0;
        score_SetDefaults(rules);
        // ScoreRules points into this fixture, so TearDown must reset it before the fixture is
        // destroyed.
        ScoreRules = rules;
    }
    void TearDown() override
    {
        ScoreRules = nullptr;
        ClientStatsFileOption = 1;
        RemotePlayerTest::TearDown();
        ServerGameType = 2;
    }
    ScoreRulesBlock rules[GAME_TYPES] = {};
    static void InGame(PlayerSlot* s, int32_t i)
    {
        server_SetSlotState(s, SLOT_IN_GAME);
        s->object = dcb_ByNetIndex(10 + i);
        s->object->type_index = 1;
        // Teams alternate between 1 and 2, 25 players each. The experience points differ for every
        // player, so no two rows can be exchanged unnoticed.
        s->team = (uint8_t)(1 + i % 2);
        ScoreStats* st = rules_SlotStats(s);
        st->enemyKills = 3 * i % 17;
        st->deaths = i % 5;
        st->shotsFired = 40 + i;
        st->experiencePoints = 1000 + i;
    }
    // The SC_STATS_CHUNK payloads queued for the slot, taken off.
    static std::vector<std::string> Pieces(PlayerSlot* s)
    {
        std::vector<std::string> out;
        for (const QueuedMsg& m : Queued(s))
            if (m.id == SC_STATS_CHUNK) out.push_back(m.payload);
        // Takes off everything queued for the slot, not only the pieces, so the next call sees
        // just what the next request causes.
        Drain(s);
        return out;
    }
};

TEST_F(LargestGameStats, EveryPlayersDownloadIsTheServersRecord)
{
    std::vector<PlayerSlot*> players = { remote };
    str_Copy(remote->name, sizeof remote->name, "Player-00-abcde");
    for (int i = 1; i < 50; i++) {
        char name[PLAYER_NAME];
        str_Format(name, sizeof name, "Player-%02d-abcde", i);
        PlayerSlot* s = AddPlayer(200 + (uint32_t)i, name);
        ASSERT_NE(s, nullptr) << i;
        players.push_back(s);
    }
    for (int i = 0; i < 50; i++)
        InGame(players[(size_t)i], i);
    // Built once, after all fifty are in the game with their scores. Every download below reads
    // this same record.
    server_BuildGameOverStats(1);
    int32_t size = 0;
    const uint8_t* record = server_GameOverStatsBytes(&size);
    ASSERT_NE(record, nullptr) << "no record: the statistics did not fit";
    EXPECT_GT(size, 1024);
    static EndGameStats server;
    ASSERT_EQ(gostats_Read(record, size, &server), 0);
    ASSERT_EQ(server.playerCount, 50);
    ASSERT_GT(server.fieldCount, 0);
    EXPECT_EQ(server.teamRowCount, 3);

    // Rounds up, so that a remainder counts as a piece: with pieces of 200 bytes, 1401 bytes would
    // need 8.
    const int32_t pieces = (size + GOSTATS_CHUNK - 1) / GOSTATS_CHUNK;
    for (PlayerSlot* s : players) {
        // One client state plays all fifty players in turn. It must be restarted, its sent
        // messages cleared and its player number changed each time, or the previous player's
        // finished download would count.
        client_StartGameOverStats();
        client_ClearSent();
        Client.playerNumber = s->playerNumber;
        // The game-over message's request, then each one the client makes.
        uint8_t ask[2] = { 0, 0 };
        int32_t asked = 0;
        // The bound ends the loop if the client never finishes, and the check after it then fails.
        // Leaving by the break skips the last increment, which is why asked + 1 is compared with
        // the number of pieces.
        for (; asked <= pieces && !ClientEndGame.ready; asked++) {
            server_OnStatsRequest(s, ask, 2);
            const std::vector<std::string> got = Pieces(s);
            ASSERT_EQ(got.size(), 1u) << "player " << s->playerNumber;
            client_OnStatsChunk(nullptr, (const uint8_t*)got[0].data(), (int32_t)got[0].size());
            if (ClientEndGame.ready) break;
            ASSERT_GT(client_SentCount(), 0);
            const ClientSentMessage* m = client_SentMessage(client_SentCount() - 1);
            ASSERT_EQ(m->id, CS_STATS_REQUEST);
            // The client's own bytes go back to the server unchanged, so both sides must agree on
            // how a request is laid out.
            memcpy(ask, m->data, 2);
        }
        ASSERT_EQ(ClientEndGame.ready, 1) << "player " << s->playerNumber;
        EXPECT_EQ(asked + 1, pieces);
        // Compared part by part rather than as a whole, because ownRow differs: it is set in the
        // client's copy but not in the one read from the record.
        const EndGameStats& c = ClientEndGame;
        EXPECT_EQ(c.winner, server.winner);
        EXPECT_EQ(c.fieldCount, server.fieldCount);
        EXPECT_EQ(memcmp(c.fields, server.fields, sizeof c.fields), 0);
        ASSERT_EQ(c.playerCount, 50);
        EXPECT_EQ(memcmp(c.rows, server.rows, sizeof c.rows), 0) << "player " << s->playerNumber;
        EXPECT_EQ(memcmp(c.teamTotals, server.teamTotals, sizeof c.teamTotals), 0);
        ASSERT_GE(c.ownRow, 0);
        EXPECT_EQ(c.rows[c.ownRow].player, s->playerNumber);
    }
    // Every name whole, every player once.
    std::vector<int> seen(PLAYER_SLOTS, 0);
    for (int32_t i = 0; i < server.playerCount; i++) {
        EXPECT_EQ(strlen(server.rows[i].name), 15u) << server.rows[i].name;
        // Counts rows by player number, so a player listed twice or left out shows even though the
        // total is 50.
        seen[(size_t)server.rows[i].player]++;
    }
    for (PlayerSlot* s : players)
        EXPECT_EQ(seen[(size_t)s->playerNumber], 1);
}

} // namespace
