/*
 * Defines the global debug words, all zero until something sets them.
 */
#include "core/debugflags.h"

int32_t DebugFlags;
int32_t DebugFlags2;
int32_t DebugOptions;
