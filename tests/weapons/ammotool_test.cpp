// ammotool: what the reader sees in a scrambled "ammo.def".
#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Runs the built ammotool on a keyed file and searches its printed text. The file is made with the
// key for ammo definitions, so readable output shows that the tool undoes it. The tool's error
// output goes into the same file as its normal output, so a failed run prints its reason with the
// assertion.
TEST(AmmoTool, PrintsDefinitionsAfterInheritance)
{
    filestest_Setup();
    std::string dir = filestest_Dir("ammotool");
    const std::string text = "ammo base\r\nvelocity 900\r\nbullet_mass 0.5\r\nend\r\n"
                             "ammo rocket\r\nkztype rounds_kz_C4\r\nkz_pieslice 91\r\neffects_table\r\n"
                             "metal sparks CLANG 0\r\nend\r\nend\r\n";
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(cfg_BuildKeyedDef(text.data(), text.size(), DEFKEY_AMMO, &b), 0);
    ASSERT_TRUE(test_WriteFile(
        dir + "/ammo.def", std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    int rc = filestest_RunTool("ammotool info " + dir + "/ammo.def > " + dir + "/out.txt 2>&1");
    std::string out = test_ReadFile(dir + "/out.txt");
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("definitions: 2"), std::string::npos) << out;
    EXPECT_NE(out.find("1 rocket"), std::string::npos) << out;
    // The first definition sets no max_age, so -1 is what there is to inherit.
    EXPECT_NE(out.find("velocity 900 max_age -1 arm_age 0 mass 0.5000"), std::string::npos) << "inherited\n"
                                                                                            << out;
    EXPECT_NE(out.find("kill zone rounds_kz_C4"), std::string::npos) << out;
    EXPECT_NE(out.find("half slice 536870880"), std::string::npos) << out; // 45 x 11930464
    EXPECT_NE(out.find("metal      particle 1 sound CLANG"), std::string::npos) << out;
    // A file that cannot be opened gives exit code 1; a call without arguments gives 2.
    EXPECT_EQ(filestest_RunTool("ammotool info " + dir + "/none.def > /dev/null 2>&1"), 1);
    EXPECT_EQ(filestest_RunTool("ammotool > /dev/null 2>&1"), 2);
}

} // namespace
