#include "soldiers/anim.h"

static const char* const RenderTags[] = {
    "hlbn", "chel", "cveh", "cpln", "tgrp", "aihl", // first table
    "gnrc", "bldg", "ewpn", "org0", "pwp0", "door", "tree", "bone", "bfst", "ewep", "trcr", "lndm", // second
};

uint32_t anim_PackTag(const char text[4])
{
    uint32_t tag = 0;
    bool ended = false;
    for (int i = 0; i < 4; i++) {
        if (!text[i]) ended = true;
        tag = (tag << 8) | (ended ? 0u : (uint8_t)text[i]);
    }
    return tag;
}

int anim_IsRenderTag(uint32_t tag)
{
    for (const char* name : RenderTags)
        if (anim_PackTag(name) == tag) return 1;
    return 0;
}

void anim_GetPoseHooks(uint32_t tag, AnimHookFn* pose, AnimHookFn* extra)
{
    if (pose) *pose = nullptr;
    if (extra) *extra = nullptr;
}
