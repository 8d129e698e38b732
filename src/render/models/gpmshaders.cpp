/*
 * Holds Direct3D 8 shader assembly as text, the vertex layouts that feed it, and the code that
 * turns both into device handles. Macros paste instruction blocks into whole vertex shaders, which
 * pass light and half vectors, colours and fog to the ps.1.1 programs through the texture
 * coordinates and the two colour registers. The tables near the middle pair each text with its
 * layouts. Capabilities have to be read before either build call, because the builds choose
 * hardware, software or nothing from them. Handles live in static arrays where 0 means none, and
 * the handle getters only read those arrays.
 */
#include "render/models/gpmshaders.h"

#include <cstring>

#include "gfx/ghw.h"
#include "platform/d3dx8/d3dx8.h"

// Each vertex shader is the version line and a run of blocks; a block is a
// string literal, so a shader is the literals side by side. Registers kept
// from one block to the next:
//   segmented: r0 world position, r3 light vector (w attenuation), r5 eye or
//     half vector, r6 half vector, r7 colour sum, r8 -T, r9 B, r10 -N (world);
//   skinned: r8 the four weights, r9 the four palette offsets, r10 skinned
//     position, r11 skinned normal, and r3, r5, r6, r7 as above.
// r1, r2 and r4 are scratch inside a block. An instruction reads at most one
// constant register and one input register, as vs.1.1 hardware could.

// clang-format off
#define VS_HEAD "vs.1.1\n"

// r = r / |r|, through the scratch component s.
#define NORM(r, s)                                                                                           \
    "dp3 " s ", " r ", " r "\n"                                                                              \
    "rsq " s ", " s "\n"                                                                                     \
    "mul " r ".xyz, " r ", " s "\n"

// r2.x = 1 / (a.x + a.y d + a.z d^2) with r1.w = d^2 and r2.w = 1 / d. At
// d = 0, 1 / d is infinite and its reciprocal 0, so the distance is 0 too.
// The sum is kept at 1 or more: every light has a constant term of 1 and no
// negative ones, but the shadow receivers' sun pass clears the light
// registers, and 1 / 0 times its zero colour would be NaN, not 0.
#define ATTEN(a)                                                                                             \
    "rcp r2.y, r2.w\n"                                                                                       \
    "mul r2.z, r2.y, " a ".y\n"                                                                              \
    "add r2.z, r2.z, " a ".x\n"                                                                              \
    "mad r2.z, r1.w, " a ".z, r2.z\n"                                                                        \
    "max r2.z, r2.z, c10.z\n"                                                                                \
    "rcp r2.x, r2.z\n"

// dst.xyz = src expressed in the tangent frame (-T, B, -N).
#define IN_FRAME(dst, src)                                                                                   \
    "dp3 " dst ".x, " src ", r8\n"                                                                           \
    "dp3 " dst ".y, " src ", r9\n"                                                                           \
    "dp3 " dst ".z, " src ", r10\n"

// v0 is declared as three floats, so the hardware fills in w = 1 and dp4 picks up the translation
// in the fourth column of c4 to c6. c10 serves as a bank of small constants: x is used as 0, y as
// 1/2 and z as 1. Blocks that need r0 each run this again, which only rewrites the same value.
#define WORLD_POS                                                                                            \
    "dp4 r0.x, v0, c4\n"                                                                                     \
    "dp4 r0.y, v0, c5\n"                                                                                     \
    "dp4 r0.z, v0, c6\n"                                                                                     \
    "mov r0.w, c10.z\n"

// dst = t c12 + (1 - t) c11 with t = y / 2 + 1/2.
#define HEMI_OF(dst, y)                                                                                      \
    "mul r1.y, " y ", c10.y\n"                                                                               \
    "add r1.y, r1.y, c10.y\n"                                                                                \
    "mov r2, c12\n"                                                                                          \
    "sub r2, r2, c11\n"                                                                                      \
    "mad " dst ", r2, r1.y, c11\n"

// The dot with c2 is the same value that goes to oPos.z, so fog follows clip-space depth. The
// slope argument picks the c20 component, y or w. With c20.x = 100, a slope of 0.02 and c20.z = 0,
// depth 75 gives (100 - 75) * 0.02 = 0.5, depth 50 gives 1 (no fog) and depth 100 gives 0. Only
// r1.x is lost.
#define FOG_OF(pos, slope)                                                                                   \
    "dp4 r1.x, " pos ", c2\n"                                                                                \
    "sub r1.x, c20.x, r1.x\n"                                                                                \
    "mul r1.x, r1.x, c20." slope "\n"                                                                        \
    "add oFog.x, r1.x, c20.z\n"

// ---- segmented blocks ----------------------------------------------------------
#define TRANSFORM                                                                                            \
    "dp4 oPos.x, v0, c0\n"                                                                                   \
    "dp4 oPos.y, v0, c1\n"                                                                                   \
    "dp4 oPos.z, v0, c2\n"                                                                                   \
    "dp4 oPos.w, v0, c3\n"
// dp3 leaves the translation out, so these are directions. The signs are part of the contract: T
// and N are negated and B is not, and every light or eye vector put through IN_FRAME comes out
// with those signs. Any scale in the world rows stays in r8 to r10, which is why the vectors are
// normalised after the change of frame.
#define FRAME                                                                                                \
    "dp3 r10.x, -v3, c4\n"                                                                                   \
    "dp3 r10.y, -v3, c5\n"                                                                                   \
    "dp3 r10.z, -v3, c6\n"                                                                                   \
    "dp3 r8.x, -v9, c4\n"                                                                                    \
    "dp3 r8.y, -v9, c5\n"                                                                                    \
    "dp3 r8.z, -v9, c6\n"                                                                                    \
    "dp3 r9.x, v10, c4\n"                                                                                    \
    "dp3 r9.y, v10, c5\n"                                                                                    \
    "dp3 r9.z, v10, c6\n"
// c16 points the way the sunlight travels, and dotting it with the negated axes turns it into a
// vector towards the sun. For flat ground with N = (0, 1, 0) and c16 = (0, -1, 0), r10 is (0, -1,
// 0) and r3.z becomes 1, so a texel normal of (0, 0, 1) is fully lit. Needs FRAME first.
#define SUN_T                                                                                                \
    IN_FRAME("r3", "c16")                                                                                    \
    NORM("r3", "r4.w")
// The same result as SUN_T for a light travelling straight down: the dot of (0, -1, 0) with an
// axis is just minus its y, so no constant is read.
#define UP_T                                                                                                 \
    "mov r3.x, -r8.y\n"                                                                                      \
    "mov r3.y, -r9.y\n"                                                                                      \
    "mov r3.z, -r10.y\n"                                                                                     \
    NORM("r3", "r4.w")
// r5 is the unit vector from the vertex towards the eye at c17, in world space. It must run before
// any block that builds a half vector from r5.
#define EYE                                                                                                  \
    WORLD_POS                                                                                                \
    "sub r5.xyz, c17, r0\n"                                                                                  \
    NORM("r5", "r4.w")
// c16 minus the eye vector is the negated sum of the directions to the sun and to the eye, and
// IN_FRAME flips the sign back. With both straight above flat ground, r5 = (0, -1, 0) - (0, 1, 0)
// normalises to (0, -1, 0) and r6.z is 1. r5 holds the half vector afterwards and no longer the
// eye vector.
#define HALF_SUN_T                                                                                           \
    "sub r5.xyz, c16, r5\n"                                                                                  \
    NORM("r5", "r4.w")                                                                                       \
    IN_FRAME("r6", "r5")                                                                                     \
    NORM("r6", "r4.w")
// r1 = light 0 to the vertex, r1.w its squared length, r2.x the attenuation;
// r3 = r1 in the tangent frame, unit length, times c16.w.
#define POINT_T_COMMON                                                                                       \
    WORLD_POS                                                                                                \
    "sub r1.xyz, r0, c21\n"                                                                                  \
    "dp3 r1.w, r1, r1\n"                                                                                     \
    "rsq r2.w, r1.w\n"                                                                                       \
    ATTEN("c23")                                                                                             \
    IN_FRAME("r3", "r1")                                                                                     \
    NORM("r3", "r4.w")                                                                                       \
    "mul r3.xyz, r3, c16.w\n"
// Leaves the direction at its c16.w length and carries the attenuation beside it in r3.w, for
// blocks that scale a colour by it. With c23 = (1, 0.1, 0) and a distance of 10, the sum is 1 + 1
// = 2 and r3.w is 0.5.
#define POINT_T                                                                                              \
    POINT_T_COMMON                                                                                           \
    "mov r3.w, r2.x\n"
// Puts the attenuation into the length of the vector instead, so the dot product in the pixel
// shader fades with distance. r3.w is not written here, so blocks that read it cannot follow this
// one.
#define POINT_T_ATT                                                                                          \
    POINT_T_COMMON                                                                                           \
    "mul r3.xyz, r3, r2.x\n"
// Needs the unit eye vector in r5 and the light vector in r3. r5 goes into the frame without being
// negated first, so with c16.w = 1 a surface lit and seen face on gives r6.z = -1 - 1 = -2,
// normalised to -1. Because r3 already carries c16.w, that factor also weighs the light's part of
// the half vector.
#define HALF_POINT_T                                                                                         \
    IN_FRAME("r6", "r5")                                                                                     \
    "sub r6.xyz, r6, r3\n"                                                                                   \
    NORM("r6", "r4.w")
// One component scales all three axes, so this changes the sign or length of the half vector but
// not its line. It has to come after HALF_POINT_T, whose NORM would undo any change of length.
#define HALF_SCALE_X "mul r6.xyz, r6, c14.x\n"
// World to object space: by the transposed world rows.
#define SUN_OBJ                                                                                              \
    "mov r1.xyz, -c16\n"                                                                                     \
    "mul r3.xyz, r1.x, c4\n"                                                                                 \
    "mad r3.xyz, r1.y, c5, r3\n"                                                                             \
    "mad r3.xyz, r1.z, c6, r3\n"                                                                             \
    "mul r3.xyz, r3, c14\n"
// Here r5 minus c16 is the sum of the directions to the eye and to the sun, so the result already
// points the right way and no frame signs are involved. The last NORM is needed because both the
// world rows and c14 can change the length.
#define HALF_SUN_OBJ                                                                                         \
    "sub r5.xyz, r5, c16\n"                                                                                  \
    NORM("r5", "r4.w")                                                                                       \
    "mul r6.xyz, r5.x, c4\n"                                                                                 \
    "mad r6.xyz, r5.y, c5, r6\n"                                                                             \
    "mad r6.xyz, r5.z, c6, r6\n"                                                                             \
    "mul r6.xyz, r6, c14\n"                                                                                  \
    NORM("r6", "r4.w")
// c21.w acts as one over the range. A vertex at the light lands on 0.5 in all three coordinates,
// and one that is 1 / c21.w away along an axis lands on 0 or 1. With c21.w = 0.1, ten units along
// +x gives 10 * 0.1 * 0.5 + 0.5 = 1. Overwrites r0 and r4.
#define RANGE_TEX                                                                                            \
    WORLD_POS                                                                                                \
    "sub r4.xyz, r0, c21\n"                                                                                  \
    "mul r4.xyz, r4, c21.w\n"                                                                                \
    "mul r4.xyz, r4, c10.y\n"                                                                                \
    "add oT2.xyz, r4, c10.y\n"
// The projections are rows with the offset last: uv = x c32 + y c33 + z c34 + c35.
#define PROJECT2                                                                                             \
    WORLD_POS                                                                                                \
    "mul r1.xy, r0.x, c32\n"                                                                                 \
    "mad r1.xy, r0.y, c33, r1\n"                                                                             \
    "mad r1.xy, r0.z, c34, r1\n"                                                                             \
    "add oT0.xy, r1, c35\n"                                                                                  \
    "mul r1.xy, r0.x, c36\n"                                                                                 \
    "mad r1.xy, r0.y, c37, r1\n"                                                                             \
    "mad r1.xy, r0.z, c38, r1\n"                                                                             \
    "add oT1.xy, r1, c39\n"
// Starts the colour sum. POINT_DIFFUSE adds to r7 and would read an unset register if nothing had
// written it first.
#define ONE "mov r7, c10.z\n"
// The surface normal is taken as it comes in (object space), as the
// projected pass was laid out.
#define POINT_DIFFUSE                                                                                        \
    WORLD_POS                                                                                                \
    "sub r1.xyz, r0, c21\n"                                                                                  \
    "dp3 r1.w, r1, r1\n"                                                                                     \
    "rsq r2.w, r1.w\n"                                                                                       \
    ATTEN("c23")                                                                                             \
    "mul r1.xyz, r1, r2.w\n"                                                                                 \
    "dp3 r1.x, r1, -v3\n"                                                                                    \
    "max r1.x, r1.x, c10.x\n"                                                                                \
    "mul r1.x, r1.x, r2.x\n"                                                                                 \
    "mad r7, c22, r1.x, r7\n"
// Each output register gets one world axis, for example oT1 = (-T.x, B.x, -N.x), so the three form
// the matrix that turns a texel normal into world space. The normal comes out negated as a whole,
// which does no harm in a reflection: 2 (n . e) n - e is the same for n and -n.
#define FRAME_ROWS                                                                                           \
    "dp3 oT1.x, -v9, c4\n"                                                                                   \
    "dp3 oT1.y, v10, c4\n"                                                                                   \
    "dp3 oT1.z, -v3, c4\n"                                                                                   \
    "dp3 oT2.x, -v9, c5\n"                                                                                   \
    "dp3 oT2.y, v10, c5\n"                                                                                   \
    "dp3 oT2.z, -v3, c5\n"                                                                                   \
    "dp3 oT3.x, -v9, c6\n"                                                                                   \
    "dp3 oT3.y, v10, c6\n"                                                                                   \
    "dp3 oT3.z, -v3, c6\n"
// texm3x3vspec takes the eye vector from the w of the three coordinate sets that carry the matrix,
// hence one component in each. EYE must have filled r5, and FRAME_ROWS writes only xyz, so the two
// blocks do not overwrite each other.
#define EYE_W                                                                                                \
    "mov oT0.xy, v7\n"                                                                                       \
    "mov oT1.w, r5.x\n"                                                                                      \
    "mov oT2.w, r5.y\n"                                                                                      \
    "mov oT3.w, r5.z\n"
// The normal goes through its own rows, c40 to c42, and is normalised before the dot with the eye
// vector. Squaring makes the sign irrelevant: the result is 1 face on, 0.25 at 60 degrees and 0 at
// the silhouette. All four components of oD0 get it, alpha included.
#define FRESNEL                                                                                              \
    WORLD_POS                                                                                                \
    "sub r5.xyz, c17, r0\n"                                                                                  \
    NORM("r5", "r4.w")                                                                                       \
    "dp3 r6.x, v3, c40\n"                                                                                    \
    "dp3 r6.y, v3, c41\n"                                                                                    \
    "dp3 r6.z, v3, c42\n"                                                                                    \
    NORM("r6", "r4.w")                                                                                       \
    "dp3 r1.x, r5, r6\n"                                                                                     \
    "mul oD0, r1.x, r1.x\n"
// Colour outputs are clamped to 0..1, so a signed vector is stored as r3 / 2 + 1/2 and the pixel
// shader undoes it with _bx2: -1 travels as 0, 0 as 0.5 and 1 as 1. r3 must not be longer than 1
// or the clamp bends its direction.
#define PACK                                                                                                 \
    "mul r1.xyz, r3, c10.y\n"                                                                                \
    "add oD0.xyz, r1, c10.y\n"                                                                               \
    "mov oD0.w, c10.z\n"
// Shortens the vector by the attenuation in r3.w before packing, so the pixel shader's dot product
// is already faded. It follows blocks that set r3.w.
#define PACK_ATT                                                                                             \
    "mul r3.xyz, r3, r3.w\n"                                                                                 \
    PACK
// The dot with c5 gives the y of the normal in world space, without needing FRAME. A normal
// pointing up (y = 1) takes c12, one pointing down (y = -1) takes c11, and a level one gets the
// even mix.
#define HEMI                                                                                                 \
    "dp3 r4.y, v3, c5\n"                                                                                     \
    HEMI_OF("oD1", "r4.y")
#define SPEC_C8 "mov oD1, c8\n"
// Opacity comes from c18.w, not from the light colour, so a model can be faded without touching
// c15.
#define SUN_COLOUR                                                                                           \
    "mov oD0.xyz, c15\n"                                                                                     \
    "mov oD0.w, c18.w\n"
#define SPEC_ONE "mov oD1, c10.z\n"
// All four components are scaled, so alpha is the light's own alpha times the attenuation. Reads
// r3.w, which POINT_T and the skinned point blocks set.
#define LIGHT_COLOUR_ATT "mul oD0, c22, r3.w\n"
#define SPEC_LIGHT_COLOUR "mov oD1, c22\n"
// Only the colour gets the attenuation. The light's colour travels separately in oD1 when
// SPEC_LIGHT_COLOUR is used with it.
#define DIFF_ATT "mov oD0.xyz, r3.w\n"
#define DIFF_HALF "mov oD0, c10.y\n"
#define SPEC_ZERO "mov oD1, c10.x\n"
#define DIFF_ZERO "mov oD0, c10.x\n"
// The sum in r7 may pass 1 with several lights, and the output register clamps it. Has to come
// after the last block that adds to r7.
#define DIFF_R7                                                                                              \
    "mov oD0.xyz, r7\n"                                                                                      \
    "mov oD0.w, c18.w\n"
// The same coordinates go out twice because a ps.1.1 stage samples with its own coordinate set, so
// two maps laid out alike each need a copy.
#define TEX00                                                                                                \
    "mov oT0.xy, v7\n"                                                                                       \
    "mov oT1.xy, v7\n"
#define TEX001                                                                                               \
    TEX00                                                                                                    \
    "mov oT2.xy, v8\n"
#define TEX01                                                                                                \
    "mov oT0.xy, v7\n"                                                                                       \
    "mov oT1.xy, v8\n"
// Fixes the layout that the lighting pixel shaders expect: t0 the normal map, t1 the light vector,
// t2 the half vector and t3 the base texture. Must follow the blocks that finish r3 and r6. The
// argument picks which texture pair of the vertex addresses the base texture.
#define TEX_LH(last)                                                                                         \
    "mov oT0.xy, v7\n"                                                                                       \
    "mov oT1.xyz, r3\n"                                                                                      \
    "mov oT2.xyz, r6\n"                                                                                      \
    "mov oT3.xy, " last "\n"
#define TEX_LH0 TEX_LH("v7")
#define TEX_LH1 TEX_LH("v8")
#define TEX_L                                                                                                \
    "mov oT0.xy, v7\n"                                                                                       \
    "mov oT1.xyz, r3\n"
// FOG and FOG2 share start and offset and differ only in slope, c20.y or c20.w, so two kinds of
// pass can fade at different rates.
#define FOG FOG_OF("v0", "y")
#define FOG2 FOG_OF("v0", "w")

// ---- skinned blocks ------------------------------------------------------------
// One bone's share of the position: three rows at c[32 + offset].
#define BONE(offset, op)                                                                                     \
    "mov a0.x, " offset "\n"                                                                                 \
    "dp4 r1.x, v0, c[a0.x+32]\n"                                                                             \
    "dp4 r1.y, v0, c[a0.x+33]\n"                                                                             \
    "dp4 r1.z, v0, c[a0.x+34]\n"                                                                             \
    op
// D3DCOLOR data arrives as red, green, blue, alpha while its bytes lie blue first, so .zyxw puts
// the four indices back in memory order. They also arrive divided by 255, and c9.x has to bring
// them back to register offsets; moving a value to a0.x rounds down, so a product slightly too
// small would pick the register before. Stored weights are three, and the fourth is 1 minus their
// sum: 0.5, 0.3 and 0.1 leave 0.1. The position blends four bones, but the normal follows only the
// first and is not normalised.
#define SKIN4                                                                                                \
    "mul r9, v2.zyxw, c9.x\n"                                                                                \
    "mov r8.xyz, v1\n"                                                                                       \
    "dp3 r8.w, v1, c9.y\n"                                                                                   \
    "sub r8.w, c9.y, r8.w\n"                                                                                 \
    BONE("r9.x", "mul r10.xyz, r1, r8.x\n")                                                                  \
    BONE("r9.y", "mad r10.xyz, r1, r8.y, r10\n")                                                             \
    BONE("r9.z", "mad r10.xyz, r1, r8.z, r10\n")                                                             \
    BONE("r9.w", "mad r10.xyz, r1, r8.w, r10\n")                                                             \
    "mov r10.w, c9.y\n"                                                                                      \
    "mov a0.x, r9.x\n"                                                                                       \
    "dp3 r11.x, v3, c[a0.x+32]\n"                                                                            \
    "dp3 r11.y, v3, c[a0.x+33]\n"                                                                            \
    "dp3 r11.z, v3, c[a0.x+34]\n"                                                                            \
    "dp4 oPos.x, r10, c0\n"                                                                                  \
    "dp4 oPos.y, r10, c1\n"                                                                                  \
    "dp4 oPos.z, r10, c2\n"                                                                                  \
    "dp4 oPos.w, r10, c3\n"
// Sets r7 instead of adding to it, so it must be the first of the lighting blocks. A face turned
// from the sun has its dot clamped to 0 and keeps just the hemisphere colour. HEMI_OF may write to
// r2, its own scratch register, because the result is its last instruction.
#define SKIN_SUN_AMB                                                                                         \
    "dp3 r1.x, r11, -c16\n"                                                                                  \
    "max r1.x, r1.x, c10.x\n"                                                                                \
    "mul r7, r1.x, c15\n"                                                                                    \
    HEMI_OF("r2", "r11.y")                                                                                   \
    "add r7, r7, r2\n"
// r1 runs from the light to the vertex, so it is dotted with the negated normal. The clamp comes
// before the attenuation and the colour, otherwise a light behind the surface would take light out
// of r7.
#define SKIN_POINT(pos, colour, att)                                                                         \
    "sub r1.xyz, r10, " pos "\n"                                                                             \
    "dp3 r1.w, r1, r1\n"                                                                                     \
    "rsq r2.w, r1.w\n"                                                                                       \
    ATTEN(att)                                                                                               \
    "mul r1.xyz, r1, r2.w\n"                                                                                 \
    "dp3 r1.x, r1, -r11\n"                                                                                   \
    "max r1.x, r1.x, c10.x\n"                                                                                \
    "mul r1.x, r1.x, r2.x\n"                                                                                 \
    "mad r7, " colour ", r1.x, r7\n"
// Each light takes three registers in a row: position, colour, then attenuation terms. Light 0
// uses the same c21 to c23 as the segmented blocks.
#define SKIN_POINT0 SKIN_POINT("c21", "c22", "c23")
#define SKIN_POINT1 SKIN_POINT("c24", "c25", "c26")
#define SKIN_POINT2 SKIN_POINT("c27", "c28", "c29")
// dst = src turned into the space of bone k2 (its transposed rows).
#define INTO_BONE2(dst, src)                                                                                 \
    "mov a0.x, r9.z\n"                                                                                       \
    "mul " dst ".xyz, " src ".x, c[a0.x+32]\n"                                                               \
    "mad " dst ".xyz, " src ".y, c[a0.x+33], " dst "\n"                                                      \
    "mad " dst ".xyz, " src ".z, c[a0.x+34], " dst "\n"
// Lighting is done in the space of one bone, the one in the third index, so that a pixel's normal
// needs no skinning. That index must therefore name a loaded bone in every vertex, even where its
// weight is 0. There is no NORM here, so the length depends on the bone rows and on c14.
#define SKIN_SUN_BONE                                                                                        \
    "mov r1.xyz, -c16\n"                                                                                     \
    INTO_BONE2("r3", "r1")                                                                                   \
    "mul r3.xyz, r3, c14\n"
// The register after a bone's three rows, c[32 + offset + 3], holds the light's position in that
// bone's space here, so it can be compared with the unskinned v0. The caller has to load it per
// bone and per light. The distance is measured after the multiplication by c14, so c14 should hold
// only signs if the attenuation is to match the real distance.
#define SKIN_POINT_BONE                                                                                      \
    "mov a0.x, r9.z\n"                                                                                       \
    "mov r1.xyz, c[a0.x+35]\n"                                                                               \
    "sub r1.xyz, r1, v0\n"                                                                                   \
    "mul r1.xyz, r1, c14\n"                                                                                  \
    "dp3 r1.w, r1, r1\n"                                                                                     \
    "rsq r2.w, r1.w\n"                                                                                       \
    ATTEN("c23")                                                                                             \
    "mul r3.xyz, r1, r2.w\n"                                                                                 \
    "mov r3.w, r2.x\n"
// Uses the skinned position r10, so the bone palette must lead to the same space in which c17 and
// the light positions are given.
#define SKIN_EYE                                                                                             \
    "sub r5.xyz, c17, r10\n"                                                                                 \
    NORM("r5", "r4.w")
// Adds the directions to the eye and to the sun in world space first and turns the sum into the
// bone's space once, which saves turning both. Needs SKIN_EYE.
#define SKIN_HALF_BONE                                                                                       \
    "sub r1.xyz, r5, c16\n"                                                                                  \
    INTO_BONE2("r6", "r1")                                                                                   \
    "mul r6.xyz, r6, c14\n"                                                                                  \
    NORM("r6", "r4.w")
// The second row of the bone matrix is what INTO_BONE2 would give for (0, 1, 0), so this is the
// world's up direction seen from the bone. It goes into r6 so that TEX_LH0 sends it out as t2,
// where kPointDot looks for it.
#define SKIN_ROW_B                                                                                           \
    "mov a0.x, r9.z\n"                                                                                       \
    "mov r1.xyz, c[a0.x+33]\n"                                                                               \
    "mul r6.xyz, r1, c14\n"
// r3 already points towards the light in the bone's space, so only the eye vector is converted and
// the two are added. Runs after SKIN_POINT_BONE and SKIN_EYE, since it reads what both leave
// behind.
#define SKIN_HALF_POINT_BONE                                                                                 \
    INTO_BONE2("r6", "r5")                                                                                   \
    "mul r6.xyz, r6, c14\n"                                                                                  \
    "add r6.xyz, r6, r3\n"                                                                                   \
    NORM("r6", "r4.w")
// Here the register after the bone's rows is read as a direction, the way the light travels, and
// not as a position as in the point blocks. Its content must match the kind of shader that is set.
// The unskinned T, B and N already lie in the bone's space, so no world step is needed.
#define SKIN_SUN_TAN                                                                                         \
    "mov a0.x, r9.z\n"                                                                                       \
    "mov r1.xyz, c[a0.x+35]\n"                                                                               \
    "dp3 r3.x, r1, -v9\n"                                                                                    \
    "dp3 r3.y, r1, v10\n"                                                                                    \
    "dp3 r3.z, r1, -v3\n"                                                                                    \
    NORM("r3", "r4.w")
// The vector runs from the vertex to the light, opposite to the one in SKIN_SUN_TAN, so all three
// axis signs are opposite too and r3 ends up with the same meaning. A light straight along N gives
// r3.z = 1 in both. r1.w is taken before the change of frame, so the attenuation uses the distance
// in the bone's space.
#define SKIN_POINT_TAN                                                                                       \
    "mov a0.x, r9.z\n"                                                                                       \
    "mov r4.xyz, c[a0.x+35]\n"                                                                               \
    "sub r4.xyz, r4, v0\n"                                                                                   \
    "dp3 r1.w, r4, r4\n"                                                                                     \
    "rsq r2.w, r1.w\n"                                                                                       \
    ATTEN("c23")                                                                                             \
    "dp3 r3.x, r4, v9\n"                                                                                     \
    "dp3 r3.y, r4, -v10\n"                                                                                   \
    "dp3 r3.z, r4, v3\n"                                                                                     \
    NORM("r3", "r4.w")                                                                                       \
    "mov r3.w, r2.x\n"
// Works out the eye vector itself and does not need SKIN_EYE. The axis signs make r4 the negated
// eye direction, so r3 - r4 is really a sum. r3 must be ready and of unit length, or the half
// vector leans to one side. r4.w can be the scratch for r4 because NORM writes only xyz.
#define SKIN_HALF_TAN                                                                                        \
    "sub r1.xyz, c17, r10\n"                                                                                 \
    INTO_BONE2("r2", "r1")                                                                                   \
    "dp3 r4.x, r2, -v9\n"                                                                                    \
    "dp3 r4.y, r2, v10\n"                                                                                    \
    "dp3 r4.z, r2, -v3\n"                                                                                    \
    NORM("r4", "r4.w")                                                                                       \
    "sub r6.xyz, r3, r4\n"                                                                                   \
    NORM("r6", "r4.w")
#define SKIN_HEMI HEMI_OF("oD1", "r11.y")
#define SKIN_RAMP                                                                                            \
    "mov a0.x, r9.z\n"                                                                                       \
    "mov r1.xyz, c[a0.x+35]\n"                                                                               \
    "dp3 r1.x, r1, -v3\n"                                                                                    \
    "mul r1.x, r1.x, c13.x\n"                                                                                \
    "add r1.x, r1.x, c13.y\n"                                                                                \
    "max r1.x, r1.x, c10.x\n"                                                                                \
    "min r1.x, r1.x, c10.z\n"                                                                                \
    "mul oD0.xyz, r1.x, c15\n"                                                                               \
    "mov oD0.w, c18.w\n"
// Unlike the other layouts, t0 carries the skinned normal itself and not texture coordinates; the
// base coordinates go to t3. r6 has to be finished before this block.
#define TEX_NORMAL                                                                                           \
    "mov oT0.xyz, r11\n"                                                                                     \
    "mov oT1.xyz, -c16\n"                                                                                    \
    "mov oT2.xyz, r6\n"                                                                                      \
    "mov oT3.xy, v7\n"
// r10.w was set to 1 in SKIN4, so the dot with c2 again equals oPos.z. For skinned shaders c0 to
// c3 start from the blended position, while for segmented ones they start from the raw vertex, so
// the caller loads a different matrix for each kind.
#define SKIN_FOG FOG_OF("r10", "y")
#define SKIN_FOG2 FOG_OF("r10", "w")
// clang-format on

namespace {

// clang-format off
const char kSegSunPackedFog2[] = VS_HEAD TRANSFORM FRAME SUN_T PACK HEMI FOG2 TEX00;
// The light vector comes from straight above and oD1 is the constant c8, so neither the sun
// direction nor the hemisphere colours affect this shader.
const char kSegUpPacked[] = VS_HEAD TRANSFORM FRAME UP_T PACK SPEC_C8 FOG2 TEX00;
// SUN_T can run before EYE because EYE leaves r3 alone. HALF_SUN_T must come after EYE, and the
// texture block after both vectors are done. The shaders that follow with a 2 in the name differ
// just in the texture pair used for t3.
const char kSegSunHalf[] = VS_HEAD TRANSFORM FRAME SUN_T EYE HALF_SUN_T TEX_LH0 SUN_COLOUR SPEC_ONE FOG2;
const char kSegSunHalf2[] = VS_HEAD TRANSFORM FRAME SUN_T EYE HALF_SUN_T TEX_LH1 SUN_COLOUR SPEC_ONE FOG2;
// POINT_T and not POINT_T_ATT: the vector keeps its length for the normal and half vector work,
// and the fading goes into the colour through r3.w.
const char kSegPointHalf[] =
    VS_HEAD TRANSFORM FRAME POINT_T EYE HALF_POINT_T HALF_SCALE_X TEX_LH0 LIGHT_COLOUR_ATT SPEC_ONE FOG2;
const char kSegPointHalf2[] =
    VS_HEAD TRANSFORM FRAME POINT_T EYE HALF_POINT_T HALF_SCALE_X TEX_LH1 LIGHT_COLOUR_ATT SPEC_ONE FOG2;
// The attenuation is already in the vector's length, so plain PACK is right. PACK_ATT would read
// r3.w, which POINT_T_ATT leaves unset.
const char kSegPointPacked[] = VS_HEAD TRANSFORM FRAME POINT_T_ATT PACK SPEC_LIGHT_COLOUR FOG2 TEX00;
// No FRAME block, because the normal map is taken to be in object space and the sun is brought
// there instead. Tangents in the vertex are not read.
const char kSegObjSunPacked[] = VS_HEAD TRANSFORM SUN_OBJ PACK HEMI FOG2 TEX00;
const char kSegObjSunHalf[] = VS_HEAD TRANSFORM SUN_OBJ EYE HALF_SUN_OBJ TEX_LH0 SUN_COLOUR SPEC_ONE FOG2;
// RANGE_TEX comes last and writes t2, while TEX_L fills t0 and t1. Its reuse of r0 and r4 is
// harmless there, as nothing after it reads them.
const char kSegPointRange[] = VS_HEAD TRANSFORM FRAME POINT_T DIFF_ATT SPEC_LIGHT_COLOUR FOG2 TEX_L RANGE_TEX;
const char kSegSunPacked[] = VS_HEAD TRANSFORM FRAME SUN_T PACK HEMI FOG TEX00;
const char kSegSunPacked3[] = VS_HEAD TRANSFORM FRAME SUN_T PACK HEMI FOG TEX001;
const char kSegGrey[] = VS_HEAD TRANSFORM FOG DIFF_HALF SPEC_ZERO TEX01;
// ONE has to precede POINT_DIFFUSE, which adds to r7, and DIFF_R7 has to follow. DIFF_R7 also
// replaces the zero that DIFF_ZERO wrote to oD0. The texture coordinates come wholly from the
// projections, not from the vertex.
const char kSegProjected[] = VS_HEAD TRANSFORM FOG DIFF_ZERO SPEC_ZERO PROJECT2 ONE POINT_DIFFUSE DIFF_R7;
// Writes neither colours nor fog, so it suits a pixel shader that reads no colour register, such
// as kBumpLookup2D.
const char kSegSunHalfNoColour[] = VS_HEAD TRANSFORM FRAME EYE HALF_SUN_T SUN_T TEX_LH1;
// FOG sits between EYE and EYE_W and uses only r1.x, so the eye vector in r5 survives until it is
// sent out.
const char kSegEnvBump[] = VS_HEAD TRANSFORM FRAME_ROWS EYE FOG EYE_W;
const char kSegFresnel[] = VS_HEAD TRANSFORM FOG FRESNEL SPEC_ZERO TEX01;

// The four shaders from here differ in how many point lights they add, 0 to 3. Light count is
// fixed in the text because vs.1.1 has no branches or loops.
const char kSkinSun[] = VS_HEAD SKIN4 SKIN_SUN_AMB DIFF_R7 SKIN_FOG TEX01;
const char kSkinSun1[] = VS_HEAD SKIN4 SKIN_SUN_AMB SKIN_POINT0 DIFF_R7 SKIN_FOG TEX01;
const char kSkinSun2[] = VS_HEAD SKIN4 SKIN_SUN_AMB SKIN_POINT0 SKIN_POINT1 DIFF_R7 SKIN_FOG TEX01;
const char kSkinSun3[] =
    VS_HEAD SKIN4 SKIN_SUN_AMB SKIN_POINT0 SKIN_POINT1 SKIN_POINT2 DIFF_R7 SKIN_FOG TEX01;
const char kSkinGrey[] = VS_HEAD SKIN4 DIFF_HALF SPEC_ZERO SKIN_FOG TEX01;
const char kSkinBoneSunPacked[] = VS_HEAD SKIN4 SKIN_SUN_BONE PACK SKIN_HEMI SKIN_FOG2 TEX00;
const char kSkinBonePointPacked[] = VS_HEAD SKIN4 SKIN_POINT_BONE PACK_ATT SPEC_LIGHT_COLOUR SKIN_FOG2 TEX00;
// Two entries of kVertexShaders point at this one array, and gpm_BuildVertexShaders recognises
// them by the shared address.
const char kSkinNormalHalf[] = VS_HEAD SKIN4 SKIN_EYE SKIN_HALF_BONE TEX_NORMAL SUN_COLOUR SPEC_ONE SKIN_FOG;
// t2 carries the bone's up direction where the shader after it carries a half vector. A pixel
// shader that computes highlights from t2 must not be paired with this one.
const char kSkinBoneSunRow[] = VS_HEAD SKIN4 SKIN_SUN_BONE SKIN_ROW_B TEX_LH0 SUN_COLOUR SPEC_ONE SKIN_FOG;
const char kSkinBoneSunHalf[] =
    VS_HEAD SKIN4 SKIN_SUN_BONE SKIN_EYE SKIN_HALF_BONE TEX_LH0 SUN_COLOUR SPEC_ONE SKIN_FOG;
const char kSkinBonePointHalf[] =
    VS_HEAD SKIN4 SKIN_POINT_BONE SKIN_EYE SKIN_HALF_POINT_BONE TEX_LH0 LIGHT_COLOUR_ATT SPEC_ONE SKIN_FOG;
// This shader and the three after it read v9 and v10, so they need the layout with tangents, that
// is the handle with tangent = 1.
const char kSkinTanSunPacked[] = VS_HEAD SKIN4 SKIN_SUN_TAN PACK SKIN_HEMI SKIN_FOG2 TEX00;
const char kSkinTanPointPacked[] = VS_HEAD SKIN4 SKIN_POINT_TAN PACK_ATT SPEC_LIGHT_COLOUR SKIN_FOG2 TEX00;
// oD0 gets the ramped sun colour per vertex and oD1 the hemisphere light, so the pixel shader with
// it should take its ambient from v1. Both r3 and r6 are already sent out before the ramp reuses
// r1.
const char kSkinTanSunHalfRamp[] =
    VS_HEAD SKIN4 SKIN_SUN_TAN SKIN_HALF_TAN TEX_LH0 SKIN_RAMP SKIN_HEMI SKIN_FOG;
const char kSkinTanPointHalf[] =
    VS_HEAD SKIN4 SKIN_POINT_TAN SKIN_HALF_TAN TEX_LH0 LIGHT_COLOUR_ATT SPEC_ONE SKIN_FOG;
// clang-format on

// Pixel shaders. Normal and vector maps hold -1..1 as 0..1 and are read with
// _bx2; "2 x (...)" results use the _x2 modifier.
const char kBumpDiffuse[] = "ps.1.1\n"
                            "tex t0\n"
                            "tex t1\n"
                            "dp3_sat r0, t0_bx2, v0_bx2\n"
                            "mad r0, r0, c4, v1\n"
                            "mul_x2 r0.rgb, r0, t1\n"
                            "+mov r0.a, t1.a\n";
// The doubling belongs to the detail map here: a detail texel of 0.5 leaves the lit base as it is,
// darker ones darken and brighter ones brighten. Alpha goes through the same arithmetic as colour
// and is not copied from the base texture.
const char kBumpDiffuseDetail[] = "ps.1.1\n"
                                  "tex t0\n"
                                  "tex t1\n"
                                  "tex t2\n"
                                  "dp3_sat r0, t0_bx2, v0_bx2\n"
                                  "mad r0, r0, c4, v1\n"
                                  "mul r0, r0, t1\n"
                                  "mul_x2 r0, r0, t2\n";
// The light vector comes from a texture looked up with t1, so it keeps its length between
// vertices, which an interpolated colour would not. t0, t1 and t2 match what kSegPointRange sends
// out. Output alpha is the alpha of that lookup texture.
const char kBumpNormalised[] = "ps.1.1\n"
                               "tex t0\n"
                               "tex t1\n"
                               "tex t2\n"
                               "dp3_sat r0, t0_bx2, t1_bx2\n"
                               "mul r0, r0, v0\n"
                               "mul r0.rgb, r0, t2\n"
                               "+mov r0.a, t1.a\n";
// The two texm3x2 instructions dot the texel normal with the vectors in t1 and t2 and use the
// results as u and v, so stage 2 is a table of diffuse across and highlight down. Its colour times
// the base plus its squared alpha is the result: an alpha of 0.5 adds 0.25. Adding c0, which is
// zero, just copies t2.
const char kBumpLookup2D[] = "ps.1.1\n"
                             "def c0, 0.0, 0.0, 0.0, 0.0\n"
                             "tex t0\n"
                             "texm3x2pad t1, t0_bx2\n"
                             "texm3x2tex t2, t0_bx2\n"
                             "tex t3\n"
                             "add r0, t2, c0\n"
                             "mul r1, t2.a, t2.a\n"
                             "mad r0, r0, t3, r1\n";
// The three texm3x3 instructions turn the texel normal into world space with the rows from
// FRAME_ROWS, reflect the eye vector from their w components and sample stage 3 with the
// reflection. Stages 1 and 2 only supply coordinates, so textures bound there are not sampled.
#define ENV_BUMP_HEAD                                                                                        \
    "ps.1.1\n"                                                                                               \
    "tex t0\n"                                                                                               \
    "texm3x3pad t1, t0_bx2\n"                                                                                \
    "texm3x3pad t2, t0_bx2\n"                                                                                \
    "texm3x3vspec t3, t0_bx2\n"
const char kEnvBumpTinted[] = ENV_BUMP_HEAD "mul r0, t3, c4\n";
const char kEnvBump[] = ENV_BUMP_HEAD "mov r0, t3\n";
// The .a selector copies alpha into all channels, so colour shows the map's alpha as grey.
const char kAlphaOnly[] = "ps.1.1\n"
                          "tex t0\n"
                          "mov r0, t0.a\n";
// A face's sky light: t2 is the world's up in the bone's frame, so the
// normal map's dot with it, taken from -1..1 to 0..1, blends the hemisphere's
// lower (c7) and upper (c6) colours, both less the ambient, which c5 adds
// back: a face turned away from the sun is lit as the rest of the body is
// from that side. (Ambient plus the dot times the upper colour alone left a
// face upright or turned down black wherever the ambient is dark.)
const char kPointDot[] = "ps.1.1\n"
                         "def c0, 0.5, 0.5, 0.5, 0.5\n"
                         "tex t0\n"
                         "tex t2\n"
                         "tex t3\n"
                         "dp3 r0, t0_bx2, t2_bx2\n"
                         "mad r1, r0, c0, c0\n"
                         "lrp r0, r1, c6, c7\n"
                         "add r0, r0, c5\n"
                         "mul_x2 r0.rgb, r0, t3\n"
                         "+mov r0.a, v0.a\n";
// d = sat(n . l) in r0.rgb, s = sat(n . h) raised to the 8th in r1.a,
// then 2 (t3 k + (d t3 + s gloss) v0) with k the ambient term.
#define PER_PIXEL_SPEC(ambient)                                                                              \
    "ps.1.1\n"                                                                                               \
    "tex t0\n"                                                                                               \
    "tex t1\n"                                                                                               \
    "tex t2\n"                                                                                               \
    "tex t3\n"                                                                                               \
    "dp3_sat r1, t0_bx2, t2_bx2\n"                                                                           \
    "dp3_sat r0.rgb, t0_bx2, t1_bx2\n"                                                                       \
    "+mul r1.a, r1.a, r1.a\n"                                                                                \
    "mul r0.rgb, r0, t3\n"                                                                                   \
    "+mul r1.a, r1.a, r1.a\n"                                                                                \
    "mul r1.rgb, t3, " ambient "\n"                                                                          \
    "+mul r1.a, r1.a, r1.a\n"                                                                                \
    "mad r0.rgb, r1.a, t3.a, r0\n"                                                                           \
    "mul r0.rgb, r0, v0\n"                                                                                   \
    "add_x2 r0.rgb, r1, r0\n"                                                                                \
    "+mov r0.a, v0.a\n"
// The highlight is squared three times in the alpha half of paired instructions, beside colour
// work that had to be done anyway. A dot of 0.9 becomes 0.81, then about 0.66, then about 0.43.
// Ambient is one constant for the whole draw.
const char kPerPixelSpec[] = PER_PIXEL_SPEC("c5");
// Takes the ambient per vertex, so the vertex shader must put ambient light in oD1, as SKIN_HEMI
// does. With SPEC_ONE the ambient would be 1 everywhere.
const char kPerPixelSpecV1[] = PER_PIXEL_SPEC("v1");
// lrp picks the lookup axis by the base alpha: x at 0, z at 1.
#define LOOKUP_HEAD                                                                                          \
    "def c1, 1.0, 0.0, 0.0, 0.0\n"                                                                           \
    "def c2, 0.0, 0.0, 1.0, 0.0\n"                                                                           \
    "tex t0\n"                                                                                               \
    "texm3x2pad t1, t0_bx2\n"                                                                                \
    "texm3x2tex t2, t0_bx2\n"                                                                                \
    "tex t3\n"                                                                                               \
    "lrp r0, t3.a, c2, c1\n"                                                                                 \
    "dp3_sat r0, r0, t2\n"                                                                                   \
    "mul r0, r0, t3.a\n"
// clang-format off
const char kBumpLookupSpec[] = "ps.1.1\n"
                               LOOKUP_HEAD
                               "mad r0, t3, t2.a, r0\n"
                               "mul r0, r0, v0\n"
                               "mad_x2 r0.rgb, t3, c5, r0\n"
                               "+mov r0.a, v0.a\n";
// r1 stands for the base texel with its colour replaced by c4.
const char kBumpLookupTinted[] = "ps.1.1\n"
                                 "def c0, 0.5, 0.5, 0.5, 1.0\n"
                                 "def c3, 0.5, 0.5, 0.5, 0.0\n"
                                 "def c4, 0.1, 0.1, 0.4, 1.0\n"
                                 LOOKUP_HEAD
                                 "mul_x2 r0, r0, c3\n"
                                 "mov r1.rgb, c4\n"
                                 "+mov r1.a, t3.a\n"
                                 "mad r0, r1, t2.a, r0\n"
                                 "mul_x2 r0, r0, v0\n"
                                 "mad r0, r1, c0, r0\n";
// clang-format on
const char kPointDiffuse[] = "ps.1.1\n"
                             "tex t0\n"
                             "tex t1\n"
                             "tex t3\n"
                             "dp3_sat r0, t0_bx2, t1_bx2\n"
                             "mad r0, r0, v0, c5\n"
                             "mul_x2 r0, r0, t3\n";

// clang-format off
#define SEG(name, text) { name, text, { GPM_DECL_SEG_TANGENT, -1 } }
// One text is created against two layouts, first without tangents and then with them, the same
// order as the tangent argument of gpm_VertexShaderHandle. SEG has just one layout, and -1 marks
// an unused place.
#define SKIN(name, text) { name, text, { GPM_DECL_SKINNED_SHADER, GPM_DECL_SKIN_TANGENT_SHADER } }
// Pixel shaders have no vertex layout, so both places are -1.
#define PS(name, text) { name, text, { -1, -1 } }
// clang-format on

const GpmShaderText kVertexShaders[GPM_VS_COUNT] = {
    SEG("vsSegSunPackedFog2", kSegSunPackedFog2),
    SEG("vsSegUpPacked", kSegUpPacked),
    SEG("vsSegSunHalf", kSegSunHalf),
    SEG("vsSegSunHalf2", kSegSunHalf2),
    SEG("vsSegPointHalf", kSegPointHalf),
    SEG("vsSegPointHalf2", kSegPointHalf2),
    SEG("vsSegPointPacked", kSegPointPacked),
    SEG("vsSegObjSunPacked", kSegObjSunPacked),
    SEG("vsSegObjSunHalf", kSegObjSunHalf),
    SEG("vsSegPointRange", kSegPointRange),
    SEG("vsSegSunPacked", kSegSunPacked),
    SEG("vsSegSunPacked3", kSegSunPacked3),
    SEG("vsSegGrey", kSegGrey),
    SEG("vsSegProjected", kSegProjected),
    SEG("vsSegSunHalfNoColour", kSegSunHalfNoColour),
    SEG("vsSegEnvBump", kSegEnvBump),
    SEG("vsSegFresnel", kSegFresnel),
    SKIN("vsSkinSun", kSkinSun),
    SKIN("vsSkinSun1", kSkinSun1),
    SKIN("vsSkinSun2", kSkinSun2),
    SKIN("vsSkinSun3", kSkinSun3),
    SKIN("vsSkinGrey", kSkinGrey),
    SKIN("vsSkinBoneSunPacked", kSkinBoneSunPacked),
    SKIN("vsSkinBonePointPacked", kSkinBonePointPacked),
    SKIN("vsSkinNormalHalf", kSkinNormalHalf),
    SKIN("vsSkinNormalHalfB", kSkinNormalHalf),
    SKIN("vsSkinBoneSunRow", kSkinBoneSunRow),
    SKIN("vsSkinBoneSunHalf", kSkinBoneSunHalf),
    SKIN("vsSkinBonePointHalf", kSkinBonePointHalf),
    SKIN("vsSkinTanSunPacked", kSkinTanSunPacked),
    SKIN("vsSkinTanPointPacked", kSkinTanPointPacked),
    SKIN("vsSkinTanSunHalfRamp", kSkinTanSunHalfRamp),
    SKIN("vsSkinTanPointHalf", kSkinTanPointHalf),
};

// The position in the table is the shader's index in every lookup and in s_ps, so the order must
// match the GPM_PS_ values. A missing entry would still compile, leaving a null text at the end
// that Assemble would pass to strlen.
const GpmShaderText kPixelShaders[GPM_PS_COUNT] = {
    PS("psBumpDiffuse", kBumpDiffuse),
    PS("psBumpDiffuseDetail", kBumpDiffuseDetail),
    PS("psBumpNormalised", kBumpNormalised),
    PS("psBumpLookup2D", kBumpLookup2D),
    PS("psEnvBumpTinted", kEnvBumpTinted),
    PS("psEnvBump", kEnvBump),
    PS("psAlphaOnly", kAlphaOnly),
    PS("psPointDot", kPointDot),
    PS("psPerPixelSpec", kPerPixelSpec),
    PS("psPerPixelSpecV1", kPerPixelSpecV1),
    PS("psBumpLookupSpec", kBumpLookupSpec),
    PS("psBumpLookupTinted", kBumpLookupTinted),
    PS("psPointDiffuse", kPointDiffuse),
};

// Vertex layouts: position, (weights, indices,) normal, two texture pairs,
// (tangent, binormal).
#define DECL_SEG_BASE D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3)
// The register numbers are not free. In a layout without a shader function, Direct3D 8 gives them
// a fixed meaning: 0 is position, 1 blend weights, 2 blend indices, 3 normal, and 7 and 8 the
// first two texture coordinate sets. The shader texts read the same numbers as v0, v7 and so on.
#define DECL_UV D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_REG(8, D3DVSDT_FLOAT2)
#define DECL_TANGENTS D3DVSD_REG(9, D3DVSDT_FLOAT3), D3DVSD_REG(10, D3DVSDT_FLOAT3)
// Only the type of the index element varies. Three weights are stored for four bones, and the last
// one follows from the others.
#define DECL_SKIN(indexType)                                                                                 \
    D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, indexType),                  \
        D3DVSD_REG(3, D3DVSDT_FLOAT3)

// The order of elements is their order in memory. Here that makes 12 + 12 + 8 + 8 + 12 + 12 = 64
// bytes per vertex.
const DWORD kDeclSegTangent[] = { D3DVSD_STREAM(0), DECL_SEG_BASE, DECL_UV, DECL_TANGENTS, D3DVSD_END() };
// D3DCOLOR hands the four index bytes to the shader as fractions of 255, which SKIN4 then scales
// back. A vertex takes 12 + 12 + 4 + 12 + 8 + 8 = 56 bytes.
const DWORD kDeclSkinnedShader[] = { D3DVSD_STREAM(0), DECL_SKIN(D3DVSDT_D3DCOLOR), DECL_UV, D3DVSD_END() };
const DWORD kDeclSkinTangentShader[]
    = { D3DVSD_STREAM(0), DECL_SKIN(D3DVSDT_D3DCOLOR), DECL_UV, DECL_TANGENTS, D3DVSD_END() };
// Fixed-function indexed blending wants whole indices, hence UBYTE4. Both index types take four
// bytes at the same place, so one vertex buffer fits the shader layout and this one alike.
const DWORD kDeclSkinnedFixed[] = { D3DVSD_STREAM(0), DECL_SKIN(D3DVSDT_UBYTE4), DECL_UV, D3DVSD_END() };
const DWORD kDeclSkinTangentFixed[]
    = { D3DVSD_STREAM(0), DECL_SKIN(D3DVSDT_UBYTE4), DECL_UV, DECL_TANGENTS, D3DVSD_END() };

// Indexed by the GPM_DECL_ values, so the order here must follow theirs.
const DWORD* const kDeclarations[GPM_DECL_COUNT] = {
    kDeclSegTangent,
    kDeclSkinnedShader,
    kDeclSkinTangentShader,
    kDeclSkinnedFixed,
    kDeclSkinTangentFixed,
};

} // namespace

// Works without a device, since the tables are constant. The pointer stays valid for the whole
// run, and an index out of range gives null.
const GpmShaderText* gpm_VertexShaderText(int32_t which)
{
    return which >= 0 && which < GPM_VS_COUNT ? &kVertexShaders[which] : nullptr;
}

const GpmShaderText* gpm_PixelShaderText(int32_t which)
{
    return which >= 0 && which < GPM_PS_COUNT ? &kPixelShaders[which] : nullptr;
}

const DWORD* gpm_Declaration(int32_t which)
{
    return which >= 0 && which < GPM_DECL_COUNT ? kDeclarations[which] : nullptr;
}

// Adds up the sizes of the elements in the token list, so the stride cannot drift away from the
// layout. The sum is the true stride because each layout uses one stream and has no gaps. An
// unknown index gives 0.
int32_t gpm_DeclarationStride(int32_t which)
{
    const DWORD* t = gpm_Declaration(which);
    if (!t) return 0;
    int32_t bytes = 0;
    for (; *t != D3DVSD_END(); t++) {
        // The top three bits of a token tell its kind. The leading stream selector takes up no
        // vertex memory and is passed over.
        if ((*t >> D3DVSD_TOKENTYPESHIFT) != D3DVSD_TOKEN_STREAMDATA) continue;
        // Bits 16 to 19 of an element token hold its data type.
        switch ((*t >> 16) & 0xF) {
        case D3DVSDT_FLOAT2:
            bytes += 8;
            break;
        case D3DVSDT_FLOAT3:
            bytes += 12;
            break;
        // Right for D3DCOLOR and UBYTE4, the other types used in these layouts. A wider type such
        // as FLOAT4 would need a case of its own.
        default:
            bytes += 4;
            break; // the packed index bytes
        }
    }
    return bytes;
}

// ---- the shaders on the device -----------------------------------------------------------

namespace {

// Starts out zeroed, which reads as no hardware support at all: vertex shaders would be made for
// software and pixel shaders would be skipped.
ModelCaps s_shaderCaps;
// Second index: 0 is the layout without tangents for skinned shaders and the single layout for
// segmented ones; 1 is the skinned layout with tangents. Segmented shaders leave 1 at zero.
DWORD s_vs[GPM_VS_COUNT][2];
DWORD s_ps[GPM_PS_COUNT];
// Handles for layouts used without a shader function. The two skinned shader layouts never get one
// here, because they are only created together with a function.
DWORD s_decl[GPM_DECL_COUNT];
int s_software;

// The caller owns the returned buffer and must release it. Null means the text did not assemble;
// no error text is asked for.
ID3DXBuffer* Assemble(const char* text)
{
    ID3DXBuffer* code = nullptr;
    if (D3DXAssembleShader(text, (UINT)strlen(text), 0, nullptr, &code, nullptr) != D3D_OK) return nullptr;
    return code;
}

// A null function makes a handle for the fixed-function pipeline with the given layout. Failure is
// returned as 0, the value the rest of the code takes for no shader.
DWORD CreateVs(IDirect3DDevice8* dev, int32_t declaration, const DWORD* function, DWORD usage)
{
    DWORD handle = 0;
    if (dev->CreateVertexShader(gpm_Declaration(declaration), function, &handle, usage) != D3D_OK) return 0;
    return handle;
}

} // namespace

// Must be called before the build functions, which read the stored result and do not query the
// device themselves.
void gpm_ReadShaderCaps(uint32_t resetFlags)
{
    gpm_ReadCaps(resetFlags, &s_shaderCaps);
}

const ModelCaps* gpm_ShaderCaps()
{
    return &s_shaderCaps;
}

// Clears the handle arrays without deleting what they held, so gpm_DeleteVertexShaders has to run
// before a rebuild. Shaders that fail to assemble or to be created keep a zero handle, and the
// others are still made.
void gpm_BuildVertexShaders()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    // Cleared before the device check, so that without a device every getter returns 0 and not a
    // stale handle.
    memset(s_vs, 0, sizeof s_vs);
    memset(s_decl, 0, sizeof s_decl);
    s_software = 0;
    if (!dev) return;
    const bool hwtl = s_shaderCaps.hardwareTL != 0;
    // Without hardware transform, or with it but no vertex shader support, the shaders run on the
    // processor. No support therefore changes the speed, not the set of shaders.
    s_software = !hwtl || !s_shaderCaps.vertexShaders;
    const DWORD shaderUsage = s_software ? (DWORD)D3DUSAGE_SOFTWAREPROCESSING : 0u;
    // Switches the device to software vertex processing while the software shaders are created. It
    // is set to FALSE at the end whatever it was before.
    if (s_software) dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);

    // The texts are fixed, so the same text assembled once serves both
    // vsSkinNormalHalf handle pairs.
    ID3DXBuffer* code[GPM_VS_COUNT] = {};
    for (int32_t i = 0; i < GPM_VS_COUNT; i++) {
        // Compares addresses, not characters, so only entries naming the same array share code. If
        // the earlier one failed to assemble, its slot is null and the text is tried again.
        for (int32_t j = 0; j < i && !code[i]; j++)
            if (kVertexShaders[j].text == kVertexShaders[i].text && code[j]) {
                code[i] = code[j];
                // Each slot holds its own reference, so the release loop at the end can treat
                // shared and unshared buffers alike.
                code[i]->AddRef();
            }
        if (!code[i]) code[i] = Assemble(kVertexShaders[i].text);
    }
    for (int32_t i = 0; i < GPM_VS_SEGMENTED_COUNT; i++)
        if (code[i]) s_vs[i][0] = CreateVs(dev, GPM_DECL_SEG_TANGENT, (const DWORD*)code[i]->GetBufferPointer(), shaderUsage);
    // Depends on hardware transform alone, not on s_software: a fixed-function layout needs no
    // vertex shader support, so it can stay in hardware when the shaders cannot.
    s_decl[GPM_DECL_SEG_TANGENT] = CreateVs(dev, GPM_DECL_SEG_TANGENT, nullptr, hwtl ? 0u : (DWORD)D3DUSAGE_SOFTWAREPROCESSING);
    // The same function is bound to both skinned layouts, because a vertex shader handle in
    // Direct3D 8 includes its layout. A shader that ignores v9 and v10 can thus draw from either
    // kind of buffer.
    for (int32_t i = GPM_VS_FIRST_SKINNED; i < GPM_VS_COUNT; i++) {
        if (!code[i]) continue;
        const DWORD* function = (const DWORD*)code[i]->GetBufferPointer();
        s_vs[i][0] = CreateVs(dev, GPM_DECL_SKINNED_SHADER, function, shaderUsage);
        s_vs[i][1] = CreateVs(dev, GPM_DECL_SKIN_TANGENT_SHADER, function, shaderUsage);
    }
    // Fixed-function skinning needs the hardware to blend by matrix index, which is a separate
    // capability, so the choice is made apart from the shaders.
    const DWORD fixedSkinUsage = s_shaderCaps.indexedBlending ? 0u : (DWORD)D3DUSAGE_SOFTWAREPROCESSING;
    s_decl[GPM_DECL_SKINNED_FIXED] = CreateVs(dev, GPM_DECL_SKINNED_FIXED, nullptr, fixedSkinUsage);
    s_decl[GPM_DECL_SKIN_TANGENT_FIXED] = CreateVs(dev, GPM_DECL_SKIN_TANGENT_FIXED, nullptr, fixedSkinUsage);
    if (s_software) dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    for (ID3DXBuffer* c : code)
        if (c) c->Release();
}

// There is no software fallback for pixel shaders: without support every handle stays 0 and
// callers have to draw some other way. Like the vertex build, it clears old handles without
// deleting them.
void gpm_BuildPixelShaders()
{
    memset(s_ps, 0, sizeof s_ps);
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || !s_shaderCaps.pixelShaders) return;
    for (int32_t i = 0; i < GPM_PS_COUNT; i++) {
        ID3DXBuffer* code = Assemble(kPixelShaders[i].text);
        // One shader that fails leaves its own handle at 0, and the loop goes on with the rest.
        if (!code) continue;
        DWORD handle = 0;
        if (dev->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &handle) == D3D_OK) s_ps[i] = handle;
        code->Release();
    }
}

// Needs the device that made the handles to be still there; with no device they are just
// forgotten. Each handle is zeroed, so a second call has nothing to delete. s_software keeps the
// value of the last build.
void gpm_DeleteVertexShaders()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    for (auto& pair : s_vs)
        for (DWORD& h : pair) {
            if (h && dev) dev->DeleteVertexShader(h);
            h = 0;
        }
    for (DWORD& h : s_decl) {
        if (h && dev) dev->DeleteVertexShader(h);
        h = 0;
    }
}

// Clears every handle as it goes, so gpm_PixelShaderHandle returns 0 until the next build.
void gpm_DeletePixelShaders()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    for (DWORD& h : s_ps) {
        if (h && dev) dev->DeletePixelShader(h);
        h = 0;
    }
}

// tangent is 0 or 1 and picks the layout. The result is 0 for an index out of range, for a shader
// that could not be built and for a segmented shader with tangent 1, so callers should check it
// before setting a shader.
DWORD gpm_VertexShaderHandle(int32_t which, int32_t tangent)
{
    if (which < 0 || which >= GPM_VS_COUNT || tangent < 0 || tangent > 1) return 0;
    return s_vs[which][tangent];
}

DWORD gpm_PixelShaderHandle(int32_t which)
{
    return which >= 0 && which < GPM_PS_COUNT ? s_ps[which] : 0;
}

// Nonzero only for the segmented layout and the two fixed-function skinned ones, and only if their
// creation worked. The skinned shader layouts give 0 even after a full build.
DWORD gpm_DeclarationHandle(int32_t which)
{
    return which >= 0 && which < GPM_DECL_COUNT ? s_decl[which] : 0;
}

// Reports how the last build made the shaders. A caller drawing with them needs the device in the
// matching vertex processing mode, since the build turns software processing off again when it
// ends.
int gpm_VertexShadersSoftware()
{
    return s_software;
}
