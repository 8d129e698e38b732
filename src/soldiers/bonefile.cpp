/*
 * Turns the bytes of a bones file into a clip held in one block of memory, and writes such bytes
 * from a source description. Decoding first checks counts, offsets and sizes while adding up the
 * room the tables need, then copies the numbers into a single allocation without further range
 * checks. Loading by path goes through a temporary buffer that is freed afterwards, since the clip
 * keeps no pointer into it. The writer lays out the same tables, leaving zeros where offsets
 * belong until the positions are known.
 */
#include "soldiers/bonefile.h"

#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

static const int32_t kOwner = 0xB001;

// Example: 30 frames at a step of 10 give 29 / 10 + 2 = 4 keys, standing for frames 0, 10, 20 and
// 30; position 29.5 lies between the last two. Decoder and writer both size the root table with
// this, so they must keep agreeing.
uint32_t bonefile_RootKeyCount(uint32_t frameCount, uint32_t rootStep)
{
    if (!rootStep || !frameCount) return 0;
    // Times stay below 1.0, so a frame position stays below frameCount and
    // the key after the last one reached must exist too.
    return (frameCount - 1) / rootStep + 2;
}

// An extent [offset, offset + count x size) inside the file.
static bool Fits(uint32_t size, uint32_t offset, uint64_t count, uint64_t itemSize)
{
    // Computed in 64 bits, because a large offset plus a length could wrap in 32 bits and look
    // small. A count of 0 passes with any offset up to and including size.
    uint64_t end = (uint64_t)offset + count * itemSize;
    return offset <= size && end <= size;
}

static size_t Align8(size_t n)
{
    return (n + 7) & ~(size_t)7;
}

// Later checks rely on earlier ones, so their order matters. Nothing is allocated until all have
// passed, which is why the refusals need no cleanup.
BonesFile* bonefile_Decode(const uint8_t* data, uint32_t size, const char** why)
{
    const char* dummy;
    if (!why) why = &dummy;
    *why = nullptr;
    // The last header field read, at 0x4C, ends at 0x50, so this test covers every header read
    // below.
    if (!data || size < BAD_HEADER_SIZE || size > BAD_MAX_FILE) {
        *why = "size";
        return nullptr;
    }
    const uint32_t fps = le_U32(data + 0x08);
    const uint32_t frames = le_U32(data + 0x0C);
    const uint32_t flags = le_U32(data + 0x10);
    const uint32_t bones = le_U32(data + 0x14);
    const uint32_t boneTable = le_U32(data + 0x18);
    const uint32_t trackTable = le_U32(data + 0x1C);
    const uint32_t tagTable = le_U32(data + 0x20);
    const uint32_t tagCount = le_U32(data + 0x24);
    const uint32_t rootStep = le_U32(data + 0x38);
    const uint32_t rootTable = le_U32(data + 0x40);
    const uint32_t further = le_U32(data + 0x4C);
    const bool hasTrans = (flags & BAD_TRANSLATIONS) != 0;
    // A frame count caps what the per-frame tables may need; anything that
    // large cannot fit the file anyway.
    if (frames < 1 || frames > BAD_MAX_FILE) {
        *why = "frame count";
        return nullptr;
    }
    if (bones > BAD_MAX_BONES) {
        *why = "bone count";
        return nullptr;
    }
    // The limit of 64 bones keeps the table at 6,400 bytes or less, and once it fits the file, its
    // end computed in 32 bits below cannot wrap.
    if (!Fits(size, boneTable, bones, BAD_BONE_SIZE)) {
        *why = "bone table";
        return nullptr;
    }
    const uint32_t transOffset = boneTable + bones * BAD_BONE_SIZE;
    // One row more than there are frames: 10 frames and 20 bones give 11 * 20 * 3 = 660 floats.
    // The block has no offset in the header; it starts where the bone table ends.
    const uint64_t transFloats = hasTrans ? (uint64_t)(frames + 1) * bones * 3 : 0;
    if (hasTrans && !Fits(size, transOffset, transFloats, 4)) {
        *why = "translations";
        return nullptr;
    }
    if (!Fits(size, trackTable, bones, BAD_TRACK_SIZE)) {
        *why = "track table";
        return nullptr;
    }
    if (!Fits(size, tagTable, tagCount, BAD_TAG_SIZE)) {
        *why = "frame tags";
        return nullptr;
    }
    uint32_t rootKeys = 0;
    if (rootTable) {
        rootKeys = bonefile_RootKeyCount(frames, rootStep);
        // A step of 0 yields 0 keys, which Fits would accept, so it needs its own test.
        if (!rootStep || !Fits(size, rootTable, rootKeys, BAD_ROOT_KEY_SIZE)) {
            *why = "root motion";
            return nullptr;
        }
    }
    if (further > size) {
        *why = "offset";
        return nullptr;
    }
    uint64_t totalKeys = 0;
    uint64_t totalLengths = 0;
    for (uint32_t b = 0; b < bones; b++) {
        const uint8_t* t = data + trackTable + b * BAD_TRACK_SIZE;
        uint16_t keys = le_U16(t);
        // Segments need a key at both ends, so n of them take n + 1 keys; even a bone with no
        // segments must have one key in the file.
        if (!Fits(size, le_U32(t + 4), keys, 2)
            || !Fits(size, le_U32(t + 8), (uint64_t)keys + 1, BAD_KEY_SIZE)) {
            *why = "rotation track";
            return nullptr;
        }
        const uint8_t* rec = data + boneTable + b * BAD_BONE_SIZE;
        if (le_U32(rec + 40) > size || le_U32(rec + 44) > size) {
            *why = "bone offset";
            return nullptr;
        }
        // Tracks may share file bytes, yet each gets its own copy, so the totals count every track
        // in full.
        totalKeys += keys + 1;
        totalLengths += keys;
    }
    for (uint32_t i = 0; i < tagCount; i++)
        if (le_U32(data + tagTable + i * BAD_TAG_SIZE + 4) > size) {
            *why = "frame tag offset";
            return nullptr;
        }

    // One block: the record, then each table at an 8-byte boundary.
    size_t at = Align8(sizeof(BonesFile));
    const size_t boneAt = at;
    at = Align8(at + bones * sizeof(BoneRecord));
    const size_t trackAt = at;
    at = Align8(at + bones * sizeof(RotationTrack));
    const size_t keyAt = at;
    at = Align8(at + totalKeys * sizeof(Quat));
    const size_t lengthAt = at;
    at = Align8(at + totalLengths * sizeof(uint16_t));
    const size_t transAt = at;
    at = Align8(at + transFloats * sizeof(float));
    const size_t tagAt = at;
    at = Align8(at + (size_t)tagCount * sizeof(FrameTag));
    const size_t rootAt = at;
    at = Align8(at + (size_t)rootKeys * sizeof(RootMotionKey));
    uint8_t* block = (uint8_t*)mem_AllocTaggedId((int32_t)at, 8, 0, "bonefile", kOwner);
    if (!block) {
        *why = "memory";
        return nullptr;
    }
    // Leaves translations and rootKeys null when the file has none; they are set only in their
    // branches below.
    memset(block, 0, at);
    // The record starts the block, so freeing the clip releases all its tables too.
    BonesFile* clip = (BonesFile*)block;
    clip->fps = fps;
    clip->frameCount = frames;
    clip->flags = flags;
    clip->boneCount = bones;
    clip->bones = (BoneRecord*)(block + boneAt);
    clip->tracks = (RotationTrack*)(block + trackAt);
    clip->tagCount = tagCount;
    clip->tags = (FrameTag*)(block + tagAt);
    clip->rootStep = rootStep;
    clip->rootKeyCount = rootKeys;
    Quat* keyOut = (Quat*)(block + keyAt);
    uint16_t* lengthOut = (uint16_t*)(block + lengthAt);
    for (uint32_t b = 0; b < bones; b++) {
        const uint8_t* rec = data + boneTable + b * BAD_BONE_SIZE;
        BoneRecord& br = clip->bones[b];
        ByteReader r = br_Make(rec, BAD_BONE_SIZE);
        br_Text(&r, br.name, sizeof br.name, BAD_BONE_NAME);
        str_Upper(br.name);
        br.node = rec[35];
        // The nine floats end exactly at byte 100, the record's size. Number 5 goes to row 5 / 3 =
        // 1, column 5 % 3 = 2.
        r = br_Make(rec + 64, 36);
        for (int i = 0; i < 9; i++)
            br.bind.m[i / 3][i % 3] = br_F32(&r);
        const uint8_t* t = data + trackTable + b * BAD_TRACK_SIZE;
        RotationTrack& tr = clip->tracks[b];
        tr.keyCount = le_U16(t);
        const uint8_t* lengths = data + le_U32(t + 4);
        const uint8_t* keys = data + le_U32(t + 8);
        for (uint32_t k = 0; k < tr.keyCount; k++)
            lengthOut[k] = le_U16(lengths + 2 * k);
        for (uint32_t k = 0; k <= tr.keyCount; k++) {
            const uint8_t* q = keys + k * BAD_KEY_SIZE;
            keyOut[k] = Quat { le_F32(q), le_F32(q + 4), le_F32(q + 8), le_F32(q + 12) };
        }
        // The cursors advance by different amounts: after a first track of 3 segments, the second
        // one's lengths begin at index 3 and its keys at index 4.
        tr.lengths = lengthOut;
        tr.keys = keyOut;
        lengthOut += tr.keyCount;
        keyOut += tr.keyCount + 1;
    }
    if (hasTrans) {
        float* out = (float*)(block + transAt);
        for (uint64_t i = 0; i < transFloats; i++)
            out[i] = le_F32(data + transOffset + i * 4);
        clip->translations = out;
    }
    for (uint32_t i = 0; i < tagCount; i++) {
        const uint8_t* t = data + tagTable + i * BAD_TAG_SIZE;
        clip->tags[i] = FrameTag { le_U32(t), le_U32(t + 4) };
    }
    if (rootKeys) {
        RootMotionKey* out = (RootMotionKey*)(block + rootAt);
        for (uint32_t i = 0; i < rootKeys; i++) {
            const uint8_t* k = data + rootTable + i * BAD_ROOT_KEY_SIZE;
            out[i] = RootMotionKey { le_F32(k), le_F32(k + 4), le_F32(k + 8), le_F32(k + 12), le_F32(k + 16),
                le_U32(k + 20) };
        }
        clip->rootKeys = out;
    }
    return clip;
}

BonesFile* bonefile_LoadBonesFile(const char* path)
{
    if (!path || !file_Exists(path)) {
        sys_ErrLogF("bonefile_LoadBonesFile: Couldn't find %s", path ? path : "");
        return nullptr;
    }
    int32_t size = file_FileSizeEx(path);
    if (size < 0 || size > BAD_MAX_FILE) return nullptr;
    // An empty file still gets one byte, so it goes on to the damaged message below instead of
    // asking for a block of size 0.
    uint8_t* raw = (uint8_t*)mem_AllocTaggedId(size > 0 ? size : 1, 4, 0, "bonefile", kOwner);
    if (!raw) return nullptr;
    BonesFile* clip = nullptr;
    const char* why = "size";
    if (file_RawLoaderBoundedEx(path, raw, size) == size) clip = bonefile_Decode(raw, (uint32_t)size, &why);
    mem_Free(raw);
    if (!clip) sys_ErrLogF("bonefile_LoadBonesFile: %s is damaged (%s)", path, why);
    return clip;
}

// ---- writer ----

int bonefile_Write(const BonesSource* src, ByteBuffer* out)
{
    if (!src || !out || src->frameCount < 1 || src->boneCount > BAD_MAX_BONES
        || (src->boneCount && !src->bones) || ((src->flags & BAD_TRANSLATIONS) && !src->translations)
        || (src->rootStep && !src->rootKeys) || (src->tagCount && !src->tags))
        return -1;
    bytebuf_Truncate(out, 0);
    // Reserves the header. Offsets count from the start of the buffer, which is why it is emptied
    // first; fields not patched at the end stay 0, which the decoder accepts.
    uint8_t zero[BAD_HEADER_SIZE] = {};
    bytebuf_Write(out, zero, BAD_HEADER_SIZE);
    const uint32_t bones = src->boneCount;
    const int32_t boneTable = bytebuf_GetSize(out);
    for (uint32_t b = 0; b < bones; b++) {
        const BonesSourceBone& sb = src->bones[b];
        uint8_t rec[BAD_BONE_SIZE] = {};
        str_CopyN((char*)rec, BAD_BONE_NAME, sb.name ? sb.name : "", BAD_BONE_NAME - 1);
        rec[35] = sb.node;
        for (int i = 0; i < 9; i++)
            le_PutF32(rec + 64 + 4 * i, sb.bind[i]);
        bytebuf_Write(out, rec, BAD_BONE_SIZE);
    }
    // Must directly follow the bone records, because the decoder looks for the translations there.
    if (src->flags & BAD_TRANSLATIONS)
        for (uint64_t i = 0; i < (uint64_t)(src->frameCount + 1) * bones * 3; i++)
            bytebuf_WriteF32(out, src->translations[i]);
    // Track records are reserved first, since their offsets are known only once the lengths and
    // keys behind them are written.
    const int32_t trackTable = bytebuf_GetSize(out);
    uint8_t track[BAD_TRACK_SIZE] = {};
    for (uint32_t b = 0; b < bones; b++)
        bytebuf_Write(out, track, BAD_TRACK_SIZE);
    for (uint32_t b = 0; b < bones; b++) {
        const BonesSourceBone& sb = src->bones[b];
        if (sb.keyCount && (!sb.lengths || !sb.keys)) return -1;
        const int32_t lengths = bytebuf_GetSize(out);
        for (uint32_t k = 0; k < sb.keyCount; k++)
            bytebuf_WriteU16(out, sb.lengths[k]);
        const int32_t keys = bytebuf_GetSize(out);
        for (uint32_t k = 0; k <= sb.keyCount; k++) {
            // Only a bone without segments gets here with null keys; an identity rotation then
            // serves as its one required key.
            Quat q = sb.keys ? sb.keys[k] : Quat { 0, 0, 0, 1 };
            bytebuf_WriteF32(out, q.x);
            bytebuf_WriteF32(out, q.y);
            bytebuf_WriteF32(out, q.z);
            bytebuf_WriteF32(out, q.w);
        }
        // Fetched after this bone's writes, so the address holds even if they made the buffer
        // grow.
        uint8_t* t = bytebuf_GetData(out) + trackTable + b * BAD_TRACK_SIZE;
        le_PutU16(t, sb.keyCount);
        le_PutU32(t + 4, (uint32_t)lengths);
        le_PutU32(t + 8, (uint32_t)keys);
    }
    const int32_t tagTable = bytebuf_GetSize(out);
    for (uint32_t i = 0; i < src->tagCount; i++) {
        bytebuf_WriteU32(out, src->tags[i].word);
        bytebuf_WriteU32(out, src->tags[i].offset);
    }
    // Stays 0 without root keys, which the decoder reads as no table.
    int32_t rootTable = 0;
    if (src->rootStep) {
        rootTable = bytebuf_GetSize(out);
        for (uint32_t i = 0; i < bonefile_RootKeyCount(src->frameCount, src->rootStep); i++) {
            const RootMotionKey& k = src->rootKeys[i];
            bytebuf_WriteF32(out, k.x);
            bytebuf_WriteF32(out, k.y);
            bytebuf_WriteF32(out, k.z);
            bytebuf_WriteF32(out, k.rootHeight);
            bytebuf_WriteF32(out, k.topHeight);
            bytebuf_WriteU32(out, k.flags);
        }
    }
    bytebuf_PatchU32(out, 0x08, src->fps);
    bytebuf_PatchU32(out, 0x0C, src->frameCount);
    bytebuf_PatchU32(out, 0x10, src->flags);
    bytebuf_PatchU32(out, 0x14, bones);
    bytebuf_PatchU32(out, 0x18, (uint32_t)boneTable);
    bytebuf_PatchU32(out, 0x1C, (uint32_t)trackTable);
    bytebuf_PatchU32(out, 0x20, (uint32_t)tagTable);
    bytebuf_PatchU32(out, 0x24, src->tagCount);
    bytebuf_PatchU32(out, 0x38, src->rootStep);
    bytebuf_PatchU32(out, 0x40, (uint32_t)rootTable);
    return bytebuf_GetSize(out) > BAD_MAX_FILE ? -1 : 0;
}
