#include "core/cmdline.h"

#include <thread>

#include "core/lineread.h"
#include "core/str.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

SysSwitches_t SysSwitches;

static char TitleText[16];
static char VersionText[32];
static char ShortVersionText[32];
static char BuildText[32];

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
};

static const char* const HelpLines[7] = {
    "/d             - Read resources form directory instead of pff.",
    "/r             - Record demo (single player only)",
    "/p filename    - Playback demo.",
    "/l             - Turn on error log.",
    "/s             - Turn on save scores mode.",
    "/vt\t\t\t- record tgas of playback./sys           - Get system information.",
    "/?             - Show this list.",
};

static void ShowHelp()
{
    char text[1024];
    str_Format(text, sizeof(text), "%s\n%s\n%s\n%s\n%s\n%s\n%s", HelpLines[0], HelpLines[1], HelpLines[2],
        HelpLines[3], HelpLines[4], HelpLines[5], HelpLines[6]);
    MessageBoxA(SysSettings.mainWindow, text, "Command Line Parameters", MB_OK);
}

void sys_ShowSystemInfo()
{
    // Only what is known without the system-information reader: the count of
    // processors.
    char text[256];
    str_Format(text, sizeof(text), "Num CPU's: %i", (int)std::thread::hardware_concurrency());
    MessageBoxA(SysSettings.mainWindow, text, "System Information", MB_OK);
}

const char* sys_ShortVersionText()
{
    if (!ShortVersionText[0])
        str_Format(ShortVersionText, sizeof(ShortVersionText), "V%i.%i.%i", SYS_VERSION_MAJOR,
            SYS_VERSION_MINOR, SYS_VERSION_RELEASE);
    return ShortVersionText;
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
            if (str_ICmp(token, entry.name) == 0) *entry.flag = entry.value;
        }
    }

    FillSettings();
    return 1;
}
