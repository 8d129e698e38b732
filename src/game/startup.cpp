#include "game/startup.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/codedump.h"
#include "core/errlog.h"
#include "core/ffb.h"
#include "core/file.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/joystick.h"
#include "core/kbdevice.h"
#include "core/lineread.h"
#include "core/loaderr.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/pff.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/sysinfo.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/vidopts.h"
#include "frontend/frontend.h"
#include "frontend/keys.h"
#include "frontend/mpgame.h"
#include "frontend/profile.h"
#include "game/display.h"
#include "game/hooks.h"
#include "game/vidtest.h"
#include "gfx/ghw.h"
#include "hud/hud.h"
#include "mission/movie.h"
#include "mission/score.h"
#include "mp/bans.h"
#include "mp/client.h"
#include "mp/gatequery.h"
#include "mp/server.h"
#include "net/net.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "soldiers/anim.h"
#include "soldiers/charattr.h"
#include "soldiers/command.h"
#include "soldiers/org.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/ctrltype.h"
#include "weapons/loadout.h"
#include "weapons/powerup.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

TextResource* GameErrTable;
PffArchive* LocalResArchive;
PffArchive* ResourceArchive;
char AssetDrive[3];
char AssetCode[3];
uint32_t AssetCodeLocal;

static StartupTraceFn s_trace;

void game_SetStartupTrace(StartupTraceFn trace)
{
    s_trace = trace;
}

static void Trace(const char* step)
{
    if (s_trace) s_trace(step);
    plat_StartupMark(step);
}

static const char kAssetFolder[] = "kvlro";
static const char kLowMemoryText[]
    = "Warning:  Your Windows Virtual Memory swap file is less than the minimum recommended size of 140Mb\r\n"
      "You may have to reduce video detail settings in the game in order to play the game.\r\n"
      "Please refer to the README.TXT for more information.";
// The crash box when no report was written (until the crash report exists,
// always): it must not point the player to a file that is not there.
static const char kCrashNoReportText[] = "The game stopped on an error. No crash report was written.";

// ---- asset drive and codes ---------------------------------------------------------------

// At most `count` bytes of a disk file in the working folder (or under the
// asset drive); the number read, 0 when it cannot be opened.
static size_t ReadHead(const char* name, void* out, size_t count)
{
    FILE* f = plat_FOpen(name, "rb");
    if (!f) return 0;
    size_t got = fread(out, 1, count, f);
    fclose(f);
    return got;
}

static void ReadAssetDrive()
{
    memset(AssetDrive, 0, sizeof AssetDrive);
    ReadHead("assets.cd", AssetDrive, sizeof AssetDrive - 1);
    AssetDrive[sizeof AssetDrive - 1] = 0;
    str_Copy(MovieAssetDrive, sizeof MovieAssetDrive, AssetDrive); // the movie launcher's second place
}

void sys_ReadCcBin(char* buffer, size_t length)
{
    if (!buffer || length == 0) return;
    memset(buffer, 0, length);
    char path[260];
    if (str_Format(path, sizeof path, "%s\\%s\\%s", AssetDrive, kAssetFolder, "CC.BIN") != 0) return;
    ReadHead(path, buffer, length - 1 < 2 ? length - 1 : 2);
}

static void ReadAssetCodes()
{
    sys_ReadCcBin(AssetCode, sizeof AssetCode);
    sys_ReadCcBin(GameCodeText, sizeof GameCodeText);
    // Two 32-bit words; the second is the code.
    uint8_t words[8];
    AssetCodeLocal = ReadHead("CC.BIN", words, sizeof words) == sizeof words ? le_U32(words + 4) : 0;
}

// ---- archives -----------------------------------------------------------------------------

// The archive in the working folder, else in the asset folder on the asset drive.
static PffArchive* OpenArchive(const char* name)
{
    PffArchive* archive = pff_Open(name);
    if (archive) return archive;
    char folder[260], path[260];
    if (str_Format(folder, sizeof folder, "%s\\%s", AssetDrive, kAssetFolder) != 0) return nullptr;
    if (str_Format(path, sizeof path, "%s\\%s", folder, name) != 0) return nullptr;
    return pff_Open(path);
}

static void CloseArchives()
{
    if (LocalResArchive) pff_Close(LocalResArchive);
    if (ResourceArchive) pff_Close(ResourceArchive);
    if (file_GetArchiveSlot(0) == LocalResArchive) file_SetArchiveSlot(0, nullptr);
    if (file_GetArchiveSlot(1) == ResourceArchive) file_SetArchiveSlot(1, nullptr);
    LocalResArchive = ResourceArchive = nullptr;
}

// ---- hooks --------------------------------------------------------------------------------

static void CloseHook()
{
    MissionEndCode = 2;
}

// Tells only what was written: the report's name when the guard wrote one.
static void CrashHook()
{
    // A mission holds the pointer in the game's window: let it go, or the
    // box's OK could only be chosen with the keyboard.
    ClipCursor(nullptr);
    input_ShowCursor();
    char text[300];
    const char* report = sys_CrashReportWritten();
    if (report)
        str_Format(text, sizeof text, "%s saved", report);
    else
        str_Copy(text, sizeof text, kCrashNoReportText);
    MessageBoxA(SysSettings.mainWindow, text, "Program Error", MB_OK);
    input_HideCursor();
}

static void ExitHook() { }

// ---- start-up -------------------------------------------------------------------------------

int game_Init(char* commandLine)
{
    Trace("init: main heap");
    if (mem_CreateMain() != 0) {
        sys_EarlyError(EARLYERR_MAIN_HEAP);
        return 0;
    }
    Trace("init: small heaps");
    mem_CreateTemp();
    mem_CreateSys();
    Trace("init: sine table");
    math_InitSinTable();
    Trace("init: keyboard and files");
    input_ClearKeyboard();
    file_Reset();
    Trace("init: directinput");
    input_InitDirectInput(SysSettings.instance, SysSettings.mainWindow);
    // What the options and the pilot defaults show: the active controller's features.
    ProfileJoystickPresent = ControllerCaps[0];
    ProfileJoystickThrottle = ControllerCaps[1];
    ProfileJoystickRudder = ControllerCaps[2];
    ProfileJoystickForceFeedback = ControllerCaps[7];
    Trace("init: force feedback");
    if (ffb_SelectDevice() != 0) GameSettings.forceFeedback = 0;
    ffb_Init();
    Trace("init: keyboard device");
    kbdev_Start();
    Trace("init: pump");
    // A quit request that arrives while starting (the window closed, Ctrl-C)
    // is kept for the main menu's first pump instead of being lost here.
    if (sys_PumpMessages() != 0) PostQuitMessage(0);
    Trace("init: server and client");
    server_Init();
    client_Init();
    Trace("init: fixed orients");
    org_InitFixedOrients();
    Trace("init: asset drive");
    ReadAssetDrive();
    Trace("init: asset code");
    ReadAssetCodes();
    Trace("init: command table");
    cmd_BuildTable();
    Trace("init: no screen saver");
    SysSettings.noScreenSaver = 1;

    Trace("init: archives");
    LocalResArchive = OpenArchive("localres.pff");
    if (LocalResArchive) file_SetArchiveSlot(0, LocalResArchive);
    ResourceArchive = OpenArchive("resource.pff");
    if (ResourceArchive) file_SetArchiveSlot(1, ResourceArchive);
    if (!LocalResArchive || !ResourceArchive) {
        sys_EarlyError(EARLYERR_ARCHIVES);
        sys_FatalExit();
    }
    Trace("init: folder mode");
    if (SysSwitches.directoryMode) file_SetDirectoryMode(1);

    Trace("init: string tables");
    GameErrTable = text_LoadResource("gameerr.bin", TEXT_OWNER_STARTUP);
    if (!GameErrTable) sys_EarlyError(EARLYERR_GAMEERR);
    FrontendErrTable = GameErrTable;
    GameTextTable = text_LoadResource("gametext.bin", TEXT_OWNER_STARTUP);
    KeyHelpTable = text_LoadResource("keyhelp.bin", TEXT_OWNER_STARTUP);

    Trace("init: key tables");
    keys_LoadTables(KbDeviceCover);
    Trace("init: load-out rows");
    loadout_ReadWeaponRows();
    Trace("init: configuration");
    // Temporary files of a save killed half way (settings, pilots, keys in
    // the player's folder; recordings' and tools' files in the working one).
    char home[1024];
    if (cfgfile_UserPath("", home, sizeof home) == 0 && home[0]) plat_SweepWriteLeftovers(home);
    plat_SweepWriteLeftovers(".");
    cfgfile_Load();

    Trace("init: memory check");
    SystemInfo info;
    sys_GetSystemInfo(&info);
    if (((uint32_t)info.availPageFile & ~0xFFFFFu) < SYS_LOW_PAGEFILE)
        MessageBoxA(nullptr, kLowMemoryText, STARTUP_LOW_MEMORY_CAPTION, MB_OK);

    // A quit asked for while starting ends start-up where it would fail.
    if (sys_LookForQuit()) return 0;
    Trace("init: device list");
    if (!sys_InitDeviceList()) return 0;
    Trace("init: video test");
    // A server that draws nothing has no adapter to test (and no one to ask).
    if (!plat_DrawsNothing() && (SysSwitches.vidTest || sys_DisplayDeviceChanged()) && game_VideoTest() == 0)
        return 0;
    Trace("init: game types");
    mp_EnableGameTypes();
    Trace("init: looping sounds");
    snd_ResetLoops("loop.def");
    snd_Init();
    Trace("init: item definitions");
    item_LoadDefs("items.def", DEFKEY_ITEMS);
    item_LoadNames(GameTextTable);
    item_LoadHpArmour("hparmdta.csv", DEFKEY_ITEMS);
    Trace("init: hud fonts");
    hud_ClearFonts();
    Trace("init: bind items");
    item_BindAll();
    Trace("init: team names");
    server_LoadTeamNames();
    Trace("init: hooks");
    SysSettings.closeHook = CloseHook;
    SysSettings.crashHook = CrashHook;
    SysSettings.exitHook = ExitHook;
    Trace("init: display mode");
    sys_SetDisplayMode(GameSettings.displayMode);
    // The first start takes the detail levels the device suggests, unless
    // the video test measured what the adapter draws and chose them.
    if (CfgFirstRun && vid_LastTrial()->tier < 0) game_ApplyDetailSuggestion();
    // The running mode, as the options compare with it (a suggested
    // antialiasing waits for the next start, not for the next accept).
    vidopts_NoteMode();
    if (sys_LookForQuit()) return 0;
    Trace("init: cursor and audio");
    input_HideCursor();
    audio_SetOutputMode(GameSettings.audio_channels);
    audio_Enable();
    int quit = sys_QuitWaiting();
    input_ScrollLockOff(); // pumps the messages
    if (quit && !sys_QuitWaiting()) PostQuitMessage(0);
    Trace("init: ready");
    return 1;
}

// ---- shutdown --------------------------------------------------------------------------------

void game_Shutdown()
{
    Trace("shutdown: close hook off");
    SysSettings.closeHook = nullptr;
    Trace("shutdown: weapon definitions");
    powerup_FreeDefs();
    ammo_FreeDefs();
    Trace("shutdown: sound");
    audio_StopAll();
    music_Close();
    Sleep(100);
    audio_Disable();
    Sleep(100);
    Trace("shutdown: particles");
    part_Shutdown();
    Trace("shutdown: force feedback and directinput");
    ffb_StopAll();
    ffb_Shutdown();
    ffb_ReleaseDevice();
    input_ReleaseDirectInput();
    Trace("shutdown: graphics");
    frontend_ClearScreenHook = nullptr;
    ghw_Shutdown();
    ghw_ReleaseD3D();
    Trace("shutdown: pump");
    sys_PumpMessages();
    Sleep(100);
    Trace("shutdown: network");
    net_Shutdown();
    Trace("shutdown: ban list");
    bans_WriteIfAny();
    Trace("shutdown: cursor and lstartup");
    input_ShowCursor();
    DeleteFileA("lstartup.htm");
    Trace("shutdown: lock keys");
    sys_RestoreLockKeys();
    Trace("shutdown: error log");
    // Without two samples the watermarks say nothing (the low one starts high).
    uint32_t used = MemWatermarks.pageHigh >= MemWatermarks.pageLow ? mem_WatermarkRange() : 0;
    sys_ErrLogF("Total Memory Used: %ldMb", (long)(used >> 20));
    sys_ErrLogShutdown();
    Trace("shutdown: archives");
    CloseArchives();
}

void game_Main(char* commandLine)
{
    // WinMain installed them before the switches; a test that enters here
    // directly gets the same.
    game_InstallHooks();
    Trace("main: score rules");
    score_LoadRules();
    Trace("main: object pools");
    dcb_AllocPools();
    Trace("main: report name");
    sys_SetDumpFileName("SYSDUMP.TXT");
    // WinMain switched reports on after the command line was read: "/NOSYSDUMP"
    // must still win.
    sys_EnableDump(SysSwitches.sysDump);
    // The developer's code dump of this build's listed functions.
    if (SysSwitches.codeDump) sys_WriteCodeDump(CODEDUMP_BASE, CODEDUMP_BUILD);
    if (commandLine) str_Upper(commandLine);
    if (game_Init(commandLine) == 1) {
        Trace("main: character attributes");
        charattr_Reset();
        charattr_Load();
        Trace("main: main loop");
        plat_StartupMark("loop");
        game_RunStates(&MainMenuState);
    }
    Trace("main: configuration file");
    cfgfile_Write();
    game_Shutdown();
    Trace("main: free object pools");
    dcb_FreePools();
    Trace("main: free score rules");
    score_FreeRules();
}
