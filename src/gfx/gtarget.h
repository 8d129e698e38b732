// Render targets: textures the game renders into and then binds like any
// texture or reads back into memory. They live in the device's default pool,
// so a reset releases them and makes new, empty ones.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GTarget
{
    GObjectHeader header;
    IDirect3DTexture8* m_pTex; // NULL when not created
    int32_t width, height;
    IDirect3DSurface8* depthSurface;
    D3DVIEWPORT8 savedViewport;
    IDirect3DSurface8* savedTarget;
    IDirect3DSurface8* savedDepth;
    int32_t hasDepth;
    GTarget* next;

    GTarget(int32_t w, int32_t h, int32_t depth);
    ~GTarget();
    GTarget(const GTarget&) = delete;
    GTarget& operator=(const GTarget&) = delete;

    // 0, RIRA_E_TARGETTEXTURE or RIRA_E_TARGETDEPTH.
    int CreateResources();
    void ReleaseResources();
    // colour 0xABCDABCD keeps the colour contents.
    int Select(uint32_t colour, float depth);
    // rect {left, top, right, bottom} or NULL; mode 1 writes packed 32-bit
    // pixels, at most count. 0 or -1.
    int GetSnapshot(const int32_t* rect, uint32_t* buffer, int32_t count, int mode);
};

enum : uint32_t
{
    GTARGET_KEEP_COLOUR = 0xABCDABCDu
};

GTarget* gtarget_Create(int32_t width, int32_t height);
GTarget* gtarget_CreateEx(int32_t width, int32_t height, int32_t hasDepth);
int gtarget_Destroy(GTarget* target);
int gtarget_Select(GTarget* target, uint32_t colour, float depth);
int gtarget_Deselect(GTarget* target);
void gtarget_SaveScreen();
void gtarget_RestoreScreen();
int gtarget_IsScreenSaved();
void gtarget_SetTexture(GTarget* target, int stage);
void gtarget_ReleaseAll();
void gtarget_RecreateAll();
GTarget* gtarget_First();

// Around a device reset: the cubes and the targets.
void gtarget_ReleaseDeviceResources();
// Recreates the environment cubes, then the render targets.
void gtarget_RestoreDeviceResources();
