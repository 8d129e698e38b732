/*
 * Draws the HUD elements of the game view: bars, ammunition, stance, scope readouts, prompts,
 * waypoint, crosshair, clock, messages and player tags. hud_DrawPanels runs a set of them for one
 * frame, and they read the shared HudInfo, HudLayout and LocalPlayer state, which has to be up to
 * date by then. Small functions that draw nothing work out texts, colours, alphas and fractions,
 * and the draw functions hand the results to the 2-D calls. Layout positions belong to a virtual
 * screen of 1024 x 768 and become pixels late. A few static records remember values between
 * frames, which drives the fades.
 */
#include "hud/hudpanel.h"

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/mathrender.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "hud/hud.h"
#include "hud/huddef.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clstatus.h"
#include "mp/gamelimits.h"
#include "mp/rules.h"
#include "platform/win32/win32.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "render/view.h"
#include "soldiers/charattr.h"
#include "soldiers/command.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "soldiers/waypoint.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/sight.h"

namespace {

// UNIT is 1.0 in the 16.16 fixed point used for distances and fractions. Ticks run at 62 a second,
// so 93 of them make the 1.5 s.
enum
{
    ALIGN_LEFT = 0,
    ALIGN_RIGHT = 1,
    ALIGN_CENTRE = 2,
    UNIT = 0x10000,
    THROW_FULL_TICKS = 93, // a held throw reaches full power in 1.5 s
};

// Watches one value. The distance from changeTick to CommandTick says how far the fade has run, so
// the record has to live across frames.
struct Fade
{
    int32_t last; // the value last seen
    int32_t previous; // the one before the change
    int32_t changeTick;
};

Fade s_stanceFade;
Fade s_clipFade; // last: the clip slot, ammunition class and reserve packed
Fade s_iconFade; // last: the weapon's table row

// The object is held by plain pointer and read again at drawing time, so the record has to be
// replaced before that object goes away.
struct TakeOver
{
    Dcb* object;
    int32_t team, elapsed, total;
};
TakeOver s_takeOver;

// Null while the second font is not loaded; the text helpers then draw nothing and measure 0.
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

// hud_TextWidth measures in pixels, while the layout works in 1024 units across: 100 pixels on a
// 2048 wide screen are 50 units.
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
    // The size goes through the same conversion as a position, which holds as long as that
    // conversion scales without adding an offset.
    draw2d_ToScreen(&Screen, &pw, &ph);
    // The product is taken in 64 bits before the shift drops the fraction part: 0x8000 of 200
    // pixels gives 100.
    const int32_t fill = (int32_t)(((int64_t)fraction * pw) >> 16);
    draw2d_Frame(&Screen, px, py, px + pw, py + ph, 0, colour);
    // The fill stays one pixel inside the frame, so a fill of 1 or less, or a bar 2 pixels high,
    // has nothing to show.
    if (fill > 1 && ph > 2) draw2d_FillRect(&Screen, px + 1, py + 1, px + fill, py + ph - 1, 0, colour);
    // Measured from x, not from the screen's edge: the caller adds x itself to get a position.
    return (int32_t)(((int64_t)fraction * w) >> 16);
}

// A world point onto the 3-D view, in pixels; 0 when it is behind the near
// plane or off the screen.
int ProjectToView(const FixedVec* point, int32_t* x, int32_t* y)
{
    // The view-projection matrix works in the renderer's float axes, so the fixed-point position
    // is converted first.
    Vec3 r;
    math_FixedVecToFloat(&r, point);
    const float world[3] = { r.x, r.y, r.z };
    const RenderViewState& v = RenderView;
    return hud_ProjectPoint(&v.viewProjection, v.viewportX, v.viewportY, v.viewportWidth, v.viewportHeight,
        v.nearPlane, world, x, y);
}

} // namespace

// ---- texts ----

int hud_AmmoText(const WeaponType* weapon, int32_t clip, int32_t reserve, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    // A reserve or clip size of -1 means there is no count to show. The text stays empty and the 0
    // tells the caller to skip it.
    if (!weapon || reserve == -1 || weapon->clipsize == -1) return 0;
    // With a clip size of 30, 12 loaded and 90 spare give "12/90". With a clip size of 1, 1 loaded
    // and 4 spare give "5". A clip of -1 leaves the reserve alone.
    if (clip == -1)
        str_Format(out, cap, "%d", (int)reserve);
    else if (weapon->clipsize == 0 || weapon->clipsize == 1)
        // One round at a time: the loaded one counts with the spares.
        str_Format(out, cap, "%d", (int)((int64_t)reserve + (clip > 0 ? clip : 0)));
    else
        str_Format(out, cap, "%d/%d", (int)clip, (int)reserve);
    return 1;
}

// There are 62 ticks to a second, 3720 to a minute and 223200 to an hour, so 230826 ticks give
// "1:02:03". Hours are neither padded nor wrapped. A negative count gives no text and 0, which
// hides the clock.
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
    // Exactly 1000 units still shows as a number; the fixed "over" text starts just above it.
    if (range > 1000 * UNIT) {
        str_Copy(out, cap, text_GameStringDef("Overlays", "ZEDEDUV_DIST1KM", "!>1 km"));
        return 1;
    }
    // Anything under one unit, negative values included, shows as 1 and not as 0.
    const int32_t units = range < UNIT ? 1 : range >> 16;
    const char* form = text_GameStringDef("Overlays", "ZEDEDUV_DIST", "!%d");
    // A looked-up form that fails to format or comes out empty is replaced by the bare number, so
    // the range stays readable.
    if (text_FormatData(out, cap, form, "d", (int)units) != 0 || !out[0])
        str_Format(out, cap, "%d", (int)units);
    return 1;
}

// Green up to 5 units and red up to 8, both limits included. A result of 0 means no prompt;
// forcing the alpha on keeps a black palette entry from being mistaken for it.
uint32_t hud_UsePromptColour(int32_t distance)
{
    if (distance < 0 || distance > 8 * UNIT) return 0;
    return distance <= 5 * UNIT ? HudColours[HUDCOL_GREEN] | 0xFF000000u
                                : HudColours[HUDCOL_RED] | 0xFF000000u;
}

// A total of 0 or less means nothing is running: the result is 0, the output is left untouched and
// no division by zero takes place. Otherwise 30 of 120 gives 0.25, and an overrun is held at 1.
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
    // A positive setting shows clicks times step, so 3 clicks of 100 give 300. Zero takes the auto
    // text. A byte such as 200 reads as -56 and takes the none text.
    const char* key = c > 0 ? "hud_scope_zero" : c == 0 ? "hud_scope_zero_auto" : "hud_scope_zero_none";
    const char* text = text_GameStringDef("hud", key, key);
    if (c <= 0) return str_Copy(out, cap, text) == 0 ? 1 : 0;
    return text_FormatData(out, cap, text, "d", (int)(c * (int64_t)zeroStep)) == 0 ? 1 : 0;
}

// The take-over line's key and its text when the key is missing, by what is
// being taken: a building, a vehicle or anything else, each a spawn point
// or not.
static int TakeOverRow(const Dcb* object)
{
    const ItemDef* d = object ? object->def : nullptr;
    const int kind = !d ? 2 : d->kind == ITEM_BUILDING ? 0 : d->kind == ITEM_VEHICLE ? 1 : 2;
    // Two rows per kind, the second for a spawn point: a vehicle that is one gives 1 * 2 + 1 = 3.
    // A null object or one without a definition gives row 4.
    return kind * 2 + (d && (d->attrib & ITEMA_SPAWN_POINT) ? 1 : 0);
}

// The rows have to stay in the order TakeOverRow computes, with the spawn point row right after
// the plain one, because the index is not checked against the texts.
static const char* const kTakeOverText[6][2] = {
    { "ZEDEDUV_TAKINGOVERBLD", "!Taking over building" },
    { "ZEDEDUV_TAKINGOVERBLDPSP", "!Taking over building PSP" },
    { "ZEDEDUV_TAKINGOVERVEH", "!Taking over vehicle" },
    { "ZEDEDUV_TAKINGOVERVEHPSP", "!Taking over vehicle PSP" },
    { "ZEDEDUV_TAKINGOVEROBJ", "!Taking over object" },
    { "ZEDEDUV_TAKINGOVERPSP", "!Taking over spawn point" },
};

const char* hud_TakeOverKey(const Dcb* object)
{
    return kTakeOverText[TakeOverRow(object)][0];
}

const char* hud_TakeOverDefault(const Dcb* object)
{
    return kTakeOverText[TakeOverRow(object)][1];
}

// The whole record is replaced, so a null object or a total of 0 ends the display.
void hud_SetTakeOver(Dcb* object, int32_t team, int32_t elapsed, int32_t total)
{
    s_takeOver = TakeOver { object, team, elapsed, total };
}

// No stance has the value -1, so the next one drawn counts as a change and starts a new fade. A
// previous of -1 also keeps hud_DrawStance from drawing an old stance beneath it.
void hud_ResetFades()
{
    s_stanceFade = Fade { -1, -1, 0 };
    s_clipFade = Fade { -1, -1, 0 };
    s_iconFade = Fade { -1, -1, 0 };
}

int32_t hud_RoundPictures(const WeaponType* weapon, int32_t clip, int32_t reserve)
{
    if (!weapon) return 0;
    // A clip size of 1 counts the spares with the loaded round, as hud_AmmoText does; other
    // weapons show what is in the clip.
    int64_t count = weapon->clipsize == 1 ? (int64_t)reserve + (clip > 0 ? clip : 0) : clip;
    const int32_t n = weapon->hudrndCount;
    // One picture stands for n rounds, and 1 is added before the division. With 2 per picture, 5
    // rounds give 3 pictures; with 3 per picture, 4 rounds give 1 and 5 give 2.
    if (n > 1) count = (count + 1) / n;
    // A huge reserve would draw thousands of quads over each other.
    return count < 0 ? 0 : count > HUD_ROUND_PICTURES ? HUD_ROUND_PICTURES : (int32_t)count;
}

// Holds an alpha within one byte. The results are shifted up by 24 bits, where 300 would wrap
// round to 44.
static int32_t Byte(int64_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : (int32_t)v;
}

// Bright just after a change, then down to the resting level. With base 100 and high 200, a fade
// of 0 gives 355, cut to 200; a fade of 200 gives 155, and 255 gives the plain base of 100.
int32_t hud_RoundAlpha(int32_t base, int32_t high, int32_t fade)
{
    const int64_t a = (int64_t)base - fade + 255;
    return Byte(a < high ? a : high);
}

// Works like hud_RoundAlpha but comes to rest halfway between the two levels: base 100 and high
// 200 end at 150.
int32_t hud_WeaponIconAlpha(int32_t base, int32_t high, int32_t fade)
{
    const int64_t a = ((int64_t)base + high) / 2 - fade + 255;
    return Byte(a < high ? a : high);
}

// Life is in ticks and 186 of them are 3 seconds. A message is opaque until then and fades evenly
// afterwards: 93 left gives 127. The last tick still gives 1, so 0 is kept for a message that is
// over.
int32_t hud_MessageAlpha(int32_t life)
{
    if (life <= 0) return 0;
    return Byte((int64_t)life * 255 / 186);
}

int32_t hud_RoomTakeDownAlpha(uint32_t milliseconds)
{
    // A sine over the 16-bit phase: one pulse every 1000 / 256 x 512 ms.
    const int32_t phase = (int32_t)(((uint64_t)milliseconds * 256 / 1000) << 7) & 0xFFFF;
    const int32_t w = math_WaveSample(WAVE_SINE, phase);
    // The level swings around 80. A sample of 0x10000 gives 255, while one of -0x10000 would give
    // -95, which is held at 0, so the picture can vanish for part of a pulse.
    return Byte(80 + (((int64_t)w * 175) >> 16));
}

// In network game types 0, 4 and 9 nobody is friendly, not even the same team. Elsewhere a team
// mate is, and so is a target outside teams 1 and 2 unless it has a non-zero side other than the
// player's. For example, team 0 with side 0 is friendly, while team 0 with side 3 is not to a
// player of side 1.
int hud_TargetFriendly(
    const Dcb* target, int32_t playerTeam, int32_t playerSide, int32_t networkGame, int32_t gameType)
{
    if (!target) return 0;
    if (networkGame && (gameType == 0 || gameType == 4 || gameType == 9)) return 0;
    if (target->team == playerTeam) return 1;
    const bool bystander = target->team != 1 && target->team != 2;
    const bool hostile = target->side != 0 && target->side != playerSide;
    return bystander && !hostile;
}

// ---- drawing ----

void hud_DrawHealthBar()
{
    const HudLayout_t& L = HudLayout;
    if (!HudInfo.viewer || L.healthW <= 0 || L.healthH <= 0) return;
    const uint32_t c = HudColour();
    const int32_t fill = Bar(L.healthX, L.healthY, L.healthW, L.healthH, HudInfo.health, c);
    const char* caption = text_GameStringDef("hud", "Hud_Malfunction", "Hud_Malfunction");
    // The caption is centred under the filled part and moves left as health falls: with the bar at
    // 100 and a fill of 61 it stands at 100 + 31 - 3 = 128.
    Text(L.healthX + (fill + 1) / 2 - 3, L.healthY + L.healthH + 3, caption, c, ALIGN_CENTRE);
    char hp[16];
    str_Format(hp, sizeof hp, "%d", (int)HudInfo.viewer->hit_points);
    Text(L.healthX, L.healthY - 15, hp, c, ALIGN_LEFT);
}

void hud_DrawThrowPower()
{
    const HudLayout_t& L = HudLayout;
    const WeaponType* w = HudInfo.weapon;
    // A hold start of 0 means no throw is being held. Without a grenade in reserve there is
    // nothing to throw, so the bar is hidden as well.
    if (!w || w->weapon_class != WCLASS_GRENADE || LocalPlayer.grenadeHoldStart == 0 || HudInfo.reserve <= 0)
        return;
    if (L.powerW <= 0 || L.powerH <= 0) return;
    int32_t held = CommandTick - LocalPlayer.grenadeHoldStart;
    // A start later than the current tick counts as a throw just begun, which keeps the fraction
    // from going negative.
    if (held < 0) held = 0;
    if (held > THROW_FULL_TICKS) held = THROW_FULL_TICKS;
    // Halfway through the hold, 46 ticks give 46 * 65536 / 93 = 32415, and the text below shows
    // 49%.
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
    // A helicopter's group has no slot and no clip: its count alone.
    const bool pilot = !HudInfo.slot && HudInfo.reserve >= 0;
    if (pilot) str_Format(text, sizeof text, "%d", (int)HudInfo.reserve);
    // The pilot test has to come first: the text is already written then, and hud_AmmoText would
    // clear it.
    if (pilot || hud_AmmoText(w, HudInfo.clip, HudInfo.reserve, text, sizeof text)) {
        // Right-aligned at its own width past the point: it starts 3 units
        // left of it.
        const int32_t width = TextWidthVirtual(text);
        Text(L.ammoCountX + width - 3, L.ammoCountY + 2, text, HudColour(), ALIGN_RIGHT);
    }
    // The weapon's name serves as lookup key and as fallback text. It is drawn even when the
    // weapon has no count to show.
    Text(L.weaponName.x, L.weaponName.y, text_GameStringDef("WepDes", w->name, w->name), HudColour(),
        ALIGN_LEFT);
}

void hud_DrawStance()
{
    const HudLayout_t& L = HudLayout;
    // A fade time of 0 switches the picture off before the value gets to hud_FadeByte.
    if (L.alphaFadeTime == 0) return;
    // One missing picture hides the whole element, because draw below picks them by index without
    // testing the material again.
    for (const HudIcon& i : HudStanceIcons)
        if (!i.material) return;
    // An unknown stance is shown as stance 0, which keeps the index within the icon and layout
    // arrays.
    const int32_t stance = HudInfo.stance >= 0 && HudInfo.stance < HUD_STANCES ? HudInfo.stance : 0;
    if (stance != s_stanceFade.last) {
        // The old stance has to be saved before it is overwritten, as it is drawn once more below
        // while it fades out.
        s_stanceFade.previous = s_stanceFade.last;
        s_stanceFade.last = stance;
        s_stanceFade.changeTick = CommandTick;
    }
    const int32_t fade = hud_FadeByte(CommandTick - s_stanceFade.changeTick, L.alphaFadeTime);
    // Health is a 16.16 fraction: above 0.75 is good, from 0x7000 (about 0.44) up to 0.75 is
    // middle, and anything lower is bad.
    const uint32_t colour = HudInfo.health > 0xC000 ? L.stanceColorGood
        : HudInfo.health > 0x6FFF                   ? L.stanceColorMiddle
                                                    : L.stanceColorBad;
    const HudIcon& first = HudStanceIcons[0];
    const int32_t side = first.width > first.height ? first.width : first.height;
    if (side <= 0) return;
    // The first picture's longer side is scaled to 128 units and the others share that factor, so
    // the stances keep their relative sizes. A first picture of 64 x 32 gives a factor of 2.0 and
    // is drawn at 128 x 64.
    const int64_t s = (int64_t)128 * UNIT / side;
    auto draw = [&](int32_t n, int32_t alpha, bool offset) {
        const HudIcon& icon = HudStanceIcons[n];
        const int32_t w = (int32_t)((icon.width * s) >> 16), h = (int32_t)((icon.height * s) >> 16);
        // A picture larger than the first one can scale past the 128 unit box; it is left out.
        if (w > 128 || h > 128) return;
        // Centres a smaller picture in the box: a height of 64 moves it down by 32. The fading
        // picture is drawn without this shift.
        const int32_t ox = offset && w < 127 ? (128 - w) / 2 : 0, oy = offset && h < 127 ? (128 - h) / 2 : 0;
        const int32_t x = L.stance[n].pos.x + L.stancePos.x + ox, y = L.stance[n].pos.y + L.stancePos.y + oy;
        hud_DrawIcon(x, y, w, h, icon.width, icon.height, icon.material,
            ((uint32_t)alpha << 24) | (colour & 0xFFFFFFu));
    };
    // Starts at 255 or more when the stance changes and sinks to baseAlpha as fade reaches 255.
    int32_t a = L.baseAlpha + 255 - fade;
    draw(stance, a > 255 ? 255 : a < 0 ? 0 : a, true);
    // The old stance starts at a quarter of full strength, (255 - 0) >> 2 = 63, and is gone once
    // fade reaches 255.
    if (fade < 255 && s_stanceFade.previous >= 0 && s_stanceFade.previous < HUD_STANCES)
        draw(s_stanceFade.previous, (255 - fade) >> 2, false);
}

void hud_DrawScopeInfo()
{
    const HudLayout_t& L = HudLayout;
    char text[64];
    // Binoculars take over the readout: the range is shown if there is a target, and the scope
    // lines are skipped whatever the weapon.
    if (LocalPlayer.binocularsOn) {
        if (HudInfo.target && hud_RangeText(HudInfo.range, text, sizeof text))
            Text(L.binocsRange.x, L.binocsRange.y, text, HudColour(), ALIGN_LEFT);
        return;
    }
    const WeaponSlot* slot = HudInfo.slot;
    // The three scope lines need a slot with a weapon type, since the zero step comes from it, and
    // a zoom above 0.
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
    // A round trip of 0 hides the line instead of showing a ping of 0.
    if (!NetGame || Client.pingRtt == 0) return;
    char text[64];
    str_Format(text, sizeof text, "%lu %s", (unsigned long)Client.pingRtt,
        text_GameStringDef("Overlays", "MS", "!MS"));
    Text(L.pingX, L.pingY, text, HudColour(), L.pingRight ? ALIGN_RIGHT : ALIGN_LEFT);
}

void hud_DrawTeamName()
{
    // These game types are the ones in which hud_TargetFriendly counts nobody as a friend, so a
    // team name would tell the player nothing.
    if (!NetGame || NetGameType == 0 || NetGameType == 4 || NetGameType == 9 || !HudInfo.viewer) return;
    static const struct
    {
        const char* key;
        // -1 marks a row whose colour is not in the palette; it takes the fixed 0xFFFF027F below.
        int colour; // palette entry
    } kTeams[5] = { { "STRCLI19", HUDCOL_GREEN }, { "STRCLI05", HUDCOL_LIGHTBLUE },
        { "STRCLI06", HUDCOL_RED }, { "STRCLI17", HUDCOL_YELLOW }, { "STRCLI18", -1 } };
    const int32_t team = HudInfo.team;
    // A team outside 0 to 4 takes the STRCLI01 text and the plain HUD colour, without touching the
    // table.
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
    // A network game shows the ping instead of the title, so hiding the title element hides the
    // ping with it.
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

namespace {

enum
{
    // Sizes the stack arrays in DrawQuads. A larger batch is refused whole, so a caller with more
    // rectangles has to raise this.
    MAX_QUADS = 3,
};

// Pre-transformed rectangles {x0, y0, x1, y1} at depth 0.5, each in its own
// colour, as one indexed triangle list with the untextured material.
void DrawQuads(const float (*r)[4], const uint32_t* colours, int count, uint32_t selectFlags)
{
    if (count <= 0 || count > MAX_QUADS) return;
    GScreenVertex v[MAX_QUADS * 4] = {};
    uint16_t idx[MAX_QUADS * 6];
    for (int q = 0; q < count; q++) {
        // Bit 0 of the corner number picks the right side and bit 1 the bottom: 0 is top left, 1
        // top right, 2 bottom left, 3 bottom right.
        for (int k = 0; k < 4; k++) {
            GScreenVertex& p = v[q * 4 + k];
            p.x = r[q][(k & 1) ? 2 : 0];
            p.y = r[q][(k & 2) ? 3 : 1];
            p.z = 0.5f;
            p.rhw = 1.0f;
            p.diffuse = colours[q];
        }
        const uint16_t b = (uint16_t)(q * 4);
        // Triangles 0-1-2 and 2-1-3 share the diagonal and turn the same way, so culling treats
        // both halves alike.
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
            (uint16_t)(b + 1), (uint16_t)(b + 3) };
        memcpy(idx + q * 6, quad, sizeof quad);
    }
    if (gmat_Select(ghw_GetStdMaterial(2), selectFlags) != 0) return;
    gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, v, count * 4, idx, count * 6);
}

} // namespace

void hud_DrawProgressBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t fill,
    float fraction, int centred)
{
    if (x1 - x0 < 4 || y1 - y0 < 4) return;
    // Written as a negated comparison so that a NaN also becomes 0.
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
    // The rectangles share one depth, so the depth test is off and the later ones cover the
    // earlier.
    DrawQuads(r, c, 3, GMAT_NOZWRITE | GMAT_NOZTEST);
}

// Fills three rows in drawing order, white first, so r must have room for them. For a square from
// 0,0 to 80,80 the upright bar runs from 30,10 to 50,70 and the cross bar from 10,30 to 70,50.
void hud_MedicCrossRects(float x0, float y0, float x1, float y1, float (*r)[4])
{
    const float w = x1 - x0, h = y1 - y0;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // The white square, then the red bars a quarter of its size thick.
    const float square[4] = { x0, y0, x1, y1 };
    const float upright[4] = { cx - w / 8, y0 + h / 8, cx + w / 8, y1 - h / 8 };
    const float across[4] = { x0 + w / 8, cy - h / 8, x1 - w / 8, cy + h / 8 };
    memcpy(r[0], square, sizeof square);
    memcpy(r[1], upright, sizeof upright);
    memcpy(r[2], across, sizeof across);
}

void hud_DrawMedicCross(float x0, float y0, float x1, float y1, int filled, uint32_t alpha)
{
    // Rejects empty and reversed rectangles, and NaN corners with them.
    if (!(x1 > x0) || !(y1 > y0)) return;
    float r[3][4];
    hud_MedicCrossRects(x0, y0, x1, y1, r);
    const uint32_t a = (alpha > 255 ? 255u : alpha) << 24;
    const uint32_t c[3] = { a | 0xFFFFFFu, a | 0xFF0000u, a | 0xFF0000u };
    // With filled set, depth testing and writing stay on, so the cross can be hidden by the scene.
    // Without it the cross is drawn over whatever is there, as the player tags ask.
    DrawQuads(
        r, c, 3, filled ? (uint32_t)GMAT_NOCULL : (uint32_t)(GMAT_NOCULL | GMAT_NOZTEST | GMAT_NOZWRITE));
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
    const char* text = text_GameStringDef("Overlays", hud_TakeOverKey(t.object), hud_TakeOverDefault(t.object));
    HudFont* f = Bold();
    if (f) draw2d_TextAlpha(&Screen, 16, 198, 0, text, f, colour, ALIGN_LEFT);
}

// ---- use prompts ----

const char* hud_UsePromptText(const char* pointName, const char* gunName)
{
    if (!pointName) return nullptr;
    // Point names are compared without regard to case. Those that match none of the three give
    // null, which makes PromptsOf skip the point. A gun point shows the weapon's name when there
    // is one.
    if (str_ICmp(pointName, "sit") == 0) return "attach";
    if (str_ICmp(pointName, "control") == 0) return "control";
    if (str_ICmp(pointName, "USEGUN") == 0) return gunName && gunName[0] ? gunName : "UseGun";
    return nullptr;
}

int hud_ProjectPoint(const Matrix4* viewProjection, int32_t vpX, int32_t vpY, int32_t vpW, int32_t vpH,
    float nearPlane, const float* point, int32_t* px, int32_t* py)
{
    if (!viewProjection || !point || vpW <= 0 || vpH <= 0) return 0;
    // The point is a row vector multiplied from the left, which is why the translation is read
    // from row 3.
    const float(*m)[4] = viewProjection->m;
    float c[4];
    for (int j = 0; j < 4; j++)
        c[j] = point[0] * m[0][j] + point[1] * m[1][j] + point[2] * m[2][j] + m[3][j];
    // w is the camera-space depth of a perspective projection.
    if (!(c[3] > nearPlane) || !std::isfinite(c[0]) || !std::isfinite(c[1])) return 0;
    const float nx = c[0] / c[3], ny = c[1] / c[3];
    if (!(nx >= -1.0f && nx <= 1.0f && ny >= -1.0f && ny <= 1.0f)) return 0;
    // Maps -1..1 onto the viewport, with y turned over because pixel rows count downwards. In an
    // 800 x 600 viewport at 0,0, nx 0.5 gives 600 and ny 0.5 gives 150.
    if (px) *px = vpX + (int32_t)std::lround((nx + 1.0f) * 0.5f * (float)vpW);
    if (py) *py = vpY + (int32_t)std::lround((1.0f - ny) * 0.5f * (float)vpH);
    return 1;
}

namespace {

enum : int32_t
{
    PROMPT_RAISE = 0x3000, // about 0.19 units above the point
};

// An object with either attribute counts as taken once something is linked to it, and then shows
// no prompts. Without a definition it counts as free.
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
    // The frame is built around the same centre x as the text, from the measured size plus a small
    // margin, so it has to use the same font.
    draw2d_Frame(&Screen, x - w / 2, y - 2, x + w / 2 + 5, y + h + 1, 0, colour);
    draw2d_TextPixels(&Screen, x, y, 0, text, f, colour, ALIGN_CENTRE);
}

void PromptsOf(Dcb* viewer, Dcb* o)
{
    // The caller has already checked that the model exists and has nodes; neither is tested again
    // here.
    const ModelHeader* m = o->model;
    const WeaponType* gun = o->def && (o->def->attrib & ITEMA_WEAPON_STORE) ? gun_Weapon(o) : nullptr;
    const char* gunName = gun ? text_GameStringDef("WepDes", gun->name, gun->name) : nullptr;
    // The type's control hook poses the model (a turret's traverse, a
    // door's swing) so the named points stand where they are drawn.
    if (o->def && o->def->render_control) o->def->render_control(o);
    // model_NodeWorldPos reads the object's transform, so it is brought up to date first unless
    // the object is flagged static.
    if (!(o->flags & DCB_STATIC)) dcb_ReadyTransform(o);
    for (int32_t p = 0; p < m->nodeCount; p++) {
        const ModelNode& node = m->nodes[p];
        const char* text = hud_UsePromptText(node.name, gunName);
        if (!text) continue;
        Orient at;
        model_NodeWorldPos(&at, nullptr, o, &node, m);
        const FixedVec point { at.x, at.y, (int32_t)((int64_t)at.z + PROMPT_RAISE) };
        // Worked in doubles because squares of 16.16 values outgrow 32 bits: 8 units are 524288,
        // whose square is about 2.7e11.
        const double dx = (double)point.x - viewer->place.x, dy = (double)point.y - viewer->place.y,
                     dz = (double)point.z - viewer->place.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // This cut has to come before the cast below, since a distance across the world may not
        // fit in an int32_t.
        if (d > 8.0 * 65536.0) continue;
        const uint32_t colour = hud_UsePromptColour((int32_t)d);
        if (colour == 0) continue;
        const FixedVec from { viewer->place.x, viewer->place.y, viewer->place.z };
        // Tested after the distance, so that far points cost no sight check.
        if (!coll_LineOfSightNear(viewer, o, &from, &point, 0, 0, nullptr)) continue;
        int32_t x = 0, y = 0;
        if (!ProjectToView(&point, &x, &y)) continue;
        DrawPrompt(text, x, y, colour);
    }
}

} // namespace

void hud_DrawUsePrompts()
{
    Dcb* viewer = HudInfo.viewer;
    if (!viewer || !viewer->near_first || viewer->near_count <= 0) return;
    const Dcb* mount = viewer->mounted_on;
    // A player already mounted on a weapon gets no prompts for others.
    if (mount && mount->def && (mount->def->attrib & ITEMA_WEAPON_STORE)) return;
    Dcb* const* list = (Dcb* const*)viewer->near_first;
    for (int32_t i = 0; i < viewer->near_count; i++) {
        Dcb* o = list[i];
        // Entries of the near list may be null, the viewer itself or no longer alive, so they are
        // filtered here before any use.
        if (!o || o == viewer || o->type_index == 0 || !o->def || (o->flags & DCB_NOT_ALIVE)) continue;
        const ModelHeader* m = o->model;
        if (!m || !m->nodes || m->nodeCount <= 0 || Occupied(o)) continue;
        PromptsOf(viewer, o);
    }
}

// ---- waypoint ----

const Dcb* hud_CurrentWaypoint()
{
    return player_CurrentGoal();
}

// Returns 1 for a key fixed by the item's kind and 0 for a numbered one, which tells
// hud_WaypointName where to look first. Numbers start one higher in a network game: 2 gives
// STRWPNAME002 alone and STRWPNAME003 there.
int hud_WaypointKey(int32_t itemId, int32_t number, int netGame, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    if (netGame) {
        const char* key = nullptr;
        switch (itemId) {
        case 4091:
        case 4093:
        case 4095:
        case 4096:
        case 4097:
            key = "STRWPNAMEFLAG";
            break;
        case 4098:
        case 4100:
        case 4101:
        case 4102:
        case 4103:
            key = "STRWPNAMEFLAGBAY";
            break;
        default:
            break;
        }
        if (key) {
            str_Copy(out, cap, key);
            return 1;
        }
    }
    str_Format(out, cap, "STRWPNAME%03i", (int)(number + (netGame ? 1 : 0)));
    return 0;
}

int hud_WaypointName(const Dcb* waypoint, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    if (!waypoint || !waypoint->def) return 0;
    if (player_IsPlayerWaypoint(waypoint)) {
        str_Copy(out, cap, waypoint->name); // the player's own name for it
        return 1;
    }
    int32_t number = 0;
    // Goals are stored from index 1 but numbered from 0, so a match at goals[3] gives 2. A
    // waypoint that is not in the list keeps number 0.
    for (int32_t i = 1; i <= LocalPlayer.goalCount && i < PLAYER_GOALS; i++)
        if (LocalPlayer.goals[i] == waypoint) {
            number = i - 1;
            break;
        }
    char key[32];
    const char* text = nullptr;
    if (hud_WaypointKey(waypoint->def->id, number, NetGame, key, sizeof key)) {
        text = text_GameString("WPNames", key);
        // The item's fixed key has no text, so the key is rebuilt as a numbered one; item id 0
        // matches none of the fixed cases.
        if (!text || !text[0]) hud_WaypointKey(0, number, NetGame, key, sizeof key);
    }
    // The mission's own texts win over the game's for a numbered key. With neither, the 0 returned
    // makes the caller draw the distance alone.
    if (!text || !text[0]) text = text_MissionString("WPNames", key);
    if (!text || !text[0]) text = text_GameString("WPNames", key);
    if (!text || !text[0]) return 0;
    str_Copy(out, cap, text);
    return 1;
}

void hud_DrawWaypointInfo()
{
    const Dcb* w = hud_CurrentWaypoint();
    const Dcb* p = HudInfo.viewer;
    HudFont* f = Bold();
    if (!w || !p || !f) return;
    // Two positions at opposite ends of the world differ by more than 32 bits can hold, so the
    // difference is taken in 64 bits and cut to INT32_MAX below. Height is left out: this is the
    // distance over the ground.
    const int64_t dx = (int64_t)w->place.x - p->place.x, dy = (int64_t)w->place.y - p->place.y;
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int32_t distance = math_FastDistance((int32_t)(ax > INT32_MAX ? INT32_MAX : ax),
                                 (int32_t)(ay > INT32_MAX ? INT32_MAX : ay), 0)
        >> 16;
    int32_t x = HudLayout.waypointX, y = HudLayout.waypointY;
    draw2d_ToScreen(&Screen, &x, &y);
    const uint32_t colour = HudColour();
    char name[64], text[96];
    if (hud_WaypointName(w, name, sizeof name)) {
        str_Format(text, sizeof text, "%s %s", text_GameStringDef("hud", "mto", "!to"), name);
        draw2d_TextPixels(&Screen, x, y, 0, text, f, colour, ALIGN_RIGHT);
        // The name is right-aligned at x, so moving x left by its width puts the distance box just
        // before it.
        x -= hud_TextWidth(text, f) + 2;
    }
    // Padded to five characters, so the box changes less as the digits come and go.
    str_Format(text, sizeof text, "%5d", (int)distance);
    const int32_t tw = hud_TextWidth(text, f), th = hud_TextHeight('0', f);
    draw2d_Frame(&Screen, x - tw, y - 2, x, y + th - 1, 0, colour);
    draw2d_TextPixels(&Screen, x - 4, y, 0, text, f, colour, ALIGN_RIGHT);
}

// ---- crosshair, weapon pictures, carried item, take-down, clock, messages ----

namespace {

enum : uint32_t
{
    COLOUR_WHITE = 0xFFFFFFFFu,
    COLOUR_GREY = 0xFF6F6F6Fu,
    COLOUR_WARN = 0xFFFF0101u, // the palette's red
    HOST_NO_FRIENDLY_WARNING = 0x8, // host option: no friendly-fire warning
};
enum : int32_t
{
    // Half of the 1024 x 768 virtual screen; the bracket sizes below are in the same units.
    CENTRE_X = 512,
    CENTRE_Y = 384,
    BRACKET_OUTER = 13,
    BRACKET_INNER = 3,
    ITEM_KIND_PERSON = 3,
    MESSAGE_LINES = 3,
};

// Fades a picture from the tick its watched value last changed.
int32_t FadeOf(Fade* f, int32_t value)
{
    // One record may serve a single watched value: two callers passing different values would
    // restart the fade on every call.
    if (value != f->last) {
        f->previous = f->last;
        f->last = value;
        f->changeTick = CommandTick;
    }
    return hud_FadeByte(CommandTick - f->changeTick, HudLayout.alphaFadeTime);
}

// Draws at the picture's own size. A missing material draws nothing, so callers need not test for
// it.
void Icon(const HudIcon& icon, int32_t x, int32_t y, uint32_t colour)
{
    if (icon.material)
        hud_DrawIcon(x, y, icon.width, icon.height, icon.width, icon.height, icon.material, colour);
}

// The target marker at the target's aim point. A point off the view is
// brought back along the line from the player to the view's edge and marked
// red there; a point behind the near distance is not marked.
void TargetMarker(const Dcb* target, uint32_t flags, int32_t playerTeam)
{
    // A copy, because the friendly version may replace it below without changing the shared icon.
    HudIcon icon = HudIcons[HUDICON_LOCK];
    if (!icon.material || !target || !(flags & HUDTGT_SHOWMARKER)) return;
    uint32_t colour = (flags & HUDTGT_INSIGHT) ? HudColour() : COLOUR_GREY;
    // A target of the player's own team is marked red whether or not it is in sight.
    if (target->team == playerTeam) {
        colour = COLOUR_WARN;
        if (HudIcons[HUDICON_LOCKFRIEND].material) icon = HudIcons[HUDICON_LOCKFRIEND];
    }
    FixedVec aim, point;
    dcb_GetAimPoint(&aim, const_cast<Dcb*>(target));
    // The aim point goes from world to view space here, and hud_ProjectToScreen then turns the
    // same variable into pixels. Its return value reports a point brought back to the edge, while
    // projected stays 0 for one that gets no marker.
    math_TransformPoint(&WorldView.view, &aim, &point);
    int projected = 0;
    if (hud_ProjectToScreen(&point, &projected)) colour = COLOUR_WARN;
    if (!projected || Screen.width <= 0 || Screen.height <= 0) return;
    // Pixels back to the virtual screen the icons are placed on.
    const int32_t x = (int32_t)((int64_t)point.x * 1024 / Screen.width);
    const int32_t y = (int32_t)((int64_t)point.y * 768 / Screen.height);
    hud_DrawIconCentered(x, y, icon.width, icon.height, icon.material, colour);
}

} // namespace

void hud_DrawCrosshair(Dcb* player)
{
    const WeaponType* w = HudInfo.weapon;
    if (!w || !player || !hud_ElementVisible(HUDDC_XHAIRS) || LocalPlayer.binocularsOn) return;
    const Dcb* target = HudInfo.target;
    const int32_t team = player->team;
    const int friendly = hud_TargetFriendly(target, team, player->side, NetGame, NetGameType);
    const int warning = (GameSettings.mpattrib & HOST_NO_FRIENDLY_WARNING) == 0;
    // Drawn before the crosshair and regardless of zoom, so the marker also shows through a scope.
    TargetMarker(target, HudInfo.targetFlags, team);
    // The player's own view: the crosshair sits at the screen's centre.
    const int32_t x = CENTRE_X, y = CENTRE_Y;
    uint32_t colour = COLOUR_WHITE;
    // Red needs the same team and no marker on the target. The brackets below go further: they
    // also appear for friendly persons outside the player's team.
    if (target && !(HudInfo.targetFlags & HUDTGT_SHOWMARKER) && target->team == team && friendly && warning)
        colour = COLOUR_WARN;
    const HudWeaponPictures* p = hud_WeaponPictures(w);
    if (LocalPlayer.zoomLevel <= 0 && p && p->crosshair.material)
        hud_DrawIconCentered(x, y, p->crosshair.width, p->crosshair.height, p->crosshair.material, colour);
    if (target && target->def && target->def->kind == ITEM_KIND_PERSON && friendly && warning) {
        const int32_t o = BRACKET_OUTER, i = BRACKET_INNER;
        // Four diagonal strokes that stop short of the middle, like an X with an open centre. The
        // first runs from 499,371 to 509,381.
        const int32_t seg[4][4] = {
            { x - o, y - o, x - i, y - i },
            { x - o, y + o, x - i, y + i },
            { x + o, y + o, x + i, y + i },
            { x + o, y - o, x + i, y - i },
        };
        for (const auto& s : seg)
            draw2d_Line(&Screen, &s[0], &s[2], COLOUR_WARN);
    }
}

void hud_DrawClipGraphics()
{
    const HudLayout_t& L = HudLayout;
    const WeaponType* w = HudInfo.weapon;
    if (L.alphaFadeTime == 0 || !w || HudInfo.reserve == -1 || HudInfo.clip == -1) return;
    const HudWeaponPictures* p = hud_WeaponPictures(w);
    if (!p) return;
    // A new clip slot or ammunition class of the weapon, or a new reserve.
    const int32_t key = (int32_t)(((uint32_t)(w->clipslot & 0xF) << 28)
        ^ ((uint32_t)(w->ammoclass & 0xFF) << 20) ^ ((uint32_t)HudInfo.reserve & 0xFFFFF));
    // The key holds the clip slot in the top 4 bits, the class in the next 8 and the reserve in
    // the low 20. The clip's own count is not part of it, so a shot that changes nothing else does
    // not restart the fade.
    const int32_t fade = FadeOf(&s_clipFade, key);
    // The clip picture stays at the base level; the fade applies to the rounds alone.
    Icon(p->clip, w->hudclipPos[0] + L.clipDX, w->hudclipPos[1] + L.clipDY,
        ((uint32_t)Byte(L.baseAlpha) << 24) | 0xFFFFFFu);
    if (!p->round.material) return;
    const uint32_t colour = ((uint32_t)hud_RoundAlpha(L.baseAlpha, L.highAlpha, fade) << 24) | 0xFFFFFFu;
    const int32_t count = hud_RoundPictures(w, HudInfo.clip, HudInfo.reserve);
    // The first two numbers of hudrndPos are the start and the last two the step per picture:
    // starting at 900 with a step of -8, the third round stands at 884 before the layout shift.
    for (int32_t i = 0; i < count; i++)
        Icon(p->round, w->hudrndPos[0] + L.clipDX + i * w->hudrndPos[2],
            w->hudrndPos[1] + L.clipDY + i * w->hudrndPos[3], colour);
}

void hud_DrawWeaponIcon()
{
    const HudLayout_t& L = HudLayout;
    const WeaponType* w = HudInfo.weapon;
    if (L.alphaFadeTime == 0 || !w) return;
    const HudWeaponPictures* p = hud_WeaponPictures(w);
    if (!p || !p->icon.material) return;
    // The table row identifies the weapon, so w has to point into WeaponTable for the subtraction
    // to mean anything.
    const int32_t fade = FadeOf(&s_iconFade, (int32_t)(w - WeaponTable));
    const uint32_t colour = ((uint32_t)hud_WeaponIconAlpha(L.baseAlpha, L.highAlpha, fade) << 24) | 0xFFFFFFu;
    Icon(p->icon, L.weaponIcon.x, L.weaponIcon.y, colour);
}

void hud_DrawCarriedItem()
{
    const Dcb* viewer = HudInfo.viewer;
    // The carried word is a person's; movers use the same word for a rate.
    if (!viewer || !viewer->def || viewer->def->kind != ITEM_KIND_PERSON) return;
    const Dcb* carried = viewer->carried;
    if (!carried || !carried->def) return;
    const int32_t id = carried->def->id;
    // These three items take the flag picture; whatever else is carried shows as a document.
    const bool flag = id == 4091 || id == 4093 || id == 4095;
    Icon(HudIcons[flag ? HUDICON_FLAG : HUDICON_DOCUMENT], HudLayout.cargo.x, HudLayout.cargo.y, HudColour());
}

void hud_DrawRoomTakeDown()
{
    if (!HudInfo.roomTakeDown) return;
    // The pulse runs on system milliseconds, not game ticks. Its level replaces the alpha of the
    // warning colour.
    const uint32_t colour
        = ((uint32_t)hud_RoomTakeDownAlpha(timeGetTime()) << 24) | (COLOUR_WARN & 0xFFFFFFu);
    char key[64];
    keyhelp_BindingText(cmd_Row(TCMD_TAKEDOWN), key, sizeof key);
    HudFont* f = Bold();
    // A command without a key gives an empty text, and the picture below is then drawn alone.
    if (f && key[0])
        draw2d_TextAlpha(&Screen, HudLayout.roomTakeDownText.x, HudLayout.roomTakeDownText.y, 0, key, f,
            colour, ALIGN_LEFT);
    Icon(HudIcons[HUDICON_ROOMTD], HudLayout.roomTakeDown.x, HudLayout.roomTakeDown.y, colour);
}

void hud_DrawClock()
{
    if (!NetGame || !hud_ElementVisible(HUDDC_CLOCK)) return;
    char clock[32], line[96];
    if (!hud_ClockText(RulesState.gameClock, clock, sizeof clock)) return;
    str_Format(line, sizeof line, "%s %s", text_GameStringDef("Overlays", "ZEDEDUV50", "!Time:"), clock);
    Text(HudLayout.timeClock.x, HudLayout.timeClock.y, line, HudColour(), ALIGN_LEFT);
}

void hud_DrawMessageLines()
{
    HudFont* f = Bold();
    if (!f || Screen.width <= 0) return;
    // 12 pixels per line on a 640 wide screen, in proportion elsewhere: 24 on a 1280 wide one.
    const int32_t spacing = Screen.width * 12 / 640;
    struct
    {
        const MessageLog* log;
        HudPoint at;
        bool keepColour; // the game messages keep their stored colour
    } const logs[2] = {
        { &ChatLogRaw, HudLayout.chatText, false },
        { &GameLogRaw, HudLayout.sysText, true },
    };
    for (const auto& l : logs) {
        int32_t x = l.at.x, y = l.at.y;
        draw2d_ToScreen(&Screen, &x, &y);
        // y moves on even for a line that is skipped, so the remaining messages keep their places
        // when one runs out.
        for (int32_t i = 0; i < MESSAGE_LINES; i++, y += spacing) {
            const MessageLine& m = l.log->lines[i];
            const int32_t alpha = hud_MessageAlpha(m.time);
            if (alpha == 0 || !m.text[0]) continue;
            const uint32_t c = (uint32_t)m.colour;
            // Chat fades out over its last 186 ticks, while a game message keeps its stored alpha
            // and disappears at once when its time is up.
            const uint32_t colour = l.keepColour ? c : ((uint32_t)alpha << 24) | (c & 0xFFFFFFu);
            // Markup off: a player's chat is drawn as typed.
            hud_DrawTextAlpha(f, x, y, m.text, colour, HUDTEXT_NOMARKUP);
        }
    }
}

// ---- player tags ----

namespace {

int32_t s_enemyTags;

enum : int32_t
{
    TAG_NEAR = 40, // units: opaque up to here
    TAG_FADE_SPAN = 460,
    TAG_FADE_MOST = 192,
    TAG_RAISE = 0x8000, // 0.5 units above the aim point
};
enum : uint32_t
{
    TAG_ENEMY = 0xFFFF00FFu,
    TAG_REVIVABLE = 0xFFA0C0FFu,
};

} // namespace

void hud_SetEnemyTags(int32_t on)
{
    s_enemyTags = on != 0;
}

int32_t hud_GetEnemyTags()
{
    return s_enemyTags;
}

// Opaque up to 40 units, then fading evenly to 63 at 500 and beyond: 270 units give 230 * 192 /
// 460 = 96, so 159. Through a scope the tag stays opaque at any distance.
int32_t hud_TagAlpha(int32_t distance, int32_t scoped)
{
    if (scoped) return 255;
    int64_t a = ((int64_t)distance - TAG_NEAR) * TAG_FADE_MOST / TAG_FADE_SPAN;
    if (a < 0) a = 0;
    if (a > TAG_FADE_MOST) a = TAG_FADE_MOST;
    return 255 - (int32_t)a;
}

// A triangle wave from 0 up to 32 and back over 64 updates: update 8 gives 0, 40 gives 32 and 56
// gives 16. The unsigned subtraction wraps for counts under 8, and the mask still gives a valid
// phase.
int32_t hud_TagPulse(uint32_t liveUpdates)
{
    const int32_t t = (int32_t)((liveUpdates - 8u) & 63u);
    return t > 32 ? 64 - t : t;
}

// Moves the three colour channels towards 255 by t / 32 and keeps the alpha. A channel of 160 at t
// 16 becomes 160 + 95 * 16 / 32 = 207; t 32 gives white.
uint32_t hud_PulseToWhite(uint32_t colour, int32_t t)
{
    if (t < 0) t = 0;
    if (t > 32) t = 32;
    uint32_t out = colour & 0xFF000000u;
    for (int sh = 0; sh <= 16; sh += 8) {
        const uint32_t c = (colour >> sh) & 0xFF;
        out |= (c + (255 - c) * (uint32_t)t / 32) << sh;
    }
    return out;
}

void hud_DrawPlayerTags()
{
    HudFont* f = Bold();
    // Tags prefer the first font and fall back to the bold one; with neither, nothing is drawn.
    HudFont* plain = HudFonts[0].font ? &HudFonts[0] : f;
    Dcb* me = LocalPlayer.body;
    if (!NetGame || !plain || !me || (GameSettings.mpattrib & 0x400)) return;
    const int32_t mode = OverlayState.friendlyTagMode;
    const RenderViewState& v = RenderView;
    const int32_t glyph = hud_TextHeight('0', plain);
    for (int32_t i = 0; i < ClientRoster.count && i < CLIENT_PLAYERS; i++) {
        const ClientRosterEntry& r = ClientRoster.entries[i];
        const PlayerListEntry* e = clstatus_Player(r.player);
        Dcb* p = r.person;
        if (!e || !e->inUse || !p || p == me || !p->def || (p->flags & DCB_INACTIVE)) continue;
        const bool dead = (p->flags & DCB_NOT_ALIVE) != 0;
        uint32_t colour;
        // Others' teams are tagged only when enemy tags are on. Living team mates are coloured by
        // health. Dead ones take TAG_REVIVABLE while markValue is set, pulsing if markFlag is too,
        // and grey otherwise.
        if (p->team != me->team) {
            if (!s_enemyTags) continue;
            colour = TAG_ENEMY;
        } else if (!dead) {
            const int32_t state = hud_HealthState(p);
            colour = 0xFF000000u
                | (state == 2        ? HudLayout.stanceColorGood
                        : state == 1 ? HudLayout.stanceColorMiddle
                                     : HudLayout.stanceColorBad);
        } else if (e->markValue) {
            colour = e->markFlag ? hud_PulseToWhite(TAG_REVIVABLE, hud_TagPulse(UpdateCounters.liveUpdates))
                                 : TAG_REVIVABLE;
        } else {
            colour = HudColours[HUDCOL_GREY] | 0xFF000000u;
        }
        FixedVec aim;
        dcb_GetAimPoint(&aim, p);
        aim.z = (int32_t)((int64_t)aim.z + TAG_RAISE);
        Vec3 w;
        math_FixedVecToFloat(&w, &aim);
        // Both in render axes: the camera is row 3 of the inverse view.
        const double dx = (double)w.x - v.camera.m[3][0], dy = (double)w.y - v.camera.m[3][1],
                     dz = (double)w.z - v.camera.m[3][2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Leaves out a player standing at the camera and a NaN distance. The upper limit keeps the
        // cast to int32_t below in range.
        if (!(d > 0.5) || d > 1.0e6) continue;
        int32_t x = 0, y = 0;
        if (!ProjectToView(&aim, &x, &y)) continue;
        // Moves up by one glyph so that the tag ends at the projected point instead of starting
        // there.
        y -= glyph;
        const uint32_t alpha = (uint32_t)hud_TagAlpha((int32_t)d, LocalPlayer.zoomLevel > 0);
        colour = (alpha << 24) | (colour & 0xFFFFFFu);
        char text[48];
        // Medics of the player's team carry the cross beside their tag.
        const bool medic = p->team == me->team && charattr_HasAttribute(p->char_class, CHARATTR_MEDIC);
        const float side = (float)(glyph > 0 ? glyph : 1);
        // Mode 1 writes the name. Other non-zero modes, and players without a name, get a short
        // upright line; mode 0 draws no tag.
        if (mode == 1 && e->name[0]) {
            if (dead && e->markValue)
                str_Format(text, sizeof text, "%s: %ld", e->name, (long)e->markValue);
            else
                str_Copy(text, sizeof text, e->name);
            hud_DrawTextCenteredAlpha(plain, x, y, text, colour, HUDTEXT_NOMARKUP);
            if (medic) {
                // The text is centred on x, so the cross ends 2 pixels before its left edge: a 60
                // pixel name at 400 puts the cross's right side at 368.
                const float right = (float)(x - hud_TextWidth(text, plain) / 2 - 2);
                hud_DrawMedicCross(right - side, (float)y, right, (float)y + side, 0, alpha);
            }
        } else if (mode != 0) {
            // The alpha is passed separately, so the colour itself goes in with full alpha.
            draw2d_LineAlphaPixels(&Screen, x, y, x, y + glyph, colour | 0xFF000000u, alpha);
            if (medic)
                hud_DrawMedicCross(
                    (float)x - side / 2, (float)y, (float)x + side / 2, (float)y + side, 0, alpha);
            if (dead && e->markValue) {
                str_Format(text, sizeof text, "%ld", (long)e->markValue);
                // One glyph higher than the line, so the number does not cover it.
                hud_DrawTextCenteredAlpha(plain, x, y - glyph, text, colour, HUDTEXT_NOMARKUP);
            }
        }
    }
}

// Later elements are drawn over earlier ones, so the order counts. The crosshair and the clock
// test their own visibility switch, and others are tested here; the carried item and the take-down
// sign have none. Use prompts are left out while the player is zoomed in.
void hud_DrawPanels(Dcb* player)
{
    if (!player) return;
    hud_DrawCrosshair(player);
    if (hud_ElementVisible(HUDDC_WPNGRP)) {
        hud_DrawAmmoCount();
        hud_DrawClipGraphics();
        hud_DrawStance();
        hud_DrawWeaponIcon();
    }
    hud_DrawCarriedItem();
    hud_DrawRoomTakeDown();
    hud_DrawClock();
    if (LocalPlayer.zoomLevel <= 0) hud_DrawUsePrompts();
    if (hud_GetWaypointIndicator() && hud_ElementVisible(HUDDC_WAYPOINT)) hud_DrawWaypointInfo();
    if (hud_ElementVisible(HUDDC_DMGBAR)) hud_DrawHealthBar();
    if (hud_ElementVisible(HUDDC_PWRBAR)) hud_DrawThrowPower();
    if (hud_ElementVisible(HUDDC_TEAMID)) hud_DrawTeamName();
}
