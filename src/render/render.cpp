#include "render/render.h"

#include <cstring>

RenderState ModelRender = { 1000.0f, 0.2f, {}, 0, {}, {}, -1 };

float render_SetFarPlane(float distance)
{
    float old = ModelRender.farPlane;
    ModelRender.farPlane = distance;
    return old;
}

float render_SetNearPlane(float distance)
{
    float old = ModelRender.nearPlane;
    ModelRender.nearPlane = distance;
    return old;
}

void render_ResetState()
{
    memset(&ModelRender, 0, sizeof ModelRender);
    ModelRender.farPlane = 1000.0f;
    ModelRender.nearPlane = 0.2f;
    ModelRender.vertexBlendMode = -1;
}
