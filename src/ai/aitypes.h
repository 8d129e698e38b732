// Item types the AI needs beyond those the mission places.
#pragma once
#include <cstdint>

// The transport helicopter and its crew that mission events may start
// (short ids 4529, 4520, 1281).
enum
{
    AI_EXTRA_TYPES = 3
};
extern const int32_t AiExtraTypes[AI_EXTRA_TYPES];

// Loads the models of those types; the call is logged (core/svclog.h).
void ai_EnableExtraTypes();
