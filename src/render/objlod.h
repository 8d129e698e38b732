// Drawing one object of the world render's passes: which of its models to
// show (normal, destroyed, or the other side's), its level of detail from the
// projected size, the destruction control registers and cross-fade; and the
// world view's screen-space extras, the name labels above people and the
// under-water tint.
#pragma once
#include <cstdint>

struct Dcb;
struct ViewFrustum;

// Multiplies every projected radius before the level is chosen; the world
// render sets it for each view (1.0 at start).
extern float ObjLodScale;
// 0: levels by size; 1..4: always that level (a model without it is not drawn).
extern int32_t ObjForcedLod;
// Bit i hides node i of every model the draw hooks draw (with each object's
// own part mask).
extern uint32_t NodeHideMask;

// size: projected radius in 16.16 pixels; frustum: the visibility result,
// handed on to the draw hooks.
void render_DrawObject(Dcb* object, int32_t size, int32_t frustum);
// The per-object control registers set before an object is drawn: "FLICKER"
// and "SWING" from the environment's two flicker tables at the object's place
// (env_FlickerIndex), so that lights and swaying parts do not all move as one.
void render_SetObjectControls(const Dcb* object);
// The destruction's next model, then its light-point glows.
void render_DrawNextModel(Dcb* object, int32_t size, int32_t frustum);
// Sets OBJECT_DESTROY and OBJECT_DESTROY01..05; returns the progress
// (ticks since the switch over D + 4 S, not clamped).
float render_DestroyControls(Dcb* object);
// Names over the first 128 people whose label is switched on, projected
// through the view's camera.
void render_DrawLabels(const ViewFrustum* view);
// colour 0x00RRGGBB, alpha 0..255: a quad over the current viewport.
void render_DrawUnderwaterTint(const ViewFrustum* view, uint32_t colour, int32_t alpha);
