#include "terrain/tiledata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/mem.h"
#include "support/files_env.h"
#include "terrain/trnmaps.h"
#include "terrain/trnstate.h"

namespace {

class TileDataTest : public ::testing::Test
{
protected:
    std::vector<TileOverride> list;
    void SetUp() override
    {
        filestest_Setup();
        for (int32_t i = 0; i < 5; i++) {
            TileOverride o {};
            o.x = (16 * i) << 16;
            o.w = -(32 << 16);
            o.kind = (uint8_t)(10 + i);
            o.orientation = (uint8_t)(i & 7);
            list.push_back(o);
        }
        Host(5);
    }
    void TearDown() override
    {
        Terrain.overrides = nullptr;
        Terrain.overrideCount = 0;
        polytrn_FreeMaps();
    }
    // The host's loaded list: the first n of the five.
    void Host(int32_t n)
    {
        Terrain.tileInfoData = nullptr;
        Terrain.overrides = list.data();
        Terrain.overrideCount = n;
    }
    // Every chunk the host sends with buffers of that size.
    static std::vector<std::vector<uint8_t>> Send(int32_t size)
    {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> buffer((size_t)size);
        int16_t cursor = 0;
        int32_t written = -1;
        while (polytrn_WriteTileDataChunk(buffer.data(), size, &cursor, &written) == 0) {
            out.emplace_back(buffer.begin(), buffer.begin() + written);
            if (out.size() > 100) break;
        }
        EXPECT_EQ(written, 0) << "the last call writes nothing";
        return out;
    }
    // The client's side: the host's list gone, the chunks read in order.
    static std::vector<int> Receive(const std::vector<std::vector<uint8_t>>& chunks)
    {
        Terrain.overrides = nullptr;
        Terrain.overrideCount = 0;
        std::vector<int> results;
        for (const auto& c : chunks)
            results.push_back(polytrn_ReadTileDataChunk(c.data(), (int32_t)c.size()));
        return results;
    }
};

TEST_F(TileDataTest, TheHeaderChunkCarriesTheFileHeaderAndTheFirstOverrides)
{
    // 44 bytes: indices, header, two overrides.
    const auto chunks = Send(44);
    ASSERT_EQ(chunks.size(), 2u);
    const uint8_t head[] = {
        0xFF, 0xFF, 2, 0, // start -1: the header follows; end 2
        '0', 'l', 'i', 't', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // magic, count 5, two words
        0, 0, 0, 0, 0, 0, 0xE0, 0xFF, 10, 0, 0, 0, // x 0, w -32 units, kind 10, orientation 0
        0, 0, 16, 0, 0, 0, 0xE0, 0xFF, 11, 1, 0, 0, // x 16 units, kind 11, orientation 1
    };
    ASSERT_EQ(chunks[0].size(), sizeof head);
    EXPECT_EQ(memcmp(chunks[0].data(), head, sizeof head), 0);
    // The rest: start 2, end 5, three overrides.
    ASSERT_EQ(chunks[1].size(), 4u + 36u);
    EXPECT_EQ(chunks[1][0], 2);
    EXPECT_EQ(chunks[1][2], 5);

    EXPECT_EQ(Receive(chunks), (std::vector<int> { 0, 0 }));
    ASSERT_EQ(Terrain.overrideCount, 5);
    EXPECT_EQ(polytrn_TileDataExpected(), 5);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(Terrain.overrides[i].x, list[(size_t)i].x);
        EXPECT_EQ(Terrain.overrides[i].w, list[(size_t)i].w);
        EXPECT_EQ(Terrain.overrides[i].kind, list[(size_t)i].kind);
        EXPECT_EQ(Terrain.overrides[i].orientation, list[(size_t)i].orientation);
    }
}

TEST_F(TileDataTest, BufferSizesDecideWhatAChunkCarries)
{
    struct Case
    {
        int32_t size;
        size_t chunks;
        int32_t firstStart, firstEnd; // the first chunk's indices
    } cases[] = {
        { 19, 5, 0, 1 }, // never the header: one override a chunk
        // Room for the header but not an override with it: sending the
        // header alone would leave the cursor at 0 for ever.
        { 20, 0, 0, 0 },
        { 31, 0, 0, 0 },
        { 32, 3, -1, 1 }, // then 28 bytes: two overrides a chunk
        { 1000, 1, -1, 5 },
    };
    for (const Case& c : cases) {
        Host(5);
        const auto chunks = Send(c.size);
        ASSERT_EQ(chunks.size(), c.chunks) << c.size;
        if (chunks.empty()) continue;
        EXPECT_EQ((int16_t)(chunks[0][0] | chunks[0][1] << 8), c.firstStart) << c.size;
        EXPECT_EQ((int16_t)(chunks[0][2] | chunks[0][3] << 8), c.firstEnd) << c.size;
        const std::vector<int> results = Receive(chunks);
        if (c.firstStart == -1) {
            EXPECT_EQ(results, std::vector<int>(c.chunks, 0)) << c.size;
            EXPECT_EQ(Terrain.overrideCount, 5) << c.size;
        } else {
            // Without a header the client has nothing to fill.
            EXPECT_EQ(results, std::vector<int>(c.chunks, 1)) << c.size;
        }
        polytrn_FreeMaps();
    }
    // An empty list goes as one header chunk; then there is nothing more.
    Host(0);
    const auto empty = Send(64);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].size(), 20u);
    EXPECT_EQ(Receive(empty), std::vector<int> { 0 });
    EXPECT_EQ(Terrain.overrideCount, 0);
    // Nothing loaded: nothing to send.
    Terrain.overrides = nullptr;
    uint8_t buffer[64];
    int16_t cursor = 0;
    int32_t written = 7;
    EXPECT_EQ(polytrn_WriteTileDataChunk(buffer, 64, &cursor, &written), 1);
    EXPECT_EQ(written, 0);
}

TEST_F(TileDataTest, ClientsRefuseChunksThatDoNotFitTheList)
{
    const auto chunks = Send(44);
    ASSERT_EQ(chunks.size(), 2u);
    Receive({});
    auto with = [](std::vector<uint8_t> c, size_t at, uint8_t v) {
        c[at] = v;
        return c;
    };
    // Before any header chunk.
    EXPECT_EQ(polytrn_ReadTileDataChunk(chunks[1].data(), (int32_t)chunks[1].size()), 1);
    const std::vector<std::vector<uint8_t>> refusedHeaders = {
        with(chunks[0], 4, 'X'), // magic
        with(with(chunks[0], 11, 0x80), 8, 0), // negative count
        with(with(chunks[0], 9, 0x80), 8, 0), // 32768: past what the indices reach
        with(chunks[0], 2, 6), // an end past the count
        std::vector<uint8_t>(chunks[0].begin(), chunks[0].end() - 1), // an override cut short
        std::vector<uint8_t>(chunks[0].begin(), chunks[0].begin() + 19), // a header cut short
        std::vector<uint8_t>(chunks[0].begin(), chunks[0].begin() + 3),
    };
    for (const auto& c : refusedHeaders) {
        EXPECT_EQ(polytrn_ReadTileDataChunk(c.data(), (int32_t)c.size()), 1);
        EXPECT_EQ(Terrain.overrides, nullptr) << "nothing written";
    }
    EXPECT_EQ(polytrn_ReadTileDataChunk(nullptr, 40), 1);
    ASSERT_EQ(polytrn_ReadTileDataChunk(chunks[0].data(), (int32_t)chunks[0].size()), 0);
    EXPECT_EQ(Terrain.overrideCount, 2);
    EXPECT_EQ(polytrn_ReadTileDataChunk(with(with(chunks[1], 0, 0xFE), 1, 0xFF).data(), 40), 1) << "start -2";
    EXPECT_EQ(polytrn_ReadTileDataChunk(with(chunks[1], 2, 6).data(), 40), 1) << "end past the count";
    // A chunk whose first index is not below its end copies nothing.
    EXPECT_EQ(polytrn_ReadTileDataChunk(with(chunks[1], 2, 2).data(), 40), 0);
    EXPECT_EQ(Terrain.overrideCount, 2);
    // The same chunk twice counts its overrides once.
    EXPECT_EQ(polytrn_ReadTileDataChunk(chunks[1].data(), 40), 0);
    EXPECT_EQ(polytrn_ReadTileDataChunk(chunks[1].data(), 40), 0);
    EXPECT_EQ(Terrain.overrideCount, 5);
    // Once the terrain freed its data, the old list takes no more chunks.
    polytrn_FreeMaps();
    EXPECT_EQ(polytrn_ReadTileDataChunk(chunks[1].data(), 40), 1);
    const void* blob = &blob;
    int32_t blobSize = 9;
    polytrn_GetTileDataBlob(&blob, &blobSize);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(blobSize, 0);
}

} // namespace
