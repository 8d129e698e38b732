// What the game frame and the environment cube ask of the scene renderer:
// viewport and camera, the world of one view, name tags, screen tints,
// lights, faces, the draw counters and the sky layers. Least form until the
// scene renderer is built: every call is logged with its arguments.
#pragma once
#include <cstdint>

struct Matrix4;
struct Screen2D;
struct ViewFrustum;

void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void render_SetCamera(const Matrix4* view, float fovDegrees);
void render_LightingOff();
void render_World(ViewFrustum* frustum, int32_t flags);
void render_DrawNameTags();
// A quad over the viewport at depth 0.5: mode 0 lowers the colour's missing
// channels, modes 1 and 2 blend white by the alpha.
void render_ScreenTint(Screen2D* screen, uint32_t colour, int32_t mode);
// The model renderer's defaults after a foreign pass, and the two sky layers.
void render_RestoreModelDefaults();
void render_DrawSkyLayers();
void light_UploadAll();
void light_DisableAll();
void model_UpdateFaces();
void tex_ResetDrawCounters();
// The deferred transparent draws, sorted back to front.
void tex_DrawSortedQueue();
