// Render-class hooks of models. Least form until the soldiers' animation is
// built: the tag is checked against the render-class tables, no hook exists.
#pragma once
#include <cstdint>

typedef void (*AnimHookFn)();

// Looks the packed four-character tag (first character highest) up in the
// render-class tables and gives its pose and extra hooks; NULL for both until
// the classes exist.
void anim_GetPoseHooks(uint32_t tag, AnimHookFn* pose, AnimHookFn* extra);
// 1 when the packed tag names a row of the render-class tables.
int anim_IsRenderTag(uint32_t tag);
// The packed tag of four characters (missing characters count as 0).
uint32_t anim_PackTag(const char text[4]);
