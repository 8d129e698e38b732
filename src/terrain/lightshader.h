// The pixel shader of the per-pixel light pass: the clamped dot product of
// the bump texel (stage 0) and the light-vector texel (stage 1), times the
// two falloff texels (stages 2 and 3), times the light colour in c0.
#pragma once

enum
{
    LIGHT_SHADER_CHARS = 168
};
extern const char LightShaderText[LIGHT_SHADER_CHARS + 1];
