// 3DI model files ("GP" files): the records a model is read into, the reader
// gpm_ReadModel, gpm_FreeModel, and the writer the tools and tests make
// models with.
//
// Every record keeps the fields and the order of the file record. The file's
// 32-bit pointer slots are never taken from the file: the reader decodes
// each record field by field into these structures, whose pointer fields are
// real pointers it sets itself. Bytes the engine gives no meaning are kept in
// `unreadNN` arrays (NN = their offset in the file record) so that a model
// written back carries them unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/models/gpmhooks.h"

struct ByteBuffer;
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;

enum
{
    GPM_HEADER_SIZE = 236,
    GPM_NODE_SIZE = 48,
    GPM_TEXTURE_SIZE = 60,
    GPM_COLLISION_HEAD_SIZE = 136,
    GPM_LOD_HEAD_SIZE = 136,
    GPM_SEGMENT_SIZE = 72,
    GPM_SKIN_HEAD_SIZE = 28,
    GPM_GROUP_SIZE = 32,
    GPM_BATCH_HEAD_SEGMENTED = 40,
    GPM_BATCH_HEAD_SKINNED = 48,
    GPM_SURFACE_SIZE = 152,
    GPM_RENDERNODE_SIZE = 92,
    GPM_LOOSE_HEAD_SIZE = 88,
    GPM_PROJECTOR_SIZE = 232,
    GPM_BINDING_SIZE = 44,
    GPM_MATRIX_SIZE = 64,
    GPM_LIGHT_HEAD_SIZE = 60,
    GPM_LIGHT_SIZE = 48,
    GPM_STREAM_HEAD_SIZE = 16,
    GPM_STREAM_VERTEX_SIZE = 24, // tangent and binormal, 3 floats each
    GPM_OCCLUDER_SIZE = 60,
    GPM_COLLISION_VERTEX_SIZE = 8,
    GPM_FACE_NORMAL_SIZE = 8,
    GPM_COLLISION_FACE_SIZE = 44,
    GPM_COLLISION_PART_SIZE = 128,
    GPM_COLLISION_POINT_SIZE = 12,
    GPM_VOLUME_PLANE_SIZE = 16,
    GPM_VOLUME_SIZE = 96,
};

enum
{
    GPM_FORMAT = 2, // header byte 3
    GPM_VERSION_MAX = 0x103,
    GPM_LIGHT_VERSION_MIN = 256,
    GPM_MAX_LODS = 4,
    // The node-matrix scratch array has one entry per segment.
    GPM_MAX_SEGMENTS = 64,
    // A model must fit one shared vertex buffer: 16-bit indices plus a base.
    GPM_MAX_VERTICES = 32766,
    GPM_MAX_BONE = 15, // highest bone index of a 'P' vertex
    GPM_PALETTE_SIZE = 23,
    // Entries a 'P' batch may use: the skinning shaders' constants hold 16
    // (c32..c95); a 17th would be uploaded past the last register.
    GPM_SHADER_PALETTE = 16,
    GPM_MAX_SCHEMES = 3,
    GPM_CTRL_REGISTER_KIND = 112, // controller kinds above it read a register
    GPM_NAME_FIELD = 16,
};

// Header flags.
enum : uint32_t
{
    GPM_HAS_LIGHTS = 0x1,
    GPM_HAS_STREAM = 0x2,
    GPM_HAS_OCCLUDERS = 0x4,
};

// Model kinds as the resource and the LODs store them.
enum
{
    GPM_KIND_SEGMENTED = 1,
    GPM_KIND_TWO_BONE = 2,
    GPM_KIND_PALETTE = 3
};

// LOD layout flags.
enum : uint8_t
{
    GPM_LOD_SKINNED = 0x1,
    GPM_LOD_HAS_NODES = 0x2
};

// Surface flags the reader acts on.
enum : uint32_t
{
    GPM_SURF_TWO_SIDED = 0x1,
    GPM_SURF_FRAME_RUN = 0x10, // value at 20 is scaled by 0.62 on load
    GPM_SURF_TANGENT_SPACE = 0x200,
};

// RenderNode flags the reader acts on.
enum : uint32_t
{
    GPM_NODE_ANIMATED = 0x1,
    GPM_NODE_ROTATION = 0x4,
    GPM_NODE_UNIFORM_SCALE = 0x10,
    GPM_NODE_AXIS_SCALE = 0x20,
};

struct ModelBinding;
struct ModelSurface;
struct ModelTexture;

struct NodeController
{
    uint8_t kind; // above 112: param is a register index once loaded
    uint8_t param;
    uint16_t rate;
    int16_t low;
    int16_t high;
};

struct ColourController
{
    uint8_t kind;
    uint8_t param;
    uint16_t rate;
    uint32_t low; // 0x00RRGGBB
    uint32_t high;
};

struct ModelNode
{
    int32_t pos[3]; // 16.16, model space
    int32_t dir[3];
    int32_t segment; // -1 means 0
    uint8_t kind; // 'L': light point
    uint8_t unread29[3];
    char name[GPM_NAME_FIELD]; // always terminated in memory
};

struct ModelTexture
{
    char name[GPM_NAME_FIELD];
    char secondName[GPM_NAME_FIELD];
    uint8_t unread32[4];
    int16_t id;
    uint16_t flags;
    int16_t width;
    int16_t height;
    void* variant0; // run-time: textures made for the record
    void* variant1;
    void* bump;
    uint8_t unread56[4];
};

struct CollisionVertex
{
    int16_t x, y, z; // 1/256 world unit
    uint8_t unread6[2];
};

struct FaceNormal
{
    int16_t x, y, z; // 16384 = 1.0
    uint8_t unread6[2];
};

struct CollisionFace
{
    int16_t vertex[3]; // numbers in the part's collision vertices
    int16_t normal; // number in the part's face normals
    int32_t d;
    int32_t box[6]; // min x, max x, min y, max y, min z, max z
    uint32_t flags;
    uint8_t material;
    uint8_t unread41[3];
};

struct VolumePlane
{
    int32_t normal[3];
    int32_t d;
};

struct CollisionVolume
{
    int32_t type; // 1 solid, 4 ladder
    uint8_t unread4[44];
    int32_t box[6];
    int32_t planeCount;
    VolumePlane* planes;
    uint8_t unread80[16];
};

struct CollisionPart
{
    uint8_t unread0[4];
    int32_t vertexCount;
    CollisionVertex* vertices;
    int32_t faceCount;
    CollisionFace* faces;
    int32_t normalCount;
    FaceNormal* normals;
    int32_t volumeCount;
    CollisionVolume* volumes;
    uint8_t unread36[16];
    int32_t origin[3];
    int32_t box[6]; // widened on load to hold its volumes' boxes
    uint8_t unread88[40];
};

struct CollisionPoint
{
    int32_t x, y, z;
};

struct CollisionModel
{
    uint8_t unread0[4];
    int32_t bodySize; // as the file gives it
    void* body; // the one block all lists below live in
    uint8_t unread12[12];
    int32_t box[6];
    int32_t vertexCount;
    CollisionVertex* vertices;
    int32_t normalCount;
    FaceNormal* normals;
    int32_t faceCount;
    CollisionFace* faces;
    int32_t partCount;
    CollisionPart* parts;
    int32_t pointCount;
    CollisionPoint* points;
    int32_t planeCount;
    VolumePlane* planes;
    int32_t volumeCount;
    CollisionVolume* volumes;
    uint8_t unread104[32];
};

// Vertices as held in memory, per model kind.
struct ModelVertexM
{
    float pos[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};
struct ModelVertexS
{
    float pos[3];
    float weight;
    float normal[3];
    float uv0[2];
    float uv1[2];
};
struct ModelVertexP
{
    float pos[3];
    float weight[3]; // the fourth is 1 minus their sum
    uint8_t bone[4]; // entries of the drawing batch's palette, 0..15
    float normal[3];
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(ModelVertexM) == 40 && sizeof(ModelVertexS) == 44 && sizeof(ModelVertexP) == 56,
    "memory vertices are the file vertices less one dropped value");

struct ModelSurface
{
    uint8_t unread0[16];
    uint32_t flags;
    int16_t value;
    int8_t frameCount;
    int8_t frameSelector; // 0..15
    uint32_t colour; // run-time: 0x00RRGGBB of the colour scheme
    uint8_t unread28[3];
    uint8_t rgb[GPM_MAX_SCHEMES][3];
    int8_t schemeTexture[GPM_MAX_SCHEMES]; // negative: none
    int8_t secondTexture;
    uint32_t secondColour; // ARGB
    uint8_t envMode;
    uint8_t envParam;
    uint8_t shaderKind;
    uint8_t unread51[5];
    uint8_t stage1Mode;
    uint8_t stage2Mode;
    uint8_t alpha;
    uint8_t alphaRef;
    uint8_t blend;
    uint8_t hasSecondLayer; // the next record is this surface's second layer
    uint8_t unread62[18];
    NodeController animU;
    NodeController animV;
    ColourController colourAnim;
    NodeController alphaAnim;
    ModelTexture* texture; // run-time: bound on load, NULL when none
    void* passes[3]; // run-time: normal, alternative and third pass sets
    uint8_t slotCodes[4]; // run-time
    void* slotTextures[4]; // run-time
};

struct PrimitiveBatch
{
    ModelSurface* surface;
    int32_t firstIndex; // position in the model's index block; -1 for batches never drawn
    uint16_t count; // n, the number of indices
    uint8_t unread10[2];
    int32_t strip; // non-zero: a triangle strip
    int32_t baseVertex;
    int32_t span; // segmented: highest index used; skinned: vertices spanned
    // Skinned: the bone palette. Segmented heads keep their unread bytes
    // 24..39 in the first 16 entries.
    uint8_t palette[GPM_PALETTE_SIZE];
    uint8_t paletteSize;
    uint16_t* indices;
};

struct PrimitiveGroup
{
    PrimitiveBatch* first; // opaque pass
    int32_t firstCount;
    PrimitiveBatch* second; // translucent pass
    int32_t secondCount;
    uint8_t unread16[16];
};

struct SkinBlock
{
    PrimitiveGroup* groups;
    int32_t groupCount;
    ModelBinding* binding;
    uint8_t unread12[16];
};

struct ModelSegment
{
    PrimitiveGroup* groups;
    int32_t groupCount;
    ModelBinding* binding;
    uint8_t unread12[16];
    float pivot[3];
    uint8_t unread40[28];
    uint8_t drawsPrimary;
    uint8_t drawsSecondary;
    uint8_t unread70[2];
};

struct RenderNode
{
    uint32_t flags;
    uint8_t parent;
    uint8_t segment;
    uint8_t unread6[2];
    int32_t frameMatrix;
    NodeController ctrl[6]; // file offsets 12, 20, 28, 36, 44, 52
    uint8_t unread60[32];
};

struct LooseBatch
{
    uint8_t unread0[28];
    ModelBinding* binding;
    uint8_t unread32[16];
    ModelSurface* surface;
    int32_t firstIndex;
    uint16_t count;
    uint8_t unread58[30];
    uint16_t* indices;
};

struct Projector
{
    uint8_t unread0[32];
    float direction[3];
    uint8_t unread44[20];
    float matrix[16];
    ModelSurface* surface;
    void* texture; // run-time: clamped texture and two materials
    void* material0;
    void* material1;
    uint8_t unread144[88];
};

struct NodeMatrix
{
    float m[16];
};

struct RenderPoint
{
    float x, y, z;
};

struct RenderModel
{
    int32_t bodySize;
    void* body;
    int32_t surfaceCount; // second-layer records included
    ModelSurface* surfaces;
    int32_t segmentCount;
    ModelSegment* segments;
    int32_t pointCount;
    RenderPoint* points;
    uint8_t unread32[2];
    int16_t autoFrameCount;
    uint8_t unread36[22];
    int16_t autoFramePeriod; // game updates; 0 = no automatic frames
    uint8_t unread60[20];
    uint8_t layoutFlags;
    uint8_t unread81[3];
    SkinBlock* skin; // skinned layout only
    RenderNode* nodes; // NULL without GPM_LOD_HAS_NODES
    NodeMatrix* matrices; // the model's table
    int32_t looseCount;
    LooseBatch* loose;
    int32_t projectorCount;
    Projector* projectors;
    int32_t kind; // GPM_KIND_*
    uint8_t unread116[20];
};

struct CtrlRegBinding
{
    char name[GPM_NAME_FIELD];
    int32_t index; // the register the name resolved to
    uint8_t unread20[24];
};

struct LightPoint
{
    ColourController colour; // kind 0: none
    float pos[3];
    uint8_t unread24[4];
    float radius;
    uint8_t room; // non-zero: bound to that room of the carrier
    uint8_t unread33[15];
};

struct LightBlock
{
    int32_t version;
    int32_t size;
    uint8_t unread0[36]; // head bytes 0..35
    int32_t count;
    LightPoint* lights;
    uint8_t unread44[16];
};

struct VertexStream
{
    uint32_t unread0;
    int32_t size; // bytes of data; 0 in the file means vertex count x 24
    uint32_t unread8;
    uint32_t unread12;
    float* data; // per vertex a tangent and a binormal; size / 4 floats
};

struct OccluderFace
{
    uint8_t vertex;
    uint8_t unread1[2];
    uint8_t plane;
    uint16_t edge[3]; // bits 0..7 first vertex, 8..14 second, 15 orientation
    uint8_t unread10[2];
};

struct Occluder
{
    uint8_t unread0[4];
    float centre[3]; // derived on load
    float radius;
    int32_t vertexCount;
    float (*vertices)[3];
    int32_t planeCount;
    float (*planes)[4];
    int32_t faceCount;
    OccluderFace* faces;
    float flatness;
    uint8_t unread48[12];
};

struct ModelHeader
{
    uint8_t magic[2]; // 'G', 'P'
    uint8_t kind; // 'M', 'S' or 'P'
    uint8_t format;
    int32_t version;
    uint8_t unread8[16];
    uint32_t flags;
    int32_t lodCount;
    int32_t lodThreshold[GPM_MAX_LODS];
    uint8_t unread48[16];
    uint32_t kindTag[GPM_MAX_LODS]; // first character in the high byte
    uint8_t unread80[16];
    int32_t radius;
    int32_t halfSize;
    int32_t halfHeight;
    uint8_t unread108[4];
    ModelDrawHook drawRoutine[GPM_MAX_LODS]; // run-time: bound from the level tags
    ModelNodesHook poseRoutine; // run-time: bound from level 0's tag
    CollisionModel* collision;
    int32_t vertexCount;
    void* vertices; // ModelVertexM, ModelVertexS or ModelVertexP
    RenderModel* lods[GPM_MAX_LODS];
    uint8_t unread160[16];
    int32_t nodeCount;
    ModelNode* nodes;
    LightBlock* lights;
    int32_t bindingCount;
    CtrlRegBinding* bindings;
    int32_t matrixCount;
    NodeMatrix* matrices;
    VertexStream* stream;
    int32_t occluderCount;
    Occluder* occluders;
    uint8_t unread216[20];
};

// Where a model's vertices and indices ended up in the shared buffers.
struct ModelBindingHalf
{
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t baseVertex;
    int32_t baseIndex;
    int32_t stride;
    int32_t software;
};

struct ModelBinding
{
    ModelBindingHalf primary;
    ModelBindingHalf secondary;
    uintptr_t format; // fixed vertex format or declaration handle
    void* vertices;
};

enum
{
    GPM_NAME_SIZE = 32
};

struct ModelResource
{
    ModelResource* next;
    ModelHeader header; // the model handle is its address
    ModelTexture* textures;
    int32_t textureCount;
    int32_t skinned;
    int32_t kind;
    int32_t usesSecondaryPath;
    int32_t hasSecondLayer;
    int32_t indexTotal;
    char name[GPM_NAME_SIZE];
    int32_t excludedFromChecksums;
    uint32_t loadOrFlags;
    uint32_t loadMask;
    ModelBinding binding;
    int32_t buffersBuilt;
    // The mission's textures and passes were made for it (gpm_FinishLoading);
    // a device restore remakes them only for such a model.
    int32_t texturesPrepared;
    int32_t primaryPool;
    int32_t secondaryPool;
    uint32_t vertexSum;
    uint32_t textureSum;
};

// Bytes of one vertex in the file and in memory for a kind byte; 0 for an
// unknown kind.
int gpm_FileVertexSize(uint8_t kindByte);
int gpm_MemVertexSize(uint8_t kindByte);

// Reads the file at path into the resource (whose other fields the cache
// has set). 0 on success; -1 on failure, with the reason in
// gpm_LastReadError() and whatever was allocated left in the resource for
// gpm_FreeModel.
int gpm_ReadModel(ModelResource* res, const char* path);
// The same from bytes already in memory (the reader works on these).
int gpm_ReadModelBytes(ModelResource* res, const uint8_t* data, size_t size);
const char* gpm_LastReadError();
// Frees everything the reader allocated for the resource, unlinks it from
// the model list and lowers the model count; not the record itself.
void gpm_FreeModel(ModelResource* res);

// On: vertices and index lists are read field by field, as on a machine
// whose byte order is not the file's, instead of a block at a time. The
// records are the same either way; tests compare the two.
void gpm_SetFieldReads(int on);

// The colour scheme models are read with (0..2) and the program-wide
// largest vertex span and index count of skinned batches read so far.
void gpm_SetReadScheme(int scheme);
int gpm_ReadScheme();
int32_t gpm_MaxSkinSpan();
int32_t gpm_MaxSkinIndices();

// Centre, radius and flatness of an occluder from its vertices.
void gpm_OccluderDerive(Occluder* occ);

// The model module's diagnostic trace: the last lines written, oldest
// first (the buffer starts over when full).
void gpm_Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* gpm_TraceText();
void gpm_ClearTrace();

// Writes a model as a 3DI file. The records are written as a file holds
// them: surface values as stored, controller parameters as binding
// numbers, 'S' batches in their file form (bones from palette 0 and 1,
// highest index = span - 1). Counts come from the records; pointer slots
// are written as zero. 0 on success, -1 when the records are inconsistent
// (a batch surface that is not in its LOD, counts out of range).
int gpm_WriteModel(const ModelResource* res, ByteBuffer* out);
