// The packet tool prints what the reader sees: header, messages, resend
// entries, and where a message runs past the end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/files_env.h"
#include "support/testfs.h"

namespace {

std::string Dump(const std::string& dir, const std::string& name, const std::string& bytes, const char* option = "")
{
    std::string path = dir + "/" + name;
    EXPECT_TRUE(test_WriteFile(path, bytes));
    std::string out = path + ".txt";
    EXPECT_EQ(filestest_RunTool(std::string("packetdump ") + option + " " + path + " > " + out), 0);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PacketDump, MessagesResendsAndDamage)
{
    std::string dir = filestest_Dir("packetdump");
    // sequence 2, ack 1; reliable id 20 "hi"; id 21 whose length 9 runs past the end
    std::string text = Dump(dir, "one", std::string("\x02\0\0\0\x01\0\0\0\x90\x14\x02hi\x80\x15\x09x", 17));
    EXPECT_NE(text.find("sequence 2, ack 1, 9 bytes of messages"), std::string::npos) << text;
    EXPECT_NE(text.find("id  20 flags 0x90 reliable   length    2: 68 69  |hi|"), std::string::npos) << text;
    EXPECT_NE(text.find("at byte 5: message runs past the end"), std::string::npos) << text;

    text = Dump(dir, "ask", std::string("\0\0\0\0\x03\0\0\0\x04\0\0\0\0\0\0\0", 16));
    EXPECT_NE(text.find("resend request, ack 3, 2 entries: 4 0"), std::string::npos) << text;

    // A loopback buffer: two records, the second cut short.
    text = Dump(dir, "records", std::string("\x08\0\0\0\x01\0\0\0\0\0\0\0\x20\0\0\0\x01", 17), "--records");
    EXPECT_NE(text.find("record 1:\n  sequence 1, ack 0, 0 bytes of messages"), std::string::npos) << text;
    EXPECT_NE(text.find("record 2: length 32 runs past the end of the file"), std::string::npos) << text;
}

} // namespace
