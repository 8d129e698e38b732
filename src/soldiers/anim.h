// The model-kind tables: every item type and every model level carries a
// four-character kind tag that picks its draw, control and node-transform
// hooks (soldiers/hook.h and the classes that own the other rows). Two
// tables are searched, the vehicle kinds first; a tag in neither binds the
// generic row ("gnrc").
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct ModelHeader;

struct RenderClassEntry
{
    uint32_t tag; // first character in the high byte
    ModelDrawHook draw;
    ModelControlHook control; // never null: the shared empty function for none
    ModelNodesHook nodes;
};

enum
{
    RENDER_CLASSES_FIRST = 6,
    RENDER_CLASSES_SECOND = 13,
};

extern const RenderClassEntry RenderClasses1[RENDER_CLASSES_FIRST];
extern const RenderClassEntry RenderClasses2[RENDER_CLASSES_SECOND];

// The draw and control hooks of the tag's row (either out may be null).
void anim_GetPoseHooks(uint32_t tag, ModelDrawHook* draw, ModelControlHook* control);
// The node-transform hook of the tag's row.
ModelNodesHook anim_GetPoseFlags(uint32_t tag);
// The row the tag binds: its own, or the generic row.
const RenderClassEntry* anim_FindRenderClass(uint32_t tag);
// 1 when the packed tag names a row of either table.
int anim_IsRenderTag(uint32_t tag);
// The packed tag of four characters (missing characters count as 0).
uint32_t anim_PackTag(const char text[4]);
// A loaded model's level draw hooks (levels 0..3, as the model's level count
// allows) from its level tags and its node-transform hook from level 0's;
// the tags are left as they are. Nothing for a null model.
void anim_BindModelHooks(ModelHeader* model);
