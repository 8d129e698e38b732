/*
 * Reads two definition files into global tables that the HUD's drawing uses. Each file goes line
 * by line through a callback: hud_ModelLine matches model keys and stores names, while
 * hud_LayoutLine looks the key up in kKeys and lets Apply convert the values and write them where
 * the row points. hud_LoadDefs runs the whole sequence, and its order matters: defaults go in
 * before the file that may override them, and the reset comes after the declutter masks are read.
 * hud_ComputeVisibility turns those masks into one visibility word per element for a given level.
 */
#include "hud/huddef.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/str.h"
#include "hud/hud.h"
#include "hud/mapview.h"
#include "render/models/gpm.h"

HudLayout_t HudLayout;
HudModels_t HudModels;
// Reading the layout changes only these masks. The words in HudDeclutterVisible stay as they were
// until hud_ComputeVisibility runs again.
uint8_t HudDeclutterMask[HUD_DECLUTTER];
int32_t HudDeclutterVisible[HUD_DECLUTTER];

namespace {

// Indexed by the HUDDC_ values, so the order must match that enum. kKeys lists the same names in
// another order (PWRBAR and CLOCK follow DMGBAR there) and carries each index explicitly.
const char* const kDeclutterKeys[HUD_DECLUTTER] = {
    "HUDDECLUT_MSNTITLE",
    "HUDDECLUT_FARPINFO",
    "HUDDECLUT_WAYPOINT",
    "HUDDECLUT_ALTGRP",
    "HUDDECLUT_SPEED",
    "HUDDECLUT_TMODE",
    "HUDDECLUT_CKPTCOND",
    "HUDDECLUT_DMGBAR",
    "HUDDECLUT_WPNGRP",
    "HUDDECLUT_CFGDISP",
    "HUDDECLUT_TRQIND",
    "HUDDECLUT_CTAPE",
    "HUDDECLUT_LOLLIS",
    "HUDDECLUT_HOLEINGRND",
    "HUDDECLUT_XHAIRS",
    "HUDDECLUT_VELVECT",
    "HUDDECLUT_FARPIND",
    "HUDDECLUT_TARGDMGDISP",
    "HUDDECLUT_SPINMAP",
    "HUDDECLUT_TRGTCNT",
    "HUDDECLUT_TEAMID",
    "HUDDECLUT_PWRBAR",
    "HUDDECLUT_CLOCK",
};

// The kind tells Apply how many tokens to read, how to convert them and which type to cast the
// destination to.
enum Kind : uint8_t
{
    K_INT, // one value
    K_POINT, // x, y
    K_PERCENT, // one value x 2.55
    K_SECONDS, // one value x 62
    K_COLOUR, // r, g, b into one word
    K_DECLUT, // four level switches into a mask byte
    K_STANCE, // n, x, y, file into one of five
    K_PLATE, // n, x, y, file into one of eight
    K_FILE, // one picture name
    K_TRIPLE, // three values
    K_PAIR, // two values into a triple row
};

struct Key
{
    const char* name;
    Kind kind;
    // Untyped, so the compiler can't check it against the kind: a K_POINT row aimed at a lone
    // int32_t would overwrite the field after it. Null for declutter keys, which go through the
    // index instead.
    void* dest;
    int32_t index; // the mask byte of a declutter key
};

// Short name for the table below; the rows hold addresses inside the one global HudLayout, so
// parsing writes straight into it.
HudLayout_t& L = HudLayout;

// In the order the callback tests them.
const Key kKeys[] = {
    { "HUDSPINMAPX1", K_INT, &L.spinMapX1, 0 },
    { "HUDSPINMAPX2", K_INT, &L.spinMapX2, 0 },
    { "HUDSPINMAPY1", K_INT, &L.spinMapY1, 0 },
    { "HUDSPINMAPY2", K_INT, &L.spinMapY2, 0 },
    { "HUDWIPX", K_POINT, &L.weaponName, 0 },
    { "AMMOCOUNTX", K_INT, &L.ammoCountX, 0 },
    { "AMMOCOUNTY", K_INT, &L.ammoCountY, 0 },
    { "HUDTIMECLOCK", K_POINT, &L.timeClock, 0 },
    { "HUDWPDX", K_INT, &L.waypointX, 0 },
    { "HUDWPDY", K_INT, &L.waypointY, 0 },
    { "HUDTITLEX", K_INT, &L.titleX, 0 },
    { "HUDTITLEY", K_INT, &L.titleY, 0 },
    { "HUDPINGX", K_INT, &L.pingX, 0 },
    { "HUDPINGY", K_INT, &L.pingY, 0 },
    { "HUDPINGRIGHT", K_INT, &L.pingRight, 0 },
    { "basealphavalue", K_PERCENT, &L.baseAlpha, 0 },
    { "highalphavalue", K_PERCENT, &L.highAlpha, 0 },
    { "alphafadetime", K_SECONDS, &L.alphaFadeTime, 0 },
    { "mapcoords", K_POINT, &L.mapCoords, 0 },
    { "HUDCLIPDX", K_INT, &L.clipDX, 0 },
    { "HUDCLIPDY", K_INT, &L.clipDY, 0 },
    { "HUDWPNICON", K_POINT, &L.weaponIcon, 0 },
    { "HUDCHATTEXT", K_POINT, &L.chatText, 0 },
    { "HUDSYSTEXT", K_POINT, &L.sysText, 0 },
    { "HUDSTANCE", K_STANCE, L.stance, 0 },
    { "HUDSTANCEPOS", K_POINT, &L.stancePos, 0 },
    { "cargopos", K_POINT, &L.cargo, 0 },
    { "roomtktxtpos", K_POINT, &L.roomTakeDownText, 0 },
    { "roomtkpos", K_POINT, &L.roomTakeDown, 0 },
    { "stancecolor_good", K_COLOUR, &L.stanceColorGood, 0 },
    { "stancecolor_middle", K_COLOUR, &L.stanceColorMiddle, 0 },
    { "stancecolor_bad", K_COLOUR, &L.stanceColorBad, 0 },
    { "HUDSCOPERANGEXY", K_POINT, &L.scopeRange, 0 },
    { "HUDBINOCSRANGEXY", K_POINT, &L.binocsRange, 0 },
    { "HUDSCOPEZEROXY", K_POINT, &L.scopeZero, 0 },
    { "HUDSCOPEMAGXY", K_POINT, &L.scopeMag, 0 },
    { "HUDTEAMXY", K_POINT, &L.team, 0 },
    { "HUDHLTHX", K_INT, &L.healthX, 0 },
    { "HUDHLTHY", K_INT, &L.healthY, 0 },
    { "HUDHLTHXS", K_INT, &L.healthW, 0 },
    { "HUDHLTHYS", K_INT, &L.healthH, 0 },
    { "HUDPWRX", K_INT, &L.powerX, 0 },
    { "HUDPWRY", K_INT, &L.powerY, 0 },
    { "HUDPWRXS", K_INT, &L.powerW, 0 },
    { "HUDPWRYS", K_INT, &L.powerH, 0 },
    { "HUDDECLUT_MSNTITLE", K_DECLUT, nullptr, HUDDC_MSNTITLE },
    { "HUDDECLUT_FARPINFO", K_DECLUT, nullptr, HUDDC_FARPINFO },
    { "HUDDECLUT_WAYPOINT", K_DECLUT, nullptr, HUDDC_WAYPOINT },
    { "HUDDECLUT_ALTGRP", K_DECLUT, nullptr, HUDDC_ALTGRP },
    { "HUDDECLUT_SPEED", K_DECLUT, nullptr, HUDDC_SPEED },
    { "HUDDECLUT_TMODE", K_DECLUT, nullptr, HUDDC_TMODE },
    { "HUDDECLUT_CKPTCOND", K_DECLUT, nullptr, HUDDC_CKPTCOND },
    { "HUDDECLUT_DMGBAR", K_DECLUT, nullptr, HUDDC_DMGBAR },
    { "HUDDECLUT_PWRBAR", K_DECLUT, nullptr, HUDDC_PWRBAR },
    { "HUDDECLUT_CLOCK", K_DECLUT, nullptr, HUDDC_CLOCK },
    { "HUDDECLUT_WPNGRP", K_DECLUT, nullptr, HUDDC_WPNGRP },
    { "HUDDECLUT_CFGDISP", K_DECLUT, nullptr, HUDDC_CFGDISP },
    { "HUDDECLUT_TRQIND", K_DECLUT, nullptr, HUDDC_TRQIND },
    { "HUDDECLUT_CTAPE", K_DECLUT, nullptr, HUDDC_CTAPE },
    { "HUDDECLUT_LOLLIS", K_DECLUT, nullptr, HUDDC_LOLLIS },
    { "HUDDECLUT_HOLEINGRND", K_DECLUT, nullptr, HUDDC_HOLEINGRND },
    { "HUDDECLUT_XHAIRS", K_DECLUT, nullptr, HUDDC_XHAIRS },
    { "HUDDECLUT_VELVECT", K_DECLUT, nullptr, HUDDC_VELVECT },
    { "HUDDECLUT_FARPIND", K_DECLUT, nullptr, HUDDC_FARPIND },
    { "HUDDECLUT_TARGDMGDISP", K_DECLUT, nullptr, HUDDC_TARGDMGDISP },
    { "HUDDECLUT_SPINMAP", K_DECLUT, nullptr, HUDDC_SPINMAP },
    { "HUDDECLUT_TRGTCNT", K_DECLUT, nullptr, HUDDC_TRGTCNT },
    { "HUDDECLUT_TEAMID", K_DECLUT, nullptr, HUDDC_TEAMID },
    { "HUDTARGETCAMX1", K_INT, &L.targetCam[0], 0 },
    { "HUDTARGETCAMX2", K_INT, &L.targetCam[1], 0 },
    { "HUDTARGETCAMY1", K_INT, &L.targetCam[2], 0 },
    { "HUDTARGETCAMY2", K_INT, &L.targetCam[3], 0 },
    { "HUDCHLINE", K_INT, &L.chLine, 0 },
    { "HUDTMODEX", K_INT, &L.tModeX, 0 },
    { "HUDTMODEY", K_INT, &L.tModeY, 0 },
    { "HUDLMODEX", K_INT, &L.lModeX, 0 },
    { "HUDLMODEY", K_INT, &L.lModeY, 0 },
    { "HUDBayX", K_INT, &L.bayX, 0 },
    { "HUDBayY", K_INT, &L.bayY, 0 },
    { "HUDGearX", K_INT, &L.gearX, 0 },
    { "HUDGearY", K_INT, &L.gearY, 0 },
    { "HUDTargetsX", K_INT, &L.targetsX, 0 },
    { "HUDTargetsY", K_INT, &L.targetsY, 0 },
    { "HUDAGLRADIUS", K_INT, &L.aglRadius, 0 },
    { "HUDAGLTLX", K_INT, &L.aglTlx, 0 },
    { "HUDAGLBRX", K_INT, &L.aglBrx, 0 },
    { "HUDAGLY", K_INT, &L.aglY, 0 },
    { "HUDAGLLEN", K_INT, &L.aglLen, 0 },
    { "HUDROCLEN", K_INT, &L.rocLen, 0 },
    { "HUDVVR", K_INT, &L.vvr, 0 },
    { "HUDVVX", K_INT, &L.vvx, 0 },
    { "HUDVVY", K_INT, &L.vvy, 0 },
    { "HUDVVLEN", K_INT, &L.vvLen, 0 },
    { "HUDLANDWIDTH", K_INT, &L.landWidth, 0 },
    { "HUDLANDX", K_INT, &L.landX, 0 },
    { "HUDLANDY", K_INT, &L.landY, 0 },
    { "HUDFARPINFOX", K_INT, &L.farpInfoX, 0 },
    { "HUDFARPINFOY", K_INT, &L.farpInfoY, 0 },
    { "1STPTARGETNAMEX", K_INT, &L.targetNameX, 0 },
    { "1STPTARGETNAMEY", K_INT, &L.targetNameY, 0 },
    { "HUDFLAGCARRIER", K_POINT, &L.flagCarrier, 0 },
    { "HUDCTR", K_INT, &L.ctr, 0 },
    { "HUDHDTY1", K_INT, &L.hdtY1, 0 },
    { "HUDHDTY2", K_INT, &L.hdtY2, 0 },
    { "HUDHDTFOV", K_INT, &L.hdtFov, 0 },
    { "HUDWPC", K_INT, &L.wpc, 0 },
    { "HUDTI", K_INT, &L.ti, 0 },
    { "HUDTITY", K_INT, &L.tiTy, 0 },
    { "HUDTIBY", K_INT, &L.tiBy, 0 },
    { "HUDGSXPOS", K_INT, &L.gsX, 0 },
    { "HUDGSYPOS", K_INT, &L.gsY, 0 },
    { "HUDSTATEDX", K_INT, &L.stateDX, 0 },
    { "HUDSTATEDY", K_INT, &L.stateDY, 0 },
    { "Stateplate", K_PLATE, L.statePlate, 0 },
    { "AHZFRONT", K_FILE, L.ahzFront, 0 },
    { "AHZBACK", K_FILE, L.ahzBack, 0 },
    { "ldo_cannon", K_TRIPLE, L.ldo[0], 0 },
    { "ldo_hydra", K_TRIPLE, L.ldo[1], 0 },
    { "ldo_stinger", K_TRIPLE, L.ldo[2], 0 },
    { "ldo_hellfire", K_TRIPLE, L.ldo[3], 0 },
    { "ldo_artillery", K_TRIPLE, L.ldo[4], 0 },
    { "ldo_flares", K_TRIPLE, L.ldo[5], 0 },
    { "ldo_efamsempty", K_PAIR, L.ldo[6], 0 },
};
// hud_LayoutKeyName checks its index against HUD_LAYOUT_KEYS, so a row added or removed here needs
// that constant changed too.
static_assert(sizeof kKeys / sizeof kKeys[0] == HUD_LAYOUT_KEYS);

// A token the line lacks comes back as an empty string, never null, so callers need no check.
// Number turns it into 0, which means a key given without its values stores zeros rather than
// keeping the old ones.
const char* Token(const TokenLine* line, int32_t i)
{
    return (i < line->count && i < TOKEN_MAX && line->tokens[i]) ? line->tokens[i] : "";
}

// A decimal number, truncated toward zero; out of range saturates (a huge
// or NaN value must not reach an undefined conversion).
int32_t Truncate(double v)
{
    // Has to come first: NaN fails both comparisons below and would reach the cast.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}

// strtod stops at the first character that doesn't fit, so "12abc" gives 12 and a plain word gives
// 0.
double Number(const TokenLine* line, int32_t i)
{
    return strtod(Token(line, i), nullptr);
}

// Fractions are dropped toward zero: "3.9" gives 3 and "-3.9" gives -3.
int32_t Int(const TokenLine* line, int32_t i)
{
    return Truncate(Number(line, i));
}

// The file's numbers are read as single floats, as the game always did: 100
// percent is 255, where a double product would give 254.
int32_t Scaled(const TokenLine* line, int32_t i, float scale)
{
    const double v = Number(line, i);
    // Written as a negated test so that NaN takes this branch as well. Huge values skip the float
    // product and saturate in Truncate; anything below the limit stays within float range after
    // scaling.
    if (!(std::fabs(v) < 1e30)) return Truncate(v);
    return Truncate((double)((float)v * scale));
}

// Token 1 picks the zero-based row, tokens 2 and 3 are the position and token 4 the picture:
// "HUDSTANCE 2 10 20 a.tga" fills row 2 with (10, 20). A row number outside the table drops the
// whole line. A line without any number lands in row 0, because a missing token reads as 0.
void Indexed(const TokenLine* line, HudStanceDef* table, int32_t count)
{
    const int32_t n = Int(line, 1);
    if (n < 0 || n >= count) return;
    table[n].pos.x = Int(line, 2);
    table[n].pos.y = Int(line, 3);
    str_Copy(table[n].file, sizeof table[n].file, Token(line, 4)); // cut to fit
}

void Apply(const Key& k, const TokenLine* line)
{
    switch (k.kind) {
    case K_INT:
        *(int32_t*)k.dest = Int(line, 1);
        break;
    case K_POINT:
        ((HudPoint*)k.dest)->x = Int(line, 1);
        ((HudPoint*)k.dest)->y = Int(line, 2);
        break;
    case K_PERCENT:
        *(int32_t*)k.dest = Scaled(line, 1, 2.55f);
        break;
    case K_SECONDS:
        *(int32_t*)k.dest = Scaled(line, 1, 62.0f);
        break;
    // For example, 255 128 0 gives 0xFF0000 + 0x8000 = 0x00FF8000; the top byte stays 0 while the
    // parts are within 0..255.
    case K_COLOUR: {
        // No masking of the parts: an out-of-range part spills into its
        // neighbour as it always has; the sum wraps like the word it lands in.
        const uint32_t r = (uint32_t)Int(line, 1), g = (uint32_t)Int(line, 2), b = (uint32_t)Int(line, 3);
        *(uint32_t*)k.dest = (r << 16) + (g << 8) + b;
        break;
    }
    // Token 1 is the switch for level 0 and token 4 for level 3, so "1 1 0 0" gives mask 3. The
    // byte is built afresh, so a switch left out counts as off.
    case K_DECLUT: {
        uint8_t mask = 0;
        for (int32_t bit = 0; bit < 4; bit++)
            if (Int(line, bit + 1) != 0) mask |= (uint8_t)(1u << bit);
        HudDeclutterMask[k.index] = mask;
        break;
    }
    case K_STANCE:
        Indexed(line, (HudStanceDef*)k.dest, HUD_STANCES);
        break;
    case K_PLATE:
        Indexed(line, (HudStanceDef*)k.dest, HUD_STATEPLATES);
        break;
    case K_FILE:
        // The destination is only a pointer here, so the size comes from the constant both file
        // fields are declared with.
        str_Copy((char*)k.dest, HUD_STANCE_FILE, Token(line, 1));
        break;
    // A pair leaves the third value of its row untouched.
    case K_TRIPLE:
    case K_PAIR:
        for (int32_t i = 0; i < (k.kind == K_TRIPLE ? 3 : 2); i++)
            ((int32_t*)k.dest)[i] = Int(line, i + 1);
        break;
    }
}

} // namespace

const char* hud_DeclutterKey(int32_t index)
{
    return (index >= 0 && index < HUD_DECLUTTER) ? kDeclutterKeys[index] : nullptr;
}

const char* hud_LayoutKeyName(int32_t index)
{
    return (index >= 0 && index < HUD_LAYOUT_KEYS) ? kKeys[index].name : nullptr;
}

// Mask 5 (bits 0 and 2) shows its element at levels 0 and 2 and hides it at 1 and 3. The range
// test keeps the shift count valid, and a level outside 0..7 hides everything. K_DECLUT sets only
// bits 0 to 3, so masks read from the file show nothing at levels 4 to 7.
void hud_ComputeVisibility(int32_t level)
{
    for (int32_t i = 0; i < HUD_DECLUTTER; i++)
        HudDeclutterVisible[i] = (level >= 0 && level < 8) ? (HudDeclutterMask[i] >> level) & 1 : 0;
}

// Only stores names; hud_LoadDefs loads the models once the whole file is read, so the last line
// for a key wins.
int hud_ModelLine(TokenLine* line, int32_t)
{
    if (!line || line->count < 1) return 0;
    const char* key = Token(line, 0);
    if (str_ICmp(key, "3DIHud") == 0) {
        str_Copy(HudModels.names[0], HUD_MODEL_NAME, Token(line, 1));
        return 0;
    }
    char name[16];
    // Starts at 1 because slot 0 belongs to "3DIHud"; the keys tried are "3DIPower1" to
    // "3DIPower8".
    for (int32_t k = 1; k < HUD_MODELS; k++) {
        str_Format(name, sizeof name, "3DIPower%d", (int)k);
        if (str_ICmp(key, name) == 0) {
            str_Copy(HudModels.names[k], HUD_MODEL_NAME, Token(line, 1));
            return 0;
        }
    }
    return 0;
}

// Searches the table from the top and applies the first match. An unknown key is passed over, and
// a key repeated later in the file overwrites the earlier values.
int hud_LayoutLine(TokenLine* line, int32_t)
{
    if (!line || line->count < 1) return 0;
    const char* key = Token(line, 0);
    for (const Key& k : kKeys)
        if (str_ICmp(key, k.name) == 0) {
            Apply(k, line);
            break;
        }
    return 0;
}

// Also drops the model handles without releasing them, since the model cache owns them.
void hud_ClearDefs()
{
    HudLayout = HudLayout_t {};
    HudModels = HudModels_t {};
    memset(HudDeclutterMask, 0, sizeof HudDeclutterMask);
    memset(HudDeclutterVisible, 0, sizeof HudDeclutterVisible);
}

// hud_LoadDefs loads only into null handles, so without this the next mission would keep the old
// pointers and ignore its newly read names.
void hud_ForgetModels()
{
    for (ModelHeader*& m : HudModels.handles)
        m = nullptr;
}

void hud_LoadDefs()
{
    // Names go back to their defaults at each load, so one set by an earlier "hudfx.def" does not
    // carry over when the file lacks its key.
    str_Copy(HudModels.names[0], HUD_MODEL_NAME, "hud");
    for (int32_t k = 1; k < HUD_MODELS; k++)
        str_Copy(HudModels.names[k], HUD_MODEL_NAME, "invul");
    cfg_ReadDefFile("hudfx.def", hud_ModelLine, DEFKEY_HUD);
    // A slot that still holds a handle is kept, and one whose name is empty gets no model.
    for (int32_t k = 0; k < HUD_MODELS; k++)
        if (!HudModels.handles[k] && HudModels.names[k][0])
            HudModels.handles[k] = gpm_LoadModel(HudModels.names[k], nullptr);
    // Unlike the rest of the layout, the ping values are reset at each load. This must precede
    // "hudpos.def", or its ping keys would be overwritten.
    HudLayout.pingX = 10;
    HudLayout.pingY = 10;
    HudLayout.pingRight = 0;
    cfg_ReadDefFile("hudpos.def", hud_LayoutLine, DEFKEY_HUD);
    // Must follow "hudpos.def": the reset makes the visibility follow the current level, which
    // depends on the masks just read.
    hud_ResetState();
    hud_InitMapGrid();
}
