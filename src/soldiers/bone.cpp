/*
 * Samples keyframed bone clips and turns them into one matrix per bone. A channel holds a playing
 * clip and, during a blend, a second clip with its own time and a weight. Composing samples or
 * blends these into a single shared pool of rotations and translations, then combines the pool
 * with the skeleton's bind rotations into the caller's matrices. The pool must be set up first,
 * since sampling does nothing without it, and its contents last only until the next sample or
 * blend. Times are fractions of a clip from 0 to 1, and the functions here set them without
 * advancing them.
 */
#include "soldiers/bone.h"

#include <cstring>

#include "core/mem.h"
#include "soldiers/bonefile.h"

static const int32_t kOwner = 0xB001;
static BonePool Pool;

// Takes the place of a null loop callback, so after a successful init Pool.loop can be called
// without a check.
static int NoLoop(PoseChannel*, float)
{
    return 0;
}

// Starts over from an empty pool, so calling it again drops the old buffers and settings. A bone
// count outside 1..BAD_MAX_BONES becomes BAD_MAX_BONES. If either allocation fails, both are
// released and -1 comes back.
int bone_InitPool(int32_t maxBones, float ticksPerSecond, BoneLoopFn loop)
{
    bone_FreePool();
    if (maxBones < 1 || maxBones > BAD_MAX_BONES) maxBones = BAD_MAX_BONES;
    Pool.rotations = (Matrix3*)mem_AllocTaggedId(maxBones * (int32_t)sizeof(Matrix3), 8, 0, "bone", kOwner);
    Pool.translations = (Vec3*)mem_AllocTaggedId(maxBones * (int32_t)sizeof(Vec3), 8, 0, "bone", kOwner);
    if (!Pool.rotations || !Pool.translations) {
        bone_FreePool();
        return -1;
    }
    // Sampling skips a bone whose track does not cover the time, so each slot needs a valid pose
    // before its first use.
    for (int32_t i = 0; i < maxBones; i++) {
        Pool.rotations[i] = Matrix3 { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } };
        Pool.translations[i] = Vec3 { 0, 0, 0 };
    }
    Pool.maxBones = maxBones;
    Pool.ticksPerSecond = ticksPerSecond > 0 ? ticksPerSecond : 62.0f;
    Pool.loop = loop ? loop : NoLoop;
    return 0;
}

void bone_FreePool()
{
    if (Pool.rotations) mem_Free(Pool.rotations);
    if (Pool.translations) mem_Free(Pool.translations);
    Pool = BonePool {};
}

BonePool* bone_Pool()
{
    return &Pool;
}

void bone_InitChannel(PoseChannel* channel, void* user)
{
    if (!channel) return;
    *channel = PoseChannel {};
    channel->user = user;
}

// The fraction of the clip that passes per tick. At 62 ticks per second, a clip of 31 frames at 31
// fps gives 31 / 62 / 31 = 1/62, so it lasts 62 ticks. The clip must be non-null with a non-zero
// frame count.
float bone_ClipRate(const BonesFile* clip)
{
    float tps = Pool.ticksPerSecond > 0 ? Pool.ticksPerSecond : 62.0f;
    return (float)clip->fps / tps / (float)clip->frameCount;
}

// Replaces only the main clip and its timing; blend fields keep their values, so a blend already
// set up stays in place.
void bone_StartClip(PoseChannel* channel, BonesFile* clip, uint32_t flags, float time)
{
    if (!channel || !clip) return;
    channel->clip = clip;
    channel->flags = ((flags & BONE_DEFAULT_FLAGS) ? clip->flags : flags) & 0xFFFF;
    channel->time = time;
    channel->rate = bone_ClipRate(clip);
}

// Leaves the main clip playing as the blend's source and starts the new one at time 0 with weight
// 0. The step is the weight gained per tick: 8 ticks give 0.125.
void bone_BlendToClip(PoseChannel* channel, BonesFile* clip, int32_t ticks, uint32_t flags)
{
    if (!channel || !clip) return;
    if (ticks < 1) ticks = 1;
    channel->blendClip = clip;
    channel->blendTime = 0;
    channel->blendFlags = ((flags & BONE_DEFAULT_FLAGS) ? clip->flags : flags) & 0xFFFF;
    channel->blendRate = bone_ClipRate(clip);
    channel->blendTicks = ticks;
    channel->weight = 0;
    channel->step = 1.0f / (float)ticks;
}

// The frame a time falls on; times outside 0..1 (and NaN) are held at the ends.
static int64_t FrameOf(const BonesFile* clip, float time, float* fraction)
{
    double t = time;
    // Written as a negated test because NaN fails every comparison and would slip past t < 0.
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    double ft = (double)clip->frameCount * t;
    // With 10 frames, time 0.25 gives 2.5: frame 2, fraction 0.5. Time 1 gives frame 10, one past
    // the last, which callers must handle.
    int64_t f = (int64_t)ft;
    if (fraction) *fraction = (float)(ft - (double)f);
    return f;
}

// A track is a row of spans, each lasting lengths[k] frames between keys k and k + 1, so it holds
// one key more than keyCount. Returns false, leaving out untouched, when no span covers the frame,
// as at time 1 if the lengths add up to the frame count.
bool bone_SampleTrack(const BonesFile* clip, uint32_t bone, float time, Quat* out)
{
    if (!clip || bone >= clip->boneCount) return false;
    const RotationTrack& tr = clip->tracks[bone];
    const int64_t f = FrameOf(clip, time, nullptr);
    const float F = (float)clip->frameCount;
    int64_t a = 0;
    for (uint32_t k = 0; k < tr.keyCount; k++) {
        int64_t len = tr.lengths[k];
        if (a + len > f) {
            // For spans of 4 and 6 frames in a 10-frame clip, time 0.55 falls on frame 5 in the
            // second span: (0.55 - 0.4) / 0.6 = 0.25 of the way from key 1 to key 2.
            float s = (time - (float)a / F) / ((float)len / F);
            math_QuatSlerp(&tr.keys[k], &tr.keys[k + 1], s, out);
            return true;
        }
        a += len;
    }
    return false;
}

// Translation of one bone at a time; false when the clip has none.
static bool SampleTranslation(const BonesFile* clip, uint32_t bone, float time, Vec3* out)
{
    if (!clip->translations || bone >= clip->boneCount) return false;
    float fr;
    int64_t fi = FrameOf(clip, time, &fr);
    // Rows run 0..frameCount: the row after the last frame exists.
    if (fi >= (int64_t)clip->frameCount) {
        // Time 1 becomes the last frame with fraction 1, so r1 is the final row and nothing beyond
        // it is read.
        fi = clip->frameCount - 1;
        fr = 1.0f;
    }
    // Each row holds three floats per bone, so the same bone one frame later lies boneCount * 3
    // floats on.
    const float* r0 = clip->translations + ((size_t)fi * clip->boneCount + bone) * 3;
    const float* r1 = r0 + (size_t)clip->boneCount * 3;
    out->x = (1 - fr) * r0[0] + fr * r1[0];
    out->y = (1 - fr) * r0[1] + fr * r1[1];
    out->z = (1 - fr) * r0[2] + fr * r1[2];
    return true;
}

void bone_SamplePose(const BonesFile* clip, float time)
{
    if (!clip || !Pool.rotations) return;
    uint32_t n = clip->boneCount < (uint32_t)Pool.maxBones ? clip->boneCount : (uint32_t)Pool.maxBones;
    for (uint32_t b = 0; b < n; b++) {
        Quat q;
        if (!bone_SampleTrack(clip, b, time, &q)) continue; // the bone keeps its previous pose
        math_QuatToMatrix3(&q, &Pool.rotations[b]);
        SampleTranslation(clip, b, time, &Pool.translations[b]);
    }
}

// A track that does not cover the time gives its last key, so a blend never
// reads a rotation left over from another controller's compose.
static void TrackOrLastKey(const BonesFile* clip, uint32_t b, float time, Quat* q)
{
    if (bone_SampleTrack(clip, b, time, q)) return;
    // The caller must keep b below the clip's bone count, as the track is indexed here without a
    // check.
    const RotationTrack& tr = clip->tracks[b];
    *q = tr.keys ? tr.keys[tr.keyCount] : Quat { 0, 0, 0, 1 };
}

void bone_BlendPose(const PoseChannel* channel, float weight)
{
    if (!channel || !channel->clip || !channel->blendClip || !Pool.rotations) return;
    const BonesFile* a = channel->clip;
    const BonesFile* b = channel->blendClip;
    // Only bones present in both clips are blended; the pool slots of the others are left as they
    // were.
    uint32_t n = a->boneCount < b->boneCount ? a->boneCount : b->boneCount;
    if (n > (uint32_t)Pool.maxBones) n = (uint32_t)Pool.maxBones;
    for (uint32_t i = 0; i < n; i++) {
        Quat qa, qb, q;
        TrackOrLastKey(a, i, channel->time, &qa);
        TrackOrLastKey(b, i, channel->blendTime, &qb);
        math_QuatSlerp(&qa, &qb, weight, &q);
        math_QuatToMatrix3(&q, &Pool.rotations[i]);
        Vec3 ta, tb;
        bool hasA = SampleTranslation(a, i, channel->time, &ta);
        bool hasB = SampleTranslation(b, i, channel->blendTime, &tb);
        // When just one clip has translations they are used at full strength, not scaled by the
        // weight.
        if (hasA && hasB)
            Pool.translations[i] = Vec3 { (1 - weight) * ta.x + weight * tb.x,
                (1 - weight) * ta.y + weight * tb.y, (1 - weight) * ta.z + weight * tb.z };
        else if (hasA)
            Pool.translations[i] = ta;
        else if (hasB)
            Pool.translations[i] = tb;
    }
}

int32_t bone_ComposePose(const PoseChannel* channel, Matrix4* out)
{
    if (!channel || !channel->clip || !out || !Pool.rotations) return 0;
    if (channel->blendClip)
        bone_BlendPose(channel, channel->weight);
    else
        bone_SamplePose(channel->clip, channel->time);
    // The skeleton, when set, supplies the bind rotations, the bone count and the choice to write
    // translations, while the motion still comes from the playing clips. The caller's array needs
    // room for that many matrices.
    const BonesFile* skel = channel->skeleton ? channel->skeleton : channel->clip;
    uint32_t n = skel->boneCount < (uint32_t)Pool.maxBones ? skel->boneCount : (uint32_t)Pool.maxBones;
    const bool trans = skel->translations != nullptr;
    for (uint32_t i = 0; i < n; i++) {
        Matrix3 bindT, r;
        // For a pure rotation the transpose is the inverse, so this takes the bind rotation out of
        // the sampled one.
        math_Matrix3Transpose(&skel->bones[i].bind, &bindT);
        math_Matrix3Multiply(&bindT, &Pool.rotations[i], &r);
        math_Matrix3To4(&r, &out[i]);
        if (trans) {
            out[i].m[3][0] = Pool.translations[i].x;
            out[i].m[3][1] = Pool.translations[i].y;
            out[i].m[3][2] = Pool.translations[i].z;
        }
    }
    return (int32_t)n;
}
