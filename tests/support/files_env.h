// Set-up shared by the tests of files, archives, tables and readers: the
// program heaps (made once per test program) and runs of the data tools.
#pragma once
#include <string>

// Creates the main, TEMPMEM and SYSMEM heaps at the game's sizes unless
// they exist, and resets the file manager.
void filestest_Setup();
// Runs a data tool of the build ("pfftool pack a b"); its exit code. Output
// goes to the test's log.
int filestest_RunTool(const std::string& commandLine);
// Makes tmp/<name>/ under the working folder and returns that relative path.
std::string filestest_Dir(const char* name);
struct TextResource;
// Compiles a string-table source ("[Section]\r\nKEY=text\r\n...") with the
// strtable tool into dir/name.bin and loads it; null when either fails.
TextResource* filestest_CompileStrings(const std::string& dir, const char* name, const std::string& source);
