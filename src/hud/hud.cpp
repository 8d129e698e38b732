#include "hud/hud.h"

#include <cmath>
#include <cstring>

#include "ai/squad.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/gimg.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "hud/hitind.h"
#include "hud/huddef.h"
#include "hud/hudfont.h"
#include "hud/hudpanel.h"
#include "hud/mapview.h"
#include "hud/overlay.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/view.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "weapons/farp.h"
#include "weapons/hlbn.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/tick.h"

int32_t OverlayLayout[OVERLAY_LAYOUT_VALUES];

static int32_t s_showFlags = HUD_SHOW_ALL;

void hud_ClearFonts()
{
    memset(HudFonts, 0, sizeof HudFonts);
}

void hud_SetShowFlags(int32_t flags)
{
    s_showFlags = flags;
}

int32_t hud_GetShowFlags()
{
    return s_showFlags;
}

int32_t HudDisplaySwitch = 1;
uint8_t HudViewState;

void hud_SetElementMode(int32_t index, int32_t value)
{
    hud_FlashElement(index, value);
}

void hud_SetDisplaySwitch(int32_t value)
{
    hud_SetWaypointIndicator(value);
}

uint32_t HudColours[HUD_COLOURS];




// ---- the HUD's frame, state and pictures ----------------------------------------

HudIcon HudIcons[HUD_ICONS];
HudIcon HudStanceIcons[5];
GImage* HudMapIcons;
GImage* HudWaypointImage;
HudFont HudOwnFont;
HudInfo_t HudInfo;
int32_t HudFlashTimers[HUD_FLASH_TIMERS];

static int32_t s_declutterLevel;
static int32_t s_flashLastTick;

static const char* const kIconFiles[HUD_ICONS] = {
    "halbcent.tga",
    "halblck2.tga",
    "comlck2x.tga",
    "compring.tga",
    "dmgslice.tga",
    "H_flag.tga",
    "H_docmnt.tga",
    "H_roomtd.tga",
};

void hud_ToggleShow()
{
    s_showFlags = s_showFlags ? HUD_SHOW_NONE : HUD_SHOW_ALL;
}

void hud_SetDeclutterLevel(int32_t level)
{
    s_declutterLevel = level;
    hud_ComputeVisibility(level);
}

int32_t hud_GetDeclutterLevel()
{
    return s_declutterLevel;
}

int hud_ElementVisible(int32_t index)
{
    return index >= 0 && index < HUD_DECLUTTER && HudDeclutterVisible[index] != 0;
}

void hud_FlashElement(int32_t timer, int32_t ticks)
{
    if (timer < 0 || timer >= HUD_FLASH_TIMERS) return; // a mission's bad index
    HudFlashTimers[timer] = ticks;
    hud_ComputeVisibility(0);
}

int hud_FlashHides(int32_t timer)
{
    if (timer < 0 || timer >= HUD_FLASH_TIMERS) return 0;
    const int32_t t = HudFlashTimers[timer];
    // Blocks of 16 ticks counted from the set value: hidden for the first
    // block (64 down to 49), shown for the next, and so on; shown at 0.
    return t > 0 && ((t - 1) & 0x10) != 0;
}

void hud_StepFlashTimers(int32_t tick)
{
    const int32_t elapsed = tick - s_flashLastTick;
    const bool first = s_flashLastTick == 0;
    s_flashLastTick = tick;
    // The first frame after a reset only takes the tick; a clock that went
    // back counts nothing.
    if (first || elapsed <= 0) return;
    for (int32_t& t : HudFlashTimers)
        if (t != 0) t = t > elapsed ? t - elapsed : 0;
}

void hud_SetWaypointIndicator(int32_t value)
{
    HudDisplaySwitch = value;
}

int32_t hud_GetWaypointIndicator()
{
    return HudDisplaySwitch;
}

void hud_ResetState()
{
    HudInfo = HudInfo_t {};
    hud_ClearHitMarkers();
    // The setting's level; the declutter key steps on from it.
    const int32_t level
        = GameSettings.hud_detail < 0 || GameSettings.hud_detail > 3 ? 0 : GameSettings.hud_detail;
    TroopView.hudDetail = level;
    hud_SetDeclutterLevel(level);
    s_flashLastTick = 0;
    hud_ResetFades();
    hud_SetWaypointIndicator(1);
}

void hud_ForgetHandles()
{
    hud_ForgetModels();
    // The graphics layer destroys every material at mission end: a handle
    // kept here would dangle into the next mission.
    for (HudIcon& i : HudIcons)
        i = HudIcon {};
    for (HudIcon& i : HudStanceIcons)
        i = HudIcon {};
}

// ---- pictures ----

static int IsKind(const char* file, const char* ext)
{
    const size_t n = strlen(file), e = strlen(ext);
    for (size_t i = 0; i + e <= n; i++)
        if (str_NICmp(file + i, ext, e) == 0) return 1;
    return 0;
}

// 1 TGA, 2 PCX, 0 neither; the picture read into image.
static int ReadPicture(const char* file, ImageBuffer* image)
{
    if (!file) return 0;
    tex_ClearImage(image);
    if (IsKind(file, ".TGA")) return tga_Read(image, file) == 0 ? 1 : 0;
    if (IsKind(file, ".PCX")) return pcx_Read(image, file) == 0 ? 2 : 0;
    return 0;
}

static void PcxToAlpha(ImageBuffer* image)
{
    const int32_t n = (int32_t)image->width * image->height;
    for (int32_t i = 0; i < n; i++)
        image->pixels[i] = ((image->pixels[i] & 0xFFu) << 24) | 0xFFFFFFu;
}

GTexture* hud_LoadPicture(const char* file, int32_t* width, int32_t* height)
{
    ImageBuffer image;
    const int kind = ReadPicture(file, &image);
    if (!kind) return nullptr;
    if (kind == 2) PcxToAlpha(&image);
    GTexture* t = gtex_CreateFromPixels(file, image.pixels, image.width, image.height, 0, 0x140000);
    if (t) {
        if (width) *width = image.width;
        if (height) *height = image.height;
    }
    tex_FreeImage(&image);
    return t;
}

GImage* hud_LoadImage(const char* file, uint32_t materialFlags, uint32_t textureFlags)
{
    ImageBuffer image;
    const int kind = ReadPicture(file, &image);
    if (!kind) return nullptr;
    if (kind == 2 && (textureFlags & 0x200000)) PcxToAlpha(&image);
    GImage* g = image.width > 0 ? gimg_Create() : nullptr;
    if (g
        && gimg_SetPixelsFrames(g, image.pixels, (uint32_t)image.width, (uint32_t)image.height, image.width,
               materialFlags, textureFlags)
            != 0) {
        gimg_Destroy(g);
        g = nullptr;
    }
    tex_FreeImage(&image);
    return g;
}

// The picture and its material; the texture too for a caller that frees it.
static int LoadIconTexture(const char* file, HudIcon* icon, GTexture** texture)
{
    if (!icon || !file || !file[0] || !file_Exists(file)) return 0;
    int32_t w = 0, h = 0;
    GTexture* t = hud_LoadPicture(file, &w, &h);
    if (!t) return 0;
    GMaterial* m = gmat_Create(t, 0x651);
    if (!m) {
        gtex_Destroy(t);
        return 0;
    }
    *icon = HudIcon { m, w, h };
    if (texture) *texture = t;
    return 1;
}

void hud_LoadIcon(const char* file, HudIcon* icon)
{
    LoadIconTexture(file, icon, nullptr);
}

// ---- the weapons' pictures ----

namespace {

struct LoadedPicture
{
    char file[WPN_ICON_NAME];
    GTexture* texture;
    HudIcon icon;
};

enum
{
    WEAPON_PICTURES = 4
};

HudWeaponPictures s_weaponPictures[WPN_TABLE_SIZE];
// Every distinct file loaded this mission, so two weapons that share a
// crosshair share its texture and the file is freed once.
LoadedPicture s_loaded[(int)WPN_TABLE_SIZE * (int)WEAPON_PICTURES];
int32_t s_loadedCount;

HudIcon WeaponPicture(const char* file)
{
    if (!file || !file[0]) return HudIcon {};
    for (int32_t i = 0; i < s_loadedCount; i++)
        if (str_ICmp(s_loaded[i].file, file) == 0) return s_loaded[i].icon;
    if (s_loadedCount >= (int32_t)(sizeof s_loaded / sizeof s_loaded[0])) return HudIcon {};
    LoadedPicture& p = s_loaded[s_loadedCount];
    p = LoadedPicture {};
    if (!LoadIconTexture(file, &p.icon, &p.texture)) return HudIcon {};
    str_Copy(p.file, sizeof p.file, file);
    s_loadedCount++;
    return p.icon;
}

void FreeWeaponPictures()
{
    for (int32_t i = 0; i < s_loadedCount; i++) {
        LoadedPicture& p = s_loaded[i];
        // A device reset may have taken them already.
        if (p.icon.material && gmat_IsLive(p.icon.material)) gmat_Destroy(p.icon.material);
        if (p.texture && gtex_IsValid(p.texture)) gtex_Destroy(p.texture);
        p = LoadedPicture {};
    }
    s_loadedCount = 0;
    memset(s_weaponPictures, 0, sizeof s_weaponPictures);
}

} // namespace

void hud_LoadWeaponPictures()
{
    FreeWeaponPictures();
    for (int32_t i = 0; i < WPN_TABLE_SIZE; i++) {
        const WeaponType& w = WeaponTable[i];
        if (!w.name[0]) continue;
        HudWeaponPictures& p = s_weaponPictures[i];
        p.crosshair = WeaponPicture(w.crosshair.file);
        p.icon = WeaponPicture(w.hudicon.file);
        p.clip = WeaponPicture(w.hudclipgfx.file);
        p.round = WeaponPicture(w.hudrndgfx.file);
    }
}

const HudWeaponPictures* hud_WeaponPictures(const WeaponType* weapon)
{
    if (!weapon || weapon < WeaponTable || weapon >= WeaponTable + WPN_TABLE_SIZE) return nullptr;
    return &s_weaponPictures[weapon - WeaponTable];
}

void hud_LoadTextures()
{
    for (int32_t i = 0; i < HUD_ICONS; i++)
        hud_LoadIcon(kIconFiles[i], &HudIcons[i]);
    for (int32_t i = 0; i < HUD_STANCES; i++)
        hud_LoadIcon(HudLayout.stance[i].file, &HudStanceIcons[i]);
    HudMapIcons = hud_LoadImage("TSDicon.tga", 0x631, 0x100000);
    HudWaypointImage = hud_LoadImage("WPIndctr.tga", 0x300631, 0x140000);
    hud_FontLoad(&HudOwnFont, "arial12.fnt", 0x10000);
    hud_LoadWeaponPictures();
}

void hud_FreeTextures()
{
    if (HudMapIcons) gimg_Destroy(HudMapIcons);
    if (HudWaypointImage) gimg_Destroy(HudWaypointImage);
    HudMapIcons = HudWaypointImage = nullptr;
    hud_FontFree(&HudOwnFont);
    FreeWeaponPictures();
}

void hud_DrawIcon(int32_t x, int32_t y, int32_t w, int32_t h, int32_t texW, int32_t texH, GMaterial* material,
    uint32_t colour)
{
    if (!material || texW <= 0 || texH <= 0) return;
    int32_t x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    draw2d_ToScreen(&Screen, &x0, &y0);
    draw2d_ToScreen(&Screen, &x1, &y1);
    const int32_t pw = x1 - x0, ph = y1 - y0;
    if (pw <= 0 || ph <= 0) return;
    // A twentieth of a texel in from each edge, and one pixel's worth more
    // at the far side, so the picture's border texels are not cut.
    const float u0 = 0.05f / (float)texW, v0 = 0.05f / (float)texH;
    const float u1 = 1.0f - u0 + 1.0f / (float)pw, v1 = 1.0f - v0 + 1.0f / (float)ph;
    const float fx0 = (float)x0, fy0 = (float)y0, fx1 = (float)x1, fy1 = (float)y1;
    const GScreenVertex v[4] = {
        { fx0, fy0, 0.9f, 1.0f, colour, 0, u0, v0, 0, 0 },
        { fx1, fy0, 0.9f, 1.0f, colour, 0, u1, v0, 0, 0 },
        { fx0, fy1, 0.9f, 1.0f, colour, 0, u0, v1, 0, 0 },
        { fx1, fy1, 0.9f, 1.0f, colour, 0, u1, v1, 0, 0 },
    };
    if (gmat_Select(material, 0x300000) != 0) return;
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}

int hud_CenteredRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* rect)
{
    int32_t x0 = x - w / 2, y0 = y - h / 2;
    int moved = 0;
    if (x0 < 0) x0 = 0, moved = 1;
    if (x0 + w > 1023) x0 = 1023 - w, moved = 1;
    if (y0 < 0) y0 = 0, moved = 1;
    if (y0 + h > 767) y0 = 767 - h, moved = 1;
    rect[0] = x0;
    rect[1] = y0;
    rect[2] = x0 + w;
    rect[3] = y0 + h;
    return moved;
}

void hud_DrawIconCentered(int32_t x, int32_t y, int32_t w, int32_t h, GMaterial* material, uint32_t colour)
{
    int32_t r[4];
    if (hud_CenteredRect(x, y, w, h, r)) colour = HudColours[HUDCOL_ORANGE];
    hud_DrawIcon(r[0], r[1], w, h, w, h, material, colour);
}

// ---- projection ----

// The player's position in the frame's camera space, kept by hud_Draw.
static FixedVec s_playerView;

// Signed distance (16.16) of a camera-space point from a side plane of the
// view; the side planes pass through the camera.
static int64_t SideDistance(const FrustumPlane& p, const FixedVec& v)
{
    return ((int64_t)p.nx * v.x + (int64_t)p.ny * v.y + (int64_t)p.nz * v.z) >> 22;
}

static int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int hud_ProjectWith(const ViewFrustum* view, const FixedVec* player, FixedVec* point, int* projected)
{
    if (projected) *projected = 0;
    if (!view || !player || !point) return 1;
    // In the player's own view he stands at the camera, on every side plane,
    // and the line from him to a point off the view would meet the plane at
    // the camera itself, behind the near distance: the marker of a target
    // just beside the view would never show. The line then starts a unit
    // ahead on the view's axis instead.
    const FixedVec from = player->x >= HUD_LINE_START ? *player : FixedVec { HUD_LINE_START, 0, 0 };
    const FixedVec given = *point;
    int moved = 0;
    for (int32_t i = FRUSTUM_LEFT; i <= FRUSTUM_BOTTOM; i++) {
        const int64_t dp = SideDistance(view->planes[i], from);
        const int64_t dq = SideDistance(view->planes[i], *point);
        if (dp <= 0 || dq >= 0) continue;
        // Where the line from the player to the point leaves the view.
        const double t = (double)dp / (double)(dp - dq);
        point->x = Clamp32(from.x + (int64_t)std::llround(((double)point->x - from.x) * t));
        point->y = Clamp32(from.y + (int64_t)std::llround(((double)point->y - from.y) * t));
        point->z = Clamp32(from.z + (int64_t)std::llround(((double)point->z - from.z) * t));
        moved = 1;
    }
    if (point->x < HUD_NEAR_DISTANCE) {
        *point = given;
        return 1;
    }
    if (projected) *projected = 1;
    const int64_t focal = (int64_t)view->distance << 16;
    const int64_t scale = point->x <= focal / 32768 ? INT32_MAX : (focal << 16) / point->x;
    point->x = Clamp32(((int64_t)view->centreX16 - (((int64_t)point->y * scale) >> 16)) >> 16);
    point->y = Clamp32(((int64_t)view->centreY16 - (((int64_t)point->z * scale) >> 16)) >> 16);
    return moved;
}

int hud_ProjectToScreen(FixedVec* point, int* projected)
{
    return hud_ProjectWith(&WorldView, &s_playerView, point, projected);
}

// ---- health ----

static int32_t MaxHitPoints(const Dcb* object)
{
    return object->def->hp != 0 ? object->def->hp : 1;
}

int32_t hud_HealthState(const Dcb* object)
{
    if (!object || !object->def) return 2;
    const int64_t f = (int64_t)object->hit_points * 65536 / MaxHitPoints(object);
    if (f >= 49153) return 2;
    if (f > 0x6FFF) return 1;
    return 0;
}

int32_t hud_HealthThreshold(const Dcb* object, int32_t state)
{
    if (!object || !object->def) return 1;
    const int64_t hp = object->def->hp;
    if (state == 2) return (int32_t)hp;
    if (state == 1) return (int32_t)((hp * 0xC000) >> 16);
    return (int32_t)((hp * 0x6FFF) >> 16);
}

int hud_PowerUpShown(int32_t reserve, uint32_t updateCounter)
{
    return reserve != 0 && (reserve >= 40 || (updateCounter & 0x18) != 0);
}

int32_t hud_FadeByte(int32_t elapsed, int32_t fadeTime)
{
    // The plain formula gives -1 (a byte of 255) at the change itself and
    // wraps past the end; the byte is held to 0..255 instead.
    if (fadeTime <= 0 || elapsed >= fadeTime) return 255;
    if (elapsed <= 0) return 0;
    const int64_t f = (((int64_t)elapsed * 65536) / fadeTime - 1) >> 8;
    return f < 0 ? 0 : f > 255 ? 255 : (int32_t)f;
}

// ---- save games ----

enum
{
    HUD_SAVE_BLOCK = 16
};

int hud_SaveBlock(FILE* file, HudSaveEntry* entry)
{
    if (!file || !entry) return 0;
    const long at = ftell(file);
    if (at < 0 || at > INT32_MAX) return 0;
    *entry = HudSaveEntry { (int32_t)at, 1, HUD_SAVE_BLOCK };
    uint8_t block[HUD_SAVE_BLOCK] = {};
    le_PutU32(block, (uint32_t)hud_GetWaypointIndicator());
    return fwrite(block, 1, sizeof block, file) == sizeof block ? 1 : 0;
}

int hud_LoadBlock(FILE* file, const HudSaveEntry* entry)
{
    if (!file || !entry || entry->offset < 0 || entry->count < 0 || entry->size < 0) return 0;
    // count x size in 64 bits: two large words must not wrap into a small
    // block that passes the check.
    const int64_t total = (int64_t)entry->count * entry->size;
    if (total > HUD_SAVE_BLOCK || total < 4) return 0;
    if (fseek(file, entry->offset, SEEK_SET) != 0) return 0;
    uint8_t block[HUD_SAVE_BLOCK] = {};
    if (fread(block, 1, (size_t)total, file) != (size_t)total) return 0;
    hud_SetWaypointIndicator(le_I32(block));
    return 1;
}

// ---- the frame ----

// The target is what the player's line of sight met at his last aim (the
// body's tick takes it every 16th tick). It is in sight by being met; a
// living person or vehicle gets the marker. An object taken out of its pool
// since then is no target.
// A pilot's target is the one his helicopter has locked: marked, in the HUD
// colour while the turret lies on it, grey while it is beyond the turret.
static bool FillHeliTarget()
{
    const HeloState* s = hlbn_State(hlbn_LocalHeli());
    if (!s || !s->target || s->target->type_index == 0 || !s->target->def) return false;
    HudInfo_t& i = HudInfo;
    i.target = s->target;
    i.targetFlags = HUDTGT_SHOWMARKER | ((s->lockBits & HLBN_LOCK_ON) ? HUDTGT_INSIGHT : 0u);
    return true;
}

static void FillTarget(const Dcb* body)
{
    HudInfo_t& i = HudInfo;
    i.range = LocalPlayer.aimDistance;
    if (FillHeliTarget()) return;
    Dcb* look = LocalPlayer.lookObject;
    if (!look || look == body || look->type_index == 0 || !look->def) return;
    i.target = look;
    i.targetFlags = HUDTGT_INSIGHT;
    const int32_t kind = look->def->kind;
    if ((kind == ITEM_PERSON || kind == ITEM_VEHICLE) && look->hit_points > 0
        && !(look->flags & DCB_NOT_ALIVE))
        i.targetFlags |= HUDTGT_SHOWMARKER;
}

void hud_FillWaypointInfo()
{
    HudInfo_t& i = HudInfo;
    i.waypointSet = 0;
    i.waypoint[0] = i.waypoint[1] = i.waypoint[2] = 0;
    if (const Dcb* w = hud_CurrentWaypoint()) {
        i.waypointSet = 1;
        i.waypoint[0] = w->place.x;
        i.waypoint[1] = w->place.y;
        i.waypoint[2] = w->place.z;
    }
}

static void FillInfo()
{
    HudInfo_t& i = HudInfo;
    Dcb* body = LocalPlayer.body;
    i.viewer = body;
    i.reserve = -1;
    i.clip = -1;
    i.health = 0x10000;
    if (!body) return;
    i.team = body->team;
    if (body->def) {
        const int64_t f = (int64_t)(body->hit_points < 0 ? 0 : body->hit_points) * 65536 / MaxHitPoints(body);
        i.health = f > 0x10000 ? 0x10000 : (int32_t)f;
    }
    i.stance = LocalPlayer.prone ? 2 : LocalPlayer.crouched ? 1 : 0;
    FillTarget(body);
    hud_FillWaypointInfo();
    // A pilot's weapon is his helicopter's selected group: its name and what
    // is left of it, no clip.
    if (Dcb* heli = hlbn_LocalHeli()) {
        const HeloState* s = hlbn_State(heli);
        i.weapon = s ? wpn_FindByName(hlbn_WeaponName(s->weaponKind)) : nullptr;
        if (i.weapon) i.reserve = hlbn_StoreCount(s, s->weaponKind);
        return;
    }
    WeaponSlot* slot = player_CurrentSlot();
    if (slot && slot->type) {
        i.slot = slot;
        i.weapon = slot->type;
        int32_t reserve = 0, clip = 0;
        wpn_GetRounds(slot, body, &reserve, &clip);
        i.reserve = reserve;
        i.clip = slot->type->clipsize == -1 ? -1 : clip;
        i.roundsPerPicture = slot->type->hudrndCount;
    }
}

namespace {

// A model of the HUD fixed in the view: every node at the camera's own
// placement moved 2.41422 units ahead of the eye, where a model 2 units
// across fills the 45 degrees across the view. The camera's X and Y rows
// are turned about, so a HUD model is built half a turn about its z axis
// (render axes: its x runs to the left of the view, its y down).
void DrawViewModel(const ModelHeader* h)
{
    if (!h || h->lodCount <= 0 || !h->lods[0]) return;
    const RenderModel* m = h->lods[0];
    Matrix4 place = RenderView.camera;
    for (int32_t k = 0; k < 3; k++) {
        place.m[3][k] += 2.41422f * place.m[2][k];
        place.m[0][k] = -place.m[0][k];
        place.m[1][k] = -place.m[1][k];
    }
    static Matrix4 nodes[GPM_MAX_SEGMENTS];
    const int32_t n = m->segmentCount > 0 && m->segmentCount < GPM_MAX_SEGMENTS ? m->segmentCount : 1;
    for (int32_t i = 0; i < n; i++)
        nodes[i] = place;
    model_Draw(m, nodes);
}

} // namespace

uint32_t HudModelsDrawn;

void hud_DrawModels()
{
    HudModelsDrawn = 0;
    // A weapon in hand: the soldier's slot, or the pilot's selected group
    // (the helicopter's weapons keep no slot of the soldier's).
    const bool armed = HudInfo.slot || HudInfo.weapon;
    if (!(GameSettings.showgun & 1) || !armed || Screen.width <= 0 || Screen.height <= 0) return;
    const RenderViewState saved = RenderView;
    const float near = render_SetNearPlane(0.05f);
    const Matrix4 view = saved.view;
    if (HudModels.handles[0]) {
        render_SetViewportNear(0, 0, Screen.width, Screen.height);
        render_SetCamera(&view, 45.0f);
        DrawViewModel(HudModels.handles[0]);
        HudModelsDrawn |= 1u;
    }
    // The power-ups held, each in a cell a tenth of the view across, down
    // from four cells under the top; four to a column.
    const int32_t cw = Screen.width / 10, ch = Screen.height / 10;
    int32_t shown = 0;
    for (int32_t k = 1; k < HUD_MODELS && cw > 0 && ch > 0; k++) {
        const int32_t reserve = LocalPlayer.reserves[21 + k];
        if (!HudModels.handles[k] || !hud_PowerUpShown(reserve, WorldTick.tickCount)) continue;
        const int32_t x = (shown / 4) * cw, y = (4 + shown % 4) * ch;
        render_SetViewportNear(x, y, cw, ch);
        render_SetCameraScaled(&view, 45.0f, 1.0f, 1.0f);
        DrawViewModel(HudModels.handles[k]);
        HudModelsDrawn |= 1u << k;
        shown++;
    }
    render_SetNearPlane(near);
    if (saved.maxDepth > 0.1f)
        render_SetViewport(saved.viewportX, saved.viewportY, saved.viewportWidth, saved.viewportHeight);
    else
        render_SetViewportNear(saved.viewportX, saved.viewportY, saved.viewportWidth, saved.viewportHeight);
    const float sx = saved.projection.m[0][0];
    if (sx > 0.0f) render_SetCamera(&saved.view, 2.0f * std::atan(1.0f / sx) * (180.0f / 3.14159265f));
}

int hud_Draw()
{
    HudInfo = HudInfo_t {};
    if (!LocalPlayer.body || LocalPlayer.blastFlash != 0) return 0;
    hud_StepFlashTimers(CommandTick);
    const FixedVec at { LocalPlayer.body->place.x, LocalPlayer.body->place.y, LocalPlayer.body->place.z };
    math_TransformPoint(&WorldView.view, &at, &s_playerView);
    FillInfo();
    hud_SetGaugeRegisters();
    hud_UpdateHitMarkers(CommandTick);
    if (!(s_showFlags & 2)) {
        // A homing object reports itself every frame, drawn or not.
        hud_ClearMapBlips();
        return 0;
    }
    hud_DrawModels();
    hud_DrawPanels(LocalPlayer.body);
    hud_DrawTitleLine();
    hud_DrawMessageLines();
    hud_DrawScopeInfo();
    if (GameSettings.showgun & 2) {
        const HudLayout_t& L = HudLayout;
        // An empty rectangle (a file without the mini map's keys) draws no
        // mini map and no ring.
        const bool rect = L.spinMapX2 > L.spinMapX1 && L.spinMapY2 > L.spinMapY1;
        if (rect && MapViewMode == 0 && !hud_FlashHides(7) && hud_ElementVisible(HUDDC_SPINMAP)) {
            hud_DrawMiniMap(L.spinMapX1, L.spinMapY1, L.spinMapX2, L.spinMapY2, 1);
            hud_DrawThreatRing();
            hud_DrawCompassRing(L.spinMapX1, L.spinMapY1, L.spinMapX2, L.spinMapY2);
            hud_DrawMiniMapBezel(L.spinMapX1, L.spinMapY1, L.spinMapX2, L.spinMapY2);
            hud_DrawMapCoords(L.mapCoords.x, L.mapCoords.y, HudColours[HUDCOL_HUD]);
        }
        hud_DrawPanels(LocalPlayer.body);
    }
    if (OverlayState.friendlyTagMode != 0) hud_DrawPlayerTags();
    hud_DrawTitleLine();
    hud_DrawMessageLines();
    hud_DrawTakeOver();
    wingman_Draw(); // the squad menu, when open
    farp_DrawMenu(); // the FARP menu, when open
    hud_ClearMapBlips();
    return 1;
}
