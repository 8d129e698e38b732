// Start-up and shutdown around the main loop: game_Main runs every subsystem's
// initialisation in a fixed order, the main loop on "MainMenu", and the
// release in a fixed order. Subsystems that are not built yet take part
// through the least services of their own folders.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

struct PffArchive;
struct TextResource;

// The program's entry: hooks, switches, window, timer, game_Main, and the
// window's message pump to its end.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

// Everything between the main window's creation and the final message loop.
void game_Main(char* commandLine);
// 1 when the game can run, 0 otherwise (the main loop is then skipped).
int game_Init(char* commandLine);
// Releases what start-up set up; runs also when game_Init failed.
void game_Shutdown();

// The error string table "gameerr.bin" (NULL when it did not load).
extern TextResource* GameErrTable;
// The two archives, slots 0 and 1 of the file manager ("localres.pff",
// "resource.pff"); NULL when closed.
extern PffArchive* LocalResArchive;
extern PffArchive* ResourceArchive;

// The asset drive read from "assets.cd" (at most 2 characters, "" when none)
// and the two codes of the "CC.BIN" files.
extern char AssetDrive[3];
extern char AssetCode[3]; // first two characters of <drive>\kvlro\CC.BIN
extern uint32_t AssetCodeLocal; // second word of CC.BIN in the working folder

// Reads the two-character code of "CC.BIN" in the folder "kvlro" on the asset
// drive into the buffer, which it clears first (at most length - 1
// characters are kept; nothing when the file is missing).
void sys_ReadCcBin(char* buffer, size_t length);

// Every step of game_Init, game_Main and game_Shutdown reports its name to
// this function when one is set (tests follow the order with it).
typedef void (*StartupTraceFn)(const char* step);
void game_SetStartupTrace(StartupTraceFn trace);

// Caption of the warning start-up shows when the available page file (its low
// 20 bits cleared) is below SYS_LOW_PAGEFILE.
#define STARTUP_LOW_MEMORY_CAPTION "Korax Corps"
