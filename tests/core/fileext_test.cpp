/*
 * Checks the helpers that test and replace a file name's extension, and the pair that scrambles
 * and restores a buffer under a key. They work on strings and buffers in memory, so no file is
 * touched. An extension starts at the first dot after the last folder separator, for testing and
 * replacing alike. Replacing and scrambling change the caller's buffer in place, which is why the
 * tests hand over copies.
 */
#include "core/fileext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/str.h"

namespace {

TEST(FileExtension, HasExtension)
{
    struct {
        const char* name;
        const char* ext;
        // Two null arguments count as a match, and a single null does not. An empty extension
        // matches a name that has none.
        int result;
    } cases[] = {
        {"mission.msn", ".msn", 1},
        {"MISSION.MSN", ".msn", 1},
        {"archive.tar.gz", ".tar.gz", 1},  // from the first dot
        {"archive.tar.gz", ".gz", 0},
        {"noext", ".txt", 0},
        {"noext", "", 1},
        {"../maps/m1.msn", ".msn", 1},  // a dot in a folder is not an extension
        {"data\\v1.2\\file.pcx", ".pcx", 1},
        {nullptr, nullptr, 1},
        {nullptr, ".txt", 0},
        {"a.txt", nullptr, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(file_HasExtension(c.name, c.ext), c.result)
            << (c.name ? c.name : "NULL") << " " << (c.ext ? c.ext : "NULL");
}

TEST(FileExtension, SetExtension)
{
    struct {
        const char* name;
        // Given without its dot, unlike the extension passed to file_HasExtension; the helper adds
        // the dot.
        const char* ext;
        const char* result;
    } cases[] = {
        {"mission.msn", "cin", "mission.cin"},
        {"shot", "pcx", "shot.pcx"},
        {"a.tar.gz", "txt", "a.txt"},
        {"../maps/m1.msn", "cin", "../maps/m1.cin"},
        {"./shot", "tga", "./shot.tga"},
        {"name.", "pcx", "name.pcx"},
    };
    for (auto& c : cases) {
        char buf[64];
        ASSERT_EQ(str_Copy(buf, sizeof buf, c.name), 0);
        EXPECT_EQ(file_SetExtension(buf, sizeof buf, c.ext), 0);
        EXPECT_STREQ(buf, c.result);
    }
}

TEST(FileExtension, SetExtensionRefusesWhatDoesNotFit)
{
    char buf[9] = "shot.p";
    EXPECT_EQ(file_SetExtension(buf, sizeof buf, "pcx"), 0);  // "shot.pcx" and its terminator fill 9
    EXPECT_STREQ(buf, "shot.pcx");
    // "shot.tga2" needs 10 bytes with its terminator and the buffer has 9.
    EXPECT_EQ(file_SetExtension(buf, sizeof buf, "tga2"), -1);
    EXPECT_STREQ(buf, "shot.pcx");  // untouched
    char noDot[6] = "abcde";
    EXPECT_EQ(file_SetExtension(noDot, sizeof noDot, "x"), -1);
    EXPECT_STREQ(noDot, "abcde");
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // There is no terminator within the 4 bytes, so the helper has to stop at the given size and
    // refuse.
    EXPECT_EQ(file_SetExtension(unterminated, sizeof unterminated, "x"), -1);
    EXPECT_EQ(file_SetExtension(nullptr, 10, "x"), -1);
}

TEST(FileScramble, DescrambleRestoresWhatScrambleMade)
{
    std::string plain = "emitter smoke\n  rate 12\n  life 2.5\n";
    std::string buf = plain;
    EXPECT_EQ(file_Scramble(buf.data(), (int32_t)buf.size(), 0x1234ABCD), 1);
    EXPECT_NE(buf, plain);
    std::string other = plain;
    // The key is one higher than the first, and the output must already differ.
    file_Scramble(other.data(), (int32_t)other.size(), 0x1234ABCE);
    EXPECT_NE(other, buf);  // the key matters
    EXPECT_EQ(file_Descramble(buf.data(), (int32_t)buf.size(), 0x1234ABCD), 1);
    EXPECT_EQ(buf, plain);

    // A null buffer and sizes of zero or below are refused with 0, and the restored text stays as
    // it was.
    EXPECT_EQ(file_Descramble(nullptr, 10, 1), 0);
    EXPECT_EQ(file_Descramble(buf.data(), 0, 1), 0);
    EXPECT_EQ(file_Descramble(buf.data(), -5, 1), 0);
    EXPECT_EQ(buf, plain);
}

}  // namespace
