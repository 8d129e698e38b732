// Game message lines (least stand-in until the soldiers and player-control
// subsystem lands: messages are only kept, not drawn).
#pragma once
#include <cstdint>

// Adds a game message line; 1 when it was added, 0 for a NULL text.
int console_AddMessage(const char* text, int32_t colour, int32_t duration);
// The last message added and how many were added since start (tests).
const char* console_LastMessage();
int32_t console_MessageCount();
