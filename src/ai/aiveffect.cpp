/*
 * Runs the visible side effects of AI vehicles: flare salvos, the muzzle flash, the crash of an
 * aircraft and the winch with its rope. The crash is a chain of move functions: the crash effect
 * sets tumble rates and, for a falling wreck, installs the falling move, which on dry ground
 * installs the settling move, which removes itself once the pitch matches the slope. The stages
 * pass values through the object's spin storage. The winch update must run before the rope is
 * built, as it supplies the pay-out position and the previous attach height that the rope points
 * read.
 */
#include "ai/aiveffect.h"

#include <cmath>
#include <cstring>

#include "ai/aivbrain.h"
#include "ai/aivtarget.h"
#include "audio/sound.h"
#include "core/netgame.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "core/mathrender.h"
#include "render/objlights.h"
#include "render/view.h"
#include "soldiers/org.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "terrain/wake.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "world/destruct.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/tick.h"

// Looked up on first use each mission; 0 (none, or not found yet) looks
// again.
static int32_t s_flareAmmo, s_groundFlareAmmo;

// Zero is the "not looked up" mark, so the next salvo of either kind finds its index by name again
// instead of using one kept from an earlier mission.
void aiveh_ResetEffects()
{
    s_flareAmmo = s_groundFlareAmmo = 0;
}

static int32_t FlareAmmo(bool ground)
{
    // A reference, so the index found below is stored in the cache of the kind asked for.
    int32_t& index = ground ? s_groundFlareAmmo : s_flareAmmo;
    if (index == 0) index = ammo_FindIndex(ground ? "GROUND_FLARE" : "FLARE");
    return index;
}

void aiveh_ReleaseFlares(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    const int32_t ammo = FlareAmmo(b->def->type == AIDEF_GROUND);
    // Only the position is replaced per node below; each flare leaves with the vehicle's own
    // orientation.
    Orient L = o->place;
    const int32_t n = b->flare_nodes.count;
    if (n <= 0) {
        wpn_LaunchAmmo(&L, o, ammo);
        return;
    }
    // The index persists in the brain between salvos, so it is brought back into the list before
    // use. With three nodes successive salvos use 0-1-2, then 1-2, then 2, then 0-1-2 again.
    if (b->next_flare_node >= n || b->next_flare_node < 0) b->next_flare_node = 0;
    // A salvo goes from the next node to the last: n flares, then n - 1, ...
    for (int32_t i = b->next_flare_node; i < n; i++) {
        Orient at;
        model_NodeWorldPos(&at, nullptr, o, b->flare_nodes.node[i], o->model);
        L.x = at.x;
        L.y = at.y;
        L.z = at.z;
        wpn_LaunchAmmo(&L, o, ammo);
    }
    b->next_flare_node = b->next_flare_node + 1 >= n ? 0 : b->next_flare_node + 1;
}

void aiveh_MissileWarning(const Dcb* target)
{
    AiVehicleBrain* b = aiveh_Brain(target);
    // Testing both bits against one value passes only when COUNTER is set and NO_ACTION is clear.
    if (!b || (b->def->evade_flags & (AICF_COUNTER | AICF_NO_ACTION)) != AICF_COUNTER) return;
    // The timer is only ever raised here: a repeated warning restarts the 93 updates, and a longer
    // time already running is not cut short.
    if (b->flare_timer < AIVEH_FLARE_TIME) b->flare_timer = AIVEH_FLARE_TIME;
}

int32_t aiveh_FireNode(const Dcb* o, const ModelNode** out)
{
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || (o->flags & DCB_NOT_ALIVE) || !(b->fire_byte & AIVEH_FIRE_NODE)) return -1;
    const AiNodeList& list = (b->fire_byte & AIVEH_FIRE_PRIMARY) ? b->primary_nodes : b->secondary_nodes;
    // The low six bits are the position in the chosen weapon's node list, not a model node number;
    // the pointer difference at the end turns the list entry into that number.
    const int32_t index = b->fire_byte & 0x3F;
    if (index >= list.count || !list.node[index] || !o->model || !o->model->nodes) return -1;
    if (out) *out = list.node[index];
    return (int32_t)(list.node[index] - o->model->nodes);
}

void aiveh_DrawMuzzleFlash(Dcb* o, int32_t levelIndex)
{
    const ModelNode* node = nullptr;
    if (!o || aiveh_FireNode(o, &node) < 0) return;
    const int32_t item = item_FindById((o->flags & AIVEH_FLASH_SECOND) ? AIVEH_FLASH_ITEM2 : AIVEH_FLASH_ITEM);
    if (item < 0 || !ItemDefs) return;
    const ModelHeader* flash = ItemDefs[item].model_normal;
    if (!flash || flash->lodCount <= 0) return;
    // A level beyond the flash's own detail levels falls back to its last one: level 3 of a model
    // with two levels draws level 1.
    int32_t level = levelIndex < flash->lodCount - 1 ? levelIndex : flash->lodCount - 1;
    if (level < 0 || !flash->lods[level]) return;
    const RenderModel* m = flash->lods[level];
    // The flash sits at the muzzle as the turret holds it, facing the way
    // the vehicle does.
    Orient at;
    model_NodeWorldPos(&at, nullptr, o, node, o->model);
    at.yaw = o->place.yaw;
    at.pitch = o->place.pitch;
    at.roll = o->place.roll;
    Matrix4 place;
    math_OrientToMatrix4(&place, &at);
    static Matrix4 nodes[GPM_MAX_SEGMENTS];
    const int32_t n = m->segmentCount > 0 && m->segmentCount < GPM_MAX_SEGMENTS ? m->segmentCount : 1;
    for (int32_t i = 0; i < n; i++)
        nodes[i] = place;
    // The flash glows at full strength for its draw only.
    const int32_t glow = CtrlRegValues[CTRLREG_FLICKER];
    // The register is shared by whatever is drawn next, so its old value must be put back after
    // the draw.
    CtrlRegValues[CTRLREG_FLICKER] = 0x10000;
    model_Draw(m, nodes);
    CtrlRegValues[CTRLREG_FLICKER] = glow;
}

// ---- the crash and the wreck ----

static void Blasts(Dcb* o)
{
    // Impacts are added only where the local server runs; elsewhere the crash is visual.
    if (!LocalServer) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z };
    for (int32_t i = 0; i < AMMO_NAMED_KZ; i++)
        if (AmmoKillZones[i]
            && (strcmp(AmmoNamedKillZones[i], "kz_OrganicBlast") == 0
                || strcmp(AmmoNamedKillZones[i], "kz_MItemBlast") == 0))
            round_AddImpact(AmmoKillZones[i], &at, o, 0, 0.0f);
}

static void EffectAt(const char* name, int32_t x, int32_t y, int32_t z)
{
    part_SpawnEffectByName(name, x, y, z, nullptr, nullptr);
}

static void SoundAt(const char* name, const Dcb* o)
{
    snd_PlayAtPos(name, o->place.x, o->place.y, o->place.z);
}

// Reinterprets the spin storage as a signed angle step without converting it, so both rates must
// be written and read through these two accessors.
static int32_t& RollRate(Dcb* o)
{
    return *(int32_t*)&o->spin[0];
}
static int32_t& PitchRate(Dcb* o)
{
    return *(int32_t*)&o->spin[1];
}

void aiveh_CrashEffect(Dcb* o, int32_t falling, int32_t flags)
{
    if (!o) return;
    o->prev_place = o->place;
    Blasts(o);
    destruct_Explode(o, nullptr, flags);
    destruct_StartPartEffects(o, flags);
    const int32_t W = EnvSettings.waterHeight;
    if (!falling) {
        if (!(flags & DESTRUCT_QUIET)) {
            if (o->place.z > W) {
                EffectAt("Effect_HeloGroundHit", o->place.x, o->place.y, o->place.z);
                SoundAt("EXPLO_HELO_LAND", o);
            } else {
                EffectAt("Effect_MedSplash", o->place.x, o->place.y, W);
                SoundAt("EXPLO_HELO_WATER", o);
            }
        }
    } else {
        if (!(o->flags & DCB_STATIC)) move_BuildTransform(o);
        o->move_fn = aiveh_FallingWreckMove;
    }
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    // Set for grounded wrecks as well, although only the falling move applies them. Roll is
    // positive and pitch negative, so a wreck tumbles the same way each time at a varying speed.
    RollRate(o) = (int32_t)fx_RandomDebrisSpeed(0.45f, 0.65f);
    PitchRate(o) = -(int32_t)fx_RandomDebrisSpeed(0.15f, 0.35f);
}

void aiveh_FallingWreckMove(Dcb* o)
{
    if (!o) return;
    o->prev_place = o->place;
    const int32_t W = EnvSettings.waterHeight;
    if (o->place.z < W) {
        // Subtracting the velocity gives the height before the last step. With the surface at
        // 0x10000, a height of 0xF000 and a velocity of -0x2000, the wreck was at 0x11000 and has
        // just crossed. The 64-bit sum avoids overflow.
        if ((int64_t)o->place.z - o->velocity.z >= W) {
            // It went through the surface this update: one splash.
            o->velocity.z = -1;
            RollRate(o) = PitchRate(o) = 0;
            EffectAt("Effect_MedSplash", o->place.x, o->place.y, W);
            SoundAt("EXPLO_HELO_WATER", o);
        }
        o->velocity.x >>= 1;
        o->velocity.y >>= 1;
        // Sinking doubles from the -1 set at the splash: -2, -4, -8 and so on, reaching the limit
        // of -0x800 on the eleventh update. That small restart also keeps the crossing test from
        // firing again.
        const int32_t sink = o->velocity.z * 2;
        o->velocity.z = sink < -AIVEH_SINK_MOST ? -AIVEH_SINK_MOST : sink;
    } else {
        o->place.roll += (uint32_t)RollRate(o);
        o->place.pitch += (uint32_t)PitchRate(o);
        o->velocity.z -= AIVEH_WRECK_GRAVITY;
    }
    // The position moves after the velocity is updated; the crossing test above depends on this
    // order.
    o->place.x += o->velocity.x;
    o->place.y += o->velocity.y;
    o->place.z += o->velocity.z;
    destruct_UpdateDeadParts(o);
    int32_t pitch = 0, roll = 0;
    const int32_t G = org_GroundFit(o, &pitch, &roll, 1);
    // Below the water surface this landing is never taken, so a sunken wreck keeps sinking under
    // this move.
    if (W < o->place.z && o->place.z < G) {
        // Landed on dry ground.
        o->move_fn = aiveh_WreckSettleMove;
        o->place.z = G - AIVEH_WRECK_DEPTH;
        // The settling move reads this slot as its target angle, so it must be filled before that
        // move first runs.
        PitchRate(o) = pitch; // the rest pitch from here on
        EffectAt("Effect_HeloGroundHit", o->place.x, o->place.y, o->place.z);
        polytrn_AddScorchByKind(o->place.x, o->place.y, AIVEH_SCORCH_WRECK);
        Blasts(o);
        SoundAt("EXPLO_VEHCL_LG", o);
    }
    o->flags &= ~DCB_STATIC;
    move_BuildTransform(o);
}

void aiveh_WreckSettleMove(Dcb* o)
{
    if (!o) return;
    const int32_t rest = PitchRate(o);
    // The unsigned difference wraps and is then read as signed, giving the shorter way round: from
    // 1 degree to a rest of 359 the result is +2, not -358.
    const int32_t d = (int32_t)(o->place.pitch - (uint32_t)rest);
    if (d == 0) {
        o->move_fn = nullptr;
        destruct_FinalStop(o);
        return;
    }
    // A pitch 9 degrees off goes to 7, 5, 3 and then exactly 0. The update after that sees no
    // difference and ends the move, so the snap is what makes the exact test above succeed.
    if (d > -AIVEH_SETTLE_SNAP && d < AIVEH_SETTLE_SNAP)
        o->place.pitch = (BinAngle)rest;
    else
        o->place.pitch -= (uint32_t)(d > AIVEH_SETTLE_STEP ? AIVEH_SETTLE_STEP : d < -AIVEH_SETTLE_STEP ? -AIVEH_SETTLE_STEP : d);
    destruct_UpdateDeadParts(o);
}

// ---- the winch ----

void aiveh_WinchUpdate(Dcb* o)
{
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) return;
    for (int32_t c = 0; c < 2; c++) {
        // Mode 1 runs the position up towards 0x10000, any other non-zero mode runs it down
        // towards 0, and 0 leaves it still.
        int32_t& mode = b->winch_mode[c];
        int32_t& at = b->winch_position[c];
        // A channel that reaches its end is idle from that update on.
        if (mode == 1) {
            at += b->winch_rate[c];
            if (at >= 0x10000) {
                at = 0x10000;
                mode = 0;
            }
        } else if (mode != 0) {
            at -= b->winch_rate[c];
            if (at <= 0) {
                at = 0;
                mode = 0;
            }
        }
    }
    // Spacing between rope points, two thirds of the pay-out. Fully out it is 43690, so the rope
    // end 28 spacings down hangs about 18.7 units below the attach point, plus a bob of at most
    // 3224.
    const int32_t e = (2 * b->winch_position[0]) / 3;
    const double t = (double)WorldTick.tickCount * 4.0 * 0.00390625;
    FixedVec A = { o->place.x, o->place.y, o->place.z };
    org_FindUserPoint(o, "attach", &A, nullptr);
    // Keep the old height before it is overwritten below; the rope compares its points with it to
    // see which are being hauled in.
    b->winch_prev_attach = b->winch_attach;
    b->winch_rope_end = A.z + (int32_t)std::trunc(std::cos(4.1 * t + 14.0) * 3224.0) - 28 * e;
    b->winch_attach = A.z;
}

// ---- the rope ----

static int32_t Trunc(double v)
{
    return (int32_t)std::trunc(v);
}

int32_t aiveh_RopePoints(Dcb* o, FixedVec out[AIVEH_ROPE_POINTS])
{
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (!b || !out) return 0;
    const int32_t e = (2 * b->winch_position[0]) / 3;
    // Scales the sideways sway with the pay-out: 341 when fully out, and 0 when wound in, which
    // puts all points straight on the attach point's x and y.
    const int64_t k = e >> 7;
    const double t = (double)WorldTick.tickCount * 4.0 * 0.00390625;
    int32_t sy, cy, st, ct;
    math_SinCosNearest(o->place.yaw, &sy, &cy);
    // The shift makes 32 ticks one full turn of the angle.
    math_SinCosNearest((BinAngle)(WorldTick.tickCount << 27), &st, &ct);
    FixedVec A = { o->place.x, o->place.y, o->place.z };
    org_FindUserPoint(o, "attach", &A, nullptr);
    // The sway sums start again where the rope still hangs above the
    // attach height of the update before (it is being hauled in).
    int64_t ax = 0, ay = 0;
    for (int32_t i = 0; i < AIVEH_ROPE_POINTS; i++) {
        int64_t z = (int64_t)A.z - (int64_t)i * e;
        // Points share a bob phase in pairs. The top one is left out so that it stays at the
        // attach height.
        if (i > 0) z -= Trunc(std::cos((double)(i >> 1) + 4.5 * t) * -3224.0);
        if (z > b->winch_prev_attach) ax = ay = 0;
        // The sums hold only what earlier points added, and the factor i bends the lower rope
        // more. With ax 25600, k 341 and i 10 the offset is 10656, about 0.16 units.
        out[i].x = (int32_t)(A.x + (((ax >> 8) * k * i) >> 5));
        out[i].y = (int32_t)(A.y + (((ay >> 8) * k * i) >> 5));
        out[i].z = (int32_t)z;
        const double f = (double)i;
        // Waves of different speeds keep the sway from looking regular, while the plain yaw term
        // is the same for each point and so builds up a steady lean tied to the heading.
        ax += Trunc(std::sin(0.41 * f + 4.1 * t) * 3224.0) - (cy >> 10) - Trunc(std::cos(0.31 * f + 6.1 * t) * -4224.0)
            - (((int64_t)(cy >> 13) * st) >> 22);
        ay += Trunc(std::cos(0.36 * f + 5.1 * t) * 4224.0) - (sy >> 10) - Trunc(std::sin(0.21 * f + 7.1 * t) * -3224.0)
            - (((int64_t)(sy >> 13) * ct) >> 22);
        ax -= ((int64_t)(sy >> 15) * ((int64_t)st + ct)) >> 22;
        ay -= ((int64_t)(cy >> 15) * ((int64_t)ct - st)) >> 22;
    }
    return AIVEH_ROPE_POINTS;
}

struct RopeVertex
{
    float x, y, z;
    uint32_t diffuse, specular;
    float tu0, tv0, tu1, tv1;
};

// A zero vector stays zero instead of dividing by zero. This happens with a wound-in rope, where
// paired points coincide; their strip vertices then collapse to no width.
static Vec3 Normalised(Vec3 v)
{
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0.0f ? Vec3 { v.x / n, v.y / n, v.z / n } : Vec3 { 0, 0, 0 };
}

void aiveh_DrawRope(Dcb* o)
{
    FixedVec points[AIVEH_ROPE_POINTS];
    if (!aiveh_RopePoints(o, points)) return;
    Vec3 p[AIVEH_ROPE_POINTS];
    for (int32_t i = 0; i < AIVEH_ROPE_POINTS; i++)
        math_FixedVecToFloat(&p[i], &points[i]);
    const Vec3 eye = { RenderView.camera.m[3][0], RenderView.camera.m[3][1], RenderView.camera.m[3][2] };
    // The last point only gives the direction of the one before it, so 30 points make 29 vertex
    // pairs and the strip ends at point 28.
    RopeVertex v[2 * (AIVEH_ROPE_POINTS - 1)] = {};
    for (int32_t j = 0; j + 1 < AIVEH_ROPE_POINTS; j++) {
        // Across the rope as the camera sees it, 0.05 each way.
        const Vec3 a = Normalised({ p[j].x - eye.x, p[j].y - eye.y, p[j].z - eye.z });
        const Vec3 d = Normalised({ p[j + 1].x - p[j].x, p[j + 1].y - p[j].y, p[j + 1].z - p[j].z });
        // The cross product of two unit vectors is as long as the sine of the angle between them,
        // so the strip narrows where the rope points at the camera.
        const Vec3 s = { a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x };
        v[2 * j] = RopeVertex { p[j].x + 0.05f * s.x, p[j].y + 0.05f * s.y, p[j].z + 0.05f * s.z, 0, 0, 0, 0, 0, 0 };
        v[2 * j + 1] = RopeVertex { p[j].x - 0.05f * s.x, p[j].y - 0.05f * s.y, p[j].z - 0.05f * s.z, 0, 0, 0, 0, 0, 0 };
    }
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    D3DMATRIX identity = {};
    for (int32_t i = 0; i < 4; i++)
        identity.m[i][i] = 1.0f;
    // The vertices are already in world coordinates, so a world transform left from an earlier
    // draw would displace the rope.
    dev->SetTransform(D3DTS_WORLD, &identity);
    ghw_SetFogMode(0);
    gmat_Select(ghw_GetStdMaterial(1), 0x10420000);
    fx_DrawUserPrimitives(5, v, 2 * (AIVEH_ROPE_POINTS - 1));
}
