#include "game/vidtest.h"

#include <cstring>

#include "core/settings.h"
#include "gfx/ghw.h"

int game_VideoTest()
{
    return 1;
}

VideoDetailInput game_VideoDetailInput()
{
    VideoDetailInput in {};
    GhwCaps caps;
    memset(&caps, 0, sizeof caps);
    if (!ghw_IsInitialised() || ghw_GetCaps(&caps) != 0) return in;
    in.capable = caps.word[GHWCAP_HWTL] != 0;
    in.features = caps.word[GHWCAP_HWVS] != 0 && caps.word[GHWCAP_HWPS] != 0;
    in.videoMemory = (uint32_t)caps.word[GHWCAP_TEXMEMORY];
    return in;
}

static const int64_t k128Mb = 128LL << 20;

int32_t game_SuggestVideoDetail(const VideoDetailInput* in, int32_t w[VIDEO_DETAIL_WORDS])
{
    const bool big = in->videoMemory > k128Mb;
    if (in->capable) {
        const int32_t r[VIDEO_DETAIL_WORDS]
            = { big ? 3 : 2, 2, 0, 2 + (in->features ? 1 : 0), 3, 2, 4, 1, 1, 0 };
        memcpy(w, r, sizeof r);
        return 2;
    }
    const int32_t r[VIDEO_DETAIL_WORDS] = { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 };
    memcpy(w, r, sizeof r);
    return big ? 1 : 0;
}

int32_t game_SuggestVideoDetailByCpu(const VideoDetailInput* in, int32_t w[VIDEO_DETAIL_WORDS])
{
    const int32_t f = in->features ? 1 : 0;
    const bool big = in->videoMemory > k128Mb;
    if (!in->capable) {
        const int32_t r[VIDEO_DETAIL_WORDS] = { 0, 0, 2, 1, 0, 0, 1, 0, 1, 1 };
        memcpy(w, r, sizeof r);
        return 0;
    }
    // Word 3 (texture resolution) and word 7 (antialiasing) hold for both speeds.
    const int32_t texture = big ? 0 : 1;
    if (in->cpuMhz < 680) {
        const int32_t r[VIDEO_DETAIL_WORDS] = { f, 0, texture, 1, 0, 0, 1, 1, 1, 0 };
        memcpy(w, r, sizeof r);
        return f;
    }
    const int32_t fast = in->cpuMhz > 1050 ? 1 : 0;
    const int32_t r[VIDEO_DETAIL_WORDS]
        = { fast && f ? 2 : 1, fast + 1, texture, f + 2, fast && f && big ? 3 : 2, fast + 1, 1, 1, 1, 0 };
    memcpy(w, r, sizeof r);
    return r[4];
}

void game_ApplyDetailSuggestion()
{
    const VideoDetailInput in = game_VideoDetailInput();
    int32_t w[VIDEO_DETAIL_WORDS];
    game_SuggestVideoDetail(&in, w);
    GameSettings_t& s = GameSettings;
    int32_t* const words[VIDEO_DETAIL_WORDS]
        = { &s.terrain_detail, &s.object_detail, &s.texture_res, &s.water_quality, &s.shadow_quality,
              &s.particle_density, &s.antialias_mode, &s.foliage, &s.rotorwash, &s.grouping };
    for (int i = 0; i < VIDEO_DETAIL_WORDS; i++)
        *words[i] = w[i];
}
