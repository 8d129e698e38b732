/*
 * Keeps a table of shadow casters and draws their shadows on the ground and on other objects.
 * Registering gives an object a record, and shadow_UpdateCaster later sets its position, light
 * direction and patch centre. Once a frame shadow_RenderPass ranks the casters, hands out patch
 * slots and render targets, rebuilds ground patches and draws silhouettes of kind 1 casters; this
 * must come before shadow_DrawAll, which lays the patches over the ground. For an object that
 * receives shadows, shadow_TouchesBox collects the casters, then shadow_BeginReceiver, repeated
 * shadow_NextOnReceiver and shadow_EndReceiver frame its redraws.
 */
#include "render/shadow.h"

#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "render/drawqueue.h"
#include "render/lightsel.h"
#include "render/models/gpmfile.h"
#include "render/view.h"
#include "render/viewer.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "world/world.h"

// Handles hold an index into this table, so records do not move: unregistering zeroes a record in
// place and leaves Shadows.count as it is. Loops over the table must therefore expect a null
// object.
ShadowRecord ShadowRecords[SHADOW_RECORDS];
ShadowState Shadows;
int32_t ShadowsOn;
// Targets are handed out in order of priority, so the two best placed casters get the 256 pixel
// pictures and the later ones make do with 32.
const int32_t ShadowTargetSizes[SHADOW_TARGETS] = { 256, 256, 128, 128, 64, 64, 32, 32, 32, 32, 32, 32 };

namespace {

const int32_t ONE = 0x10000;
// Above any real key: the largest is FAR_CASTER x 2.5 = 0xC80000, so unwanted casters sort to the
// end of the list.
const int32_t NOT_WANTED = 0x40000000;
const int32_t FAR_CASTER = 0x500000; // 80 units
const uint32_t IMAGE_MASK_FLAGS = 0x40101; // white, alpha = 255 - the picture's low byte
const uint32_t IMAGE_PIPELINE = 0x420231;
const uint32_t PATCH_FLAGS = 0x1520000;
const uint32_t RECEIVER_FLAGS = 0x1100000;
const int TEXGEN_CAMERA = 12; // camera-space position through a texture matrix
const int TEX_MATRIX_SILHOUETTE = 10;
const int TEX_MATRIX_DEPTH = 11;
const int SHADOW_LIGHT = 4; // the device light the shadows own
const uint32_t SUN_CLEAR = 0x00404040; // the sun's 0.75 ambient lifts it to white
const uint32_t LIGHT_CLEAR = 0x00FFFFFF;

void SetPosition(ShadowRecord& r, const Dcb* o)
{
    r.x = o->place.x;
    r.y = o->place.y;
    r.z = o->place.z;
    // The game's axes become the renderer's: X is minus y, Y is height and Z is x. A place of (2,
    // 3, 1) units gives X = -3, Y = 1, Z = 2. Direction maths below uses the capital set, ground
    // heights the 16.16 set.
    r.X = -(float)r.y / ONE;
    r.Y = (float)r.z / ONE;
    r.Z = (float)r.x / ONE;
}

bool Hidden(const Dcb* o)
{
    return (o->flags & DCB_INACTIVE) != 0;
}

bool IsPerson(const Dcb* o)
{
    return o && o->def && o->def->kind == ITEM_PERSON;
}

// The local player's own body seen through his own eyes.
bool OwnBody(const Dcb* o)
{
    return o && o == world_PlayerObject() && FollowCamState.mode == TRACKCAM_OWN_VIEW;
}

void FreeSlot(ShadowRecord& r)
{
    if (r.patchHeld && r.patchSlot >= 0 && r.patchSlot < SHADOW_PATCHES) Shadows.slotTaken[r.patchSlot] = 0;
    r.patchHeld = 0;
    r.patchSlot = 0;
    r.patchBase = 0;
    // A built patch has corners that are multiples of 0x20000, so -1 can match none of them and
    // the next holder's patch is sure to be built.
    r.cellX = r.cellY = -1;
}

IDirect3DDevice8* Device()
{
    return ghw_GetDevice();
}

Vec3 Direction(const ShadowRecord& r)
{
    return { r.dirX, r.dirY, r.dirZ };
}

void SetAmbientState(uint32_t colour)
{
    if (IDirect3DDevice8* d = Device()) d->SetRenderState(D3DRS_AMBIENT, colour);
}

void SetMaterialColours(float diffuse, float ambient, float ambientAlpha)
{
    IDirect3DDevice8* d = Device();
    if (!d) return;
    D3DMATERIAL8 m;
    memset(&m, 0, sizeof m);
    m.Diffuse = { diffuse, diffuse, diffuse, 0.0f };
    m.Ambient = { ambient, ambient, ambient, ambientAlpha };
    d->SetMaterial(&m);
}

void LightOff()
{
    if (IDirect3DDevice8* d = Device()) d->LightEnable(SHADOW_LIGHT, FALSE);
}

// The Direct3D light of a dynamic light with its diffuse turned into the
// darkening a shadow of it adds: ((c + lum) / 2) x factor a channel.
bool DarkLight(int32_t handle, float factor, D3DLIGHT8* out)
{
    // A nonzero result means the light could not be built; callers then leave device light 4
    // unset.
    if (light_BuildDeviceLight(handle & 0x7FFF, out) != 0) return false;
    D3DCOLORVALUE& c = out->Diffuse;
    // Taken before the channels are overwritten. With a negative factor the light takes brightness
    // away: diffuse (1, 0.5, 0) has lum 0.6, and factor -2 turns it into (-1.6, -1.1, -0.6).
    const float lum = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b;
    c.r = (c.r + lum) * 0.5f * factor;
    c.g = (c.g + lum) * 0.5f * factor;
    c.b = (c.b + lum) * 0.5f * factor;
    c.a *= factor;
    return true;
}

void SetLight4(const D3DLIGHT8& l)
{
    IDirect3DDevice8* d = Device();
    if (!d) return;
    d->SetLight(SHADOW_LIGHT, &l);
    d->LightEnable(SHADOW_LIGHT, TRUE);
}

// Texture slot 8's record: the bound target's texture under a texture
// record of its own. The graphics layer destroys every texture record when
// its device goes (a mode change), so the record is looked for in its list
// before each use.
GTexture* TargetSlot()
{
    if (!gtex_IsValid(Shadows.targetSlot)) Shadows.targetSlot = new GTexture("shadowtarget");
    return Shadows.targetSlot;
}

void BindTarget(const ShadowRecord& r)
{
    GTarget* t = Shadows.targets[r.targetIndex];
    GTexture* slot = TargetSlot();
    slot->deviceTexture = t ? t->m_pTex : nullptr;
    TexSlotTable[SHADOW_SLOT_TARGET] = slot;
}

// The slot's record never owns the target's texture: it is emptied as soon
// as the draws that sample it are done.
void UnbindTarget()
{
    if (gtex_IsValid(Shadows.targetSlot)) Shadows.targetSlot->deviceTexture = nullptr;
}

void DrawPatch(const ShadowRecord& r)
{
    IDirect3DDevice8* d = Device();
    if (!d || !Shadows.vertexBuffer || !Shadows.indexBuffer) return;
    const int32_t n = r.gridSize;
    if (n < 1 || n > SHADOW_GRID_MAX) return;
    Matrix4 identity;
    math_Matrix4Identity(&identity);
    // The vertices are already in world space, so a matrix left by an earlier model must not move
    // them.
    render_SetWorldMatrix(&identity);
    d->SetVertexShader(SHADOW_FVF);
    d->SetStreamSource(0, Shadows.vertexBuffer, SHADOW_VERTEX_BYTES);
    // patchBase is added to the indices by the device, which lets patches of one size share a
    // single index run. For n = 8 the draw covers 81 vertices and 128 triangles, starting at index
    // 840.
    d->SetIndices(Shadows.indexBuffer, (UINT)r.patchBase);
    d->DrawIndexedPrimitive(
        D3DPT_TRIANGLELIST, 0, (UINT)((n + 1) * (n + 1)), (UINT)shadow_GridStartIndex(n), (UINT)(2 * n * n));
}

// Stage 0: the silhouette plus the lit colour; stage 1: plus the depth ramp;
// a receiver's stage 2 adds the diffuse colour again. The frame is
// multiplied by the result.
StagePipeline Block(int32_t stages)
{
    StagePipeline b;
    memset(&b, 0, sizeof b);
    b.word[SP_STAGES] = stages;
    // Source times frame: a white result leaves the frame as it is and 0.75 darkens it to three
    // quarters.
    b.word[SP_SRCBLEND] = D3DBLEND_DESTCOLOR;
    b.word[SP_DESTBLEND] = D3DBLEND_ZERO;
    b.word[SP_BLENDENABLE] = 1;
    gmat_SetStageOps(&b, 0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
    gmat_SetStageOps(&b, 1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    if (stages > 2) gmat_SetStageOps(&b, 2, D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
    return b;
}

// Horizontal distance in 16.16, 64-bit exact.
int32_t HorizontalDistance(int32_t dx, int32_t dy)
{
    // The squares are summed unsigned because two of 2^62 reach 2^63, beyond a signed 64-bit
    // value. The root of a 16.16 square is 16.16 again: 3 and 4 units (0x30000, 0x40000) give
    // 0x50000. A root too large for int32_t is clamped.
    const uint64_t s = (uint64_t)((int64_t)dx * dx) + (uint64_t)((int64_t)dy * dy);
    const uint64_t r = math_ISqrt64(s);
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)r;
}

int32_t Key(const ShadowRecord& r)
{
    if (!r.object || Hidden(r.object)) return NOT_WANTED;
    const Orient& c = WorldView.camera;
    const int32_t dx = r.object->place.x - c.x, dy = r.object->place.y - c.y;
    const int32_t d = HorizontalDistance(dx, dy);
    if (d > FAR_CASTER) return NOT_WANTED;
    // fv is the cosine between the camera's heading and the way to the caster, seen from above. It
    // stays 0 when the caster stands exactly at the camera, where dividing by d would fail and the
    // key is 0 anyway. A caster 20 units off counts as 10 straight ahead, 30 at the side and 50
    // behind.
    double fv = 0.0;
    if (d != 0) {
        FixedVec ahead;
        math_PointAhead(&ahead, &c, ONE);
        const double fx = (double)(ahead.x - c.x) / ONE, fy = (double)(ahead.y - c.y) / ONE;
        fv = fx * (double)dx / d + fy * (double)dy / d;
    }
    // Ahead of the camera a caster counts at half its distance, behind at
    // two and a half times.
    return (int32_t)((double)d * (1.5 - fv));
}

} // namespace

// ---- registration and the tick ----------------------------------------------------------------

uint16_t shadow_Register(Dcb* object, int32_t kind)
{
    if (!object) return 0;
    int32_t i = 0;
    // An object that registers again gets its old index back, so a handle it already holds stays
    // good.
    for (; i < Shadows.count; i++)
        if (ShadowRecords[i].object == object) break;
    if (i < Shadows.count) {
        // The slot has to be given back before the record is zeroed, or its flag would stay set
        // with no record left to clear it.
        FreeSlot(ShadowRecords[i]);
    } else {
        // A full table gives 0, which callers read as having no shadow.
        if (Shadows.count >= SHADOW_RECORDS) return 0;
        i = Shadows.count++;
    }
    ShadowRecord& r = ShadowRecords[i];
    memset(&r, 0, sizeof r);
    r.object = object;
    r.kind = kind;
    r.targetIndex = -1;
    r.cellX = r.cellY = -1;
    r.dirX = Shadows.defaultDir[0];
    r.dirY = Shadows.defaultDir[1];
    r.dirZ = Shadows.defaultDir[2];
    if (kind == 1) {
        r.gridSize = 8;
    } else {
        const float* p = object->def ? object->def->shadow_params : nullptr;
        const float larger = p ? (p[0] > p[1] ? p[0] : p[1]) : 0.0f;
        // One cell is one unit, so the picture's larger side gets a margin of several units. Sides
        // of 3.6 and 5.2 give 5 + 7 = 12 cells, if SHADOW_GRID_MAX allows; sizes outside 0..100
        // count as 0 and give 7.
        int32_t n = (larger > 0.0f && larger < 100.0f ? (int32_t)larger : 0) + 7;
        r.gridSize = n < 2 ? 2 : n > SHADOW_GRID_MAX ? SHADOW_GRID_MAX : n;
    }
    r.gridPoints = r.gridSize + 1;
    // Static things never get a tick's update: their shadow lies where they
    // stand from the start.
    SetPosition(r, object);
    r.groundX = r.x;
    r.groundY = r.y;
    // The extra bit keeps the handle of record 0 apart from 0, the value for no shadow. Users get
    // the index back with & 0x7FFF.
    return (uint16_t)(i | SHADOW_HANDLE_BIT);
}

void shadow_Unregister(Dcb* object)
{
    if (!object || !object->shadow) return;
    const int32_t i = object->shadow & 0x7FFF;
    if (i >= SHADOW_RECORDS) return;
    ShadowRecord& r = ShadowRecords[i];
    // A handle left over from a reset table names someone else's record.
    if (r.object != object) return;
    FreeSlot(r);
    memset(&r, 0, sizeof r);
}

void shadow_SetupObject(Dcb* o)
{
    // With shadow quality 0 nothing is registered here, so raising the setting later needs this
    // call again for objects that are to cast.
    if (!o || !o->def || GameSettings.shadow_quality <= 0) return;
    ItemDef* def = o->def;
    if (def->kind == ITEM_PERSON) {
        if (!o->shadow) o->shadow = shadow_Register(o, 1);
        return;
    }
    if (!def->shadow[0]) return;
    // The material is loaded once and kept on the item definition, shared by the objects of that
    // kind. After a failed load the field stays null and the next such object tries again.
    if (!def->shadow_model) def->shadow_model = shadow_LoadImageMaterial(def->shadow);
    if (def->shadow_model) o->shadow = shadow_Register(o, 0);
}

void shadow_UpdateCaster(uint16_t handle, Dcb* object)
{
    if (!handle || !object) return;
    const int32_t i = handle & 0x7FFF;
    if (i >= Shadows.count) return;
    ShadowRecord& r = ShadowRecords[i];
    SetPosition(r, object);
    // The position is refreshed for any valid record, but the light search and ground walk below
    // are left out for casters without a patch, since nothing would be drawn with their result.
    if (!r.patchHeld || !r.object) return;

    float dir[3] = { Shadows.defaultDir[0], Shadows.defaultDir[1], Shadows.defaultDir[2] };
    r.light = 0;
    r.indoorUnlit = 0;
    // The strength a light must beat to take over the shadow. Outdoors it has to exceed 0.1 or the
    // sun's direction stays; indoors any positive strength will do, and if none is found
    // indoorUnlit stays 1, which keeps the caster off receivers.
    float t = 0.1f;
    const uint32_t where = object->region_entries[0];
    if (where) {
        r.indoorUnlit = 1;
        t = 0.0f;
    }
    // The region entry is packed: the building's index from bit 20 up and a five-bit number from
    // bit 12. 0x00503000 means building 5 and number 3.
    const int32_t bi = (int32_t)(where >> 20);
    const Dcb* building = where && DItems && bi < DCB_DITEMS ? &DItems[bi] : nullptr;
    light_SetContext(building, building ? (int32_t)((where >> 12) & 0x1F) : 0);
    const FixedVec lo = { r.x - object->radius, r.y - object->radius, r.z - object->radius };
    const FixedVec hi = { r.x + object->radius, r.y + object->radius, r.z + object->radius };
    int32_t found = 0;
    const uint16_t* lights = light_QueryBox(&lo, &hi, &found, 4);
    for (int32_t k = 0; lights && k < found; k++) {
        const int32_t h = lights[k];
        if (!light_AppliesToContext(h)) continue;
        float pos[4], col[4], att[4];
        if (light_GetShaderLight(h, pos, col, att) != 0) continue;
        // From the light to the caster, the same sense as the default direction, which points away
        // from the sun.
        const float d[3] = { r.X - pos[0], r.Y - pos[1], r.Z - pos[2] };
        const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const float den = att[0] + att[2] * dd;
        // Written this way round so that a NaN is rejected as well as zero or a negative value.
        if (!(den > 0.0f)) continue;
        // Brightness over falloff at this distance. A white light (brightness 1.0) with att[0] = 1
        // and att[2] = 0.01, 10 units away, gives 1 / (1 + 0.01 x 100) = 0.5, enough to replace
        // the sun outdoors.
        const float strength = (0.3f * col[0] + 0.6f * col[1] + 0.1f * col[2]) / den;
        // Equal strengths keep the earlier, nearer light.
        if (strength > t) {
            const float len = std::sqrt(dd);
            for (int j = 0; j < 3; j++)
                dir[j] = len > 0.0f ? d[j] / len : 0.0f;
            r.light = h;
            r.indoorUnlit = 0;
            t = strength;
        }
    }
    r.dirX = dir[0];
    r.dirY = dir[1];
    r.dirZ = dir[2];

    r.groundX = r.x;
    r.groundY = r.y;
    // Picture shadows are projected straight down, so their patch stays centred under the caster.
    // Kind 1 goes on to find where the shadow meets the ground.
    if (r.kind != 1) return;
    const float h = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    // A light straight above: the shadow lies under the caster.
    if (!(h > 1e-4f)) return;
    // One unit along the light's horizontal direction, turned back into game axes: render Z is x
    // and minus render X is y.
    const int32_t sx = (int32_t)(dir[2] / h * ONE), sy = (int32_t)(-dir[0] / h * ONE);
    const float up = dir[1] / h;
    // The height lost per step. A light shining level or upwards would never reach the ground, so
    // half a unit is used instead. For direction (0, -0.8, 0.6) the drop is 1.33 units a step:
    // from 3 units above flat ground the walk goes 1.67, 0.33, -1 and stops 3 units away.
    const int32_t sz = up >= 0.0f ? -ONE / 2 : (int32_t)(up * ONE);
    int32_t px = r.x, py = r.y, pz = r.z;
    // A step a unit: 256 steps reach past any patch that could be drawn.
    for (int n = 0; n < 256 && polytrn_HeightAt(px, py) < pz; n++) {
        px += sx;
        py += sy;
        pz += sz;
    }
    r.groundX = px;
    r.groundY = py;
}

// ---- set-up ----------------------------------------------------------------------------------

void shadow_Reset()
{
    float sun[3];
    tex_GetSunDirection(sun);
    const float len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // Negated and normalised, so it points the way sunlight travels. shadow_Register copies it
    // into new records, so the reset has to come before casters are registered.
    for (int i = 0; i < 3; i++)
        Shadows.defaultDir[i] = len > 0.0f ? -sun[i] / len : 0.0f;
    memset(Shadows.slotTaken, 0, sizeof Shadows.slotTaken);
    // The records keep their old contents; registering zeroes a record before use. Handles from
    // before the reset are stale, which is why shadow_Unregister compares the object.
    Shadows.count = 0;
    Shadows.detail = SHADOW_TARGETS;
    Shadows.receiverCount = 0;
    Shadows.cursor = 0;
}

void shadow_InitTextures()
{
    uint32_t pixels[32 * 4];
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 32; col++) {
            uint32_t p = 0xFFFFFFFFu;
            // The upper three rows step from white through one grey texel at column 16 to black,
            // and the last row is white. Added in stage 1, white saturates the sum and hides the
            // shadow, while black leaves the silhouette as it is.
            if (row < 3) p = col < 16 ? 0xFFFFFFFFu : col == 16 ? 0xFF808080u : 0xFF000000u;
            pixels[row * 32 + col] = p;
        }
    // The name finds the texture made before while it lives.
    Shadows.ztex = gtex_CreateFromPixels("shadowztex", pixels, 32, 4, 0, 1);
    TexSlotTable[SHADOW_SLOT_ZTEX] = Shadows.ztex;
    if (Shadows.patchMaterial) gmat_Destroy(Shadows.patchMaterial);
    if (Shadows.receiverMaterial) gmat_Destroy(Shadows.receiverMaterial);
    StagePipeline patch = Block(2);
    // Stage 0 gets no texture here because it changes with the caster; gtarget_SetTexture puts the
    // caster's target there before the draw.
    Shadows.patchMaterial = gmat_Create2WithStates(nullptr, Shadows.ztex, patch.word, PATCH_FLAGS);
    if (Shadows.patchMaterial) {
        Shadows.patchMaterial->SetLighting(1, 0, 0, 0);
        Shadows.patchMaterial->SetStageTexGen(0, TEXGEN_CAMERA, TEX_MATRIX_SILHOUETTE);
        Shadows.patchMaterial->SetStageTexGen(1, TEXGEN_CAMERA, TEX_MATRIX_DEPTH);
    }
    StagePipeline receiver = Block(3);
    Shadows.receiverMaterial = gmat_Create2WithStates(nullptr, Shadows.ztex, receiver.word, RECEIVER_FLAGS);
    if (Shadows.receiverMaterial) Shadows.receiverMaterial->SetLighting(1, 0, 0, 0);
}

GMaterial* shadow_LoadImageMaterial(const char* name)
{
    if (!name || !name[0]) return nullptr;
    GTexture* t = tex_LoadAlphaMask(name, 0, IMAGE_MASK_FLAGS);
    if (!t) return nullptr;
    GMaterial* m = gmat_CreateTexGen(t, IMAGE_PIPELINE);
    if (m) {
        m->SetLighting(1, 0, 0, 0);
        m->SetStageTexGen(0, TEXGEN_CAMERA, TEX_MATRIX_SILHOUETTE);
    }
    return m;
}

void shadow_BuildIndices(uint16_t out[SHADOW_INDICES])
{
    int32_t k = 0;
    for (int32_t n = 1; n <= SHADOW_GRID_MAX; n++) {
        const int32_t w = n + 1;
        for (int32_t r = 0; r < n; r++)
            for (int32_t c = 0; c < n; c++) {
                // Corners of one cell in a row-major grid of w vertices a row. With n = 2 the
                // first cell has A = 0, B = 4, C = 3 and gives triangles 0 4 3 and 0 1 4.
                // shadow_RebuildPatch must write its vertices in this same order.
                const int32_t A = r * w + c, B = (r + 1) * w + c + 1, C = (r + 1) * w + c;
                const int32_t tri[6] = { A, B, C, A, A + 1, B };
                for (int32_t v : tri)
                    out[k++] = (uint16_t)v;
            }
    }
}

int32_t shadow_GridStartIndex(int32_t n)
{
    int32_t s = 0;
    // A grid of k x k cells takes 6k² indices, so the run for n = 3 starts at 6 + 24 = 30. This
    // has to agree with the order shadow_BuildIndices writes.
    for (int32_t k = 1; k < n; k++)
        s += 6 * k * k;
    return s;
}

void shadow_InitBuffers()
{
    shadow_CreateBuffers();
}

void shadow_CreateBuffers()
{
    // Lets the function be called again without leaking the buffers it made before.
    shadow_ReleaseBuffers();
    IDirect3DDevice8* d = Device();
    if (!d) return;
    // Buffers in the default pool must be released before a Direct3D 8 device can be reset, and
    // made anew afterwards. If creation fails the pointer is set to null and DrawPatch skips its
    // work.
    if (d->CreateIndexBuffer(SHADOW_IB_BYTES, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &Shadows.indexBuffer)
        != D3D_OK)
        Shadows.indexBuffer = nullptr;
    if (d->CreateVertexBuffer(SHADOW_VB_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, SHADOW_FVF, D3DPOOL_DEFAULT,
            &Shadows.vertexBuffer)
        != D3D_OK)
        Shadows.vertexBuffer = nullptr;
    if (Shadows.indexBuffer) {
        BYTE* data = nullptr;
        if (Shadows.indexBuffer->Lock(0, SHADOW_IB_BYTES, &data, 0) == D3D_OK && data) {
            static uint16_t indices[SHADOW_INDICES];
            shadow_BuildIndices(indices);
            memcpy(data, indices, sizeof indices);
            Shadows.indexBuffer->Unlock();
        }
    }
}

void shadow_ReleaseBuffers()
{
    if (Shadows.indexBuffer) Shadows.indexBuffer->Release();
    if (Shadows.vertexBuffer) Shadows.vertexBuffer->Release();
    Shadows.indexBuffer = nullptr;
    Shadows.vertexBuffer = nullptr;
}

void shadow_DeviceRestore()
{
    shadow_CreateBuffers();
    TexSlotTable[SHADOW_SLOT_ZTEX] = Shadows.ztex;
    // The new vertex buffer holds no patch: every held one is built again.
    for (int32_t i = 0; i < Shadows.count; i++)
        ShadowRecords[i].cellX = ShadowRecords[i].cellY = -1;
}

void shadow_CreateTargets()
{
    shadow_DestroyTargets();
    for (int32_t i = 0; i < SHADOW_TARGETS; i++)
        Shadows.targets[i] = gtarget_CreateEx(ShadowTargetSizes[i], ShadowTargetSizes[i], 0);
}

void shadow_DestroyTargets()
{
    for (GTarget*& t : Shadows.targets) {
        if (t) gtarget_Destroy(t);
        t = nullptr;
    }
    // The table entry is cleared while the pointer can still be compared; afterwards it would name
    // a destroyed record.
    if (TexSlotTable[SHADOW_SLOT_TARGET] == Shadows.targetSlot) TexSlotTable[SHADOW_SLOT_TARGET] = nullptr;
    if (gtex_IsValid(Shadows.targetSlot)) {
        Shadows.targetSlot->deviceTexture = nullptr;
        gtex_Destroy(Shadows.targetSlot);
    }
    Shadows.targetSlot = nullptr;
}

// ---- the pre-pass -----------------------------------------------------------------------------

void shadow_RenderPass(int32_t enabled)
{
    // Counted even when the pass is switched off; the low bits decide which silhouettes are
    // redrawn this frame.
    Shadows.frame++;
    if (!enabled) return;
    // Comes first because it decides who has a target; the loop below trusts hasTarget and
    // targetIndex.
    shadow_Prioritise();
    tex_SaveDrawCounters();
    tex_PushPassForceTransform();
    gtarget_SaveScreen();
    for (int32_t i = 0; i < Shadows.count; i++) {
        ShadowRecord& r = ShadowRecords[i];
        if (!r.object || r.kind != 1 || !r.hasTarget) continue;
        Dcb* o = r.object;
        ModelHeader* m = (o->flags & DCB_HUSK) && o->husk_model ? o->husk_model : o->model;
        shadow_RenderSilhouette(i, o, m);
    }
    // The state saved above is put back in reverse order, so the screen returns before the pass
    // and its counters.
    gtarget_RestoreScreen();
    tex_PopPass();
    tex_RestoreDrawCounters();
}

void shadow_Prioritise()
{
    static int32_t order[SHADOW_RECORDS], keys[SHADOW_RECORDS];
    const int32_t n = Shadows.count;
    for (int32_t i = 0; i < n; i++) {
        order[i] = i;
        keys[i] = Key(ShadowRecords[i]);
    }
    // Swaps only on a strictly greater key: equal keys keep table order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; i++)
            if (keys[i] > keys[i + 1]) {
                std::swap(keys[i], keys[i + 1]);
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
    }
    for (int32_t p = 0; p < n; p++) {
        ShadowRecord& r = ShadowRecords[order[p]];
        // Losers give up their slots in a loop of their own, before any are granted. In a single
        // loop a caster that has just come near could find the table still full.
        if ((p >= SHADOW_PATCHES || keys[p] == NOT_WANTED) && r.patchHeld) {
            FreeSlot(r);
            if (r.kind == 1) {
                r.targetIndex = -1;
                r.hasTarget = 0;
            }
        }
    }
    // Counts targets in priority order and is advanced by kind 1 casters alone. If a crate ranks
    // first and two people follow, the people get targets 0 and 1.
    int32_t t = 0;
    for (int32_t p = 0; p < n && p < SHADOW_PATCHES; p++) {
        if (keys[p] == NOT_WANTED) continue;
        ShadowRecord& r = ShadowRecords[order[p]];
        if (!r.patchHeld) {
            int32_t s = 0;
            while (s < SHADOW_PATCHES && Shadows.slotTaken[s])
                s++;
            if (s == SHADOW_PATCHES) continue; // cannot happen: at most 48 hold slots
            Shadows.slotTaken[s] = 1;
            r.patchHeld = 1;
            r.patchSlot = s;
            r.patchBase = s * SHADOW_PATCH_VERTICES;
            // The slot's vertices may belong to its previous holder, so the patch must be built
            // even if the caster has not moved.
            r.cellX = r.cellY = -1;
        }
        if (r.kind != 1) continue;
        if (t < SHADOW_TARGETS) {
            // The target still shows another caster's silhouette, or none, so
            // shadow_RenderSilhouette must redraw it at once instead of waiting for its turn.
            r.targetChanged = r.targetIndex != t ? 1 : 0;
            r.hasTarget = 1;
            r.targetIndex = t++;
        } else {
            r.targetIndex = -1;
            r.hasTarget = 0;
            r.targetChanged = 0;
        }
    }
    for (int32_t i = 0; i < n; i++)
        if (ShadowRecords[i].patchHeld) shadow_RebuildPatch(&ShadowRecords[i]);
}

void shadow_RebuildPatch(ShadowRecord* r)
{
    if (!r || !r->patchHeld) return;
    const int32_t n = r->gridSize;
    if (n < 1 || n > SHADOW_GRID_MAX) return;
    const int32_t half = n * (ONE / 2);
    // Corners snap down to a 2-unit raster, so a walking caster needs new vertices only when it
    // crosses a raster line. With n = 8 and groundX at 21.5 units, 21.5 - 4 = 17.5 becomes 16 and
    // the patch spans 16 to 24.
    const int32_t x0 = (r->groundX - half) & ~0x1FFFF;
    const int32_t y0 = (r->groundY + half) & ~0x1FFFF;
    if (x0 == r->cellX && y0 == r->cellY) return;
    r->cellX = x0;
    r->cellY = y0;
    // The corner is remembered even without a buffer; shadow_DeviceRestore sets it back to -1 once
    // a new buffer has been made.
    if (!Shadows.vertexBuffer) return;
    BYTE* data = nullptr;
    if (Shadows.vertexBuffer->Lock((UINT)(r->patchBase * SHADOW_VERTEX_BYTES),
            SHADOW_PATCH_VERTICES * SHADOW_VERTEX_BYTES, &data, D3DLOCK_NOOVERWRITE)
            != D3D_OK
        || !data) {
        r->cellX = r->cellY = -1; // try again next frame
        return;
    }
    // Raises the patch a little so it does not flicker against the terrain at equal depth; for n =
    // 8 the lift is 0.036 units.
    const float lift = (float)(n + 1) * 0.004f;
    for (int32_t i = 0; i <= n; i++)
        for (int32_t j = 0; j <= n; j++) {
            // i walks along game x and j against game y, which is render X growing. Vertex i * (n
            // + 1) + j is thus the r * w + c of shadow_BuildIndices.
            float v[10] = {};
            v[0] = (float)j - (float)y0 / ONE;
            v[1] = (float)polytrn_HeightAt(x0 + i * ONE, y0 - j * ONE) / ONE + lift;
            v[2] = (float)i + (float)x0 / ONE;
            v[4] = 1.0f;
            memcpy(data + (size_t)(i * (n + 1) + j) * SHADOW_VERTEX_BYTES, v, sizeof v);
        }
    Shadows.vertexBuffer->Unlock();
}

void shadow_RenderSilhouette(int32_t index, Dcb* object, ModelHeader* model)
{
    if (index < 0 || index >= Shadows.count) return;
    ShadowRecord& r = ShadowRecords[index];
    if (!r.object || r.kind != 1 || !r.hasTarget || r.targetIndex < 0) return;
    GTarget* target = Shadows.targets[r.targetIndex];
    if (!target) return;
    // The background is the value that ends up as full light on the patch: sun shadows add 0.75
    // ambient to 0x40 (about 0.25), light shadows start from white.
    const uint32_t clear = r.light ? LIGHT_CLEAR : SUN_CLEAR;
    const int32_t q = GameSettings.shadow_quality;
    // Silhouettes are redrawn every fourth frame from quality 2 up and every eighth below,
    // staggered by record index to spread the cost. Record 5 with mask 3 is due on frames where
    // frame & 3 is 1.
    const int32_t m = q >= 2 ? 3 : 7;
    const bool due = (Shadows.frame & m) == (index & m) || r.targetChanged || (OwnBody(object) && q >= 3);
    if (!due) return;
    if (gtarget_Select(target, clear, 0.99995f) == 0 && ghw_BeginScene() == 0) {
        if (model && object) {
            // The model's radius in units plus a quarter, so 2 units give 2.5. The later draws
            // read halfSize to lay the picture over the world, so it has to match the size used
            // here.
            r.halfSize = (float)model->radius / ONE * 1.25f;
            const Vec3 dir = Direction(r);
            render_SetOrthoCamera(&dir, r.halfSize);
            // With the scene lights cleared and the fog black, the caster comes out dark against
            // the lighter background.
            SceneLightSet none;
            memset(&none, 0, sizeof none);
            render_SetSceneLights(&none);
            light_DisableChosen();
            ghw_SetFogColor(0);
            // A silhouette needs little detail, so the third level is used when there is one: 5
            // levels give 2, two give 1, one gives 0.
            const int32_t level = model->lodCount > 2 ? 2 : model->lodCount == 2 ? 1 : 0;
            ModelDrawHook routine = model->drawRoutine[level];
            if (object->def && object->def->render_draw) routine = object->def->render_draw;
            if (routine && model->lods[level]) {
                // Drawn at the origin, where the projection looks.
                const Orient place = object->place;
                // The object is the live game record, so both its place and its matrix are copied
                // and put back right after the draw; other code must not see it at the origin.
                const FixedMatrix transform = object->transform;
                object->place.x = object->place.y = object->place.z = 0;
                object->transform.m[0][3] = object->transform.m[1][3] = object->transform.m[2][3] = 0;
                routine(model->lods[level], 0, object, level);
                object->place = place;
                object->transform = transform;
            }
            // Transparent parts were queued by the draw routine and must be flushed while the
            // target is still selected, or they would land in a later picture.
            tex_DrawSortedQueue();
        }
        // A white border: lookups clamped outside the square see no shadow.
        const int32_t s = ShadowTargetSizes[r.targetIndex];
        gmat_Select(ghw_GetStdMaterial(1), 0x300000);
        ghw_SetDrawColor(0x00FFFFFF);
        gdraw_MoveToXY(0, 0);
        gdraw_LineToXY(s - 1, 0);
        gdraw_LineToXY(s - 1, s - 1);
        gdraw_LineToXY(0, s - 1);
        gdraw_LineToXY(0, 0);
        ghw_EndScene();
    }
    gtarget_Deselect(target);
}

// ---- the ground patches ----------------------------------------------------------------------

void shadow_DrawAll()
{
    SceneLightSet none;
    memset(&none, 0, sizeof none);
    render_SetSceneLights(&none);
    light_DisableChosen();
    for (int32_t i = 0; i < Shadows.count; i++) {
        ShadowRecord& r = ShadowRecords[i];
        if (!r.patchHeld || !r.object || Hidden(r.object)) continue;
        // Through his own eyes the player sees his own shadow only at the
        // higher settings.
        if (OwnBody(r.object) && GameSettings.shadow_quality < 2) continue;
        // Kind 1 casters ranked too low for a target take the picture path, which draws nothing
        // unless their item definition has a shadow material.
        if (r.kind == 1 && r.hasTarget) {
            ghw_SetFogMode(3);
            shadow_DrawRenderedPatch(&r);
        } else {
            ghw_SetFogMode(0);
            shadow_DrawImagePatch(&r);
        }
    }
}

void shadow_DrawImagePatch(ShadowRecord* r)
{
    if (!r || !r->object || !r->object->def) return;
    const ItemDef* def = r->object->def;
    GMaterial* material = (GMaterial*)def->shadow_model;
    // A device made again (a mode change) takes every material with it.
    if (!material || !gmat_IsLive(material)) return;
    SetAmbientState(0x00FFFFFF);
    SetMaterialColours(0.0f, 0.0f, 1.0f);
    // A size of zero or less falls back to 1 unit, which avoids dividing by zero below.
    const float w = def->shadow_params[0] > 0.0f ? def->shadow_params[0] : 1.0f;
    const float l = def->shadow_params[1] > 0.0f ? def->shadow_params[1] : 1.0f;
    // A full turn of yaw is 2^32, and half a turn is added: yaw 0x40000000 is 90 degrees and gives
    // 270.
    const double a = (double)r->object->place.yaw * (6.283185307179586 / 4294967296.0) + 3.141592653589793;
    const float ca = (float)std::cos(a), sa = (float)std::sin(a);
    // Straight down round the caster, turned with it and scaled to the
    // picture: u from (X, Z), v likewise.
    Matrix4 m;
    memset(&m, 0, sizeof m);
    m.m[0][0] = ca / w;
    m.m[2][0] = sa / w;
    // The offset puts the caster at the picture's centre: at its own position u is 0.5 plus the
    // item's shift. With w = 4, moving 2 units along the width changes u by 0.5 and reaches the
    // edge.
    m.m[3][0] = -(ca * r->X + sa * r->Z) / w + def->shadow_params[2] + 0.5f;
    m.m[0][1] = -sa / l;
    m.m[2][1] = ca / l;
    m.m[3][1] = -(-sa * r->X + ca * r->Z) / l + def->shadow_params[3] + 0.5f;
    m.m[3][3] = 1.0f;
    // The texture stage supplies camera-space positions while m expects world space, so the camera
    // matrix is applied first.
    const Matrix4 t = *math_Matrix4Multiply(&RenderView.camera, &m);
    memcpy(TexMatrixTable[TEX_MATRIX_SILHOUETTE].m, t.m, sizeof t.m);
    gmat_Select(material, 0x100000);
    DrawPatch(*r);
}

void shadow_DrawRenderedPatch(ShadowRecord* r)
{
    if (!r || !r->object || r->targetIndex < 0) return;
    const Orient& c = WorldView.camera;
    const int32_t dist = math_FastDistance(
        std::abs(r->x - c.x), std::abs(r->y - c.y), std::abs(r->z - c.z));
    if (dist >= 80 * ONE) return;
    // Full strength up to 40 units, then a linear fade to nothing at 80; at 60 units f is 0.5.
    const float f = dist < 40 * ONE ? 0.0f : (float)(dist - 40 * ONE) / (float)(40 * ONE);
    const Vec3 A = Direction(*r);
    Vec3 B = A;
    // Just the second direction is made steeper for people; the silhouette itself is still
    // projected along A.
    if (IsPerson(r->object)) B.y *= 4.0f;
    const Vec3 centre = { r->X - A.x, r->Y - A.y, r->Z - A.z };
    Matrix4 m1, m2;
    render_BuildShadowTexMatrices(&m1, &m2, &A, r->halfSize > 0.0f ? r->halfSize : 1.0f, &centre, &B, 1);
    memcpy(TexMatrixTable[TEX_MATRIX_SILHOUETTE].m, m1.m, sizeof m1.m);
    memcpy(TexMatrixTable[TEX_MATRIX_DEPTH].m, m2.m, sizeof m2.m);
    BindTarget(*r);
    gmat_Select(Shadows.patchMaterial, 0x100000);
    gtarget_SetTexture(Shadows.targets[r->targetIndex], 0);
    SetAmbientState(0x00FFFFFF);
    if (r->light == 0) {
        // Near the camera a dark silhouette texel gives 0.75 and takes a quarter of the light,
        // while the background adds up to about 1. At f = 0.5 the ambient is 0.875, and at 1 the
        // shadow has vanished.
        const float amb = 0.75f + 0.25f * f;
        SetMaterialColours(0.0f, amb, 0.0f);
    } else {
        D3DLIGHT8 l;
        // The negative light subtracts from the white ambient set below, by less as f grows: -2
        // near, -1 at 60 units.
        if (DarkLight(r->light, -2.0f * (1.0f - f), &l)) SetLight4(l);
        SetMaterialColours(1.0f, 1.0f, 0.0f);
    }
    DrawPatch(*r);
    // The patch material is replaced before the slot's texture is taken away from it.
    gmat_Select(ghw_GetStdMaterial(1), 0);
    LightOff();
    UnbindTarget();
}

// ---- the receivers -----------------------------------------------------------------------------

int shadow_TouchesBox(const FixedVec* position, int32_t radius)
{
    Shadows.receiverCount = 0;
    Shadows.cursor = 0;
    if (!position) return 0;
    const float rr = (float)radius / ONE;
    const float X = -(float)position->y / ONE, Y = (float)position->z / ONE, Z = (float)position->x / ONE;
    for (int32_t i = 0; i < Shadows.count && Shadows.receiverCount < SHADOW_RECEIVERS; i++) {
        ShadowRecord& r = ShadowRecords[i];
        if (r.indoorUnlit || r.kind == 0 || !r.hasTarget || !r.object || Hidden(r.object)) continue;
        // detail is the number of targets receivers may use, so lowering it to 3 keeps targets 0
        // to 2, those of the best ranked casters.
        if (r.targetIndex >= Shadows.detail) continue;
        const float d[3] = { r.X - X, r.Y - Y, r.Z - Z };
        const float reach = rr + 16.0f;
        if (std::fabs(d[0]) > reach || std::fabs(d[1]) > reach || std::fabs(d[2]) > reach) continue;
        // The part of the offset along the light. Removing it leaves the sideways distance to the
        // shadow's axis: offset (3, 4, 0) with light (0, -1, 0) gives 25 - 16 = 9, so 3 units,
        // compared with both radii together.
        const float along = r.dirX * d[0] + r.dirY * d[1] + r.dirZ * d[2];
        const float side = rr + r.halfSize;
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along > side * side) continue;
        // A caster outside the view can still throw its shadow into it, so it may lie up to five
        // of its radii beyond a plane.
        const float margin = -5.0f * (float)r.object->radius / ONE;
        bool inside = true;
        for (int p = 0; p < 4 && inside; p++) {
            const RenderPlane& pl = WorldView.renderPlanes[p];
            if (pl.a * r.X + pl.b * r.Y + pl.c * r.Z + pl.d < margin) inside = false;
        }
        if (!inside) continue;
        Shadows.receivers[Shadows.receiverCount++] = &r;
    }
    return Shadows.receiverCount > 0 ? 1 : 0;
}

void shadow_BeginReceiver()
{
    // Rewinds the list from shadow_TouchesBox. Each call must be matched by shadow_EndReceiver,
    // which pops the pass and turns lights 0, 2 and 3 on again.
    Shadows.cursor = 0;
    tex_PushPassAltSet();
    if (IDirect3DDevice8* d = Device()) {
        d->LightEnable(0, FALSE);
        d->LightEnable(2, FALSE);
        d->LightEnable(3, FALSE);
    }
}

int shadow_NextOnReceiver(Dcb** caster, int32_t dynamic)
{
    ShadowRecord* r = nullptr;
    while (Shadows.cursor < Shadows.receiverCount) {
        ShadowRecord* c = Shadows.receivers[Shadows.cursor++];
        // One run serves either sun shadows or light shadows. Records of the other sort are passed
        // over for good, so the second sort needs the cursor rewound by another
        // shadow_BeginReceiver.
        if ((c->light != 0) == (dynamic != 0)) {
            r = c;
            break;
        }
    }
    if (!r) return 0;
    if (caster) *caster = r->object;
    const Vec3 dir = Direction(*r);
    const Vec3 at = { r->X, r->Y, r->Z };
    render_SetShadowTexMatrices(&dir, r->halfSize > 0.0f ? r->halfSize : 1.0f, &at, &dir);
    BindTarget(*r);
    gmat_Select(Shadows.receiverMaterial, 0);
    gtarget_SetTexture(Shadows.targets[r->targetIndex], 0);
    SetAmbientState(0x00FFFFFF);
    IDirect3DDevice8* d = Device();
    const float zero[4] = { 0, 0, 0, 0 };
    if (r->light != 0) {
        D3DLIGHT8 l;
        if (DarkLight(r->light, -3.0f, &l)) {
            SetLight4(l);
            float pos[4], col[4], att[4];
            if (d && light_GetShaderLight(r->light, pos, col, att) == 0) {
                const float lum = 0.3f * col[0] + 0.6f * col[1] + 0.1f * col[2];
                // The same darkening as DarkLight, repeated for the vertex shader constants, so
                // models drawn by shader get what the device light gives the others.
                for (int k = 0; k < 3; k++)
                    col[k] = (col[k] + lum) * 0.5f * -3.0f;
                col[3] *= -3.0f;
                d->SetVertexShaderConstant(21, pos, 1);
                d->SetVertexShaderConstant(22, col, 1);
                d->SetVertexShaderConstant(23, att, 1);
            }
        }
        SetMaterialColours(1.0f, 1.0f, 0.0f);
    } else {
        SetMaterialColours(1.0f, 0.75f, 0.0f);
        D3DLIGHT8 l;
        memset(&l, 0, sizeof l);
        l.Type = D3DLIGHT_DIRECTIONAL;
        // Because the direction is reversed, this light falls on faces turned away from the sun
        // and lifts them to white, leaving the shadow to darken the sunlit side.
        l.Diffuse = { 1.0f, 1.0f, 1.0f, 1.0f };
        // The light's own direction is where the shadow's light comes from.
        l.Direction = { -dir.x, -dir.y, -dir.z };
        l.Range = 100000.0f;
        l.Attenuation0 = 1.0f;
        SetLight4(l);
        // Clears a dynamic light left in these constants by an earlier caster.
        if (d) {
            d->SetVertexShaderConstant(21, zero, 1);
            d->SetVertexShaderConstant(22, zero, 1);
            d->SetVertexShaderConstant(23, zero, 1);
        }
    }
    return 1;
}

void shadow_EndReceiver()
{
    tex_PopPass();
    if (IDirect3DDevice8* d = Device()) {
        d->LightEnable(0, TRUE);
        d->LightEnable(2, TRUE);
        d->LightEnable(3, TRUE);
        d->LightEnable(SHADOW_LIGHT, FALSE);
    }
    UnbindTarget();
    // Leaves the cursor at the end, so a further shadow_NextOnReceiver returns 0.
    Shadows.cursor = Shadows.receiverCount;
}

void shadow_AdjustDetail(int32_t polygons, int32_t draws)
{
    // A running mean of polygons per redraw that gives the newest frame half the weight: 6000
    // polygons in 4 draws with an average of 500 gives 1000. No draws leaves it unchanged and
    // avoids dividing by zero.
    if (draws != 0) Shadows.average = (polygons / draws + Shadows.average) / 2;
    if (polygons > SHADOW_POLYGON_BUDGET) {
        // Drops one target per call and stops at 1, so the best ranked caster keeps its shadow on
        // receivers.
        if (Shadows.detail > 1) Shadows.detail--;
    } else if (Shadows.detail < SHADOW_TARGETS) {
        // Climbs back a step a frame while one more receiver's redraws at
        // the running average would still fit the budget.
        if (polygons + Shadows.average <= SHADOW_POLYGON_BUDGET) Shadows.detail++;
    }
}
