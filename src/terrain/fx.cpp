// The debris ring and the periodic sounds at objects: see fx.h.
#include "terrain/fx.h"

#include <cstring>

#include "audio/sound.h"
#include "core/rand.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/svclog.h"
#include "gfx/ghw.h"
#include "gfx/tex.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/shadow.h"
#include "render/view.h"
#include "render/water.h"
#include "world/dcb.h"
#include "world/move.h"
#include "terrain/decal.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "terrain/polytrn.h"
#include "terrain/skylayer.h"
#include "terrain/viewfx.h"
#include "terrain/wake.h"

// Before a device reset every device object of the world effects and
// renderers goes, so that the device finds none of its default pool alive
// (it refuses the reset otherwise). The order is the one the subsystems'
// own life cycles expect: one call a subsystem, nothing else in here.
void fx_ReleaseDeviceObjects()
{
    svclog_Add("fx_ReleaseDeviceObjects");
    // The cinematics keep nothing on the device across a reset: their hook is empty.
    light_ReleaseDeviceObjects();
    sky_ReleaseBuffers();
    water_PoolFree();
    if (GameSettings.shadow_quality > 0) shadow_ReleaseBuffers();
    wake_Release(); // the user-primitive pools, then the ring mesh
    scar_ReleasePools();
    part_ReleaseDevice();
    gpm_OnDeviceLost();
    polytrn_DeviceLost();
    viewfx_ReleaseTargets();
}

// After the reset each subsystem makes again what it let go; the model
// render defaults and the state cache come after every buffer.
void fx_RestoreDeviceObjects()
{
    svclog_Add("fx_RestoreDeviceObjects");
    viewfx_CreateTargets();
    polytrn_DeviceRestore();
    gpm_OnDeviceRestore();
    part_RestoreDevice();
    scar_CreatePools();
    wake_Init(); // the ring mesh, then the user-primitive pools
    if (GameSettings.shadow_quality > 0) shadow_DeviceRestore();
    water_PoolInit();
    sky_CreateBuffers();
    render_RestoreModelDefaults();
    // The reset turned the device's lights off, and the first-person weapon
    // is drawn before the world sets them again: without this it comes out
    // unlit in the first frame after a reset.
    const SceneLightSet lights = RenderSceneLights;
    render_SetSceneLights(&lights);
    Ghw.m_ResendAll = 1; // the state cache no longer says what the device holds
    tex_CreateSystemTextures();
    light_BuildMaps();
}

DebrisPiece DebrisPieces[DEBRIS_PIECES];
EffectSlot EffectSlots[EFFECT_SLOTS];
static int32_t DebrisNext;

// name, speed, spread, spin min/max, chance, bounces, restitution, trail,
// bounce effect and sound, splash effect and sound, rest effect, stays.
static const DebrisKind DebrisKinds[DEBRIS_KINDS] = {
    { "HULL", 1.0f, 0, 0, 0, 1.0f, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0 },
    { "WHEEL", 0.3f, 0, 3.5f, 14, 0.5f, 48, 0.45f, "Effect_VexpM", "Effect_DustBounceF", "IMP_DEBMED_LAND",
        "Effect_SmlSplash", "IMP_DEBMED_WATER", "Effect_BurnScar", 1 },
    { "CHUNK_S", 0.5f, 0.75f, 2.5f, 16, 1.0f, 12, 0.35f, "Effect_VexpS", "Effect_DustBounceS",
        "IMP_DEBSML_LAND", "Effect_SmlSplash", "IMP_DEBSML_WATER", nullptr, 0 },
    { "CHUNK_M", 0.4f, 0.5f, 1.5f, 4, 1.0f, 6, 0.25f, "Effect_VexpM", "Effect_DustBounceS", "IMP_DEBMED_LAND",
        "Effect_MedSplash", "IMP_DEBMED_WATER", nullptr, 0 },
    { "CHUNK_L", 0.15f, 0.25f, 0.5f, 1.5f, 1.0f, 1, 0.1f, "Effect_VexpL", "Effect_DustBounceF",
        "IMP_DEBLRG_LAND", "Effect_LargeSplash", "IMP_DEBLRG_WATER", nullptr, 1 },
    { "ROCK_S", 0.2f, 0.5f, 1.5f, 4, 1.0f, 12, 0.2f, "Effect_PDust_S", "Effect_DustBounce", "IMP_DEBSML_LAND",
        "Effect_SmlSplash", "IMP_DEBSML_WATER", nullptr, 0 },
    { "ROCK_M", 0.1f, 0.25f, 1.5f, 3, 1.0f, 6, 0.15f, "Effect_PDust_M", "Effect_DustBounce", "IMP_DEBMED_LAND",
        "Effect_MedSplash", "IMP_DEBMED_WATER", nullptr, 0 },
    { "ROCK_L", 0.05f, 0.1f, 0.5f, 1.5f, 1.0f, 2, 0.1f, nullptr, "Effect_DustBounce", "IMP_DEBLRG_LAND",
        "Effect_LargeSplash", "IMP_DEBLRG_WATER", nullptr, 1 },
    { "CHUNKNP_S", 0.5f, 0.75f, 2.5f, 16, 1.0f, 12, 0.35f, nullptr, "Effect_DustBounceS", "IMP_DEBSML_LAND",
        "Effect_SmlSplash", "IMP_DEBSML_WATER", nullptr, 0 },
    { "CHUNKNP_M", 0.4f, 0.5f, 1.5f, 4, 1.0f, 6, 0.25f, nullptr, "Effect_DustBounceS", "IMP_DEBMED_LAND",
        "Effect_MedSplash", "IMP_DEBMED_WATER", nullptr, 0 },
    { "CHUNKNP_L", 0.15f, 0.25f, 0.5f, 1.5f, 1.0f, 1, 0.1f, nullptr, "Effect_DustBounceS", "IMP_DEBLRG_LAND",
        "Effect_LargeSplash", "IMP_DEBLRG_WATER", nullptr, 1 },
    { "CHUNKSF_M", 0.4f, 0.5f, 1.5f, 4, 1.0f, 6, 0.25f, "Effect_VexpSL", "Effect_DustBounceS",
        "IMP_DEBMED_LAND", "Effect_MedSplash", "IMP_DEBMED_WATER", nullptr, 0 },
};

void fx_ResetDebris()
{
    memset(DebrisPieces, 0, sizeof DebrisPieces);
    memset(EffectSlots, 0, sizeof EffectSlots);
    DebrisNext = 0;
}

DebrisPiece* fx_TakeDebrisPiece()
{
    DebrisPiece* p = &DebrisPieces[DebrisNext];
    DebrisNext = (DebrisNext + 1) % DEBRIS_PIECES;
    *p = DebrisPiece {};
    p->scale = 1.0f;
    return p;
}

int32_t fx_FindDebrisKind(const char* name)
{
    for (int32_t i = 0; name && i < DEBRIS_KINDS; i++)
        if (str_ICmp(DebrisKinds[i].name, name) == 0) return i;
    return 0;
}

const DebrisKind* fx_DebrisKindAt(int32_t kind)
{
    return &DebrisKinds[kind >= 0 && kind < DEBRIS_KINDS ? kind : 0];
}

BinAngle fx_RandomDebrisSpeed(float a, float b)
{
    const double k = 11930464.0; // BinAngle units a degree
    const int64_t low = (int64_t)(a * k);
    const int64_t d = (int64_t)((math_LibRand() % 100) * 0.01 * (double)(int64_t)(b * k));
    return (BinAngle)(uint32_t)(d > low ? d : low);
}

int32_t fx_AddEffectSlot(int32_t minimum, int32_t maximum, const char* sound, Dcb* object)
{
    if (maximum <= 0) maximum = 1;
    for (EffectSlot& s : EffectSlots) {
        if (s.object) continue;
        s.minimum = minimum;
        s.maximum = maximum;
        s.countdown = math_LibRand() % 62;
        s.object = object;
        s.sound = sound;
        return maximum;
    }
    return EFFECT_SLOTS;
}

void fx_RemoveObjectEffectSlots(Dcb* object)
{
    for (EffectSlot& s : EffectSlots)
        if (object && s.object == object) s = EffectSlot {};
}

void fx_RemoveObjectEffectSlot(Dcb* object, const char* sound)
{
    for (EffectSlot& s : EffectSlots)
        if (object && s.object == object && s.sound && sound && str_ICmp(s.sound, sound) == 0) s = EffectSlot {};
}

static void TickEffectSlots()
{
    for (EffectSlot& s : EffectSlots) {
        if (!s.object || !s.sound) continue;
        if (s.countdown-- > 1) continue;
        // Heard as late as the distance makes it; a name no sound set has is
        // still noted by the by-name play.
        const FixedVec at = { s.object->place.x, s.object->place.y, s.object->place.z };
        if (SoundTrigger* t = snd_FindTrigger(s.sound))
            snd_PlayAtObjectDelayed(t, &at, s.object);
        else
            snd_PlayAtPos(s.sound, at.x, at.y, at.z);
        int32_t period = s.minimum;
        if (s.maximum > s.minimum) period += math_LibRand() % (s.maximum - s.minimum);
        s.countdown = period * 62;
    }
}

void fx_TickDebris()
{
    for (DebrisPiece& p : DebrisPieces)
        if (p.model && p.move) p.move(&p);
    TickEffectSlots();
}

int fx_FindObjectPart(Dcb* object, const ModelHeader* model, const char* name, FixedVec* out, int32_t n)
{
    if (!object || !model || !model->nodes || !name) return 0;
    for (int32_t i = 0; i < model->nodeCount; i++) {
        const ModelNode& node = model->nodes[i];
        if (str_ICmp(node.name, name) != 0 || n-- > 0) continue;
        if (!(object->flags & DCB_STATIC)) move_BuildTransform(object);
        const FixedVec at = { node.pos[0], node.pos[1], node.pos[2] };
        if (out) math_TransformPoint(&object->transform, &at, out);
        return 1;
    }
    return 0;
}
