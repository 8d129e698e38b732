/*
 * Owns the list of loaded models and takes their textures, buffers and shaders through loading,
 * device loss and shutdown. A load returns a pointer to the header inside a list node, so it stays
 * valid only until that node is freed. Reset empties the list and builds the shaders; after the
 * loads, gpm_FinishLoading makes materials, textures and checksums, and gpm_CreateBuffers makes
 * the vertex buffers. Device loss drops buffers and shaders but keeps the models, and the restore
 * builds on what is left of them.
 */
#include "render/models/gpm.h"

#include <cstddef>
#include <cstring>

#include "core/mem.h"
#include "core/str.h"
#include "core/svclog.h"
#include "gfx/ghw.h"
#include "render/models/gpmmat.h"
#include "render/models/gpmshaders.h"
#include "render/models/gpmvb.h"
#include "render/shadow.h"

namespace {

ModelResource* s_models;
int32_t s_modelCount;
// These two apply to one model: the next successful fresh load takes them and puts back 0 and all
// ones. A cache hit or a failed load leaves them waiting.
uint32_t s_pendingOr;
uint32_t s_pendingMask = 0xFFFFFFFFu;
uint32_t s_textureDetail;
int s_deviceTextures = 1;
int s_placeholderSize;
uint32_t* s_checksums;
int32_t s_checksumCount;
ModelCaps s_caps;

void FreeChecksums()
{
    if (s_checksums) mem_Free(s_checksums);
    s_checksums = nullptr;
    s_checksumCount = 0;
}

void FreeAllModels()
{
    // The loop takes the head each time and ends only because gpm_FreeModel unlinks it; the node's
    // own memory is given back afterwards.
    while (s_models) {
        ModelResource* res = s_models;
        gpm_FreeModel(res); // unlinks it
        mem_Free(res);
    }
}

} // namespace

int gpm_CacheName(const char* name, char* out, int cap)
{
    if (!name || cap <= 0) return -1;
    // The name is cut at its first dot, so "m16", "m16.3di" and "m16.a.b" all become "m16.3DI" and
    // share one cache entry.
    const char* dot = strchr(name, '.');
    size_t stem = dot ? (size_t)(dot - name) : strlen(name);
    if (str_CopyN(out, (size_t)cap, name, stem) != 0 || str_Append(out, (size_t)cap, ".3DI") != 0) return -1;
    return 0;
}

ModelHeader* gpm_LoadModel(const char* name, int32_t* loadedNow)
{
    if (loadedNow) *loadedNow = 0;
    char file[GPM_NAME_SIZE];
    if (gpm_CacheName(name, file, sizeof file) != 0) {
        gpm_Trace("'%s': the name is too long for a model\n", name ? name : "");
        return nullptr;
    }
    // A hit returns the same header to every caller and counts no reference; loadedNow stays 0.
    for (ModelResource* res = s_models; res; res = res->next)
        if (str_ICmp(res->name, file) == 0) return &res->header;

    ModelResource* res
        = (ModelResource*)mem_AllocTaggedId((int32_t)sizeof(ModelResource), 16, 0, "GPM Model", 0xAAAA);
    if (!res) return nullptr;
    memset(res, 0, sizeof *res);
    str_Copy(res->name, sizeof res->name, file);
    res->loadOrFlags = s_pendingOr;
    res->loadMask = s_pendingMask;
    res->next = s_models;
    // The node is linked before it is read, so the failure path must go through gpm_FreeModel,
    // which unlinks it, before the memory is freed.
    s_models = res;
    s_modelCount++;
    if (gpm_ReadModel(res, file) != 0) {
        gpm_Trace("'%s' not loaded: %s\n", file, gpm_LastReadError());
        gpm_FreeModel(res);
        mem_Free(res);
        return nullptr; // the pending load flags wait for the next model
    }
    if (loadedNow) *loadedNow = 1;
    s_placeholderSize = 1;
    s_pendingOr = 0;
    s_pendingMask = 0xFFFFFFFFu;
    return &res->header;
}

ModelNode* gpm_FindNamedNode(ModelHeader* model, const char* name)
{
    if (!model || !name || !name[0] || model->nodeCount <= 0 || !model->nodes) return nullptr;
    // With duplicate names the first node in the array wins.
    for (int32_t i = 0; i < model->nodeCount; i++)
        if (str_ICmp(model->nodes[i].name, name) == 0) return &model->nodes[i];
    return nullptr;
}

void gpm_SetColorScheme(int scheme)
{
    gpm_SetReadScheme(scheme);
}

void gpm_SetNextLoadFlags(uint32_t orFlags, uint32_t clearBits)
{
    // A second call before the load replaces the first. The bits to clear are stored inverted: 0x4
    // becomes the mask 0xFFFFFFFB.
    s_pendingOr = orFlags;
    s_pendingMask = ~clearBits;
}

void gpm_SetModelTextureDetail(int level)
{
    s_textureDetail = level == 2 ? (uint32_t)GPM_TEX_QUARTER : level == 1 ? (uint32_t)GPM_TEX_HALF : 0u;
}

void gpm_SetDeviceTextures(int on)
{
    s_deviceTextures = on != 0;
}

// Callers pass 1 to lift the placeholder limit and 0 to set it again.
void gpm_SetTextureSizeFlag(int value)
{
    s_placeholderSize = !value;
}

void gpm_ExcludeFromChecksums(ModelHeader* model)
{
    // The mark counts at the next gpm_FinishLoading, where the sums are gathered; a list already
    // built does not change.
    if (ModelResource* res = gpm_ResourceOf(model)) res->excludedFromChecksums = 1;
}

void gpm_TerrainHook() { }

void gpm_ReadCaps(uint32_t flags, ModelCaps* out)
{
    *out = ModelCaps {};
    GhwCaps caps;
    // Without a device, or when the query fails, every capability stays 0. The flags below can
    // only take a capability away, never grant one.
    if (ghw_IsInitialised() && ghw_GetCaps(&caps) == 0) {
        out->hardwareTL = caps.word[GHWCAP_HWTL] != 0;
        out->vertexShaders = caps.word[GHWCAP_HWVS] != 0;
        out->pixelShaders = caps.word[GHWCAP_HWPS] != 0;
        out->indexedBlending = caps.word[GHWCAP_PALSKIN] != 0;
    }
    if (flags & GPM_RESET_NO_HWTL) out->hardwareTL = 0;
    if (flags & GPM_RESET_NO_VERTEX_SHADERS) out->vertexShaders = 0;
    if (flags & GPM_RESET_NO_PIXEL_SHADERS) out->pixelShaders = 0;
    if (flags & GPM_RESET_NO_INDEXED_BLENDING) out->indexedBlending = 0;
}

void gpm_Reset(uint32_t flags)
{
    FreeAllModels();
    FreeChecksums();
    // The previous mission's materials went with its teardown.
    gpm_ForgetSurfaceTable();
    gpm_ForgetVertexBuffers();
    gpm_ReadCaps(flags, &s_caps);
    gpm_ReadShaderCaps(flags);
    gpm_BuildVertexShaders();
    gpm_BuildPixelShaders();
    // The surface passes take their shader handles from the shader module.
    gpm_SetShaderLookups(gpm_VertexShaderHandle, gpm_PixelShaderHandle);
}

void gpm_FinishLoading()
{
    FreeChecksums();
    // A second call (a mission restarted in place) builds the passes afresh.
    gpm_ClearSurfaceTable();
    gpm_CreateSharedMaterials();
    gpm_AddSharedPasses();
    for (ModelResource* res = s_models; res; res = res->next)
        gpm_PrepareModelTextures(res);
    int32_t count = 0;
    for (ModelResource* res = s_models; res; res = res->next)
        if (!res->excludedFromChecksums) count++;
    if (count == 0) return;
    // Without memory the list stays empty, with a count of 0, because the old one was freed at the
    // top; the models can still be used.
    s_checksums = (uint32_t*)mem_AllocTaggedId(count * 4, 16, 0, "GPM Checksums", 0xAAAA);
    if (!s_checksums) return;
    for (ModelResource* res = s_models; res; res = res->next)
        if (!res->excludedFromChecksums) s_checksums[s_checksumCount++] = res->vertexSum + res->textureSum;
}

void gpm_CreateBuffers()
{
    gpm_PlanVertexBuffers();
    gpm_BuildVertexBuffers();
    gpm_CreateDrawPools();
}

void gpm_ReleaseTextures()
{
    // Models and their vertex buffers stay; only the surface passes, textures, shared materials
    // and checksums go.
    gpm_ClearSurfaceTable();
    for (ModelResource* res = s_models; res; res = res->next)
        gpm_ReleaseModelTextures(res);
    gpm_DestroySharedMaterials();
    FreeChecksums();
}

void gpm_ReleaseBuffers()
{
    for (ModelResource* res = s_models; res; res = res->next) {
        res->buffersBuilt = 0;
        res->binding = ModelBinding {};
    }
    gpm_ReleaseVertexBuffers();
}

void gpm_Exit()
{
    for (ModelResource* res = s_models; res; res = res->next) {
        // This loop only reports: models without collision volumes, and how many volumes of type 4
        // a model has.
        const CollisionModel* c = res->header.collision;
        if (!c || c->volumeCount == 0) gpm_Trace("'%s' has no bounding data\n", res->name);
        int ladders = 0;
        for (int32_t p = 0; c && p < c->partCount; p++)
            for (int32_t v = 0; v < c->parts[p].volumeCount; v++)
                ladders += c->parts[p].volumes[v].type == 4;
        if (ladders) gpm_Trace("'%s' has %d ladder volume(s)\n", res->name, ladders);
    }
    // Whatever a skipped release left is destroyed while it is still live.
    gpm_ReleaseTextures();
    // The models go only now because gpm_ReleaseTextures walks the list to release each one's
    // textures.
    FreeAllModels();
    gpm_ReleaseVertexBuffers();
    gpm_DeleteVertexShaders();
    gpm_DeletePixelShaders();
}

void gpm_OnDeviceLost()
{
    // The bindings point at the buffers released here; nothing may draw
    // from them until the restore binds the models again.
    for (ModelResource* res = s_models; res; res = res->next)
        res->binding = ModelBinding {};
    gpm_ReleaseVertexBuffers();
    gpm_DeletePixelShaders();
    gpm_DeleteVertexShaders();
}

void gpm_OnDeviceRestore()
{
    gpm_BuildVertexShaders();
    gpm_BuildPixelShaders();
    gpm_CreateSharedMaterials();
    // gpm_OnDeviceLost cleared the bindings but not this flag, so it is reset here, before
    // gpm_CreateBuffers runs at the end.
    for (ModelResource* res = s_models; res; res = res->next)
        res->buffersBuilt = 0;
    gpm_ClearSurfaceTable();
    gpm_AddSharedPasses();
    // Only what the mission had before the loss is made again: a model loaded
    // after the mission's textures were made would otherwise get its textures
    // here, on a reset, and keep them to the mission's end.
    for (ModelResource* res = s_models; res; res = res->next) {
        if (res->texturesPrepared)
            gpm_BuildModelSurfaces(res);
        else
            gpm_Trace("'%s' was loaded after the mission's textures: not rebuilt on restore\n", res->name);
    }
    gpm_CreateBuffers();
}

void gpm_GetModelChecksums(const uint32_t** checksums, int32_t* count)
{
    // The caller gets the module's own array, not a copy: the next gpm_FinishLoading,
    // gpm_ReleaseTextures or gpm_Reset frees it.
    if (checksums) *checksums = s_checksums;
    if (count) *count = s_checksumCount;
}

ModelResource* gpm_ResourceOf(ModelHeader* model)
{
    // The header lies inside its ModelResource, so stepping back by its offset finds the node.
    // This holds only for headers that gpm_LoadModel returned; any other pointer would give a
    // false address.
    return model ? (ModelResource*)((uint8_t*)model - offsetof(ModelResource, header)) : nullptr;
}

ModelResource* gpm_FirstModel()
{
    return s_models;
}
int32_t gpm_ModelCount()
{
    return s_modelCount;
}
const ModelCaps* gpm_Caps()
{
    return &s_caps;
}
uint32_t gpm_TextureDetailFlags()
{
    return s_textureDetail | (s_deviceTextures ? 0u : (uint32_t)GPM_TEX_NO_DEVICE);
}
int gpm_DeviceTexturesOn()
{
    return s_deviceTextures;
}
int gpm_PlaceholderSizeFlag()
{
    return s_placeholderSize;
}

void gpm_PendingLoadFlags(uint32_t* orFlags, uint32_t* mask)
{
    *orFlags = s_pendingOr;
    *mask = s_pendingMask;
}

void gpm_Unlink(ModelResource* res)
{
    // p holds the address of the pointer that leads to the node, so the head needs no case of its
    // own. A node not in the list changes nothing, and the memory stays the caller's to free.
    for (ModelResource** p = &s_models; *p; p = &(*p)->next)
        if (*p == res) {
            *p = res->next;
            res->next = nullptr;
            s_modelCount--;
            return;
        }
}

void gpm_SetShadows(int32_t on)
{
    ShadowsOn = on ? 1 : 0;
    svclog_Add("gpm_SetShadows %d", on);
}

