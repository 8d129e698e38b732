// Textures: GTexture, a named wrapper around one device texture made through
// D3DX, found and shared by name; the list of all of them, the per-frame
// binding statistics and the layer's resource-memory counters.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

// The texture flag word.
enum : uint32_t
{
    GTEX_CLAMP = 0x1,
    GTEX_POINT = 0x2,
    GTEX_MAX512 = 0x1000,
    GTEX_MAX256 = 0x2000,
    GTEX_MAX128 = 0x4000,
    GTEX_HALF = 0x10000,
    GTEX_QUARTER = 0x20000,
    GTEX_ONELEVEL = 0x40000,
    GTEX_MAX3LEVELS = 0x80000,
    GTEX_ALPHA4 = 0x100000,
    GTEX_KEEP32 = 0x200000,
    GTEX_NODEVICE = 0x10000000,
    GTEX_SYSMEMCOPY = 0x40000000,
    GTEX_FILEFORMAT = 0x80000000,
};

enum
{
    GTEX_NAME_SIZE = 64
};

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
    char name[GTEX_NAME_SIZE];
    int32_t mipLevels;
    GTexture* next;

    // Registers the object, copies the name (which must fit) and links it at
    // the head of the texture list.
    explicit GTexture(const char* textureName);
    ~GTexture();
    GTexture(const GTexture&) = delete;
    GTexture& operator=(const GTexture&) = delete;

    void InitFromPixels(int32_t w, int32_t h, const uint32_t* pixels, uint32_t initFlags);
    void InitFromPalPixels(
        int32_t w, int32_t h, const uint8_t* indices, const uint32_t* palette, uint32_t initFlags);
    void InitFromFile(const char* path, uint32_t initFlags);
    void InitFromMemory(const void* data, int32_t size, uint32_t initFlags);
    void UpdatePixels(const uint32_t* pixels);
    // 0, or -1 without a device texture or for a level it lacks.
    int ReadPixels(uint32_t* buffer, int level);
    void MarkUsed(int32_t frame);
    void SetFlags(uint32_t flagWord) { flags = flagWord; }

private:
    void Account(int32_t w, int32_t h);
};

// Creation: an existing texture of that name is returned unchanged. A name of
// 64 characters or more is refused (NULL) rather than cut to another key.
GTexture* gtex_LoadFile(const char* path, int variant, uint32_t flags);
GTexture* gtex_CreateFromFileImage(
    const char* name, const void* data, int32_t size, int variant, uint32_t flags);
GTexture* gtex_CreateFromPixels(
    const char* name, const uint32_t* pixels, int32_t width, int32_t height, int variant, uint32_t flags);
// palette: 256 words B, G, R, A in memory; NULL gives a grey ramp.
GTexture* gtex_CreateFromPalPixels(const char* name, const uint8_t* indices, const uint32_t* palette,
    int32_t width, int32_t height, int variant, uint32_t flags);
int gtex_UpdatePixels(GTexture* texture, const uint32_t* pixels);
int gtex_Destroy(GTexture* texture);
GTexture* gtex_Find(const char* name);
GTexture* gtex_FindByName(const char* name);
int gtex_GetSize(const GTexture* texture, int32_t* width, int32_t* height);
int gtex_ReadPixels(GTexture* texture, uint32_t* buffer, int level);
int gtex_IsValid(const GTexture* texture);

// Destroys every texture, newest first, and zeroes the total texture bytes.
void gtex_DestroyAll();
void gtex_SetMaxSize(int maxWidth, int maxHeight);
int gtex_GetMaxWidth();
void gtex_ResetFrameStats();
int32_t gtex_TotalBytes();
int32_t gtex_FrameBytes();
int32_t gtex_FrameDistinctBytes();
// The newest texture (the head of the list), for walking it with ->next.
GTexture* gtex_First();

// Each output pixel is the 2 x 2 block of the input averaged channel by
// channel (sum >> 2). The input is inWidth x inHeight; a side of 1 (or the
// last column or row of an odd side) repeats its edge texel.
void gtex_HalveBox(uint32_t* out, const uint32_t* in, int32_t outWidth, int32_t outHeight, int32_t inWidth,
    int32_t inHeight);
// The level count asked of D3DX for a texture made from pixels of that size
// (0 = the full chain).
int gtex_MipLevelsFor(int32_t width, int32_t height, uint32_t flags);
// The texel format for textures made from pixels under the current device.
D3DFORMAT gtex_PixelFormat(uint32_t flags);

// Resource-memory counters, categories 1 to 9 (others are ignored). Both
// return the category.
int ghw_AddMemory(int category, int32_t bytes);
int ghw_SubMemory(int category, int32_t bytes);
int32_t ghw_GetMemory(int category);
