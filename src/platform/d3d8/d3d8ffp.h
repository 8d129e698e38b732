// The fixed-function pipeline as generated GLSL: the vertex layouts that
// flexible vertex formats and vertex declarations describe, the compact key
// of every state that changes the generated code, and the program text for a
// key. Values that can be uniforms (matrices, colours, fog range, alpha
// reference) are not in the key. No OpenGL calls here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d8/d3d8types.h"

struct DeviceState;

enum {
    FFP_STAGES = 8,
    FFP_LIGHTS = 8,
    // Vertex inputs by register: position, blend weights, blend indices,
    // normal, point size, diffuse, specular, then texture coordinate sets 0-7.
    FFP_IN_POSITION = 0,
    FFP_IN_WEIGHT = 1,
    FFP_IN_INDICES = 2,
    FFP_IN_NORMAL = 3,
    FFP_IN_PSIZE = 4,
    FFP_IN_DIFFUSE = 5,
    FFP_IN_SPECULAR = 6,
    FFP_IN_TEX0 = 7,
    FFP_INPUTS = 16,  // vertex shaders read v0-v15
    FFP_MAX_ELEMENTS = 16,
};

// One vertex input: register, stream, data type (D3DVSDT_*), byte offset.
struct VertexElement
{
    uint8_t reg, stream, type;
    uint16_t offset;
};

struct VertexLayout
{
    int count;
    VertexElement el[FFP_MAX_ELEMENTS];
    int rhw;  // positions are pre-transformed (x, y, z, rhw)
    int weights;  // blend weights stored with the position (0-4; FVF only)
    uint32_t strideFvf;  // bytes of one vertex of the flexible format; 0 for declarations
};

// Layout of a flexible vertex format; -1 for a format the pipeline cannot
// read (no position).
int ffp_LayoutFromFvf(DWORD fvf, VertexLayout* out);
// Layout of a vertex declaration (tokens up to and including the end token).
// -1 for tokens it cannot use (an unknown register or data type, a stream past
// 15) and, when needPosition is set (the fixed-function pipeline reads it), for
// a declaration without register 0.
int ffp_LayoutFromDeclaration(const DWORD* tokens, size_t count, VertexLayout* out, int needPosition = 1);
// Bytes of one element of a D3DVSDT_* type; 0 for unknown types.
int ffp_TypeBytes(int type);

struct FfpStage
{
    uint8_t colorOp, colorArg[3], alphaOp, alphaArg[3], result;
    uint8_t texType;  // 0 none, 1 2-D, 2 cube
    uint8_t coordIndex, coordGen;  // coordinate set; 0 pass-through, 1 normal, 2 position, 3 reflection
    uint8_t transformCount, projected;
    uint8_t wrap;  // D3DWRAP_U / V / W of the stage's coordinate set (D3DRS_WRAPn): the shorter way round
};

struct FfpKey
{
    uint8_t rhw, hasNormal, hasDiffuse, hasSpecular, hasPsize;
    uint8_t texSize[8];  // components of each coordinate set the vertex has; 0 when absent
    uint8_t blend;  // vertex blend weights used (matrices = blend + 1); 0 none
    uint8_t lighting, lightType[FFP_LIGHTS];  // D3DLIGHTTYPE of each active light, 0 for none
    uint8_t diffuseSrc, ambientSrc, specularSrc, emissiveSrc;  // 0 material, 1 vertex diffuse, 2 vertex specular
    uint8_t localViewer, normalize, specular;
    uint8_t fogMode, fogTable, fogRange;
    uint8_t flat, clipMask, alphaFunc;  // alphaFunc 0: no alpha test
    uint8_t pointSprite, pointScale;  // point lists only: coordinates across the point; size by distance
    uint8_t noWhite;  // a pixel shader reads the colours: a vertex without diffuse gives 0, not white
    uint8_t stageCount;
    FfpStage stage[FFP_STAGES];
};

// The key for the current states, vertex layout and the kinds of the bound
// textures (0 none, 1 2-D, 2 cube, by stage).
// points: the draw is a point list. shaderStages (bit s): stages whose
// coordinates a pixel shader reads; they get coordinates (and their texture
// kind, 2-D when nothing is bound) whether or not the stage cascade reaches
// them, and the key is marked for a pixel shader (bit 16 alone marks a pixel
// shader that reads no coordinates).
void ffp_MakeKey(const DeviceState& st, const VertexLayout& layout, const uint8_t* texTypes, int points, FfpKey* out,
                 unsigned shaderStages = 0);
uint32_t ffp_Hash(const FfpKey& key);
// GLSL 3.30 sources for a key.
void ffp_VertexSource(const FfpKey& key, std::string* out);
void ffp_FragmentSource(const FfpKey& key, std::string* out);
// What follows the colour in every fragment stage, the fixed-function one or
// a pixel shader's: fog and alpha test on `vec4 col`, then `oColour = col`.
// decls receives the declarations it needs (oColour among them).
void ffp_FragmentTail(const FfpKey& key, std::string* decls, std::string* code);
