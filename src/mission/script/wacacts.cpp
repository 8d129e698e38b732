// The action keywords. The variable actions and those that only change
// script state work here; the ones that reach into people, effects, sound
// and the environment are stand-ins until those are wired, and write their
// call to the stand-in call log.
#include "core/str.h"
#include "core/svclog.h"
#include "mission/script/wac.h"
#include "soldiers/msglog.h"

#define N (*call->v[0])
#define M (*call->v[1])

static int32_t A_Set(WacCall* call)
{
    N = M;
    return 0;
}
static int32_t A_Add(WacCall* call)
{
    N = (int32_t)((uint32_t)N + (uint32_t)M);
    return 0;
}
static int32_t A_Sub(WacCall* call)
{
    N = (int32_t)((uint32_t)N - (uint32_t)M);
    return 0;
}
static int32_t A_Inc(WacCall* call)
{
    N = (int32_t)((uint32_t)N + 1u);
    return 0;
}
static int32_t A_Dec(WacCall* call)
{
    N = (int32_t)((uint32_t)N - 1u);
    return 0;
}
static int32_t A_ColourFade(WacCall* call)
{
    WacColourFadeTime = N;
    return 0;
}
static int32_t A_SquadClear(WacCall*)
{
    if (WacSquadLastMatched >= 0 && WacSquadLastMatched < WAC_SQUAD_SLOTS)
        WacSquadEvents[WacSquadLastMatched].lifetime = 0;
    return 0;
}
static int32_t A_BlockFire(WacCall* call)
{
    if (N >= 0 && N < WAC_WEAPON_KINDS) WacBlockFire[N] = M != 0;
    return 0;
}

// Script texts stay on screen 930 updates (15 s) in the default colour.
static int32_t A_Text(WacCall* call)
{
    console_AddChatLine(call->s[0], -1, 930);
    return 0;
}
static int32_t A_Consol(WacCall* call)
{
    console_AddMessage(call->s[0], -1, 930);
    return 0;
}

// The stand-in: the keyword with its argument values (strings quoted).
static int32_t Logged(const char* name, WacCall* call)
{
    char line[160], piece[80];
    line[0] = 0;
    for (int32_t i = 0; i < call->count && i < WAC_MAX_ARGS; i++) {
        if (call->s[i][0])
            str_Format(piece, sizeof piece, " \"%.64s\"", call->s[i]);
        else
            str_Format(piece, sizeof piece, " %d", *call->v[i]);
        str_Append(line, sizeof line, piece);
    }
    svclog_Add("wac %s%s", name, line);
    return 0;
}

#define STANDIN(fn, name)                                                                                          \
    static int32_t fn(WacCall* call) { return Logged(name, call); }
STANDIN(A_SsnToWp, "SSNtoWP")
STANDIN(A_GToWp, "GtoWP")
STANDIN(A_Kill, "kill")
STANDIN(A_Remove, "remove")
STANDIN(A_KillSsn, "killSSN")
STANDIN(A_RemoveSsn, "removeSSN")
STANDIN(A_Teleport, "teleport")
STANDIN(A_TeleSsn, "teleSSN")
STANDIN(A_TargetFx, "targetfx")
STANDIN(A_Ammo2Tgt, "ammo2tgt")
STANDIN(A_Fx2Tgt, "fx2tgt")
STANDIN(A_AmmoRain, "ammorain")
STANDIN(A_AmmoArea, "ammoarea")
STANDIN(A_FxRain, "fxrain")
STANDIN(A_Sound2Tgt, "sound2tgt")
STANDIN(A_Flash, "flash")
STANDIN(A_FarFlash, "farflash")
STANDIN(A_Quake, "quake")
STANDIN(A_Sound, "sound")
STANDIN(A_NearWave, "nearwave")
STANDIN(A_Wave, "wave")
STANDIN(A_SsnWave, "SSNwave")
STANDIN(A_SsnRadio, "SSNradio")
STANDIN(A_NearAnim, "nearanim")
STANDIN(A_SS2SSN, "SS2SSN")
STANDIN(A_NearFace, "nearface")
STANDIN(A_Face, "face")
STANDIN(A_Anim, "anim")
STANDIN(A_ForceAnim, "forceanim")
STANDIN(A_SsnAnim, "SSNanim")
STANDIN(A_GroupMin, "GroupMin")
STANDIN(A_GroupMax, "GroupMax")
STANDIN(A_GroupAtt, "GroupAtt")
STANDIN(A_GroupSpawn, "GroupSpawn")
STANDIN(A_GroupHP, "GroupHP")
STANDIN(A_SsnMin, "SSNMin")
STANDIN(A_SsnMax, "SSNMax")
STANDIN(A_SsnAtt, "SSNAtt")
STANDIN(A_SsnSpawn, "SSNSpawn")
STANDIN(A_SsnHP, "SSNHP")
STANDIN(A_Report, "report")
STANDIN(A_ReportN, "report#")
STANDIN(A_TextN, "text#")
STANDIN(A_ConsolN, "consol#")
STANDIN(A_OpenDoors, "opendoors")
STANDIN(A_CloseDoors, "closedoors")
STANDIN(A_Sun, "sun")
STANDIN(A_Sky, "sky")
STANDIN(A_Ground, "ground")
STANDIN(A_Floor, "floor")
STANDIN(A_Ceiling, "ceiling")
STANDIN(A_Lightning, "lightning")
STANDIN(A_Cloud, "cloud")
STANDIN(A_Fog, "fog")
STANDIN(A_SkyFog, "skyfog")
STANDIN(A_Fov, "fov")
STANDIN(A_SkySpeed, "skyspeed")
STANDIN(A_SkyHeight, "skyheight")
STANDIN(A_FogType, "fogtype")
STANDIN(A_FogDist, "fogdist")
STANDIN(A_MoveFog, "movefog")
STANDIN(A_SunFade, "sunfade")
STANDIN(A_Gain, "gain")
STANDIN(A_SsnPSpd, "ssnpspd")
STANDIN(A_SsnCSpd, "ssncspd")
STANDIN(A_SsnUse, "ssnuse")
STANDIN(A_SsnRelease, "ssnrelease")
STANDIN(A_Ssn2Ssn, "ssn2ssn")
STANDIN(A_SsnFace, "ssnface")
STANDIN(A_SsnTurn, "ssnturn")
STANDIN(A_SsnGuard, "ssnguard")

const ScriptKeyword WacActions[WAC_ACTIONS] = {
    { "SSNtoWP", A_SsnToWp, 2 },
    { "GtoWP", A_GToWp, 2 },
    { "kill", A_Kill, 1 },
    { "remove", A_Remove, 1 },
    { "killSSN", A_KillSsn, 1 },
    { "removeSSN", A_RemoveSsn, 1 },
    { "teleport", A_Teleport, 2 },
    { "teleSSN", A_TeleSsn, 2 },
    { "targetfx", A_TargetFx, 1 },
    { "ammo2tgt", A_Ammo2Tgt, 2 },
    { "fx2tgt", A_Fx2Tgt, 2 },
    { "ammorain", A_AmmoRain, 1 },
    { "ammoarea", A_AmmoArea, 2 },
    { "fxrain", A_FxRain, 1 },
    { "sound2tgt", A_Sound2Tgt, 2 },
    { "flash", A_Flash, 0 },
    { "farflash", A_FarFlash, 0 },
    { "quake", A_Quake, 1 },
    { "set", A_Set, 2 },
    { "add", A_Add, 2 },
    { "sub", A_Sub, 2 },
    { "inc", A_Inc, 1 },
    { "dec", A_Dec, 1 },
    { "sound", A_Sound, 3 },
    { "nearwave", A_NearWave, 2 },
    { "wave", A_Wave, 2 },
    { "SSNwave", A_SsnWave, 3 },
    { "SSNradio", A_SsnRadio, 2 },
    { "nearanim", A_NearAnim, 1 },
    { "SS2SSN", A_SS2SSN, 2 },
    { "nearface", A_NearFace, 1 },
    { "face", A_Face, 1 },
    { "anim", A_Anim, 1 },
    { "forceanim", A_ForceAnim, 1 },
    { "SSNanim", A_SsnAnim, 2 },
    { "GroupMin", A_GroupMin, 2 },
    { "GroupMax", A_GroupMax, 2 },
    { "GroupAtt", A_GroupAtt, 2 },
    { "GroupSpawn", A_GroupSpawn, 2 },
    { "GroupHP", A_GroupHP, 2 },
    { "SSNMin", A_SsnMin, 2 },
    { "SSNMax", A_SsnMax, 2 },
    { "SSNAtt", A_SsnAtt, 2 },
    { "SSNSpawn", A_SsnSpawn, 2 },
    { "SSNHP", A_SsnHP, 2 },
    { "report", A_Report, 1 },
    { "report#", A_ReportN, 2 },
    { "text", A_Text, 1 },
    { "text#", A_TextN, 2 },
    { "consol", A_Consol, 1 },
    { "consol#", A_ConsolN, 2 },
    { "opendoors", A_OpenDoors, 1 },
    { "closedoors", A_CloseDoors, 1 },
    { "colorfade", A_ColourFade, 1 },
    { "sun", A_Sun, 3 },
    { "sky", A_Sky, 3 },
    { "ground", A_Ground, 3 },
    { "floor", A_Floor, 3 },
    { "ceiling", A_Ceiling, 3 },
    { "lightning", A_Lightning, 3 },
    { "cloud", A_Cloud, 3 },
    { "fogcolor", A_Fog, 3 },
    { "fog", A_Fog, 3 },
    { "skyfogcolor", A_SkyFog, 3 },
    { "skyfog", A_SkyFog, 3 },
    { "fov", A_Fov, 1 },
    { "skyspeed", A_SkySpeed, 1 },
    { "skyheight", A_SkyHeight, 1 },
    { "fogtype", A_FogType, 1 },
    { "fogdist", A_FogDist, 1 },
    { "movefog", A_MoveFog, 2 },
    { "sunfade", A_SunFade, 2 },
    { "gain", A_Gain, 3 },
    { "ssnpspd", A_SsnPSpd, 2 },
    { "ssncspd", A_SsnCSpd, 2 },
    { "ssnuse", A_SsnUse, 1 },
    { "ssnrelease", A_SsnRelease, 1 },
    { "ssn2ssn", A_Ssn2Ssn, 2 },
    { "ssnface", A_SsnFace, 2 },
    { "squadclear", A_SquadClear, 0 },
    { "ssnturn", A_SsnTurn, 2 },
    { "ssnguard", A_SsnGuard, 2 },
    { "blockfire", A_BlockFire, 2 },
};
