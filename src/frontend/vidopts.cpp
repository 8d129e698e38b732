#include "frontend/vidopts.h"

#include "core/svclog.h"

void vidopts_ApplyDisplayMode()
{
    svclog_Add("vidopts_ApplyDisplayMode");
}

int32_t vidopts_Retest(void*, int32_t value)
{
    return svclog_Used("vidopts_Retest", value);
}

int32_t vidopts_Resolution(void*, int32_t value)
{
    return svclog_Used("vidopts_Resolution", value);
}

int32_t vidopts_AntiAlias(void*, int32_t value)
{
    return svclog_Used("vidopts_AntiAlias", value);
}

int32_t vidopts_BitDepth(void*, int32_t value)
{
    return svclog_Used("vidopts_BitDepth", value);
}

int32_t vidopts_Gamma(void*, int32_t value)
{
    return svclog_Used("vidopts_Gamma", value);
}

int32_t vidopts_GammaSlider(void*, int32_t value)
{
    return svclog_Used("vidopts_GammaSlider", value);
}

int32_t vidopts_TerrainDetail(void*, int32_t value)
{
    return svclog_Used("vidopts_TerrainDetail", value);
}

int32_t vidopts_ObjectDetail(void*, int32_t value)
{
    return svclog_Used("vidopts_ObjectDetail", value);
}

int32_t vidopts_TextureQuality(void*, int32_t value)
{
    return svclog_Used("vidopts_TextureQuality", value);
}

int32_t vidopts_WaterQuality(void*, int32_t value)
{
    return svclog_Used("vidopts_WaterQuality", value);
}

int32_t vidopts_ShadowQuality(void*, int32_t value)
{
    return svclog_Used("vidopts_ShadowQuality", value);
}

int32_t vidopts_ParticleDensity(void*, int32_t value)
{
    return svclog_Used("vidopts_ParticleDensity", value);
}

int32_t vidopts_PlayCredits(void*, int32_t value)
{
    return svclog_Used("vidopts_PlayCredits", value);
}

int32_t vidopts_PlayCreditsNow(void*, int32_t value)
{
    return svclog_Used("vidopts_PlayCreditsNow", value);
}

int32_t vidopts_PlayIntro(void*, int32_t value)
{
    return svclog_Used("vidopts_PlayIntro", value);
}

int32_t vidopts_PlayMovieNow(void*, int32_t value)
{
    return svclog_Used("vidopts_PlayMovieNow", value);
}
