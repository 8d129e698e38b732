// tiledatatool: a ".TIL" file split into the chunks a host sends, printed,
// and read back in order as a client reads them.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "core/bytebuf.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "terrain/polytrn.h"
#include "terrain/trnstate.h"

namespace {

TEST(TileDataTool, SplitsAListIntoChunksAndPrintsWhatAClientTakes)
{
    filestest_Setup();
    const std::string dir = test_MakeTempDir("tiledatatool");
    TileOverride list[3] = {};
    for (int i = 0; i < 3; i++) {
        list[i].x = (16 * i) << 16;
        list[i].w = -(48 << 16);
        list[i].kind = (uint8_t)(20 + i);
        list[i].orientation = 4;
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(polytrn_WriteTileInfo(list, 3, &b), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/m.til",
        std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
    bytebuf_Release(&b);

    int status = -1;
    // 44 bytes: the indices, the header and two overrides; then the third.
    std::string out = test_RunTool("tiledatatool chunks " + dir + "/m.til 44 " + dir, &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "chunk 0, 44 bytes: header 3 overrides, 0..1: (0,-48) kind 20 orientation 4; "
                              "(16,-48) kind 21 orientation 4",
             "chunk 1, 16 bytes: overrides 2..2: (32,-48) kind 22 orientation 4", "2 chunks for 3 overrides" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    out = test_RunTool("tiledatatool print " + dir + "/chunk0.bin " + dir + "/chunk1.bin", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("a client holds 3 of 3 overrides"), std::string::npos) << out;
    // Out of order the first chunk has no header to fill: refused.
    out = test_RunTool("tiledatatool print " + dir + "/chunk1.bin", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("(refused)"), std::string::npos) << out;

    ASSERT_TRUE(test_WriteFile(dir + "/bad.bin", std::string("\xff\xff\x01\x00" "0lix", 8)));
    out = test_RunTool("tiledatatool print " + dir + "/bad.bin", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("(malformed: short)"), std::string::npos) << out;
    for (const char* bad : { "tiledatatool", "tiledatatool chunks x.til", "tiledatatool chunks x.til 3",
             "tiledatatool print", "tiledatatool other" }) {
        test_RunTool(bad, &status);
        EXPECT_NE(WEXITSTATUS(status), 0) << bad;
    }
}

// The scorch-mark chunks of a join: what each carries, and whether a client
// reading them in order takes it.
TEST(TileDataTool, PrintsTheScorchMarkChunksOfAJoin)
{
    filestest_Setup();
    const std::string dir = test_MakeTempDir("tiledatatool_scorch");
    // Marks 0 and 1 of 2: slot 4 from (-12,-20) to (12,20), slot 0 from
    // (2,3) to (6,7), in whole units (16.16 on the wire).
    auto mark = [](int slot, int x0, int y0, int x1, int y1) {
        std::string m(1, (char)slot);
        for (int v : { x0, y0, x1, y1 })
            for (int j = 0; j < 4; j++)
                m += (char)(((uint32_t)v << 16) >> (8 * j));
        return m;
    };
    ASSERT_TRUE(test_WriteFile(dir + "/s0.bin", std::string("\0\0\2\0", 4) + mark(4, -12, -20, 12, 20)));
    ASSERT_TRUE(test_WriteFile(dir + "/s1.bin", std::string("\1\0\2\0", 4) + mark(0, 2, 3, 6, 7)));
    int status = -1;
    std::string out = test_RunTool("tiledatatool scorch " + dir + "/s0.bin " + dir + "/s1.bin", &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "chunk 0, 21 bytes: marks 0..0 of 2: slot 4 (-12,-20)-(12,20)",
             "chunk 1, 21 bytes: marks 1..1 of 2: slot 0 (2,3)-(6,7)", "a client holds 2 scorch marks" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The second alone goes on from nothing: refused.
    out = test_RunTool("tiledatatool scorch " + dir + "/s1.bin", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("(refused: out of order)"), std::string::npos) << out;
}

} // namespace
