// The command line and the system settings it fills: heap sizes, version
// texts, and the switches that later stages of start-up test.
#pragma once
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

// Fills the system settings and reads the switches of GetCommandLineA().
// 1 = go on; 0 = end the program ("/?" or "/sys" showed their box).
int sys_ParseCommandLine();

// The "/sys" box.
void sys_ShowSystemInfo();

// Short version "V1.2.0" shown by the front end.
const char* sys_ShortVersionText();
