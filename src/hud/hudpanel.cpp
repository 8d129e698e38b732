#include "hud/hudpanel.h"

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/mathrender.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "hud/hud.h"
#include "hud/huddef.h"
#include "hud/hudtext.h"
#include "mp/client.h"
#include "mp/gamelimits.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "render/view.h"
#include "soldiers/player.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/sight.h"

namespace {

enum
{
    ALIGN_LEFT = 0,
    ALIGN_RIGHT = 1,
    ALIGN_CENTRE = 2,
    UNIT = 0x10000,
    THROW_FULL_TICKS = 93, // a held throw reaches full power in 1.5 s
};

struct Fade
{
    int32_t last; // the value last seen
    int32_t previous; // the one before the change
    int32_t changeTick;
};

Fade s_stanceFade;

struct TakeOver
{
    Dcb* object;
    int32_t team, elapsed, total;
};
TakeOver s_takeOver;

HudFont* Bold()
{
    return HudFonts[1].font ? &HudFonts[1] : nullptr;
}

uint32_t HudColour()
{
    return HudColours[HUDCOL_HUD];
}

void Text(int32_t x, int32_t y, const char* text, uint32_t colour, int align)
{
    HudFont* f = Bold();
    if (f && text && text[0]) draw2d_Text(&Screen, x, y, 0, text, f, colour, align);
}

int32_t TextWidthVirtual(const char* text)
{
    HudFont* f = Bold();
    if (!f || !text || Screen.width <= 0) return 0;
    return (int32_t)((int64_t)hud_TextWidth(text, f) * 1024 / Screen.width);
}

// An outlined bar filled to a 16.16 fraction, in pixels from the virtual
// rectangle; the fill's right edge in virtual units is returned.
int32_t Bar(int32_t x, int32_t y, int32_t w, int32_t h, int32_t fraction, uint32_t colour)
{
    int32_t px = x, py = y, pw = w, ph = h;
    draw2d_ToScreen(&Screen, &px, &py);
    draw2d_ToScreen(&Screen, &pw, &ph);
    const int32_t fill = (int32_t)(((int64_t)fraction * pw) >> 16);
    draw2d_Frame(&Screen, px, py, px + pw, py + ph, 0, colour);
    if (fill > 1 && ph > 2) draw2d_FillRect(&Screen, px + 1, py + 1, px + fill, py + ph - 1, 0, colour);
    return (int32_t)(((int64_t)fraction * w) >> 16);
}

} // namespace

// ---- texts ----

int hud_AmmoText(const WeaponType* weapon, int32_t clip, int32_t reserve, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    if (!weapon || reserve == -1 || weapon->clipsize == -1) return 0;
    if (weapon->clipsize == 0 || weapon->clipsize == 1 || clip == -1)
        str_Format(out, cap, "%d", (int)reserve);
    else
        str_Format(out, cap, "%d/%d", (int)clip, (int)reserve);
    return 1;
}

int hud_ClockText(int32_t ticks, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    if (ticks < 0) return 0;
    str_Format(out, cap, "%i:%02i:%02i", (int)(ticks / 223200), (int)((ticks / 3720) % 60),
        (int)((ticks / 62) % 60));
    return 1;
}

int hud_RangeText(int32_t range, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    if (range > 1000 * UNIT) {
        str_Copy(out, cap, text_GameStringDef("Overlays", "ZEDEDUV_DIST1KM", "!>1 km"));
        return 1;
    }
    const int32_t units = range < UNIT ? 1 : range >> 16;
    const char* form = text_GameStringDef("Overlays", "ZEDEDUV_DIST", "!%d");
    if (text_FormatData(out, cap, form, "d", (int)units) != 0 || !out[0])
        str_Format(out, cap, "%d", (int)units);
    return 1;
}

uint32_t hud_UsePromptColour(int32_t distance)
{
    if (distance < 0 || distance > 8 * UNIT) return 0;
    return distance <= 5 * UNIT ? HudColours[HUDCOL_GREEN] | 0xFF000000u
                                : HudColours[HUDCOL_RED] | 0xFF000000u;
}

int hud_TakeOverFraction(int32_t elapsed, int32_t total, float* fraction)
{
    if (total <= 0) return 0;
    float f = (float)elapsed / (float)total;
    if (!(f > 0.0f)) f = 0.0f; // also a NaN
    if (f > 1.0f) f = 1.0f;
    if (fraction) *fraction = f;
    return 1;
}

int hud_ZeroText(uint8_t clicks, int32_t zeroStep, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    // A signed byte: 255 is -1, no zero.
    const int32_t c = (int8_t)clicks;
    const char* key = c > 0 ? "hud_scope_zero" : c == 0 ? "hud_scope_zero_auto" : "hud_scope_zero_none";
    const char* text = text_GameStringDef("hud", key, key);
    if (c <= 0) return str_Copy(out, cap, text) == 0 ? 1 : 0;
    return text_FormatData(out, cap, text, "d", (int)(c * (int64_t)zeroStep)) == 0 ? 1 : 0;
}

void hud_SetTakeOver(Dcb* object, int32_t team, int32_t elapsed, int32_t total)
{
    s_takeOver = TakeOver { object, team, elapsed, total };
}

void hud_ResetFades()
{
    s_stanceFade = Fade { -1, -1, 0 };
}

// ---- drawing ----

void hud_DrawHealthBar()
{
    const HudLayout_t& L = HudLayout;
    if (!HudInfo.viewer || L.healthW <= 0 || L.healthH <= 0) return;
    const uint32_t c = HudColour();
    const int32_t fill = Bar(L.healthX, L.healthY, L.healthW, L.healthH, HudInfo.health, c);
    const char* caption = text_GameStringDef("hud", "Hud_Malfunction", "Hud_Malfunction");
    Text(L.healthX + (fill + 1) / 2 - 3, L.healthY + L.healthH + 3, caption, c, ALIGN_CENTRE);
    char hp[16];
    str_Format(hp, sizeof hp, "%d", (int)HudInfo.viewer->hit_points);
    Text(L.healthX, L.healthY - 15, hp, c, ALIGN_LEFT);
}

void hud_DrawThrowPower()
{
    const HudLayout_t& L = HudLayout;
    const WeaponType* w = HudInfo.weapon;
    if (!w || w->weapon_class != WCLASS_GRENADE || LocalPlayer.grenadeHoldStart == 0 || HudInfo.reserve <= 0)
        return;
    if (L.powerW <= 0 || L.powerH <= 0) return;
    int32_t held = CommandTick - LocalPlayer.grenadeHoldStart;
    if (held < 0) held = 0;
    if (held > THROW_FULL_TICKS) held = THROW_FULL_TICKS;
    const int32_t fraction = (int32_t)((int64_t)held * UNIT / THROW_FULL_TICKS);
    Bar(L.powerX, L.powerY, L.powerW, L.powerH, fraction, HudColour());
    char pct[16];
    str_Format(pct, sizeof pct, "%d%c", (int)(held * 100 / THROW_FULL_TICKS), '%');
    Text(L.powerX, L.powerY - 15, pct, HudColour(), ALIGN_LEFT);
}

void hud_DrawAmmoCount()
{
    const WeaponType* w = HudInfo.weapon;
    if (!w) return;
    const HudLayout_t& L = HudLayout;
    char text[32];
    if (hud_AmmoText(w, HudInfo.clip, HudInfo.reserve, text, sizeof text)) {
        // Right-aligned at its own width past the point: it starts 3 units
        // left of it.
        const int32_t width = TextWidthVirtual(text);
        Text(L.ammoCountX + width - 3, L.ammoCountY + 2, text, HudColour(), ALIGN_RIGHT);
    }
    Text(L.weaponName.x, L.weaponName.y, text_GameStringDef("WepDes", w->name, w->name), HudColour(),
        ALIGN_LEFT);
}

void hud_DrawStance()
{
    const HudLayout_t& L = HudLayout;
    if (L.alphaFadeTime == 0) return;
    for (const HudIcon& i : HudStanceIcons)
        if (!i.material) return;
    const int32_t stance = HudInfo.stance >= 0 && HudInfo.stance < HUD_STANCES ? HudInfo.stance : 0;
    if (stance != s_stanceFade.last) {
        s_stanceFade.previous = s_stanceFade.last;
        s_stanceFade.last = stance;
        s_stanceFade.changeTick = CommandTick;
    }
    const int32_t fade = hud_FadeByte(CommandTick - s_stanceFade.changeTick, L.alphaFadeTime);
    const uint32_t colour = HudInfo.health > 0xC000 ? L.stanceColorGood
        : HudInfo.health > 0x6FFF                   ? L.stanceColorMiddle
                                                    : L.stanceColorBad;
    const HudIcon& first = HudStanceIcons[0];
    const int32_t side = first.width > first.height ? first.width : first.height;
    if (side <= 0) return;
    const int64_t s = (int64_t)128 * UNIT / side;
    auto draw = [&](int32_t n, int32_t alpha, bool offset) {
        const HudIcon& icon = HudStanceIcons[n];
        const int32_t w = (int32_t)((icon.width * s) >> 16), h = (int32_t)((icon.height * s) >> 16);
        if (w > 128 || h > 128) return;
        const int32_t ox = offset && w < 127 ? (128 - w) / 2 : 0, oy = offset && h < 127 ? (128 - h) / 2 : 0;
        const int32_t x = L.stance[n].pos.x + L.stancePos.x + ox, y = L.stance[n].pos.y + L.stancePos.y + oy;
        hud_DrawIcon(x, y, w, h, icon.width, icon.height, icon.material,
            ((uint32_t)alpha << 24) | (colour & 0xFFFFFFu));
    };
    int32_t a = L.baseAlpha + 255 - fade;
    draw(stance, a > 255 ? 255 : a < 0 ? 0 : a, true);
    if (fade < 255 && s_stanceFade.previous >= 0 && s_stanceFade.previous < HUD_STANCES)
        draw(s_stanceFade.previous, (255 - fade) >> 2, false);
}

void hud_DrawScopeInfo()
{
    const HudLayout_t& L = HudLayout;
    char text[64];
    if (LocalPlayer.binocularsOn) {
        if (HudInfo.target && hud_RangeText(HudInfo.range, text, sizeof text))
            Text(L.binocsRange.x, L.binocsRange.y, text, HudColour(), ALIGN_LEFT);
        return;
    }
    const WeaponSlot* slot = HudInfo.slot;
    if (!slot || !slot->type || LocalPlayer.zoomLevel <= 0) return;
    hud_RangeText(HudInfo.range, text, sizeof text);
    Text(L.scopeRange.x, L.scopeRange.y, text, HudColour(), ALIGN_LEFT);
    hud_ZeroText((uint8_t)slot->zeroSetting, slot->type->zeroStep, text, sizeof text);
    Text(L.scopeZero.x, L.scopeZero.y, text, HudColour(), ALIGN_LEFT);
    const char* mag = text_GameStringDef("hud", "hud_scope_mag", "hud_scope_mag");
    if (text_FormatData(text, sizeof text, mag, "d", (int)LocalPlayer.zoomLevel) == 0)
        Text(L.scopeMag.x, L.scopeMag.y, text, HudColour(), ALIGN_LEFT);
}

void hud_DrawPing()
{
    const HudLayout_t& L = HudLayout;
    if (!NetGame || Client.pingRtt == 0) return;
    char text[64];
    str_Format(text, sizeof text, "%lu %s", (unsigned long)Client.pingRtt,
        text_GameStringDef("Overlays", "MS", "!MS"));
    Text(L.pingX, L.pingY, text, HudColour(), L.pingRight ? ALIGN_RIGHT : ALIGN_LEFT);
}

void hud_DrawTeamName()
{
    if (!NetGame || NetGameType == 0 || NetGameType == 4 || NetGameType == 9 || !HudInfo.viewer) return;
    static const struct
    {
        const char* key;
        int colour; // palette entry
    } kTeams[5] = { { "STRCLI19", HUDCOL_GREEN }, { "STRCLI05", HUDCOL_LIGHTBLUE },
        { "STRCLI06", HUDCOL_RED }, { "STRCLI17", HUDCOL_YELLOW }, { "STRCLI18", -1 } };
    const int32_t team = HudInfo.team;
    const char* key = team >= 0 && team < 5 ? kTeams[team].key : "STRCLI01";
    uint32_t colour = HudColour();
    if (team >= 0 && team < 5)
        colour = kTeams[team].colour >= 0 ? HudColours[kTeams[team].colour] : 0xFFFF027Fu;
    Text(HudLayout.team.x, HudLayout.team.y, text_GameStringDef("Client", key, key), colour, ALIGN_LEFT);
}

void hud_DrawTitleLine()
{
    const HudLayout_t& L = HudLayout;
    if (!hud_ElementVisible(HUDDC_MSNTITLE)) return;
    if (NetGame) {
        hud_DrawPing();
        return;
    }
    const char* title = text_MissionString("info", "title");
    if (!title || !title[0]) return;
    char line[160];
    str_Format(line, sizeof line, "%s: %s", text_GameStringDef("hud", "hud_mission", "!Mission"), title);
    Text(L.titleX, L.titleY, line, HudColour(), ALIGN_RIGHT);
}

void hud_DrawProgressBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t fill,
    float fraction, int centred)
{
    if (x1 - x0 < 4 || y1 - y0 < 4) return;
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    const float width = (float)(x1 - x0 - 4) * fraction;
    float f0 = (float)(x0 + 2), f1 = f0 + width;
    if (centred) {
        const float mid = (float)(x0 + x1) * 0.5f;
        f0 = mid - width * 0.5f;
        f1 = mid + width * 0.5f;
    }
    const float r[3][4] = {
        { (float)x0, (float)y0, (float)x1, (float)y1 },
        { (float)x0 + 1, (float)y0 + 1, (float)x1 - 1, (float)y1 - 1 },
        { f0, (float)y0 + 2, f1, (float)y1 - 2 },
    };
    const uint32_t c[3] = { colour, 0xFF000000u, fill };
    GScreenVertex v[12] = {};
    uint16_t idx[18];
    for (int q = 0; q < 3; q++) {
        for (int k = 0; k < 4; k++) {
            GScreenVertex& p = v[q * 4 + k];
            p.x = r[q][(k & 1) ? 2 : 0];
            p.y = r[q][(k & 2) ? 3 : 1];
            p.z = 0.5f;
            p.rhw = 1.0f;
            p.diffuse = c[q];
        }
        const uint16_t b = (uint16_t)(q * 4);
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
            (uint16_t)(b + 1), (uint16_t)(b + 3) };
        memcpy(idx + q * 6, quad, sizeof quad);
    }
    if (gmat_Select(ghw_GetStdMaterial(2), GMAT_NOZWRITE | GMAT_NOZTEST) != 0) return;
    gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, v, 12, idx, 18);
}

void hud_DrawTakeOver()
{
    const TakeOver& t = s_takeOver;
    float fraction = 0;
    if (!t.object || !hud_TakeOverFraction(t.elapsed, t.total, &fraction)) return;
    const uint32_t colour = t.team == 1 ? HudColours[HUDCOL_LIGHTBLUE]
        : t.team == 2                   ? HudColours[HUDCOL_RED]
                                        : HudColour();
    int32_t x0 = 16, y0 = 180, x1 = 200, y1 = 196;
    draw2d_ToScreen(&Screen, &x0, &y0);
    draw2d_ToScreen(&Screen, &x1, &y1);
    hud_DrawProgressBar(x0, y0, x1, y1, colour, colour, fraction, 0);
    const char* text = text_GameStringDef("Overlays", "ZEDEDUV_TAKINGOVEROBJ", "!Taking over object");
    HudFont* f = Bold();
    if (f) draw2d_TextAlpha(&Screen, 16, 198, 0, text, f, colour, ALIGN_LEFT);
}

// ---- use prompts ----

const char* hud_UsePromptText(const char* pointName, const char* gunName)
{
    if (!pointName) return nullptr;
    if (str_ICmp(pointName, "sit") == 0) return "attach";
    if (str_ICmp(pointName, "control") == 0) return "control";
    if (str_ICmp(pointName, "USEGUN") == 0) return gunName && gunName[0] ? gunName : "UseGun";
    return nullptr;
}

int hud_ProjectPoint(const Matrix4* viewProjection, int32_t vpX, int32_t vpY, int32_t vpW, int32_t vpH,
    float nearPlane, const float* point, int32_t* px, int32_t* py)
{
    if (!viewProjection || !point || vpW <= 0 || vpH <= 0) return 0;
    const float(*m)[4] = viewProjection->m;
    float c[4];
    for (int j = 0; j < 4; j++)
        c[j] = point[0] * m[0][j] + point[1] * m[1][j] + point[2] * m[2][j] + m[3][j];
    // w is the camera-space depth of a perspective projection.
    if (!(c[3] > nearPlane) || !std::isfinite(c[0]) || !std::isfinite(c[1])) return 0;
    const float nx = c[0] / c[3], ny = c[1] / c[3];
    if (!(nx >= -1.0f && nx <= 1.0f && ny >= -1.0f && ny <= 1.0f)) return 0;
    if (px) *px = vpX + (int32_t)std::lround((nx + 1.0f) * 0.5f * (float)vpW);
    if (py) *py = vpY + (int32_t)std::lround((1.0f - ny) * 0.5f * (float)vpH);
    return 1;
}

namespace {

enum : int32_t
{
    PROMPT_RAISE = 0x3000, // about 0.19 units above the point
};

bool Occupied(const Dcb* o)
{
    const uint32_t a = o->def ? o->def->attrib : 0;
    return (a & ((uint32_t)ITEMA_WEAPON_STORE | (uint32_t)MOUNT_PLAYER_CONTROL)) != 0 && o->link != nullptr;
}

void DrawPrompt(const char* text, int32_t x, int32_t y, uint32_t colour)
{
    HudFont* f = Bold();
    if (!f || !text || !text[0]) return;
    const int32_t w = hud_TextWidth(text, f), h = hud_TextHeight('0', f);
    draw2d_Frame(&Screen, x - w / 2, y - 2, x + w / 2 + 5, y + h + 1, 0, colour);
    draw2d_TextPixels(&Screen, x, y, 0, text, f, colour, ALIGN_CENTRE);
}

void PromptsOf(Dcb* viewer, Dcb* o)
{
    const ModelHeader* m = o->model;
    const WeaponType* gun = o->def && (o->def->attrib & ITEMA_WEAPON_STORE) ? gun_Weapon(o) : nullptr;
    const char* gunName = gun ? text_GameStringDef("WepDes", gun->name, gun->name) : nullptr;
    bool ready = false;
    for (int32_t p = 0; p < m->nodeCount; p++) {
        const ModelNode& node = m->nodes[p];
        const char* text = hud_UsePromptText(node.name, gunName);
        if (!text) continue;
        if (!ready && !(o->flags & DCB_STATIC)) dcb_ReadyTransform(o);
        ready = true;
        Orient at;
        model_NodeWorldPos(&at, nullptr, o, &node, m);
        const FixedVec point { at.x, at.y, (int32_t)((int64_t)at.z + PROMPT_RAISE) };
        const double dx = (double)point.x - viewer->place.x, dy = (double)point.y - viewer->place.y,
                     dz = (double)point.z - viewer->place.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d > 8.0 * 65536.0) continue;
        const uint32_t colour = hud_UsePromptColour((int32_t)d);
        if (colour == 0) continue;
        const FixedVec from { viewer->place.x, viewer->place.y, viewer->place.z };
        if (!coll_LineOfSightNear(viewer, o, &from, &point, 0, 0, nullptr)) continue;
        Vec3 r;
        math_FixedVecToFloat(&r, &point);
        const float world[3] = { r.x, r.y, r.z };
        const RenderViewState& v = RenderView;
        int32_t x = 0, y = 0;
        if (!hud_ProjectPoint(&v.viewProjection, v.viewportX, v.viewportY, v.viewportWidth, v.viewportHeight,
                v.nearPlane, world, &x, &y))
            continue;
        DrawPrompt(text, x, y, colour);
    }
}

} // namespace

void hud_DrawUsePrompts()
{
    Dcb* viewer = HudInfo.viewer;
    if (!viewer || !viewer->near_first || viewer->near_count <= 0) return;
    const Dcb* mount = viewer->mounted_on;
    if (mount && mount->def && (mount->def->attrib & ITEMA_WEAPON_STORE)) return;
    Dcb* const* list = (Dcb* const*)viewer->near_first;
    for (int32_t i = 0; i < viewer->near_count; i++) {
        Dcb* o = list[i];
        if (!o || o == viewer || o->type_index == 0 || !o->def || (o->flags & DCB_NOT_ALIVE)) continue;
        const ModelHeader* m = o->model;
        if (!m || !m->nodes || m->nodeCount <= 0 || Occupied(o)) continue;
        PromptsOf(viewer, o);
    }
}

void hud_DrawPanels(Dcb* player)
{
    if (!player) return;
    if (hud_ElementVisible(HUDDC_WPNGRP)) {
        hud_DrawAmmoCount();
        hud_DrawStance();
    }
    if (LocalPlayer.zoomLevel <= 0) hud_DrawUsePrompts();
    if (hud_ElementVisible(HUDDC_DMGBAR)) hud_DrawHealthBar();
    if (hud_ElementVisible(HUDDC_PWRBAR)) hud_DrawThrowPower();
    if (hud_ElementVisible(HUDDC_TEAMID)) hud_DrawTeamName();
}
