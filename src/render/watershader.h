// The water pixel shader of the top quality: the bump texel (stage 0) bends
// the reflection lookup (stage 2) through the 3 x 2 matrix of texture sets 1
// and 2; the result is times twice the vertex colour and four times the
// wave texel (stage 3), its alpha twice wave alpha times vertex alpha.
#pragma once

enum
{
    WATER_SHADER_CHARS = 186
};
extern const char WaterShaderText[WATER_SHADER_CHARS + 1];
