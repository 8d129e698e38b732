// Skeleton poses: the playback state every animation controller starts with
// (a main clip and an optional blend target), the program's one set of pose
// buffers, sampling and blending of clips (quaternion keys with spherical
// interpolation) and the pose as one matrix per bone.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct BonesFile;
struct PoseChannel;

// Playback flags of a channel; the low 16 bits come from the clip.
enum : uint32_t
{
    BONE_LOOP = 0x1,
    BONE_CLIP_TRANSLATIONS = 0x2,
    BONE_DEFAULT_FLAGS = 0x1000, // as an argument: use the clip's own flags
    BONE_STOPPED = 0x10000, // a clip that does not loop reached its end; time is held
    BONE_ENDED = 0x20000, // reached the end while a hold was requested
    BONE_HOLD = 0x40000, // end at the last frame instead of looping
};

// Called when the main clip wraps; non-zero when it started something new.
typedef int (*BoneLoopFn)(PoseChannel* channel, float time);

struct PoseChannel
{
    BonesFile* clip;
    float time; // 0..1 over the clip
    float rate; // time per tick
    uint32_t flags;
    BonesFile* blendClip; // null: no blend
    float blendTime;
    float blendRate;
    uint32_t blendFlags;
    int32_t blendTicks;
    float weight; // of the blend clip
    float step; // weight per tick
    BonesFile* skeleton; // whose bone table composes poses; null: the playing clip
    void* user; // handed to the loop callback
};

struct BonePool
{
    int32_t maxBones;
    float ticksPerSecond;
    BoneLoopFn loop;
    Matrix3* rotations; // one per bone
    Vec3* translations;
};

// The pose buffers for up to maxBones bones (at most 64); callback null: one
// that returns 0. 0, or -1 without memory.
int bone_InitPool(int32_t maxBones, float ticksPerSecond, BoneLoopFn loop);
void bone_FreePool();
// The buffers; maxBones 0 when there are none.
BonePool* bone_Pool();

void bone_InitChannel(PoseChannel* channel, void* user);
void bone_StartClip(PoseChannel* channel, BonesFile* clip, uint32_t flags, float time);
// Blends towards clip over ticks (at least 1); replaces a blend in progress.
void bone_BlendToClip(PoseChannel* channel, BonesFile* clip, int32_t ticks, uint32_t flags);
// Time per tick of a clip at the pool's tick rate.
float bone_ClipRate(const BonesFile* clip);

// Samples one track; false when no segment covers the time.
bool bone_SampleTrack(const BonesFile* clip, uint32_t bone, float time, Quat* out);
// Fill the pose buffers.
void bone_SamplePose(const BonesFile* clip, float time);
void bone_BlendPose(const PoseChannel* channel, float weight);
// The pose as one matrix per bone of the skeleton (out holds 64); the number
// of matrices written.
int32_t bone_ComposePose(const PoseChannel* channel, Matrix4* out);
