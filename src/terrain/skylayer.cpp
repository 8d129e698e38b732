#include "terrain/skylayer.h"

#include <cmath>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "render/view.h"
#include "terrain/env.h"

SkyLayer Sky = { nullptr, nullptr, nullptr, nullptr, nullptr, 500.0f };

enum : uint32_t
{
    SKY_LOAD_FLAGS = 0x100000,
    SKY_PIPELINE = 0x20600,
    SKY_SELECT_FLAGS = 0x300000,
    SKY_TEXGEN_COUNT2 = 8, // stage coordinates through a 2-D texture matrix
};

void sky_Init()
{
    Sky = SkyLayer {};
    Sky.height = 500.0f;
}

void sky_LoadTextures()
{
    sky_ReleaseTextures();
    Sky.texture1 = tex_LoadWithAlphaFile(EnvSettings.skyMap1, "", 0, SKY_LOAD_FLAGS);
    Sky.texture2 = tex_LoadWithAlphaFile(EnvSettings.skyMap2, "", 0, SKY_LOAD_FLAGS);
    if (!Sky.texture1) return; // no first map: the layer is not drawn
    Sky.material = Sky.texture2 ? gmat_Create2(Sky.texture1, Sky.texture2, SKY_PIPELINE, 2)
                                : gmat_Create(Sky.texture1, SKY_PIPELINE);
    // Lit by the ambient colour alone: the cloud colour goes in as the
    // material's ambient, no colour comes from the vertices.
    if (Sky.material) Sky.material->SetLighting(1, 0, 0, 0);
}

void sky_ReleaseTextures()
{
    if (Sky.material) gmat_Destroy(Sky.material);
    // Both maps may name one file, and the texture cache hands out the same
    // texture twice: it is destroyed once.
    if (Sky.texture2 && Sky.texture2 != Sky.texture1) gtex_Destroy(Sky.texture2);
    if (Sky.texture1) gtex_Destroy(Sky.texture1);
    Sky.material = nullptr;
    Sky.texture1 = nullptr;
    Sky.texture2 = nullptr;
}

void sky_CreateBuffers()
{
    sky_ReleaseBuffers();
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return;
    if (dev->CreateIndexBuffer(SKY_INDEX_BYTES, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &Sky.indexBuffer)
        != D3D_OK)
        Sky.indexBuffer = nullptr;
    if (dev->CreateVertexBuffer(SKY_VERTEX_BYTES, D3DUSAGE_WRITEONLY, SKY_FVF, D3DPOOL_DEFAULT, &Sky.vertexBuffer)
        != D3D_OK)
        Sky.vertexBuffer = nullptr;
    sky_FillBuffers();
}

void sky_ReleaseBuffers()
{
    if (Sky.indexBuffer) Sky.indexBuffer->Release();
    if (Sky.vertexBuffer) Sky.vertexBuffer->Release();
    Sky.indexBuffer = nullptr;
    Sky.vertexBuffer = nullptr;
}

void sky_BuildIndices(uint16_t out[SKY_INDICES])
{
    int32_t n = 0;
    for (int32_t r = 0; r < SKY_GRID - 1; r++)
        for (int32_t c = 0; c < SKY_GRID - 1; c++) {
            const uint16_t k = (uint16_t)(SKY_GRID * r + c);
            const uint16_t tri[6] = { k, (uint16_t)(k + 18), (uint16_t)(k + 17), k, (uint16_t)(k + 1), (uint16_t)(k + 18) };
            memcpy(out + n, tri, sizeof tri);
            n += 6;
        }
}

void sky_BuildVertices(float height, SkyVertex out[SKY_VERTICES])
{
    // A sphere of radius 3840 whose surface at horizontal radius 1280 lies
    // C below its centre; d scales the cap so the apex reaches the height.
    const double R = 3840.0;
    const double C = std::sqrt(13107200.0);
    const double d = height / (R - C);
    for (int32_t i = 0; i < SKY_GRID; i++) {
        const double radius = 80.0 * i;
        const float y = (float)(d * (std::sqrt(R * R - radius * radius) - C));
        for (int32_t j = 0; j < SKY_GRID; j++) {
            // One sixteenth of a turn a spoke; spoke 16 closes the ring on spoke 0.
            const double angle = j * 0.39269909;
            SkyVertex& v = out[SKY_GRID * i + j];
            v.x = (float)(std::sin(angle) * radius);
            v.y = y;
            v.z = (float)(std::cos(angle) * radius);
            v.diffuse = 0xFF606060;
            v.specular = 0;
            v.tu0 = v.x / 480.0f;
            v.tv0 = v.z / 480.0f;
            v.tu1 = v.x / 1024.0f;
            v.tv1 = v.z / 1024.0f;
        }
    }
}

void sky_FillBuffers()
{
    if (!Sky.indexBuffer || !Sky.vertexBuffer) return;
    // A buffer that will not lock keeps what it held.
    BYTE* data = nullptr;
    if (Sky.indexBuffer->Lock(0, SKY_INDEX_BYTES, &data, 0) == D3D_OK && data) {
        sky_BuildIndices((uint16_t*)data);
        Sky.indexBuffer->Unlock();
    }
    data = nullptr;
    if (Sky.vertexBuffer->Lock(0, SKY_VERTEX_BYTES, &data, 0) == D3D_OK && data) {
        sky_BuildVertices(Sky.height, (SkyVertex*)data);
        Sky.vertexBuffer->Unlock();
    }
}

void sky_SetHeight(float height)
{
    Sky.height = height;
    sky_FillBuffers();
}

D3DMATRIX sky_ScrollMatrix(float u, float v)
{
    D3DMATRIX m;
    memset(&m, 0, sizeof m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[2][0] = u;
    m.m[2][1] = v;
    return m;
}

void sky_Draw()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!Sky.material || !dev || !Sky.vertexBuffer || !Sky.indexBuffer) return;

    // The dome follows the camera across the ground but only a quarter of its
    // climbs, so the clouds still sink away under a rising aircraft.
    Matrix4 world;
    const float (*cam)[4] = RenderView.camera.m;
    math_Matrix4Translation(&world, cam[3][0], cam[3][1] / 4.0f, cam[3][2]);
    render_SetWorldMatrix(&world);

    ghw_SetFogMode(0);
    const uint32_t cloud = EnvSettings.cloud.current;
    D3DMATERIAL8 mat;
    memset(&mat, 0, sizeof mat);
    mat.Diffuse.a = 1.0f;
    mat.Ambient.r = (float)((cloud >> 16) & 0xFF) / 255.0f;
    mat.Ambient.g = (float)((cloud >> 8) & 0xFF) / 255.0f;
    mat.Ambient.b = (float)(cloud & 0xFF) / 255.0f;
    dev->SetMaterial(&mat);
    dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFF);
    gmat_Select(Sky.material, SKY_SELECT_FLAGS);

    // The scroll position counts in 1/1024 of its units; the second layer
    // drifts at half the speed in u and a quarter against it in v.
    const int32_t s = EnvSettings.skyScroll;
    const float unit = 1.0f / 1048576.0f;
    const D3DMATRIX stage0 = sky_ScrollMatrix((float)(s >> 10) * unit, (float)(s >> 10) * unit);
    const D3DMATRIX stage1 = sky_ScrollMatrix((float)(s >> 11) * unit, -(float)(s >> 12) * unit);
    ghw_SetTexCoordGen(0, SKY_TEXGEN_COUNT2, &stage0);
    ghw_SetTexCoordGen(1, SKY_TEXGEN_COUNT2, &stage1);

    dev->SetVertexShader(SKY_FVF);
    dev->SetStreamSource(0, Sky.vertexBuffer, SKY_VERTEX_SIZE);
    dev->SetIndices(Sky.indexBuffer, 0);
    dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, SKY_VERTICES, 0, SKY_TRIANGLES);

    ghw_SetTexCoordGen(0, 0, nullptr);
    ghw_SetTexCoordGen(1, 0, nullptr);
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

void sky_DrawFogged()
{
    ghw_SetFogColor(EnvSettings.skyFog.current);
    sky_Draw();
    ghw_SetFogColor(EnvSettings.fog.current);
}
