// The saved game's sections from every subsystem that keeps state in it.
#pragma once

// Installs them all (WinMain, with the other hooks).
void game_InstallSaveSections();
// Called by each update right after its input pass: after a load, puts the
// random generators back where the save left them (once).
void game_ResumeSavedGenerators();
