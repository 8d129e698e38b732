// Drawing one object of the world render's passes: which of its models to
// show (normal, destroyed, or the other side's), its level of detail from the
// projected size, the destruction control registers and cross-fade; and the
// world view's screen-space extras, the name labels above people and the
// under-water tint.
#pragma once
#include <cstdint>

struct Dcb;
struct ViewFrustum;

// size: projected radius in 16.16 pixels; frustum: the visibility result.
void render_DrawObject(Dcb* object, int32_t size, int32_t frustum);
void render_DrawNextModel(Dcb* object, int32_t size, int32_t frustum);
// Sets OBJECT_DESTROY and OBJECT_DESTROY01..05; returns the progress.
float render_DestroyControls(Dcb* object);
void render_DrawLabels();
// colour 0x00RRGGBB, alpha 0..255.
void render_DrawUnderwaterTint(ViewFrustum* view, uint32_t colour, int32_t alpha);
