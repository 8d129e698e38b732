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

} // namespace
