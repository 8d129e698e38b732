// The command line and the system settings it fills: heap sizes, version
// texts, the switches that later stages of start-up test, the lock-key states
// restored at shutdown and the developer override of the online gate.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    SYS_VERSION_MAJOR = 1,
    SYS_VERSION_MINOR = 2,
    SYS_VERSION_RELEASE = 0,
    SYS_VERSION_BUILD = 4,
    SYS_VERSION_NUMBER = 0x01020004, // one byte each, major first
};

// The switches given on the command line (all 0 unless noted).
struct SysSwitches_t
{
    int32_t directoryMode; // "/D": resources from folders instead of archives
    int32_t fileLog; // "/FRISK": log every loaded file
    int32_t noReload; // "/noreload"
    int32_t windowed; // "/w": run in a window
    int32_t badPackets; // "/BADPACKETS"
    int32_t puntLog; // "/PUNT.TXT": removed-player log
    int32_t shadowMap; // "/shadowmap": rebuild the terrain's shadow map
    int32_t saveScores; // "/S"
    int32_t secondAdapter; // "/2": 3-D adapter index 1
    int32_t noParticles; // "/NOPARTICLES"
    int32_t noBlood; // "/NOBLOOD"
    int32_t noCasings; // "/NOCASINGS"
    int32_t noSmoke; // "/NOSMOKE"
    int32_t vidTest; // "/VIDTEST"
    int32_t noHud; // "/NOHUD"
    int32_t sysDump; // "/SYSDUMP" 1 (default), "/NOSYSDUMP" 0: exception reports
    int32_t stackTrace; // "/STACKTRACE" 1 (default), "/NOSTACKTRACE" 0
    int32_t loadBar; // "/LOADBAR": loading screen shows its percentage
    int32_t colour16; // "/16": 16-bit colour
    int32_t codeDump; // "/DUMP"
};
extern SysSwitches_t SysSwitches;

// Lock toggles as the command-line stage found them (1 on).
struct SysLockKeys_t
{
    int32_t scrollLock;
    int32_t capsLock;
    int32_t numLock;
    int32_t saved; // 1 once taken
};
extern SysLockKeys_t SysLockKeys;

// Physical memory in whole megabytes ((bytes + 0xC0000) >> 20), for the
// configuration's detail defaults.
extern int32_t SysPhysicalMemoryMB;

// Hands the network library its identity and pump, saves the lock keys and
// turns Num Lock on, samples the memory, applies the switches of
// GetCommandLineA(), takes the developer override and fills the system
// settings. 1 = go on; 0 = end the program ("/?" or "/sys" showed their box;
// the switches before it have taken effect).
int sys_ParseCommandLine();

// 1 when a quit request (WM_QUIT) waits in this thread's queue; it stays
// there. Start-up's pumps use it so that a quit that arrives while starting
// (the window closed, Ctrl-C) reaches the main menu instead of being lost.
int sys_QuitWaiting();

// Shutdown: Scroll Lock, Num Lock and Caps Lock back to their states at start.
void sys_RestoreLockKeys();

// The "/sys" box; its text is built by sys_SystemInfoText.
void sys_ShowSystemInfo();
void sys_SystemInfoText(char* out, size_t cap);

// Short version "V1.2.0" shown by the front end.
const char* sys_ShortVersionText();

// The developer override file: a regular file of that name (case ignored) in
// the working folder points the online gate at the developer address.
#define SYS_DEV_OVERRIDE_FILE "_devvexa.txt"
// 1 when the working folder holds the override file as a regular file.
int sys_DevOverridePresent();
