// Blocks sent in pieces: which piece the server answers a request with, and
// what a client does with pieces that start over, follow on, or do not fit.
#include "mp/datablock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/msgids.h"

namespace {

TEST(BlockAnswer, TheOffsetCountsOnlyForTheCurrentBlockAndStaysInside)
{
    const struct
    {
        uint32_t id;
        int32_t offset;
        int32_t at, length;
    } cases[] = {
        { 4, 0, 0, 200 },
        { 4, 200, 200, 100 },
        { 4, 290, 290, 10 },
        { 3, 200, 0, 200 }, // a stale id starts over
        { 4, 999, 300, 0 },
        { 4, -5, 0, 200 },
    };
    for (const auto& c : cases) {
        BlockRequest r = { c.id, c.offset };
        int32_t at = -1, length = -1;
        block_AnswerRange(&r, 4, 300, &at, &length);
        EXPECT_EQ(at, c.at) << c.id << " " << c.offset;
        EXPECT_EQ(length, c.length) << c.id << " " << c.offset;
    }
    // A request with no body, or a cut one, reads its missing fields as 0.
    BlockRequest r;
    block_ReadRequest(nullptr, 0, &r);
    EXPECT_EQ(r.id, 0u);
    EXPECT_EQ(r.offset, 0);
    const uint8_t six[6] = { 9, 0, 0, 0, 1, 2 };
    block_ReadRequest(six, 6, &r);
    EXPECT_EQ(r.id, 9u);
    EXPECT_EQ(r.offset, 0);
}

class BlockClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client_Init();
        client_ResetBlocks();
        client_ClearSent();
    }
    void TearDown() override
    {
        client_Shutdown();
        bytebuf_Release(&ClientBlocks.data);
    }
    static void Block(uint32_t id, uint32_t total, uint32_t offset, const std::string& data)
    {
        uint8_t buf[BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA];
        int32_t n = block_WriteChunk(
            buf, sizeof buf, id, total, offset, (const uint8_t*)data.data(), (int32_t)data.size());
        ASSERT_GT(n, 0);
        client_OnBlockChunk(nullptr, buf, n);
    }
    static std::string Held()
    {
        return std::string(
            (const char*)bytebuf_GetData(&ClientBlocks.data), (size_t)bytebuf_GetSize(&ClientBlocks.data));
    }
};

TEST_F(BlockClientTest, PiecesFollowOnAndAnOffsetOfZeroStartsOver)
{
    Block(5, 8, 0, "abcd");
    EXPECT_EQ(ClientBlocks.dataComplete, 0);
    ASSERT_EQ(client_SentCount(), 1);
    const ClientSentMessage* ask = client_SentMessage(0);
    EXPECT_EQ(ask->id, CS_BLOCK_REQUEST);
    ASSERT_EQ(ask->length, 8);
    EXPECT_EQ(le_U32(ask->data), 5u);
    EXPECT_EQ(le_U32(ask->data + 4), 4u);
    // A new block begins while the first is under way: the buffer is emptied.
    Block(6, 3, 0, "xyz");
    EXPECT_EQ(ClientBlocks.dataComplete, 1);
    EXPECT_EQ(Held(), "xyz");
    EXPECT_EQ(ClientBlocks.dropped, 0);
}

TEST_F(BlockClientTest, PiecesThatDoNotFitTheirBlockAreRefused)
{
    Block(5, 8, 0, "abcd");
    const struct
    {
        const char* what;
        uint32_t id, total, offset;
        std::string data;
    } cases[] = {
        { "past the total", 5, 8, 4, "efghi" },
        { "a gap", 5, 8, 6, "gh" },
        { "another block's piece", 7, 8, 4, "efgh" },
        { "another total", 5, 9, 4, "efgh" },
        { "offset past the total", 5, 8, 9, "" },
        { "too large a block", 8, CLIENT_BLOCK_MAX + 1, 0, "a" },
    };
    int32_t dropped = 0;
    for (const auto& c : cases) {
        Block(c.id, c.total, c.offset, c.data);
        EXPECT_EQ(ClientBlocks.dropped, ++dropped) << c.what;
        EXPECT_EQ(Held(), "abcd") << c.what;
        EXPECT_EQ(ClientBlocks.dataComplete, 0) << c.what;
    }
    // A head cut short, or more data than a piece carries.
    uint8_t head[11] = {};
    client_OnBlockChunk(nullptr, head, sizeof head);
    std::vector<uint8_t> big(BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA + 1, 0);
    client_OnBlockChunk(nullptr, big.data(), (int32_t)big.size());
    EXPECT_EQ(ClientBlocks.dropped, dropped + 2);
    Block(5, 8, 4, "efgh");
    EXPECT_EQ(ClientBlocks.dataComplete, 1);
    EXPECT_EQ(Held(), "abcdefgh");
}

TEST_F(BlockClientTest, TheSettingsBlockIsWholeAt176BytesAndNamesItsTexts)
{
    uint8_t block[SETTINGS_BLOCK_BYTES] = {};
    memcpy(block + 48, "Friday", 7);
    memcpy(block + 80, "m05.bms", 8);
    memset(block + 112, 't', 32); // no NUL in its field: cut to 31
    uint8_t buf[BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA];
    int32_t n = block_WriteChunk(buf, sizeof buf, 2, SETTINGS_BLOCK_BYTES, 0, block, 100);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.settingsComplete, 0);
    ASSERT_EQ(client_SentCount(), 1);
    EXPECT_EQ(client_SentMessage(0)->id, CS_SETTINGS_REQUEST);
    EXPECT_EQ(le_U32(client_SentMessage(0)->data + 4), 100u);
    // Any other total is not the settings block.
    n = block_WriteChunk(buf, sizeof buf, 2, 177, 100, block + 100, 76);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.dropped, 1);
    n = block_WriteChunk(buf, sizeof buf, 2, SETTINGS_BLOCK_BYTES, 100, block + 100, 76);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.settingsComplete, 1);
    EXPECT_EQ(memcmp(ClientBlocks.settings, block, sizeof block), 0);
    EXPECT_STREQ(ClientBlocks.serverDescription, "Friday");
    EXPECT_STREQ(ClientBlocks.missionName, "m05.bms");
    EXPECT_EQ(std::string(ClientBlocks.thirdText), std::string(31, 't'));
}

TEST_F(BlockClientTest, SettingsPiecesMustStartTheBlockOrFollowWhatIsHeld)
{
    uint8_t block[SETTINGS_BLOCK_BYTES];
    memset(block, 'x', sizeof block);
    uint8_t buf[BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA];
    // The last piece with nothing before it (the fresh id is 0, as this one's).
    int32_t n = block_WriteChunk(buf, sizeof buf, 0, SETTINGS_BLOCK_BYTES, 100, block + 100, 76);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.dropped, 1);
    EXPECT_EQ(ClientBlocks.settingsComplete, 0);
    // The start, then a piece past what is held.
    n = block_WriteChunk(buf, sizeof buf, 3, SETTINGS_BLOCK_BYTES, 0, block, 100);
    client_OnSettingsChunk(nullptr, buf, n);
    n = block_WriteChunk(buf, sizeof buf, 3, SETTINGS_BLOCK_BYTES, 150, block + 150, 26);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.dropped, 2);
    EXPECT_EQ(ClientBlocks.settingsComplete, 0);
    // A piece that overlaps what is held and ends the block completes it.
    n = block_WriteChunk(buf, sizeof buf, 3, SETTINGS_BLOCK_BYTES, 90, block + 90, 86);
    client_OnSettingsChunk(nullptr, buf, n);
    EXPECT_EQ(ClientBlocks.dropped, 2);
    EXPECT_EQ(ClientBlocks.settingsComplete, 1);
    EXPECT_EQ(memcmp(ClientBlocks.settings, block, sizeof block), 0);
}

} // namespace
