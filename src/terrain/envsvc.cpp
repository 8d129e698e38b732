#include "terrain/envsvc.h"

int32_t EnvFogDistance;
int32_t EnvWind;
