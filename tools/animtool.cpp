// animtool: prints what the game's readers see in a ".bad" bones file or an
// ".adm" animation map, and builds a bones file from a skinned glTF 2.0 (or
// any Assimp-readable) animation so our own people can move.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"
#include "toolsupport.h"

// Turns command-line requests into two kinds of work. The info side loads a file into memory and
// hands it to the game's own decoder or line reader, so the listing follows that parser's rules.
// The build side imports a scene, chooses the bones, samples every node's matrix once per frame
// and turns the differences from rest into key arrays. Those arrays stay owned by Build while a
// BonesSource points into them, and bonefile_Write serialises them into one buffer that is then
// saved.
static const char* kTool = "animtool";

// Answers 2, so that a wrong command line can be told from the 1 that main returns when tool_Init
// fails.
static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  animtool info <file.bad>\n"
        "      clip, bones, tracks, translations, frame tags and root motion as the game\n"
        "      reads them; exits 1 with the reason on a file the game refuses\n"
        "  animtool info <file.adm>\n"
        "      every line's animation id and the clip files it names, as the map reader\n"
        "      takes them (scrambled files are read with the maps' key)\n"
        "  animtool build <source> <out.bad> [--fps N] [--anim N] [--noloop]\n"
        "                [--move FORWARD LEFT] [--event FRAME BITS]...\n"
        "      a bones file from the N-th animation (default 0) of a glTF 2.0 file: one\n"
        "      bone per joint of the file's skin in the skin's order (without a skin, per\n"
        "      animated node in depth-first order), bone i driving model node i; keys are\n"
        "      the bones' turns from rest in model space, one a frame at N frames a second\n"
        "      (default 30), with per-frame translations when a joint moves.\n"
        "      --move: the ground speed the clip carries the person at, in world units a\n"
        "      second forward and to the left of the body (default: standing still);\n"
        "      --event: the frame's event bits (1 left footstep, 2 right footstep, 4, 8\n"
        "      and 0x10 the rounds, 0x20 to 0x400 the six event sounds)\n");
    return 2;
}

// The length test has to come first: with a name shorter than the extension, s + n - e would point
// before the start of the string.
static bool EndsWith(const char* s, const char* ext)
{
    size_t n = strlen(s), e = strlen(ext);
    return n >= e && str_ICmp(s + n - e, ext) == 0;
}

// ---- info ----

static int InfoBad(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    // Tested on the full size_t, before the size is narrowed to 32 bits for the decoder. A file of
    // exactly BAD_MAX_FILE bytes still passes.
    if (bytes.size() > BAD_MAX_FILE) return tool_Fail(kTool, "refused: larger than 500,000 bytes");
    const char* why = nullptr;
    BonesFile* c = bonefile_Decode((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), &why);
    // The decoder's reason completes the sentence; "file" stands in when it left none.
    if (!c) return tool_Fail(kTool, std::string("refused: bad ") + (why ? why : "file"));
    printf("clip: %u frames at %u frames a second, flags 0x%X (%s%s)\n", c->frameCount, c->fps, c->flags,
        (c->flags & BAD_LOOP) ? "loops" : "plays once", c->translations ? ", translations" : "");
    printf("bones: %u\n", c->boneCount);
    for (uint32_t b = 0; b < c->boneCount; b++) {
        const RotationTrack& t = c->tracks[b];
        // Sums the segment lengths to see whether the track reaches the clip's end: lengths 4, 4
        // and 2 cover 10 frames, which is marked short in a clip of 12.
        uint32_t covered = 0;
        for (uint32_t k = 0; k < t.keyCount; k++)
            covered += t.lengths[k];
        // A track has one key more than it has segments, because each segment runs between two
        // keys. Index keyCount is therefore the closing key, not one past the end.
        const Quat& q = t.keys[t.keyCount];
        printf("  %2u %-31s node %3u  segments %u covering %u frames%s  last key (%.4f %.4f %.4f %.4f)\n", b,
            c->bones[b].name, c->bones[b].node, t.keyCount, covered,
            covered < c->frameCount ? " (short)" : "", q.x, q.y, q.z, q.w);
    }
    printf("frame tags: %u\n", c->tagCount);
    if (c->rootKeys) {
        printf("root motion: a key every %u frames, %u keys\n", c->rootStep, c->rootKeyCount);
        const RootMotionKey& k = c->rootKeys[c->rootKeyCount - 1];
        printf("  last key: move (%.4f %.4f %.4f) root height %.4f top %.4f flags 0x%X\n", k.x, k.y, k.z,
            k.rootHeight, k.topHeight, k.flags);
        for (uint32_t i = 0; i < c->rootKeyCount; i++)
            if (c->rootKeys[i].flags) printf("  key %u: events 0x%X\n", i, c->rootKeys[i].flags);
    } else {
        printf("root motion: none\n");
    }
    mem_Free(c);
    return 0;
}

// Line callback for cfg_ReadDefFile. It answers 0 for an unknown name too, so one bad line does
// not end the listing, and the 1 given at the end is what InfoAdm takes as success.
static int AdmLine(TokenLine* line, int32_t number)
{
    if (!line) return 1; // the end, as the game's callback answers it
    const char* clips[TOKEN_MAX];
    int32_t count;
    int32_t id = anim_AdmLineTokens(line, clips, &count);
    if (id < 0) {
        // The count test keeps lines without tokens silent and keeps tokens[0] from being read on
        // them.
        if (line->count > 0) printf("line %d: %s: not an animation name, ignored\n", number, line->tokens[0]);
        return 0;
    }
    printf("line %d: %s (id %d):", number, line->tokens[0], id);
    for (int32_t i = 0; i < count; i++) {
        char clip[ANIM_NAME];
        printf(" %s", anim_ClipFileName(clips[i], clip) ? clip : "(name too long: the fallback)");
    }
    printf("\n");
    return 0;
}

// The file is opened twice: first as raw bytes, only to look at its opening four, then by the
// game's reader through the path tool_GamePath returns. The prefix picks the key, so the user need
// not say whether the map is scrambled.
static int InfoAdm(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    std::string game = tool_GamePath(path);
    if (game.empty()) return tool_Fail(kTool, std::string("cannot open ") + path);
    bool keyed = bytes.compare(0, 4, "KDF1") == 0;
    printf("map: %s (%s)\n", path, keyed ? "scrambled" : "plain text");
    int r = cfg_ReadDefFile(game.c_str(), AdmLine, keyed ? DEFKEY_ANIMMAP : 0);
    return r == 1 ? 0 : tool_Fail(kTool, "the map could not be read");
}

// ---- build ----

struct BuildBone
{
    // Both pointers borrow from the imported scene and are valid only while Build's importer
    // lives.
    const aiNode* node;
    // Null for a skin joint that the animation does not drive.
    const aiNodeAnim* channel;
};

// A node is added before its children, and a node without a channel is skipped while its children
// are still visited. An undriven root over hip, hip's child knee, and arm gives hip, knee, arm.
static void Order(
    const aiNode* n, const std::map<std::string, const aiNodeAnim*>& channels, std::vector<BuildBone>& out)
{
    auto it = channels.find(n->mName.C_Str());
    if (it != channels.end()) out.push_back({ n, it->second });
    for (unsigned i = 0; i < n->mNumChildren; i++)
        Order(n->mChildren[i], channels, out);
}

// Ticks outside the keys hold the first or last key, and a channel without rotation keys gives the
// rest turn. Between keys the blend goes by the elapsed fraction: keys at 0 and 10 with tick 4
// blend at 0.4. The search relies on key times that ascend.
static aiQuaternion RotationAt(const aiNodeAnim* ch, double tick, const aiQuaternion& rest)
{
    if (!ch->mNumRotationKeys) return rest;
    const aiQuatKey* k = ch->mRotationKeys;
    unsigned n = ch->mNumRotationKeys;
    if (tick <= k[0].mTime) return k[0].mValue;
    for (unsigned i = 0; i + 1 < n; i++)
        if (tick < k[i + 1].mTime) {
            double span = k[i + 1].mTime - k[i].mTime;
            aiQuaternion q;
            aiQuaternion::Interpolate(
                q, k[i].mValue, k[i + 1].mValue, (ai_real)(span > 0 ? (tick - k[i].mTime) / span : 0));
            return q.Normalize();
        }
    return k[n - 1].mValue;
}

// Same search and clamping as RotationAt, with a straight-line blend: x going from 0 at tick 0 to
// 5 at tick 10 is 2 at tick 4.
static aiVector3D PositionAt(const aiNodeAnim* ch, double tick, const aiVector3D& rest)
{
    if (!ch->mNumPositionKeys) return rest;
    const aiVectorKey* k = ch->mPositionKeys;
    unsigned n = ch->mNumPositionKeys;
    if (tick <= k[0].mTime) return k[0].mValue;
    for (unsigned i = 0; i + 1 < n; i++)
        if (tick < k[i + 1].mTime) {
            double span = k[i + 1].mTime - k[i].mTime;
            float s = (float)(span > 0 ? (tick - k[i].mTime) / span : 0);
            return k[i].mValue + (k[i + 1].mValue - k[i].mValue) * s;
        }
    return k[n - 1].mValue;
}

// Every node's model-space matrix at one tick: animated nodes take their
// channel's position and rotation, the others their rest transform.
static void Globals(const aiNode* n, const aiMatrix4x4& parent, double tick,
    const std::map<std::string, const aiNodeAnim*>& channels, bool rest, std::map<const aiNode*, aiMatrix4x4>& out)
{
    aiMatrix4x4 local = n->mTransformation;
    auto it = channels.find(n->mName.C_Str());
    // With rest set the channels are ignored, so the same walk also yields the reference pose that
    // Build measures against.
    if (!rest && it != channels.end()) {
        aiVector3D scale, pos;
        aiQuaternion q;
        // The node's own scale is kept, as scaling keys are not read. Its rest turn and place
        // become the fallbacks for a channel that lacks rotation or position keys.
        local.Decompose(scale, q, pos);
        local = aiMatrix4x4(scale, RotationAt(it->second, tick, q), PositionAt(it->second, tick, pos));
    }
    aiMatrix4x4 g = parent * local;
    // Each walk visits every node and overwrites its entry, so Build can reuse one map for all
    // frames.
    out[n] = g;
    for (unsigned i = 0; i < n->mNumChildren; i++)
        Globals(n->mChildren[i], g, tick, channels, rest, out);
}

// Drops scale and translation. What is left is a pure rotation, which is why Build may use the
// transpose as its inverse.
static aiMatrix3x3 Turn(const aiMatrix4x4& m)
{
    aiVector3D scale, pos;
    aiQuaternion q;
    m.Decompose(scale, q, pos);
    return q.GetMatrix();
}

// Runs in a fixed order: options, import, choice of bones, sampling, root keys, writing. Event
// frames can be checked only late, because the clip's length is known only after the import.
static int Build(const char* source, const char* outPath, int argc, char** argv)
{
    uint32_t fps = 30;
    unsigned animIndex = 0;
    bool loop = true;
    double forward = 0, left = 0;
    std::vector<std::pair<long, uint32_t>> events;
    for (int i = 0; i < argc; i++) {
        // An option counts only when all its values follow; otherwise it drops through to the
        // usage text.
        if (!strcmp(argv[i], "--fps") && i + 1 < argc)
            fps = (uint32_t)atoi(argv[++i]);
        else if (!strcmp(argv[i], "--anim") && i + 1 < argc)
            animIndex = (unsigned)atoi(argv[++i]);
        else if (!strcmp(argv[i], "--noloop"))
            loop = false;
        else if (!strcmp(argv[i], "--move") && i + 2 < argc) {
            forward = atof(argv[++i]);
            left = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--event") && i + 2 < argc) {
            const long frame = strtol(argv[i + 1], nullptr, 10);
            // Base 0 accepts both 0x20 and 32 for the same bits, while the frame number is read as
            // decimal.
            const uint32_t bits = (uint32_t)strtoul(argv[i + 2], nullptr, 0);
            events.push_back({ frame, bits });
            i += 2;
        } else
            return Usage();
    }
    // This also catches bad text: atoi gives 0 for a word, and a negative number wraps to a huge
    // unsigned one.
    if (fps < 1 || fps > 1000) return tool_Fail(kTool, "--fps takes 1 to 1000");
    // Written as a negated "within range" test so that a NaN, which atof can return, is refused as
    // well.
    if (!(std::fabs(forward) <= 100.0 && std::fabs(left) <= 100.0))
        return tool_Fail(kTool, "--move takes -100 to 100 units a second");
    // Owns the scene and every node, channel and mesh pointer used below, so it has to stay alive
    // until the sampling is done.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(source, 0);
    if (!scene || !scene->mRootNode)
        return tool_Fail(kTool, std::string("cannot import ") + source + ": " + importer.GetErrorString());
    // Also covers a scene without animations, and a negative --anim, which has wrapped to a large
    // index.
    if (animIndex >= scene->mNumAnimations)
        return tool_Fail(kTool, "the source has no animation " + std::to_string(animIndex));
    const aiAnimation* anim = scene->mAnimations[animIndex];
    std::map<std::string, const aiNodeAnim*> channels;
    // Channels are matched to nodes by name; if two share a name, the later one replaces the
    // earlier.
    for (unsigned i = 0; i < anim->mNumChannels; i++)
        channels[anim->mChannels[i]->mNodeName.C_Str()] = anim->mChannels[i];
    std::vector<BuildBone> bones;
    const aiMesh* skin = nullptr;
    // Only the first mesh with bones is used; joints that appear only in later meshes get no bone.
    for (unsigned m = 0; m < scene->mNumMeshes && !skin; m++)
        if (scene->mMeshes[m]->mNumBones > 0) skin = scene->mMeshes[m];
    if (skin) {
        // The skin's joints are the model's nodes, in the same order as the
        // model tool gives them.
        for (unsigned b = 0; b < skin->mNumBones; b++) {
            const aiNode* n = scene->mRootNode->FindNode(skin->mBones[b]->mName);
            if (!n) return tool_Fail(kTool, std::string("joint ") + skin->mBones[b]->mName.C_Str() + " has no node");
            auto it = channels.find(n->mName.C_Str());
            // A joint without a channel keeps its slot, so later bones do not shift against the
            // model's nodes. It still gets keys, since it turns with its parents.
            bones.push_back({ n, it == channels.end() ? nullptr : it->second });
        }
    } else {
        Order(scene->mRootNode, channels, bones);
    }
    if (bones.empty()) return tool_Fail(kTool, "the animation drives no node of the scene");
    if (bones.size() > BAD_MAX_BONES) return tool_Fail(kTool, "more than 64 animated nodes");
    // A source that gives no tick rate is taken as one tick a second.
    const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
    const double seconds = anim->mDuration / tps;
    // Rounds a part frame up: 0.51 seconds at 30 is 15.3, so 16 frames. The small subtraction
    // keeps a product such as 30.0000001 from becoming 31.
    uint32_t frames = (uint32_t)std::ceil(seconds * fps - 1e-6);
    if (frames < 1) frames = 1;

    // These vectors back the raw pointers stored in src and clip, so they must not be resized or
    // go out of scope before bonefile_Write returns. Each of the frames segments is one frame
    // long.
    std::vector<std::string> names(bones.size());
    std::vector<std::vector<uint16_t>> lengths(bones.size(), std::vector<uint16_t>(frames, 1));
    std::vector<std::vector<Quat>> keys(bones.size());
    std::vector<BonesSourceBone> src(bones.size());
    std::vector<float> translations((size_t)(frames + 1) * bones.size() * 3);
    bool moves = false;
    std::map<const aiNode*, aiMatrix4x4> restGlobal, now;
    Globals(scene->mRootNode, aiMatrix4x4(), 0.0, channels, true, restGlobal);
    for (size_t b = 0; b < bones.size(); b++) {
        names[b] = bones[b].node->mName.C_Str();
        BonesSourceBone& sb = src[b];
        sb = BonesSourceBone {};
        sb.name = names[b].c_str();
        // The bone limit checked above keeps the index within a byte.
        sb.node = (uint8_t)b;
        const float identity[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
        memcpy(sb.bind, identity, sizeof sb.bind);
        sb.keyCount = (uint16_t)frames;
        sb.lengths = lengths[b].data();
    }
    // Runs one step past the last frame, since frames segments need frames + 1 keys.
    for (uint32_t f = 0; f <= frames; f++) {
        // The rounded-up frame count can overshoot the animation, so the tick stops at its end:
        // frame 16 at 30 a second is 0.533 seconds, held at 0.51 in a clip that long.
        double tick = std::min((double)f / fps * tps, anim->mDuration);
        Globals(scene->mRootNode, aiMatrix4x4(), tick, channels, false, now);
        for (size_t b = 0; b < bones.size(); b++) {
            const aiNode* n = bones[b].node;
            // The pose turns a bone's rest shape into its shape now, in model
            // space: the node matrices put no parent's turn under a child's.
            // The game reads keys mirrored in x, so the turn is mirrored
            // too: about x as it is, about y and z the other way.
            aiMatrix3x3 rest = Turn(restGlobal[n]);
            // The transpose undoes the rest turn, so a bone in its rest pose gets the identity.
            aiMatrix3x3 turn = Turn(now[n]) * rest.Transpose();
            aiQuaternion q(turn);
            q.Normalize();
            Quat k { q.x, -q.y, -q.z, q.w };
            if (f > 0) {
                const Quat& p = keys[b].back();
                // A quaternion and its negative are the same turn. Choosing the sign nearer to the
                // previous key keeps a blend between the two on the short way round.
                if (p.x * k.x + p.y * k.y + p.z * k.z + p.w * k.w < 0) k = Quat { -k.x, -k.y, -k.z, -k.w };
            }
            keys[b].push_back(k);
            // Beyond following its parent, a joint moves by its own change of
            // place turned by its parent now, mirrored in x likewise.
            aiVector3D dp(0, 0, 0);
            if (bones[b].channel) {
                aiVector3D scale, restPos, pos;
                aiQuaternion restRot;
                n->mTransformation.Decompose(scale, restRot, restPos);
                pos = PositionAt(bones[b].channel, tick, restPos);
                // The change is measured in the parent's space, so the parent's present turn
                // brings it into model space. A node without a parent needs no such step.
                dp = pos - restPos;
                if (n->mParent) dp = Turn(now[n->mParent]) * dp;
            }
            // Laid out by frame, then bone, then x, y, z: with 20 bones, frame 2 of bone 3 starts
            // at (2 * 20 + 3) * 3 = 129.
            float* t = &translations[((size_t)f * bones.size() + b) * 3];
            t[0] = -dp.x;
            t[1] = dp.y;
            t[2] = dp.z;
            // One bone moving in one frame is enough to keep the table for the whole clip; the
            // threshold ignores rounding noise.
            moves |= std::fabs(dp.x) + std::fabs(dp.y) + std::fabs(dp.z) > 1e-6f;
        }
    }
    // Taken only now, because push_back may move a vector's storage while the keys are being
    // added.
    for (size_t b = 0; b < bones.size(); b++)
        src[b].keys = keys[b].data();
    BonesSource clip = {};
    clip.fps = fps;
    clip.frameCount = frames;
    // The translations flag and the table pointer both follow from moves and have to agree.
    clip.flags = (loop ? (uint32_t)BAD_LOOP : 0u) | (moves ? (uint32_t)BAD_TRANSLATIONS : 0u);
    clip.boneCount = (uint32_t)bones.size();
    clip.bones = src.data();
    clip.translations = moves ? translations.data() : nullptr;
    // One root key a frame. The game moves a person by a key's x and z
    // halved (16.16 per tick from 15.17 values), z forward and x to the
    // left: a speed of v units a second is v / 62 a tick, or a key of v / 31.
    // The heights stay 0, so that the person keeps its standing heights.
    const RootMotionKey motion { (float)(left / 31.0), 0, (float)(forward / 31.0), 0, 0, 0 };
    // Every key starts with the same motion, and the step of 1 here must match the rootStep set
    // below.
    std::vector<RootMotionKey> root(bonefile_RootKeyCount(frames, 1), motion);
    for (const auto& e : events) {
        // The negative test comes before the cast to size_t, and the bound is the real number of
        // root keys.
        if (e.first < 0 || e.first >= (long)root.size())
            return tool_Fail(kTool,
                "--event names frame " + std::to_string(e.first) + " of a clip of " + std::to_string(frames)
                    + " frames");
        // Events on the same frame combine: bits 1 and 4 give 5.
        root[(size_t)e.first].flags |= e.second;
    }
    clip.rootStep = 1;
    clip.rootKeys = root.data();
    ByteBuffer out;
    bytebuf_Init(&out);
    // The frame test must run before the writer: keyCount was stored in 16 bits, where 65536
    // frames would have become 0.
    if (frames > 0xFFFF || bonefile_Write(&clip, &out) != 0) {
        bytebuf_Release(&out);
        return tool_Fail(kTool, "the clip does not fit a bones file (500,000 bytes, 65535 frames)");
    }
    // The data belongs to the buffer, so it is written before the release, and the result is kept
    // for the exit code.
    bool ok = tool_WriteFile(outPath, bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    printf("%s: %zu bones, %u frames at %u a second%s\n", outPath, bones.size(), frames, fps,
        moves ? ", with translations" : "");
    bytebuf_Release(&out);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + outPath);
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!tool_Init()) return 1;
    if (!strcmp(argv[1], "info") && argc == 3) {
        // Only the extension decides: any name not ending in .adm is read as a bones file.
        if (EndsWith(argv[2], ".adm")) return InfoAdm(argv[2]);
        return InfoBad(argv[2]);
    }
    // Build receives only the options after the two paths, so its argument index starts at 0.
    if (!strcmp(argv[1], "build") && argc >= 4) return Build(argv[2], argv[3], argc - 4, argv + 4);
    return Usage();
}
