#include "core/cmdline.h"

#include <filesystem>
#include <system_error>

#include "core/errlog.h"
#include "core/file.h"
#include "core/hooks.h"
#include "core/input.h"
#include "core/lineread.h"
#include "core/loaderr.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/sysinfo.h"
#include "platform/files/files.h"
#include "platform/win32/win32.h"

SysSwitches_t SysSwitches;
SysLockKeys_t SysLockKeys;
int32_t SysPhysicalMemoryMB;

static char TitleText[16];
static char VersionText[32];
static char ShortVersionText[32];
static char BuildText[32];

// Switches that only set a flag.
struct SwitchEntry
{
    const char* name;
    int32_t* flag;
    int32_t value;
};

static const SwitchEntry Switches[] = {
    { "/D", &SysSwitches.directoryMode, 1 },
    { "/FRISK", &SysSwitches.fileLog, 1 },
    { "/noreload", &SysSwitches.noReload, 1 },
    { "/w", &SysSwitches.windowed, 1 },
    { "/BADPACKETS", &SysSwitches.badPackets, 1 },
    { "/PUNT.TXT", &SysSwitches.puntLog, 1 },
    { "/shadowmap", &SysSwitches.shadowMap, 1 },
    { "/S", &SysSwitches.saveScores, 1 },
    { "/2", &SysSwitches.secondAdapter, 1 },
    { "/NOPARTICLES", &SysSwitches.noParticles, 1 },
    { "/NOBLOOD", &SysSwitches.noBlood, 1 },
    { "/NOCASINGS", &SysSwitches.noCasings, 1 },
    { "/NOSMOKE", &SysSwitches.noSmoke, 1 },
    { "/VIDTEST", &SysSwitches.vidTest, 1 },
    { "/NOHUD", &SysSwitches.noHud, 1 },
    { "/SYSDUMP", &SysSwitches.sysDump, 1 },
    { "/NOSYSDUMP", &SysSwitches.sysDump, 0 },
    { "/STACKTRACE", &SysSwitches.stackTrace, 1 },
    { "/NOSTACKTRACE", &SysSwitches.stackTrace, 0 },
    { "/LOADBAR", &SysSwitches.loadBar, 1 },
    { "/16", &SysSwitches.colour16, 1 },
    { "/DUMP", &SysSwitches.codeDump, 1 },
    { "/l", &ErrLogEnabled, 1 }, // the help box offers it: "_errlog.txt" is written from now on
};

// One switch a line, its text in one column. "/vt" (pictures of a
// playback) is listed but not acted on in this version, and says so.
static const char* const HelpLines[] = {
    "/d             - Read resources from directory instead of pff.",
    "/r             - Record demo (single player only)",
    "/p filename    - Playback demo.",
    "/l             - Turn on error log.",
    "/s             - Turn on save scores mode.",
    "/vt            - Record TGAs of playback (not in this version).",
    "/sys           - Get system information.",
    "/?             - Show this list.",
};

static void ShowHelp()
{
    char text[1024] = "";
    for (size_t i = 0; i < sizeof HelpLines / sizeof HelpLines[0]; i++) {
        if (i) str_Append(text, sizeof text, "\n");
        str_Append(text, sizeof text, HelpLines[i]);
    }
    MessageBoxA(SysSettings.mainWindow, text, "Command Line Parameters", MB_OK);
}

void sys_SystemInfoText(char* out, size_t cap)
{
    SystemInfo info;
    sys_GetSystemInfo(&info);
    char lines[10][256];
    if (info.platformId == 1)
        str_Format(lines[0], sizeof lines[0], "OS: Windows %i.%i, %s", info.majorVersion, info.minorVersion,
            info.servicePack);
    else if (info.platformId == 2)
        str_Format(lines[0], sizeof lines[0], "OS: NT %i.%i, %s", info.majorVersion, info.minorVersion,
            info.servicePack);
    else
        lines[0][0] = 0;
    str_Format(lines[1], sizeof lines[1], "Num CPU's: %i", info.processorCount);
    str_Format(lines[2], sizeof lines[2], "CPU Vendor: %s", info.vendor);
    str_Format(lines[3], sizeof lines[3], "CPU type/family/model/stepping: %i/%i/%i/%i", info.processorType,
        info.family, info.model, info.stepping);
    if (info.cacheInfoValid)
        str_Format(lines[4], sizeof lines[4], "L1 chip cache: %iK/%iK (code/data)\nL2 chip cache: %iK",
            info.l1CodeCache, info.l1DataCache, info.l2Cache);
    else
        str_Copy(lines[4], sizeof lines[4], "chip cache: unknown");
    str_Format(lines[5], sizeof lines[5], "MMX/3DNow/SIMD: %i/%i/%i", info.mmx, info.amd3dNow, info.simd);
    str_Format(lines[6], sizeof lines[6], "Physical Mem: %iK", info.totalPhys / 1024);
    str_Format(lines[7], sizeof lines[7], "  Available: %iK", info.availPhys / 1024);
    str_Format(lines[8], sizeof lines[8], "Page File Mem: %iK", info.totalPageFile / 1024);
    str_Format(lines[9], sizeof lines[9], "  Available: %iK", info.availPageFile / 1024);
    str_Format(out, cap, "%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s", lines[0], lines[1], lines[2], lines[3], lines[4],
        lines[5], lines[6], lines[7], lines[8], lines[9]);
}

void sys_ShowSystemInfo()
{
    char text[2048];
    sys_SystemInfoText(text, sizeof text);
    MessageBoxA(SysSettings.mainWindow, text, "System Information", MB_OK);
}

const char* sys_ShortVersionText()
{
    if (!ShortVersionText[0])
        str_Format(ShortVersionText, sizeof(ShortVersionText), "V%i.%i.%i", SYS_VERSION_MAJOR,
            SYS_VERSION_MINOR, SYS_VERSION_RELEASE);
    return ShortVersionText;
}

int sys_DevOverridePresent()
{
    // The name is matched as the data folders match names (case ignored); a
    // folder, a device or a pipe of that name is not the override.
    char path[4096];
    if (plat_ResolvePath(SYS_DEV_OVERRIDE_FILE, path, sizeof path, 0) != 0) return 0;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? 1 : 0;
}

int sys_QuitWaiting()
{
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) ? 1 : 0;
}

static void SaveLockKeys()
{
    SysLockKeys.scrollLock = input_IsScrollLockOn();
    SysLockKeys.capsLock = input_IsCapsLockOn();
    SysLockKeys.numLock = input_IsNumLockOn();
    SysLockKeys.saved = 1;
}

void sys_RestoreLockKeys()
{
    if (!SysLockKeys.saved) return;
    input_SetLockKey(VK_SCROLL, SysLockKeys.scrollLock);
    input_SetLockKey(VK_NUMLOCK, SysLockKeys.numLock);
    input_SetLockKey(VK_CAPITAL, SysLockKeys.capsLock);
}

// A switch that acts at once, besides setting its flag.
static void ApplySwitch(const SwitchEntry& entry)
{
    *entry.flag = entry.value;
    if (entry.flag == &SysSwitches.fileLog) {
        file_SetLogging(1);
    } else if (entry.flag == &SysSwitches.puntLog) {
        CoreHooks.startPuntLog();
    } else if (entry.flag == &SysSwitches.noHud) {
        CoreHooks.hideHud();
    } else if (entry.flag == &SysSwitches.sysDump) {
        sys_EnableDump(entry.value);
    }
}

// The heap sizes, texts and clock values every later stage relies on.
static void FillSettings()
{
    SysSettings.tempHeapSize = 2 * 1024 * 1024;
    SysSettings.sysHeapSize = 1 * 1024 * 1024;
    SysSettings.mainHeapSize = 0x6000000; // 96 MB
    SysSettings.timerPeriod = 50; // WinMain replaces it with 33

    str_Copy(TitleText, sizeof(TitleText), "Korax Corps, ");
    str_Format(VersionText, sizeof(VersionText), "V%i.%i.%i.%i", SYS_VERSION_MAJOR, SYS_VERSION_MINOR,
        SYS_VERSION_RELEASE, SYS_VERSION_BUILD);
    str_Format(BuildText, sizeof(BuildText), "%s%i_%i_%i_%i", "R", SYS_VERSION_MAJOR, SYS_VERSION_MINOR,
        SYS_VERSION_RELEASE, SYS_VERSION_BUILD);
    SysSettings.titleText = TitleText;
    SysSettings.versionText = VersionText;
    SysSettings.buildText = BuildText;

    SysClock.tickIncrement = 1;
    sys_SetDumpFileName("SYSDUMP.TXT");
}

int sys_ParseCommandLine()
{
    SysSwitches = {};
    SysSwitches.sysDump = 1;
    SysSwitches.stackTrace = 1;
    ErrLogEnabled = 0;
    CoreHooks.clearRecordSwitches();

    CoreHooks.netSetup();
    SaveLockKeys();
    // Pressing Num Lock pumps the messages, which would take a waiting quit.
    int quit = sys_QuitWaiting();
    input_SetNumLock(1);
    if (quit && !sys_QuitWaiting()) PostQuitMessage(0);
    mem_SampleWatermark();

    // The definition-file tokeniser: blanks (and commas) separate, quotes keep
    // a path with blanks whole, at most 30 tokens.
    TokenLine line;
    cfg_TokenizeLine(&line, GetCommandLineA());
    // Token 0 is the program's path, never a switch. Every switch is applied as
    // it comes, so those before "/?" or "/sys" have taken effect when it ends
    // the program.
    for (int i = 1; i < line.count; i++) {
        const char* token = line.tokens[i];
        if (str_ICmp(token, "/sys") == 0) {
            sys_ShowSystemInfo();
            return 0;
        }
        if (str_ICmp(token, "/?") == 0) {
            ShowHelp();
            return 0;
        }
        for (const SwitchEntry& entry : Switches) {
            if (str_ICmp(token, entry.name) == 0) ApplySwitch(entry);
        }
        // The help box offers these two: mission start reads them.
        if (str_ICmp(token, "/r") == 0) CoreHooks.recordSwitch();
        if (str_ICmp(token, "/p") == 0 && i + 1 < line.count) CoreHooks.playbackSwitch(line.tokens[++i]);
    }

    if (sys_DevOverridePresent()) CoreHooks.devGate();

    FillSettings();

    SystemInfo info;
    sys_GetSystemInfo(&info);
    SysPhysicalMemoryMB = (int32_t)(((int64_t)info.totalPhys + 0xC0000) >> 20);
    if (!info.mmx) sys_EarlyError(EARLYERR_NO_MMX);
    return 1;
}
