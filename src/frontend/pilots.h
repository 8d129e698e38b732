// The pilot screens: choosing, deleting and editing pilot profiles. Least
// form until the screens are built: their menu callbacks write their calls to
// the service log.
#pragma once
#include <cstdint>

int32_t pilots_ChangeScreen(void* target, int32_t value); // "pchange_screen", "player_changescreen"
int32_t pilots_Init(void* target, int32_t value); // "initChangePlayer"
int32_t pilots_ChangePlayer(void* target, int32_t value); // "change_player"
int32_t pilots_DeletePlayer(void* target, int32_t value); // "delete_player"
int32_t pilots_ChangeFace(void* target, int32_t value); // "changeface"
int32_t pilots_ChangeCharacter(void* target, int32_t value); // "changecharacter"
int32_t pilots_AutoReload(void* target, int32_t value); // "autoreload"
int32_t pilots_AutoCry(void* target, int32_t value); // "autocry"
int32_t pilots_ChangeLoadout(void* target, int32_t value); // "changeloadout"
