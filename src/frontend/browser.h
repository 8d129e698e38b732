// The in-game browser screen of the online service. Least form until the
// browser hand-off is built: opening and closing the screen is written to the
// service log.
#pragma once
#include <cstdint>

int32_t browser_InitScreen(void* target, int32_t value); // "initibrowse"
int32_t browser_UninitScreen(void* target, int32_t value); // "uninitibrowse"
