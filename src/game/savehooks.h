// The saved game's sections from every subsystem that keeps state in it.
#pragma once

// Installs them all (WinMain, with the other hooks).
void game_InstallSaveSections();
