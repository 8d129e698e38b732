// The runtime's calls upward. The runtime sits below every subsystem and
// includes none of them; where one of its services must reach a higher one
// (the timer thread pumps the mixer, the error log writes the punt log, a
// command-line switch turns the HUD off ...) it calls through this record.
// Start-up fills it (game_InstallHooks) before the first switch is parsed;
// until then, and after hooks_Reset, every entry is a harmless no-op.
#pragma once
#include <cstdint>

struct CoreHooks_t
{
    // System services. audioPump runs on the timer thread on every tick.
    void (*audioPump)();
    void (*audioDisable)(); // the main window is being destroyed
    void (*audioActivate)(int32_t active); // the application gained (1) or lost (0) the focus

    // Error log: written at shutdown while the log is on.
    void (*writePuntLog)();

    // The fatal path: end the frame and let go of the display device before
    // the box, so the box can be seen over a full-screen game.
    void (*shutdownDevice)();

    // Command-line switches that set options of higher subsystems.
    void (*startPuntLog)(); // "/PUNT.TXT"
    void (*hideHud)(); // "/NOHUD"
    void (*recordSwitch)(); // "/r"
    void (*playbackSwitch)(const char* fileName); // "/p FILE"
    void (*clearRecordSwitches)(); // a new parse starts with neither
    void (*netSetup)(); // the network's application callbacks, before any switch
    void (*devGate)(); // a developer override of the online gate is present

    // Text lookups: a triggered text goes to the console's message list.
    // Returns what the console returns; 0 by default.
    int32_t (*consoleMessage)(const char* text, int32_t colour, int32_t duration);

    // Main loop: the menu music is kept fed once a pass while it plays.
    void (*menuMusicPass)();
    // Menu history: the menu system opens a screen (with the value it is
    // reopened with, 0 when opened anew), closes the named one, and plays
    // its new-screen sound.
    void (*menuOpenScreen)(const char* name, int32_t value);
    void (*menuCloseScreen)(const char* name);
    void (*menuNewScreenSound)();

    // Loading: subsystems' long loads keep the window and the loading
    // screen alive between their steps.
    void (*loadingRefresh)();
};

extern CoreHooks_t CoreHooks;

// Every entry back to its no-op.
void hooks_Reset();
