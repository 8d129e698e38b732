// Small ".bad" clips for the tests, made with the library's writer.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "soldiers/bonefile.h"
#include "support/testfs.h"

// Describes a clip in a few fields and turns it into bones file bytes. The defaults alone make a
// valid looping clip of one still bone, so a test sets just the fields it cares about.
// badfix_Bytes passes the description to the library's writer, and badfix_Write stores the result
// as a file.
struct ClipSpec
{
    uint32_t fps = 31; // half a frame a tick at 62 ticks a second
    uint32_t frames = 30;
    uint32_t flags = BAD_LOOP;
    uint32_t bones = 1;
    std::vector<uint16_t> lengths = { 30 }; // every bone's segments
    std::vector<Quat> keys = { { 0, 0, 0, 1 }, { 0, 0, 0, 1 } };
    uint8_t firstNode = 0; // bone b drives node firstNode + b
    std::vector<float> translations; // (frames + 1) x bones x 3 with BAD_TRANSLATIONS
    uint32_t rootStep = 0;
    std::vector<RootMotionKey> rootKeys;
};

// A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives h = pi / 4.
inline Quat badfix_AboutZ(float degrees)
{
    float h = degrees * 3.14159265f / 360.0f;
    return Quat { 0, 0, std::sin(h), std::cos(h) };
}

inline std::string badfix_Bytes(const ClipSpec& s)
{
    std::vector<BonesSourceBone> bones(s.bones);
    // Sized before the loop, so the c_str() pointers stay good until the write.
    std::vector<std::string> names(s.bones);
    for (uint32_t b = 0; b < s.bones; b++) {
        names[b] = "bone" + std::to_string(b);
        BonesSourceBone& sb = bones[b];
        sb = BonesSourceBone {};
        sb.name = names[b].c_str();
        sb.node = (uint8_t)(s.firstNode + b);
        sb.bind[0] = sb.bind[4] = sb.bind[8] = 1;
        // This counts segments; keys needs one entry more, as neighbouring segments share a key.
        sb.keyCount = (uint16_t)s.lengths.size();
        sb.lengths = s.lengths.data();
        sb.keys = s.keys.data();
    }
    BonesSource src = {};
    src.fps = s.fps;
    src.frameCount = s.frames;
    src.flags = s.flags;
    src.boneCount = s.bones;
    src.bones = bones.data();
    src.translations = s.translations.empty() ? nullptr : s.translations.data();
    src.rootStep = s.rootStep;
    src.rootKeys = s.rootKeys.empty() ? nullptr : s.rootKeys.data();
    ByteBuffer b;
    bytebuf_Init(&b);
    std::string out;
    // A refused clip leaves out empty, which badfix_Write reports as false.
    if (bonefile_Write(&src, &b) == 0)
        out.assign((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

inline bool badfix_Write(const std::string& path, const ClipSpec& s)
{
    std::string bytes = badfix_Bytes(s);
    return !bytes.empty() && test_WriteFile(path, bytes);
}
