// ".bad" bones files: one skeletal clip. A skeleton of bone records with
// their bind rotations and the model node each drives, one rotation track
// per bone made of variable-length key segments, optional per-frame bone
// translations, a root-motion track and a frame-tag table.
//
// The file is little-endian with self-relative offsets. The loader checks
// every count, offset and size against the file before it decodes the clip
// into one block of real records (a 64-bit program cannot patch 32-bit
// offsets into pointers in place); a file that fails any check is refused.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct ByteBuffer;

enum
{
    BAD_MAX_FILE = 500000, // bytes; larger files are refused without a word
    BAD_HEADER_SIZE = 0x50,
    BAD_BONE_SIZE = 100,
    BAD_TRACK_SIZE = 12,
    BAD_KEY_SIZE = 16,
    BAD_TAG_SIZE = 8,
    BAD_ROOT_KEY_SIZE = 24,
    BAD_BONE_NAME = 32,
    BAD_MAX_BONES = 64, // the pose buffers hold 64 bones
};

// Clip flags; the low 16 bits are the clip's default playback flags.
enum : uint32_t
{
    BAD_LOOP = 0x1,
    BAD_TRANSLATIONS = 0x2,
};

struct BoneRecord
{
    char name[BAD_BONE_NAME]; // upper-cased
    uint8_t node; // the model node this bone drives
    Matrix3 bind; // bind rotation, row by row
};

struct RotationTrack
{
    uint16_t keyCount; // segments; keys hold one more
    const uint16_t* lengths; // frames per segment
    const Quat* keys;
};

struct RootMotionSample; // the animation map's

struct RootMotionKey
{
    float x, y, z, rootHeight, topHeight;
    uint32_t flags; // event flags
};

struct FrameTag
{
    uint32_t word;
    uint32_t offset;
};

struct BonesFile
{
    uint32_t fps;
    uint32_t frameCount; // at least 1
    uint32_t flags;
    uint32_t boneCount; // at most 64
    BoneRecord* bones;
    RotationTrack* tracks;
    const float* translations; // (frameCount + 1) rows of boneCount x 3; null without BAD_TRANSLATIONS
    FrameTag* tags;
    uint32_t tagCount;
    uint32_t rootStep; // frames per root-motion key
    const RootMotionKey* rootKeys; // (frameCount - 1) / rootStep + 2 keys; null when the file has none
    uint32_t rootKeyCount;
};

// Loads a clip; null when the file is missing (logged), larger than
// 500,000 bytes (not logged) or damaged (logged). Free with mem_Free.
BonesFile* bonefile_LoadBonesFile(const char* path);
// The same from bytes in memory (size bounded by the caller); null when
// damaged. *why (may be null) names the first check that failed.
BonesFile* bonefile_Decode(const uint8_t* data, uint32_t size, const char** why);

// ---- writer (tools and test fixtures) ----
struct BonesSourceBone
{
    const char* name;
    uint8_t node;
    float bind[9];
    uint16_t keyCount; // segments
    const uint16_t* lengths;
    const Quat* keys; // keyCount + 1
};

struct BonesSource
{
    uint32_t fps;
    uint32_t frameCount;
    uint32_t flags; // BAD_TRANSLATIONS requires translations
    uint32_t boneCount;
    const BonesSourceBone* bones;
    const float* translations; // (frameCount + 1) x boneCount x 3
    uint32_t rootStep; // 0 = no root-motion keys
    const RootMotionKey* rootKeys; // (frameCount - 1) / rootStep + 2
    uint32_t tagCount;
    const FrameTag* tags; // offsets are written as given
};

// Writes a ".bad" file: header, bone table, translation block, tracks,
// segment lengths and keys, frame tags, root-motion keys. 0, or -1 when the
// source is inconsistent.
int bonefile_Write(const BonesSource* src, ByteBuffer* out);
// Root-motion keys a clip of that many frames needs at that step.
uint32_t bonefile_RootKeyCount(uint32_t frameCount, uint32_t rootStep);
