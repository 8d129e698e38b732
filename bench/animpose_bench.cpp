// One game update of posing for a full person pool: 256 skeletons of 24
// bones, each stepped by the person update (switches blend over 9 or 13
// ticks, looping alternatives blend at each wrap) and composed into node
// matrices. The "share_of_update" counter is the time of one such update
// over the 16 ms the update has.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/bytebuf.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"

static const int kBones = 24;
static const int kPeople = 256;

static void WriteClip(const std::string& path, float turn)
{
    const uint32_t frames = 40;
    std::vector<uint16_t> lengths(20, 2);
    std::vector<Quat> keys;
    for (int k = 0; k <= 20; k++) {
        float h = turn * std::sin(k * 0.3f);
        keys.push_back(Quat { std::sin(h) * 0.6f, 0, std::sin(h) * 0.8f, std::cos(h) });
    }
    std::vector<BonesSourceBone> bones(kBones);
    std::vector<std::string> names(kBones);
    for (int b = 0; b < kBones; b++) {
        names[b] = "bone" + std::to_string(b);
        bones[b] = BonesSourceBone { names[b].c_str(), (uint8_t)b, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 20,
            lengths.data(), keys.data() };
    }
    std::vector<float> moves((frames + 1) * kBones * 3, 0.01f);
    std::vector<RootMotionKey> root(
        bonefile_RootKeyCount(frames, 4), RootMotionKey { 0.01f, 0, 0.02f, 1, 1.8f, 0 });
    BonesSource s = { 30, frames, BAD_LOOP | BAD_TRANSLATIONS, kBones, bones.data(), moves.data(), 4,
        root.data(), 0, nullptr };
    ByteBuffer b;
    bytebuf_Init(&b);
    if (bonefile_Write(&s, &b) != 0
        || !tool_WriteFile(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)))
        abort();
    bytebuf_Release(&b);
}

static void BM_PoseFullPool(benchmark::State& state)
{
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) abort();
    const char* clips[] = { "reset", "idleA", "idleB", "idleC", "run" };
    for (int i = 0; i < 5; i++)
        WriteClip(dir + "/" + clips[i] + ".bad", 0.2f + 0.1f * i);
    // Map tokens that begin with '/' are comments: the clips are named
    // relative to the scratch folder, which becomes the working folder.
    if (chdir(dir.c_str()) != 0) abort();
    std::string adm = "anim_reset reset.bad\r\nanim_idle idleA.bad idleB.bad idleC.bad\r\n"
                      "anim_run_forward run.bad\r\n";
    if (!tool_WriteFile(dir + "/man.adm", adm.data(), adm.size())) abort();
    anim_Init();
    std::vector<AnimBody> bodies(kPeople);
    for (AnimBody& b : bodies) {
        anim_LoadMap((dir + "/man.3di").c_str(), 0, nullptr);
        anim_CreateController(&b);
        if (!b.controller) abort();
    }
    AnimNode table[kBones] = {};
    for (int j = 0; j < kBones; j++) {
        table[j].parent = j > 0 ? (j - 1) / 2 : 0;
        table[j].pivot[1] = 0.1f * j;
    }
    std::vector<Matrix4> nodes(kBones);
    int update = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kPeople; i++) {
            AnimBody& b = bodies[i];
            // Every person switches every 40 updates, staggered.
            if ((update + i) % 40 == 0) {
                b.actionId = b.actionId == ANIM_IDLE ? 36 : ANIM_IDLE;
                b.flags = i == 0 ? (uint32_t)ANIM_BODY_PLAYER : 0u;
            }
            RootMotionSample s;
            anim_UpdatePerson(&s, b.controller, &b);
            for (Matrix4& m : nodes)
                math_Matrix4Identity(&m);
            anim_PoseNodes(b.controller, nodes.data(), table, kBones);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(nodes.data());
        }
        update++;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_update"] = seconds / (double)state.iterations() / 0.016;
    state.SetItemsProcessed(state.iterations() * kPeople);
    anim_Shutdown();
}
BENCHMARK(BM_PoseFullPool)->Unit(benchmark::kMillisecond);
