// Textures: the GTexture list and the layer's resource-memory counters. Only
// what the device start-up and shutdown need so far; loading and creation
// arrive with the texture work.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GTexture
{
    GObjectHeader header;
    IDirect3DTexture8* deviceTexture;
    int32_t width;
    int32_t height;
    uint32_t flags;
    int32_t bytes;
    int32_t frameStamp;
    int32_t contentSum;
    char name[64];
    int32_t mipLevels;
    GTexture* next;

    // Counts the texture as bound in this frame (the frame counter of Ghw).
    void MarkUsed(int32_t frame);
};

// Destroys every texture, newest first, and zeroes the total texture bytes.
void gtex_DestroyAll();
int gtex_Destroy(GTexture* texture);
int gtex_IsValid(const GTexture* texture);
void gtex_SetMaxSize(int maxWidth, int maxHeight);
int gtex_GetMaxWidth();
void gtex_ResetFrameStats();
int32_t gtex_TotalBytes();
// Bytes of the distinct textures bound since the last gtex_ResetFrameStats.
int32_t gtex_FrameDistinctBytes();

// Resource-memory counters, categories 1 to 9 (others are ignored). Both
// return the category.
int ghw_AddMemory(int category, int32_t bytes);
int ghw_SubMemory(int category, int32_t bytes);
int32_t ghw_GetMemory(int category);
