/*
 * Moves the game's settings between the GameSettings record and a text file, driven by one table,
 * kKeys, which ties a key to a field offset, a kind, a default and a place in the written order.
 * Loading runs in a fixed order: defaults are set, ReadKey stores values line by line, the version
 * is checked, then numbers are clamped and the resolution is matched to the available ones. Saving
 * walks the same table over a copy of the record and hands the finished text to the platform layer
 * in one piece. CfgMemoryMb has to be set before defaults are made, because the texture default
 * depends on it.
 */
#include "frontend/cfgfile.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/lineread.h"
#include "core/str.h"
#include "core/sysinfo.h"
#include "platform/files/files.h"
#include "weapons/loadout.h"

int32_t res_available[CFG_RES_CODES];
int32_t CfgAltParticles;
int32_t CfgFirstRun;
// Until cfgfile_Load replaces it, this value makes TextureDefault give 0.
int32_t CfgMemoryMb = 256;

namespace {

// The kind decides how ReadKey parses a value, what cfgfile_SetDefaults puts in the field and how
// cfgfile_Format prints it, so a new kind needs a case in all three switches.
enum Kind : uint8_t
{
    K_HEAD,
    K_INT,
    K_TEXT,
    K_RESBIT,
    K_GAMMA,
    // Read and written like K_INT, but cfgfile_SetDefaults gives it no default, so the device
    // number already in the record stays.
    K_DEVNO
};
// What the reader does with a value besides storing it.
enum Rule : uint8_t
{
    R_NONE,
    R_MAXPLAYERS,
    R_STARTDELAY,
    R_ZQISPTYPE,
    R_LANMODE,
    R_KEEP_IF_EMPTY,
    // Acted on only by cfgfile_SetDefaults, which then asks TextureDefault instead of using the
    // table's number; StoreInt stores a value read from the file unchanged.
    R_TEXTURE
};

// One row per line of the file. Which members count depends on the kind: size and defText belong
// to text rows, def to K_INT rows, and a heading uses nothing but its key.
struct CfgKey
{
    const char* key;
    Kind kind;
    uint8_t pad; // blanks after the key; 0: up to 17 characters, one blank for a longer key
    Rule rule;
    size_t offset; // of the field (bit number for K_RESBIT)
    // Passed to str_Copy as the capacity, so it must be the full size of the array at offset.
    size_t size; // of a text field
    int32_t def; // default of a number
    const char* defText;
};

// clang-format off
#define I(k, f, d) {k, K_INT, 0, R_NONE, offsetof(GameSettings_t, f), 0, d, nullptr}
#define IP(k, f, d, p) {k, K_INT, p, R_NONE, offsetof(GameSettings_t, f), 0, d, nullptr}
#define IR(k, f, d, p, r) {k, K_INT, p, r, offsetof(GameSettings_t, f), 0, d, nullptr}
// Takes the size from the member itself, so f must be a char array; a pointer member would give
// the size of the pointer.
#define T(k, f, d) {k, K_TEXT, 0, R_NONE, offsetof(GameSettings_t, f), sizeof GameSettings.f, 0, d}
#define H(k) {k, K_HEAD, 0, R_NONE, 0, 0, 0, nullptr}
// The offset slot carries a bit number of res_mask here, so it must never be passed to IntAt.
#define RB(k, bit) {k, K_RESBIT, 0, R_NONE, bit, 0, 0, nullptr}
// clang-format on

// Every line of the file in written order, with its default.
const CfgKey kKeys[] = {
    H("// DISPLAY"),
    I("windowed", windowed, 0),
    { "hw3d_deviceno", K_DEVNO, 0, R_NONE, offsetof(GameSettings_t, hw3dDeviceNo), 0, 0, nullptr },
    T("hw3d_name", hw3d_name, ""),
    T("hw3d_guid", hw3d_guid, ""),
    I("hw3d_matchz", hw3d_matchz, 0),
    RB("hw3d_res512x384", 0),
    RB("hw3d_res640x480", 1),
    RB("hw3d_res800x600", 2),
    RB("hw3d_res1024x768", 3),
    RB("hw3d_res1280x1024", 4),
    RB("hw3d_res1600x1200", 5),
    RB("hw3d_res1920x1440", 6),
    RB("hw3d_res2048x1536", 7),
    I("game_res", game_res, 5),
    { "gamma", K_GAMMA, 0, R_NONE, offsetof(GameSettings_t, gamma), 0, 0, nullptr },
    I("no_anim", no_anim, 0),
    I("window_size", window_size, 1),
    I("version", version, CFG_VERSION),
    I("turbo", turbo, 0),
    I("bit_depth", bit_depth, 3),
    I("windows_volume", windows_volume, 255),
    I("music_volume", music_volume, 192),
    I("SFXLevel", SFXLevel, 192),
    I("DialogueLevel", DialogueLevel, 192),
    I("rotor_volume", rotor_volume, 192),
    I("audio_channels", audio_channels, 2),
    I("terrain_detail", terrain_detail, 0),
    I("object_detail", object_detail, 0),
    IR("texture_res", texture_res, 0, 0, R_TEXTURE),
    I("water_quality", water_quality, 0),
    I("shadow_quality", shadow_quality, 0),
    I("particle_density", particle_density, 0),
    I("antialias_mode", antialias_mode, 0),
    I("foliage", foliage, 0),
    I("rotorwash", rotorwash, 0),
    I("grouping", grouping, 0),
    I("disable_vshaders", disable_vshaders, 0),
    I("disable_pshaders", disable_pshaders, 0),
    I("hud_color_index", hud_color_index, 2),
    I("hud_detail", hud_detail, 1),
    I("NoBlood", NoBlood, 0),
    I("NoCasings", NoCasings, 0),
    I("NoSmoke", NoSmoke, 0),
    H("// CONTROLS"),
    I("crosshairs", crosshairs, 1),
    I("crosshairs_color", crosshairs_color, 2),
    I("showgun", showgun, 3),
    I("picinpic", picinpic, 0),
    H("// MULTIPLAYER"),
    I("mp_eula_accepted", mp_eula_accepted, -1),
    I("mpattrib", mpattrib, 0x3A06),
    I("mp_gameport", mp_gameport, 0),
    I("mp_vonport", mp_vonport, 0),
    I("mp_usealtzqport", mp_usealtzqport, 0),
    T("join_password", join_password, ""),
    T("host_password", host_password, ""),
    T("team_password", team_password, ""),
    { "game_name", K_TEXT, 0, R_KEEP_IF_EMPTY, offsetof(GameSettings_t, game_name),
        sizeof GameSettings.game_name, 0, "Untitled" },
    T("phone_number", phone_number, ""),
    T("internet_address", internet_address, "0.0.0.0"),
    T("mp_pcid", mp_pcid, ""),
    I("mp_service", mp_service, 1),
    I("mp_difficulty", mp_difficulty, 0),
    I("mp_gametype", mp_gametype, 0),
    IR("maxplayers", maxplayers, 16, 0, R_MAXPLAYERS),
    I("dedicated", dedicated, 0),
    I("com_port", com_port, 0),
    I("baud_rate", baud_rate, 0),
    I("max_team_lives", max_team_lives, 100),
    I("max_kills", max_kills, 20),
    I("team_req", team_req, 0),
    IR("startdelay", startdelay, 0, 0, R_STARTDELAY),
    I("destroybuild", destroybuild, 0),
    I("hostrequireszephyrnetlogin", hostrequireszephyrnetlogin, 0),
    IP("oneshotonekill", oneshotonekill, 0, 1),
    IP("fatbullets", fatbullets, 1, 1),
    IR("zqisptype", zqisptype, 0, 1, R_ZQISPTYPE),
    IR("lanmode", lanmode, 4, 1, R_LANMODE),
    I("allowcustomskins", allowcustomskins, 0),
    T("servermsg", servermsg, "Welcome. Play fair: no team killing, no spawn camping. Good hunting!"),
    I("minping", minping, 0),
    I("dominpingcheck", dominpingcheck, 0),
    I("maxping", maxping, 1500),
    I("domaxpingcheck", domaxpingcheck, 1),
    IP("dirtyupstream", dirtyupstream, 1, 1),
    I("dirtyupstreampost", dirtyupstreampost, 1),
    I("deathmes", deathmes, 1),
    I("numallowablefriendlykills", numallowablefriendlykills, 3),
    I("replay", replay, 2),
    I("time_limit", time_limit, 30),
    I("koth_limit", koth_limit, 5),
    I("timeout", timeout, 20),
    I("mp_numteams", mp_numteams, 2),
    I("showtags", showtags, 0),
    I("contest", contest, 0),
    I("flagreturntime", flagreturntime, 210),
    I("level_restricted", level_restricted, 0),
    I("min_level", min_level, 0),
    I("max_level", max_level, 0),
    I("ping", ping, 1),
    I("sendplayerlist", sendplayerlist, 1),
    I("teamchange_time", teamchange_time, 15),
    H("// MAP"),
    I("map_infrared", map_infrared, 1),
    I("map_iff", map_iff, 1),
    I("map_AWAC", map_AWAC, 1),
    H("// SYSTEM"),
    I("player_index", player_index, 0), // the default keeps the current value
    I("preempt_pff", preempt_pff, 0),
    I("whichbrowser", whichbrowser, 0),
    T("country", country, ""),
    T("msg", msg, ""),
    T("red_password", red_password, ""),
    T("blue_password", blue_password, ""),
    T("yellow_password", yellow_password, ""),
    T("violet_password", violet_password, ""),
    I("mp_verbose", mp_verbose, 1),
    IP("play_exit_credits", play_exit_credits, -1, 5),
    I("mp_NoCharAbilities", mp_NoCharAbilities, 0),
    I("mp_NoCrossHairSpread", mp_NoCrossHairSpread, 0),
    I("mp_NoScopeDrift", mp_NoScopeDrift, 0),
    I("mp_NoWeaponRecoil", mp_NoWeaponRecoil, 0),
    I("mp_gpsicons", mp_gpsicons, 0),
    I("mp_wind", mp_wind, 0),
    I("mp_DroppedWeaponDisappear", mp_DroppedWeaponDisappear, 0),
    I("mp_NoDropWeapons", mp_NoDropWeapons, 0),
    I("mp_NoRespawnWithPrimary", mp_NoRespawnWithPrimary, 0),
    I("mp_ServerGamePort", mp_ServerGamePort, 0),
    I("mp_ClientGamePort", mp_ClientGamePort, 0),
    IP("AltLock", AltLock, 1, 5),
    I("AltLockType", AltLockType, 1),
};

#undef I
#undef IP
#undef IR
#undef T
#undef H
#undef RB

// Keys that are read but never written.
const CfgKey kReadOnly[] = {
    { "dual_cpu", K_INT, 0, R_NONE, offsetof(GameSettings_t, dual_cpu), 0, 1, nullptr },
    { "mp_flagreturntime", K_INT, 0, R_NONE, offsetof(GameSettings_t, flagreturntime), 0, 210, nullptr },
};

// Column of the equals sign: "windowed" has 8 characters and gets 9 blanks. "hw3d_res1280x1024"
// fills all 17, so it gets the single blank of a long key and its equals sign stands one column
// further right.
const int32_t kKeyWidth = 17;
const char* const kFileName = "kvq.cfg";

// The offset must be that of an int32_t member; nothing here checks it, so a table row of the
// wrong kind would overwrite neighbouring fields.
int32_t* IntAt(GameSettings_t* s, size_t offset)
{
    return (int32_t*)((char*)s + offset);
}

char* TextAt(GameSettings_t* s, size_t offset)
{
    return (char*)s + offset;
}

// A higher number goes with less memory: 256 MB gives 0, 191 MB gives 1 and 100 MB gives 2.
int32_t TextureDefault()
{
    return CfgMemoryMb >= 192 ? 0 : CfgMemoryMb >= 128 ? 1 : 2;
}

// Ignores case and searches the written keys before the read-only ones. Several keys may name the
// same field: "flagreturntime" and "mp_flagreturntime" both reach flagreturntime, and the later
// line in the file wins.
const CfgKey* FindKey(const char* key)
{
    // Headings are skipped, as their rows have offset 0 and no value to store.
    for (const CfgKey& k : kKeys)
        if (k.kind != K_HEAD && str_ICmp(k.key, key) == 0) return &k;
    for (const CfgKey& k : kReadOnly)
        if (str_ICmp(k.key, key) == 0) return &k;
    return nullptr;
}

// The usual decimal conversion: leading blanks, a sign, digits; anything
// else ends the number. Values past 32 bits saturate rather than wrap.
int32_t ReadInt(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    int64_t v = 0;
    // Once v has passed INT32_MAX further digits are consumed but not added, so v stays below
    // about 21.5 billion and cannot overflow 64 bits. "99999999999" stops growing at 9999999999
    // and is returned as 2147483647.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    // The sign goes on before the limits are tested, so "-2147483648" comes through exactly
    // although its digits alone exceed INT32_MAX.
    v *= sign;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

// Applies the row's rule, then stores. These limits hold only for values read from the file;
// defaults are written by cfgfile_SetDefaults without passing through here.
void StoreInt(GameSettings_t* s, const CfgKey& k, int32_t v)
{
    switch (k.rule) {
    case R_MAXPLAYERS:
        // Only the upper end is limited: 64 becomes 50, while smaller numbers are stored as they
        // are.
        if (v > 50) v = 50;
        break;
    case R_STARTDELAY:
        v = v < 0 ? 0 : v > 3 ? 3 : v;
        break;
    case R_ZQISPTYPE:
        // Wraps round instead of clamping: 19 becomes 0 and -1 becomes 18.
        v = v < 0 ? 18 : v > 18 ? 0 : v;
        break;
    case R_LANMODE:
        // Any value but 1, 2 or 4 falls back to 4, the table's default.
        if (v != 1 && v != 2 && v != 4) v = 4;
        break;
    default:
        break;
    }
    *IntAt(s, k.offset) = v;
}

// Callback for cfg_ReadDefFileDisk. It returns 0 in every case, so an unknown key is not reported
// as an error, and it relies on cfgfile_SetDefaults having filled the record first.
int ReadKey(TokenLine* line, int32_t lineNumber)
{
    (void)lineNumber;
    if (!line || line->count < 1) return 0;
    GameSettings_t* s = &GameSettings;
    const char* key = line->tokens[0];
    const char* value = line->tokens[2];
    // "avail_<weapon>": the value is taken after the equals sign, as on every
    // other line, so the file reads back what a writer following the common
    // layout put there.
    if (str_NICmp(key, "avail_", 6) == 0) {
        int32_t row = loadout_FindRow(key + 6);
        // The range test keeps a weapon name without a usable row from writing outside
        // weapon_avail.
        if (row >= 0 && row < CFG_WEAPON_ROWS) s->weapon_avail[row] = ReadInt(value);
        return 0;
    }
    const CfgKey* k = FindKey(key);
    if (!k) return 0;
    switch (k->kind) {
    case K_INT:
    case K_DEVNO:
        StoreInt(s, *k, ReadInt(value));
        break;
    case K_TEXT:
        // An empty name leaves the field alone, so "Untitled" from the defaults remains.
        if (k->rule == R_KEEP_IF_EMPTY && !value[0]) break;
        str_Copy(TextAt(s, k->offset), k->size, value);
        break;
    case K_RESBIT:
        // Bits are only ever set here, never cleared; this works because cfgfile_SetDefaults
        // zeroed res_mask beforehand. "hw3d_res1024x768 = 1" sets bit 3, which adds 8 to the mask.
        if (ReadInt(value) == 1) s->res_mask |= 1u << k->offset;
        break;
    case K_GAMMA:
        // Text without a number gives 0, which cfgfile_Clamp later raises to 0.5.
        s->gamma = (float)strtod(value, nullptr);
        break;
    case K_HEAD:
        break;
    }
    return 0;
}

// Gives 0 or -1 so that cfgfile_Format can combine the results with |=; a short write counts as a
// failure.
int AppendText(ByteBuffer* out, const char* text)
{
    int32_t n = (int32_t)strlen(text);
    return bytebuf_Write(out, text, n) == n ? 0 : -1;
}

} // namespace

int cfgfile_UserPath(const char* name, char* out, size_t cap)
{
    const char* home = getenv("KVQ_HOME");
    if (!home || !home[0]) return str_Copy(out, cap, name);
    // The folder is ours to read and write from now on.
    plat_AddDataFolder(home);
    if (str_Copy(out, cap, home) != 0) return -1;
    size_t n = strlen(out);
    // Adds a slash only where one is lacking, so the folders "data" and "data/" both lead to
    // "data/kvq.cfg".
    if (n && out[n - 1] != '/' && str_Append(out, cap, "/") != 0) return -1;
    return str_Append(out, cap, name);
}

// The kept fields are saved around the memset and put back before the table is walked. The device
// number has to survive because cfgfile_Load sets it to -1 before this runs.
void cfgfile_SetDefaults()
{
    GameSettings_t* s = &GameSettings;
    // Kept: the pilot, and what other parts of the program hold in the record.
    int32_t player = s->player_index, device = s->hw3dDeviceNo, depth = s->colourDepth, ffb = s->forceFeedback;
    int32_t caps[CFG_CAPS_WORDS];
    memcpy(caps, s->deviceCaps, sizeof caps);
    // Also empties res_mask, which has no default of its own and is built up bit by bit by
    // ReadKey.
    memset(s, 0, sizeof *s);
    s->player_index = player;
    s->hw3dDeviceNo = device;
    s->colourDepth = depth;
    s->forceFeedback = ffb;
    memcpy(s->deviceCaps, caps, sizeof caps);
    for (const CfgKey& k : kKeys) {
        switch (k.kind) {
        case K_INT:
            // The pilot was restored above; the table's 0 would overwrite it.
            if (k.offset != offsetof(GameSettings_t, player_index))
                *IntAt(s, k.offset) = k.rule == R_TEXTURE ? TextureDefault() : k.def;
            break;
        case K_TEXT:
            str_Copy(TextAt(s, k.offset), k.size, k.defText);
            break;
        case K_GAMMA:
            s->gamma = 0.8f;
            break;
        default:
            break;
        }
    }
    // These fields have no row in kKeys, so the loop above does not reach them; without these
    // lines they would stay 0 from the memset.
    s->sp_player_variant = 1;
    s->dual_cpu = 1;
    s->best_res = 6;
    s->host_extra = 0;
    // A weapon counts as available until an "avail_" line in the file says otherwise.
    for (int32_t& w : s->weapon_avail)
        w = 1;
}

// Brings the graphics settings into range after loading, for defaults as well as for file values.
void cfgfile_Clamp()
{
    GameSettings_t* s = &GameSettings;
    auto clamp = [](int32_t* v, int32_t lo, int32_t hi) { *v = *v < lo ? lo : *v > hi ? hi : *v; };
    clamp(&s->terrain_detail, 0, 3);
    clamp(&s->object_detail, 0, 2);
    clamp(&s->texture_res, 0, 2);
    // The lower limit is 1 while the table's default is 0, so a fresh record ends up with 1 after
    // loading. antialias_mode is raised from 0 to 1 in the same way.
    clamp(&s->water_quality, 1, 3);
    clamp(&s->shadow_quality, 0, 3);
    clamp(&s->particle_density, 0, 2);
    clamp(&s->antialias_mode, 1, 16);
    clamp(&s->bit_depth, 1, 3);
    // Written so that a not-a-number, which compares false, lands on 0.5.
    if (!(s->gamma >= 0.5f))
        s->gamma = 0.5f;
    else if (s->gamma > 2.0f)
        s->gamma = 2.0f;
}

// Rebuilds res_available from res_mask, then makes sure game_res is usable. It has to run again
// whenever the mask changes.
void cfgfile_ValidateResolution()
{
    GameSettings_t* s = &GameSettings;
    memset(res_available, 0, sizeof res_available);
    // Bit n stands for resolution code n + 3: "hw3d_res800x600" is bit 2 and so code 5, and bit 7
    // is code 10.
    for (int n = 0; n < 8; n++)
        if (s->res_mask & (1u << n)) res_available[n + 3] = 1;
    // The range is tested first because game_res comes from the file and is used as an index. With
    // an empty mask the default 5 is not available and the result is 4, which is taken without a
    // test.
    if (s->game_res < 1 || s->game_res > 10 || !res_available[s->game_res])
        s->game_res = res_available[5] ? 5 : 4;
}

int cfgfile_LoadFrom(const char* name)
{
    cfgfile_SetDefaults();
    // The defaults have just put CFG_VERSION here; without the -1 a file lacking a version line
    // would pass the check below.
    GameSettings.version = -1;
    int result = 0;
    if (cfg_ReadDefFileDisk(name, ReadKey) != 0) {
        // Not there at all is the first run; there but unreadable is not.
        result = file_ExistsOnDisk(name) ? -1 : 1;
    } else if (GameSettings.version != CFG_VERSION) {
        result = -1;
    }
    // Drops what a file of another version has stored, and puts the right version number back for
    // the next save.
    if (GameSettings.version != CFG_VERSION) cfgfile_SetDefaults();
    cfgfile_Clamp();
    cfgfile_ValidateResolution();
    return result;
}

// Runs at start-up and again whenever frontend_Back leaves a screen, where reloading throws away
// unsaved changes. It must therefore stay repeatable.
void cfgfile_Load()
{
    SystemInfo info;
    sys_GetSystemInfo(&info);
    // Bytes to megabytes: 268435456 >> 20 is 256. This must come before cfgfile_LoadFrom, whose
    // defaults read it.
    CfgMemoryMb = info.totalPhys >> 20;
    // -1 until a file names an adapter: start-up then picks one itself.
    GameSettings.hw3dDeviceNo = -1;
    char path[1024];
    // A path that does not fit falls back to the bare name in the working folder.
    if (cfgfile_UserPath(kFileName, path, sizeof path) != 0) str_Copy(path, sizeof path, kFileName);
    const int loaded = cfgfile_LoadFrom(path);
    CfgFirstRun = loaded == 1;
    if (loaded < 0) {
        // Larger than path, so the longest path still has room for ".bad".
        char aside[1040];
        str_Format(aside, sizeof aside, "%s.bad", path);
        // Moving the file away keeps the next cfgfile_Write from replacing it. If the rename
        // fails, the warning leaves out the part about the kept file.
        int kept = plat_RenameFile(path, aside) == 0;
        sys_WarnF("%s could not be used (not readable, or not of version %d); defaults are used%s",
            kFileName, (int)CFG_VERSION, kept ? ", the file is kept as kvq.cfg.bad" : "");
    }
    CfgAltParticles = file_Exists("fgn2.bin") ? 1 : 0;
}

int cfgfile_Format(const GameSettings_t* s, ByteBuffer* out)
{
    // The buffer may hold earlier text; it is emptied so that its size at the end is the length of
    // this text alone.
    bytebuf_Truncate(out, 0);
    bytebuf_Seek(out, 0, 0);
    // The const is cast away only because IntAt and TextAt take a plain pointer; the record is not
    // written to here.
    GameSettings_t* g = (GameSettings_t*)s;
    // Collects failures: one -1 from AppendText makes it nonzero for good, while the loop runs on.
    int r = 0;
    bool first = true;
    for (const CfgKey& k : kKeys) {
        char line[256];
        if (k.kind == K_HEAD) {
            // A blank line separates the sections; the first heading has none before it.
            if (!first) r |= AppendText(out, "\n");
            first = false;
            str_Format(line, sizeof line, "%s\n", k.key);
            r |= AppendText(out, line);
            continue;
        }
        int32_t keyLen = (int32_t)strlen(k.key);
        int32_t pad = k.pad ? k.pad : keyLen < kKeyWidth ? kKeyWidth - keyLen : 1;
        // "%*s" with an empty string prints exactly pad blanks.
        str_Format(line, sizeof line, "%s%*s= ", k.key, pad, "");
        r |= AppendText(out, line);
        char value[160];
        switch (k.kind) {
        case K_INT:
        case K_DEVNO:
            str_Format(value, sizeof value, "%d", (int)*IntAt(g, k.offset));
            break;
        case K_TEXT:
            str_Format(value, sizeof value, "\"%s\"", TextAt(g, k.offset));
            break;
        case K_RESBIT:
            str_Format(value, sizeof value, "%d", (int)((g->res_mask >> k.offset) & 1));
            break;
        case K_GAMMA:
            // One decimal is kept, so a gamma of 1.37 comes back as 1.4 after a save and a load.
            str_Format(value, sizeof value, "%.1f", (double)g->gamma);
            break;
        default:
            value[0] = 0;
        }
        r |= AppendText(out, value);
        r |= AppendText(out, "\n");
    }
    r |= AppendText(out, "\n");
    return r ? -1 : 0;
}

int cfgfile_Write()
{
    char path[1024];
    if (cfgfile_UserPath(kFileName, path, sizeof path) != 0) return -1;
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "kvq.cfg");
    // While the effects are muted behind a lost mission's screen, the file
    // keeps the player's own level, not the 0 of the mute.
    GameSettings_t kept = GameSettings;
    // A negative savedSfx means no level is held back. The change goes into the copy, so the
    // running game stays muted.
    if (SoundLevels.savedSfx >= 0) kept.SFXLevel = SoundLevels.savedSfx;
    // The whole text is built in memory first; if that fails, the file on disk is not touched.
    int r = cfgfile_Format(&kept, &b);
    if (r == 0) {
        r = plat_WriteFileReplacing(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        if (r != 0) sys_ErrLogF("Settings not saved: %s", plat_LastWriteError());
    }
    bytebuf_Release(&b);
    return r;
}
