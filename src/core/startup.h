// Start-up and shutdown around the main loop.
//
// For now start-up does only what the main loop and the stand-in main menu
// need: the three heaps, a clear keyboard, the window's close hook, the
// windowed switch. The subsystems join game_Init and game_Shutdown in their
// fixed order as they are built.
#pragma once

// Everything between the main window's creation and the final message loop.
void game_Main(char* commandLine);
// 1 when the game can run, 0 otherwise (the main loop is then skipped).
int game_Init(char* commandLine);
// Releases what start-up set up; runs also when game_Init failed.
void game_Shutdown();
