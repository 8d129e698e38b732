// The multiplayer screens: connection type, the game search and join list,
// the host screen with its options, game types and weapon availability.
// Least form until the screens are built: their menu callbacks write their
// calls to the service log.
#pragma once
#include <cstdint>

int32_t mpscreen_Back(void* target, int32_t value); // "menus_Backmp"
int32_t mpscreen_JoinGame(void* target, int32_t value); // "mp_joingame"
int32_t mpscreen_SelectTeam(void* target, int32_t value); // "select_team"
int32_t mpscreen_Search(void* target, int32_t value); // "searchgames"
int32_t mpscreen_JoinSelect(void* target, int32_t value); // "joingame_slct"
int32_t mpscreen_SearchPump(void* target,
    int32_t value); // "pumpmpgamesearch"
                    // "hostgame_inc_ft", "hostgame_inc_ct", "hostgame_inc_warn", "hostgame_inc_lives",
                    // "hostgame_ff_kills", "hostgame_tracers", "hostgame_clayff", "hostgame_respawn"
int32_t mpscreen_StartHosting(void* target, int32_t value); // "starthosting"
int32_t mpscreen_HostSelectMission(void* target, int32_t value); // "hostgame_SelMisson"
int32_t mpscreen_StartDelay(void* target, int32_t value); // "set_delay"
int32_t mpscreen_Replay(void* target, int32_t value); // "set_replay"
int32_t mpscreen_MaxPlayers(void* target, int32_t value); // "hostgame_inc_players"
int32_t mpscreen_InternetSpeed(void* target, int32_t value); // "hostgame_internet_speed"
int32_t mpscreen_ZqLogin(void* target, int32_t value); // "hostgame_zq_login"
int32_t mpscreen_Skins(void* target, int32_t value); // "hostgame_skins"
int32_t mpscreen_Dedicated(void* target, int32_t value); // "hostsrvplay"
int32_t mpscreen_GameScroll(void* target, int32_t value); // "mpgame_scroll"
int32_t mpscreen_Difficulty(void* target, int32_t value); // "hostgame_diff"
int32_t mpscreen_GameListStep(void* target, int32_t value); // "ScrollListUp", "ScrollListDown"
int32_t mpscreen_WeaponAvail(void* target, int32_t value); // "hostgame_weapavail"
int32_t mpscreen_WeaponScroll(void* target, int32_t value); // "hostgame_weap_scroll"
int32_t mpscreen_WeaponListStep(void* target, int32_t value); // "hostgame_WeapUp", "hostgame_WeapDn"
int32_t mpscreen_InitHost(void* target, int32_t value); // "inithostgame"
int32_t mpscreen_Uninit(void* target, int32_t value); // "uninitmp"
int32_t mpscreen_Init(void* target, int32_t value); // "initmp"
