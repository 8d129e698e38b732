// Segmented 3DI models built from plain triangle meshes: how the project
// makes its own models (the model tool's importer, fixtures, fuzz seeds).
// Each mesh becomes one segment of its LOD with one surface and a named node;
// all meshes share the model's one vertex array; the collision model is the
// box around LOD 0. Skinned models are built from one mesh bound to a
// skeleton: each joint a segment, node and palette entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/models/gpmfile.h"

struct ByteBuffer;

struct GpmSourceVertex
{
    float pos[3];
    float normal[3];
    float uv[2];
};

struct GpmSourceMesh
{
    const char* name; // the node and segment name (at most 15 characters kept)
    const GpmSourceVertex* vertices;
    int32_t vertexCount;
    const uint32_t* indices; // a triangle list into this mesh's vertices
    int32_t indexCount;
    const char* texture; // file name with extension, NULL or "" for none
};

struct GpmSourceLod
{
    const GpmSourceMesh* meshes;
    int32_t meshCount;
};

struct GpmModelSource
{
    const GpmSourceLod* lods;
    int32_t lodCount; // 1..4
};

// A segment that turns about its pivot, driven by a control register: at
// 0 it stands as built, at 0x10000 it has turned `turns` of a full turn.
struct GpmSourceTurn
{
    const char* mesh; // the segment's mesh name, in every LOD that has it
    const char* reg; // register name, at most 15 characters
    int32_t axis; // 0 about render Y (up), 1 about X, 2 about Z
    float turns; // -1.99..1.99
    int32_t hasPivot; // else the pivot is the centre of the mesh's vertices
    float pivot[3];
};

// An opening of a building between two rooms (0 = the outside): a flat
// polygon whose front faces room B. It becomes a view-through record, not
// drawn.
struct GpmSourcePortal
{
    int32_t roomA, roomB; // 0..27
    const float (*corners)[3];
    int32_t cornerCount; // at most 255
    const uint32_t* indices; // triangles over the corners
    int32_t indexCount;
};

// A closed convex shape, usually the solid core of a building, that hides
// what lies behind it: an occluder record, not drawn. Kind 0 hides always,
// kind 1 only while the camera is outside buildings. The triangles may wind
// either way; each is turned to face out from the shape's centre.
struct GpmSourceOccluder
{
    int32_t kind; // 0 or 1
    const float (*corners)[3];
    int32_t cornerCount; // 4..127
    const uint32_t* indices; // triangles over the corners
    int32_t indexCount; // at most 255 triangles
};

// A collision volume of a node: the box lo..hi around a mesh, in the
// source's axes (turned with the model when it is in render axes), kept in
// the node's collision part so that it moves with the node. A solid volume
// (type 1) also gets the box's faces, which rounds meet; the other types
// (ladders, interior regions, door triggers, ...) are volumes only.
struct GpmSourceVolume
{
    int32_t type; // the volume type: 1 solid, 8 interior region, 9 door trigger, ...
    int32_t value; // the region code of an interior region, else 0
    int32_t node; // the node: the number of its mesh in LOD 0
    float lo[3], hi[3];
};

// A lamp of the model: a point light the mission start adds at the point
// (in the source's axes), with its reach in units and a steady colour
// (0x00RRGGBB; 0: the light's own white).
struct GpmSourceLight
{
    float pos[3];
    float radius;
    uint32_t colour;
};

struct GpmModelExtras
{
    uint32_t kindTag; // every LOD's, first character in the high byte; 0 = none
    // Non-zero: the source is in render axes (x right, y up, z forward) and
    // the nodes, the collision box and the sizes are turned into world axes
    // (x forward, y left, z up). Zero: the source's numbers are copied.
    int32_t renderAxes;
    const GpmSourceTurn* turns;
    int32_t turnCount;
    const GpmSourcePortal* portals;
    int32_t portalCount;
    const GpmSourceOccluder* occluders;
    int32_t occluderCount;
    // The material code of every collision face (what a round meets: 15
    // glass, 17 foliage, ...); 0 = none given.
    int32_t collisionMaterial = 0;
    // Non-zero: the collision model has one box part a LOD-0 mesh (part k
    // around mesh k, so a round's hit names the segment it struck) instead
    // of one box around the whole model.
    int32_t collisionPerMesh = 0;
    // Given volumes replace the box around the model: part k holds the
    // volumes of node k (none for a node without any).
    const GpmSourceVolume* volumes = nullptr;
    int32_t volumeCount = 0;
    const GpmSourceLight* lights = nullptr;
    int32_t lightCount = 0;
    // 1..255: every textured surface takes its alpha from the texture and
    // drops the texels at or below this reference (foliage cut-outs); 0 = off.
    int32_t alphaTest = 0;
    // Non-NULL: every surface glows: added to the frame, lit by nothing,
    // seen from both sides, its colour going from black to white as this
    // control register goes from 0 to 1.0 (the sky's bodies and glows).
    const char* glowRegister = nullptr;
    // Non-zero: every node turns to face the camera (a flat picture in the
    // source's x-y plane always seen face on).
    int32_t faceCamera = 0;
    // Meshes (by name, in every LOD that has them) drawn see-through: their
    // texture's alpha times the colour's blends them over what lies behind,
    // seen from both sides, leaving the depth buffer as it was (a rotor's
    // blurred disc).
    const char* const* blendMeshes = nullptr;
    int32_t blendMeshCount = 0;
    // Non-zero: the glow runs the other way, white at 0 and black at 1.0 (a
    // tracer fading out with its distance).
    int32_t glowFades = 0;
};

// Writes the model as a 3DI file. 0 on success; -1 with the reason in err
// when the source does not fit the format (too many vertices, LODs,
// segments or textures, a texture name too long, an index past its mesh).
int gpm_BuildSegmented(const GpmModelSource* src, ByteBuffer* out, char* err, size_t errCap);

// The box lo..hi (units, model space) as a collision model of one part with
// one solid volume: 8 corners, 6 face normals with their projection flags,
// 12 faces, 6 volume planes. The record points into itself: build it where
// it stays.
struct GpmBoxCollision
{
    CollisionModel model;
    CollisionVertex vertices[8];
    FaceNormal normals[6];
    CollisionFace faces[12];
    CollisionPart part;
    VolumePlane planes[6];
    CollisionVolume volume;
};
void gpm_BuildBoxCollision(GpmBoxCollision* box, const float lo[3], const float hi[3]);
// The same with turning segments, view-throughs and a kind tag (extras may
// be NULL).
int gpm_BuildSegmentedEx(
    const GpmModelSource* src, const GpmModelExtras* extras, ByteBuffer* out, char* err, size_t errCap);

// ---- skinned models ----

struct GpmSourceJoint
{
    const char* name; // the node name (at most 15 characters kept)
    int32_t parent; // an earlier joint; the first joint names itself
    float pivot[3]; // rest position, model space
};

struct GpmSkinVertex
{
    float pos[3];
    float normal[3];
    float uv[2];
    uint8_t joint[4];
    float weight[4]; // zero weights are unused slots
};

struct GpmSkinnedSource
{
    const GpmSourceJoint* joints;
    int32_t jointCount; // 1..64
    const GpmSkinVertex* vertices;
    int32_t vertexCount;
    const uint32_t* indices; // a triangle list
    int32_t indexCount;
    const char* texture; // NULL or "" for none
    uint32_t kindTag; // 0 = none
    // Further surfaces (none: every triangle has the one of `texture`): the
    // surface of each triangle, and what each surface is.
    const struct GpmSkinSurface* surfaces;
    int32_t surfaceCount; // 0..16
    const uint8_t* triangleSurfaces; // indexCount / 3 entries below surfaceCount
};

enum
{
    GPM_SKIN_SURFACES = 16,
    GPM_SKIN_CHARACTER_KIND = 12, // per-pixel bump over the character textures
};

// A surface of a skinned model. `characterTextures` draws it with the
// person's character textures (the face the game draws for him): the
// per-pixel bump kind, whose passes read them, and the tangent flag, so that
// without a face it is drawn with its texture's own ".mdt" bump map.
struct GpmSkinSurface
{
    const char* texture; // NULL or "" for none
    int32_t characterTextures; // 0/1
};

// Writes a palette-skinned ('P') model from a source in render axes (its
// nodes and collision turned into world axes): joint k is segment, render
// node and model node k; the triangles are cut into batches of at most 16 joints,
// each batch with its own copy of the vertices it uses. 0, or -1 with the
// reason in err.
int gpm_BuildSkinned(const GpmSkinnedSource* src, ByteBuffer* out, char* err, size_t errCap);
