#include "gfx/gtex.h"

static GTexture* s_textures;  // newest first
static int32_t s_totalBytes;
static int32_t s_frameBytes, s_frameDistinctBytes;
static int s_maxWidth, s_maxHeight;
static int32_t s_memory[10];

int gtex_IsValid(const GTexture* t)
{
    for (GTexture* p = s_textures; p; p = p->next)
        if (p == t)
            return 1;
    return 0;
}

int gtex_Destroy(GTexture* t)
{
    if (!t || !gtex_IsValid(t))
        return RIRA_E_BADHANDLE;
    s_totalBytes -= t->bytes;
    if (t->deviceTexture) {
        ghw_SubMemory(1, t->bytes);
        t->deviceTexture->Release();
    }
    for (GTexture** link = &s_textures; *link; link = &(*link)->next)
        if (*link == t) {
            *link = t->next;
            break;
        }
    ghw_UnregisterObject(&t->header);
    delete t;
    return 0;
}

void gtex_DestroyAll()
{
    while (s_textures)
        gtex_Destroy(s_textures);
    s_totalBytes = 0;
}

void gtex_SetMaxSize(int maxWidth, int maxHeight)
{
    s_maxWidth = maxWidth;
    s_maxHeight = maxHeight;
}

int gtex_GetMaxWidth()
{
    return s_maxWidth;
}

void gtex_ResetFrameStats()
{
    s_frameBytes = 0;
    s_frameDistinctBytes = 0;
}

void GTexture::MarkUsed(int32_t frame)
{
    s_frameBytes += bytes;
    if (frameStamp != frame) {
        frameStamp = frame;
        s_frameDistinctBytes += bytes;
    }
}

int32_t gtex_FrameDistinctBytes()
{
    return s_frameDistinctBytes;
}

int32_t gtex_TotalBytes()
{
    return s_totalBytes;
}

int ghw_AddMemory(int category, int32_t bytes)
{
    if (category >= 1 && category <= 9)
        s_memory[category] += bytes;
    return category;
}

int ghw_SubMemory(int category, int32_t bytes)
{
    if (category >= 1 && category <= 9)
        s_memory[category] -= bytes;
    return category;
}

int32_t ghw_GetMemory(int category)
{
    return (category >= 1 && category <= 9) ? s_memory[category] : 0;
}
