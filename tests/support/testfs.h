// Small helpers shared by the tests: a fresh temporary folder per test, and
// whole-file reads and writes for fixtures and logs.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

// Makes a new empty folder under the test's working folder and returns its path.
std::string test_MakeTempDir(const char* name);
// A fresh folder named after the running test, made the player's home
// (KVQ_HOME) and a data folder the file layer lets in; its path.
std::string test_MakeHome();
// A fresh folder named after the running test holding copies of the named
// files the data build made and "_VIDTEST.TXT" (no video test at start-up),
// made the working folder; "" on success, else the path of the first built
// file that is missing.
std::string test_EnterBuiltDataDir(std::initializer_list<const char*> names);
// Copies more built files into the working folder; "" or the first missing.
std::string test_CopyBuiltData(std::initializer_list<const char*> names);
// Reads a whole file ("" when it cannot be read).
std::string test_ReadFile(const std::string& path);
// Writes bytes to a file, creating folders as needed; false on failure.
bool test_WriteFile(const std::string& path, const std::string& bytes);
bool test_FileExists(const std::string& path);
// "" when /dev/null is the machine's null device (a character device 1,3),
// else why not: tests that write to it check this first and fail with it.
std::string test_DevNullProblem();
// The writer's temporary files ("*.kvqtmp") in a folder, by name.
std::vector<std::string> test_WriteLeftovers(const std::string& dir);
// Bytes from hexadecimal pairs ("14 00 00 00"); anything between pairs that
// is not a hexadecimal digit is skipped.
std::string test_Hex(const char* hex);
// Runs one of our tools (KVQ_TOOLS_DIR/args, stderr folded in): its output,
// and its exit status in *status.
std::string test_RunTool(const std::string& args, int* status);
// A loopback UDP port that no socket on this machine holds right now (0 when
// none could be had).
int test_FreeUdpPort();
// Called first in a forked child that runs a game or a server: the child is
// killed when the test program that forked it ends, so a test stopped by its
// time limit leaves nothing running that slows the tests after it.
void test_DieWithParent();
