// A fixture for tests of the window procedure and the input modules: a fresh
// platform, the main window made the way the program makes it, a small main
// heap, and a clear keyboard and mouse.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32.h"

// Gives the process the command line `args` (program path first), as the
// loader would, and parses it with sys_ParseCommandLine.
int test_ParseCommandLine(std::vector<std::string> args);

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Handles every waiting message through sys_PumpMessages; returns its result
    // (non-zero once WM_QUIT was met).
    int Pump();

    HWND main = nullptr;
};
