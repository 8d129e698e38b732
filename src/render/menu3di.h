// The 3-D menu items: lit, turning models drawn inside a menu picture.
// Least form until they are built: creating and releasing an item is written
// to the service log, drawing does nothing.
#pragma once
#include <cstdint>

int32_t model_Menu3diRender(void* target, int32_t value); // "render_3di"
int32_t model_Menu3diInit(void* target, int32_t value); // "init_3di"
int32_t model_Menu3diUninit(void* target, int32_t value); // "uninit_3di"
