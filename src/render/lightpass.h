// The per-pixel light pass of one dynamic light: the texture transforms that
// project the light maps onto the ground, and its colour as a material or a
// pixel-shader constant. The terrain draws its lit tiles once per light after
// one of these set-ups; the transforms and the device material keep the last
// light's values until the next set-up.
#pragma once
#include <cstdint>

// The texture-matrix entries (TexMatrixTable) the light materials read
// through camera-space coordinate generation.
enum
{
    LIGHT_TEXMATRIX_VECTOR = 16, // the light vector, z x y order (shader path)
    LIGHT_TEXMATRIX_FLAT = 17, // horizontal falloff: render x and z
    LIGHT_TEXMATRIX_HEIGHT = 18, // vertical falloff: render y
};

// Fixed-function set-up; firstPass picks the material that replaces what is
// below (the first light of a tile) rather than the one that adds to it.
// Writes entries 17 and 18, the device material (ambient 0.33 of the light's
// colour) and selects the material. A free or zero-radius light sets nothing.
void light_SetupProjection(int32_t handle, int32_t firstPass);
// The same on the pixel-shader path: entries 16, 17 and 18, the light's
// colour in pixel-shader constant c0, one of the two shader materials.
void light_SetupProjectionShader(int32_t handle, int32_t firstPass);

// The colour the pass draws a light in: its effective colour times the
// light tint (the inverse terrain colour).
void light_ProjectedColour(int32_t handle, float out[3]);
// Fills entries 16 (when vector is non-zero), 17 and 18 for a light at
// position (render axes) with radius (world units), through the camera of
// the view set-up. 0, or -1 for a radius of 0 or less.
int32_t light_WriteProjection(const float position[3], float radius, int32_t vector);
