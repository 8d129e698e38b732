// The night-vision pixel shaders:
// grey  - the texel's luminance (0.3, 0.6, 0.1) times four times the vertex colour;
// green - a green-weighted brightness mapped to green over a green floor;
// glow  - the luminance of the sum of four squared taps, less 0.15 and
//         clamped at 0, in green, with alpha 0.16 (the bloom's fade per frame).
#pragma once

enum
{
    VIEWFX_GREY_SHADER_CHARS = 108,
    VIEWFX_GREEN_SHADER_CHARS = 199,
    VIEWFX_GLOW_SHADER_CHARS = 427,
};
extern const char ViewfxGreyShaderText[VIEWFX_GREY_SHADER_CHARS + 1];
extern const char ViewfxGreenShaderText[VIEWFX_GREEN_SHADER_CHARS + 1];
extern const char ViewfxGlowShaderText[VIEWFX_GLOW_SHADER_CHARS + 1];
