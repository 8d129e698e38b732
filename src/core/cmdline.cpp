#include "core/cmdline.h"

#include <cstring>
#include <thread>

#include "core/str.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

SysSwitches_t SysSwitches;

static char TitleText[16];
static char VersionText[32];
static char ShortVersionText[32];
static char BuildText[32];

// A token of the command line: a span of the line, not a copy, so no length
// limit cuts a switch into something else.
struct CmdToken
{
    const char* text;
    size_t length;
};

static int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits the line at blanks into at most `cap` tokens; a token that starts
// with a double quote runs to the next one (or the end of the line) and is
// taken without its quotes. Returns the count.
static int SplitTokens(const char* line, CmdToken* tokens, int cap)
{
    int count = 0;
    const char* p = line ? line : "";
    while (count < cap) {
        while (IsBlank(*p))
            p++;
        if (!*p) break;
        const char* start;
        if (*p == '"') {
            start = ++p;
            while (*p && *p != '"')
                p++;
            tokens[count++] = { start, (size_t)(p - start) };
            if (*p) p++;
        } else {
            start = p;
            while (*p && !IsBlank(*p))
                p++;
            tokens[count++] = { start, (size_t)(p - start) };
        }
    }
    return count;
}

static int TokenIs(const CmdToken& token, const char* name)
{
    return token.length == strlen(name) && str_NICmp(token.text, name, token.length) == 0;
}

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

    CmdToken tokens[SYS_MAX_TOKENS];
    int count = SplitTokens(GetCommandLineA(), tokens, SYS_MAX_TOKENS);
    // Token 0 is the program's path, never a switch. Every switch is applied as
    // it comes, so those before "/?" or "/sys" have taken effect when it ends
    // the program.
    for (int i = 1; i < count; i++) {
        if (TokenIs(tokens[i], "/sys")) {
            sys_ShowSystemInfo();
            return 0;
        }
        if (TokenIs(tokens[i], "/?")) {
            ShowHelp();
            return 0;
        }
        for (const SwitchEntry& entry : Switches) {
            if (TokenIs(tokens[i], entry.name)) *entry.flag = entry.value;
        }
    }

    FillSettings();
    return 1;
}
