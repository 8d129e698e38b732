#include "core/debugflags.h"

int32_t DebugFlags;
int32_t DebugFlags2;
