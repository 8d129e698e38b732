// ffbtool: the force-feedback mirror printed as an outside program reads it.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/testfs.h"

namespace {

// Runs ffbtool on two files of the fuzz corpus: a whole mirror must print its decoded fields, and
// one cut short must be refused.
TEST(FfbTool, PrintsAMirrorAndRefusesAShortOne)
{
    // Editing the corpus file "hit" or "short" changes what is expected here.
    const std::string corpus = std::string(KVQ_SOURCE_DIR) + "/fuzz/corpus/ffbmirror_fuzz/";
    int status = -1;
    std::string out = test_RunTool("ffbtool " + corpus + "hit", &status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    for (const char* line : { "attitude roll 0x01000000 pitch 0x00000000 yaw 0x00000000\n",
             "hit strength 4096 direction 0x40000000\n", "rotor 0 engine 32768\n",
             "triggers hit 255 R 0 F1 0 F2 0 F3 0 W1 0 W2 0\n", "rumble A 1 B 0 C 0\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    out = test_RunTool("ffbtool " + corpus + "short", &status);
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    // Both sizes are matched, so a failure for another reason does not pass.
    EXPECT_NE(out.find("20 bytes: the mirror is 44"), std::string::npos) << out;
}

} // namespace
