/*
 * Ties the names used by menu screens to the functions that carry out their actions, through one
 * constant table. A lookup takes a name, walks the table and hands back the matching row, which
 * holds both the function and the parameter that goes with it; a yes-or-no query is built on the
 * same walk. Three small adapters for 3-D items stand in front of the model renderer and are
 * reached through rows of the table, since they are local to this source. Nothing here changes at
 * run time, so lookups share no state and can come in any order.
 */
#include "frontend/menucallback.h"

#include "core/str.h"
#include "frontend/browser.h"
#include "frontend/credits.h"
#include "frontend/frontend.h"
#include "frontend/loadout.h"
#include "frontend/mislist.h"
#include "frontend/mpgame.h"
#include "frontend/mpscreen.h"
#include "frontend/newgame.h"
#include "frontend/options.h"
#include "frontend/pilots.h"
#include "frontend/premenu.h"
#include "frontend/savegame.h"
#include "frontend/vidopts.h"
#include "render/menu3di.h"
#include "weapons/loadout.h"

// The 3-D menu items' rows: the image call unpacked into the model
// renderer's arguments (the image's name is the item's, its FILE the model,
// its INIT_DATA texts the arguments).
static int32_t Init3di(void* target, int32_t)
{
    // The cast is unchecked, as a callback only receives an untyped pointer. The rows that lead to
    // these adapters therefore have to be used where the target really is a MenuImageCall; another
    // kind of object would be read with the wrong layout.
    const MenuImageCall* call = (const MenuImageCall*)target;
    // The call is tested before its image because the second test reads through the first pointer.
    // When either is null the renderer isn't called at all, and the result is the same 0 as after
    // a successful call.
    if (!call || !call->image) return 0;
    // Everything passed on below comes from the image itself. The call's kind, mouse state and
    // rectangle play no part in the setup, unlike in the render adapter.
    const MenuImage* im = call->image;
    // The name goes first because the render and uninit adapters pass the same image name later.
    // It has to stay unchanged between those calls if they are to refer to the same item. The
    // count travels beside the texts and has to match them.
    model_Menu3diInit(im->name, im->file, im->initDataCount, im->initData);
    // A fixed 0, whatever happened in the renderer, so a caller can't learn from it whether the
    // model was set up.
    return 0;
}

// Passes one render call of a 3-D item on to the model renderer, combining the identity of the
// image with the state of this particular call. The unnamed second argument is ignored, so the
// parameter in the table row has no influence on the drawing.
static int32_t Render3di(void* target, int32_t)
{
    // As in the init adapter, the target has to be a MenuImageCall; the null test that follows
    // catches a missing pointer but not a wrong type.
    const MenuImageCall* call = (const MenuImageCall*)target;
    // Without an image there is no name to pass, so the call ends here before anything is drawn.
    if (!call || !call->image) return 0;
    // Only the name is taken from the image. The kind, the mouse state and the rectangle come from
    // the call, so they can differ from one call to the next while the name keeps pointing to the
    // same item. The kind is handed over as it is, with no check of its range here.
    model_Menu3diRender(call->kind, call->mouseInside, call->mouseButtons, call->image->name, call->rect);
    // Mouse state goes into the renderer but nothing comes back through this value: it is 0 for a
    // drawn item and for a skipped one alike.
    return 0;
}

// Counterpart of the init adapter: it gives the renderer the image's name and nothing else, so the
// file and the init texts aren't needed any more at this point. The image must still exist,
// though, because its name is read here.
static int32_t Uninit3di(void* target, int32_t)
{
    const MenuImageCall* call = (const MenuImageCall*)target;
    // The && stops at a null call, so the image is read only from a real one. A call without an
    // image is skipped without any report.
    if (call && call->image) model_Menu3diUninit(call->image->name);
    // Reached on both paths, so 0 doesn't tell whether an uninit took place.
    return 0;
}

// In table order; the comment is the row's number. Names that share a
// function differ by their parameter (up and down buttons, option selectors).
const MenuCallbackEntry MenuCallbackTable[MENUCB_ROWS + 1] = {
    { "disable", menucb_Disable, 0 }, // 0
    { "initbms", menucb_InitBms, 0 }, // 1
    { "initcine", menucb_DoNothing, 0 }, // 2
    { "initloadgame", frontend_InitLoadGame, 0 }, // 3
    { "change_screen", frontend_ChangeScreen, 1 }, // 4
    { "pchange_screen", pilots_ChangeScreen, 1 }, // 5
    { "menus_Back", frontend_Back, 1 }, // 6
    { "menus_backloadout", newgame_BackLoadout, 1 }, // 7
    { "menus_BackNR", frontend_BackNR, 1 }, // 8
    { "menus_Backmp", mpscreen_Back, 1 }, // 9
    { "menus_exit", frontend_Exit, 1 }, // 10
    { "menus_BackAccept", frontend_Accept, 1 }, // 11
    { "menus_accept", frontend_Accept, 1 }, // 12
    { "loadgame_slct", savegame_SelectSlot, 3 }, // 13
    { "loadgame_del", savegame_DeleteMarked, 1 }, // 14
    { "loadgame_play", savegame_PlayMarked, 1 }, // 15
    { "update_game", menucb_UpdateGame, 1 }, // 16
    { "initSP", newgame_InitSP, 0 }, // 17
    { "uninitnewgame", mislist_OnUninit, 0 }, // 18
    { "newgame_LoadGame", newgame_LoadGame, 1 }, // 19
    { "briefing_scroll", newgame_BriefingScroll, 1 }, // 20
    { "briefing_adjust", newgame_BriefingAdjust, 1 }, // 21
    { "misScrollUp_ia", newgame_StepIa, -1 }, // 22
    { "misScrollUp_camp", newgame_StepCamp, -1 }, // 23
    { "misScrollUp", newgame_StepAll, -1 }, // 24
    { "misScrollDown_ia", newgame_StepIa, 1 }, // 25
    { "misScrollDown_camp", newgame_StepCamp, 1 }, // 26
    { "misScrollDown", newgame_StepAll, 1 }, // 27
    { "misScroll_ia", newgame_ScrollIa, 1 }, // 28
    { "misScroll_camp", newgame_ScrollCamp, 1 }, // 29
    { "misScroll", newgame_ScrollAll, 1 }, // 30
    { "SetMission_camp", newgame_SetMissionCamp, 1 }, // 31
    { "SetMission_ia", newgame_SetMissionIa, 1 }, // 32
    { "MissionHoverIn_ia", newgame_HoverInIa, 1 }, // 33
    { "MissionHoverIn_camp", newgame_HoverInCamp, 1 }, // 34
    { "newgame_HoverOut", newgame_HoverOut, 1 }, // 35
    { "newgame_Start", newgame_Start, 1 }, // 36
    { "loadsavedgame", newgame_LoadSavedGame, 1 }, // 37
    { "newgame_PreStartJump", newgame_PreStartJump, 1 }, // 38
    { "SP_changeloadout", newgame_ChangeLoadout, 1 }, // 39
    { "mis_UseDefaultLoadout", mislist_OnUseDefaultLoadout, 1 }, // 40
    { "initLoadGameSP", newgame_InitLoadGame, 1 }, // 41
    { "exitLoadGameSP", newgame_ExitLoadGame, 1 }, // 42
    { "SetLoadGame", newgame_SetLoadGame, 1 }, // 43
    { "loadgame_Start", newgame_LoadGameStart, 1 }, // 44
    { "loadgame_image", newgame_LoadGameImage, 1 }, // 45
    { "initLoadoutSP", loadout_InitScreenSP, 1 }, // 46
    { "initLoadoutMP", loadout_InitScreenMP, 1 }, // 47
    { "Primary_UP", loadout_StepPrimary, 1 }, // 48
    { "Primary_DN", loadout_StepPrimary, -1 }, // 49
    { "Secondary_UP", loadout_StepSecondary, 1 }, // 50
    { "Secondary_DN", loadout_StepSecondary, -1 }, // 51
    { "Accessory_UP", loadout_StepAccessory, 1 }, // 52
    { "Accessory_DN", loadout_StepAccessory, -1 }, // 53
    { "ShowIcon", loadout_ShowIcon, -1 }, // 54
    { "UseDefaultLoadout", loadout_UseDefault, 1 }, // 55
    { "LOchangecharacter", loadout_ChangeCharacter, 1 }, // 56
    { "exitOptions", menucb_ReturnOne, 1 }, // 57
    { "CB_Vidretest", vidopts_Retest, 1 }, // 58
    { "CB_Resolution", vidopts_Resolution, 1 }, // 59
    { "CB_FSAntiAlias", vidopts_AntiAlias, 1 }, // 60
    { "CB_BitDepth", vidopts_BitDepth, 1 }, // 61
    { "CB_Gamma", vidopts_Gamma, 1 }, // 62
    { "Gamma_slider", vidopts_GammaSlider, 1 }, // 63
    { "CB_TerrainDetail", vidopts_TerrainDetail, 1 }, // 64
    { "CB_ObjectDetail", vidopts_ObjectDetail, 1 }, // 65
    { "CB_TextureQuality", vidopts_TextureQuality, -1 }, // 66
    { "CB_WaterQuality", vidopts_WaterQuality, 1 }, // 67
    { "CB_ShadowQuality", vidopts_ShadowQuality, 1 }, // 68
    { "CB_ParticleDensity", vidopts_ParticleDensity, 1 }, // 69
    { "MainVol_slider", options_MainVolSlider, 1 }, // 70
    { "Main_Volup", options_MainVolStep, 1 }, // 71
    { "Main_Voldn", options_MainVolStep, -1 }, // 72
    { "FxVol_slider", options_FxVolSlider, 1 }, // 73
    { "FxVolup", options_FxVolStep, 1 }, // 74
    { "FxVoldn", options_FxVolStep, -1 }, // 75
    { "MusVol_slider", options_MusicVolSlider, 1 }, // 76
    { "MusVolup", options_MusicVolStep, 1 }, // 77
    { "MusVoldn", options_MusicVolStep, -1 }, // 78
    { "DialVol_slider", options_DialogueVolSlider, 1 }, // 79
    { "DialVolup", options_DialogueVolStep, 1 }, // 80
    { "DialVoldn", options_DialogueVolStep, -1 }, // 81
    { "RotorVol_slider", options_RotorVolSlider, 1 }, // 82
    { "RotorVolup", options_RotorVolStep, 1 }, // 83
    { "RotorVoldn", options_RotorVolStep, -1 }, // 84
    { "wdmsound", options_ChannelMode, 1 }, // 85
    { "initkeyremap", menucb_KeyInitRemapScreen, 0 }, // 86
    { "select_control", menucb_KeySelectControl, 1 }, // 87
    { "Input_remap", menucb_KeyStartRemap, 1 }, // 88
    { "keylist_scroll", menucb_KeyKeyListScroll, 1 }, // 89
    { "Key_listUP", menucb_ScrollStep, -1 }, // 90
    { "Key_listDOWN", menucb_ScrollStep, 1 }, // 91
    { "Key_default", menucb_KeyRestoreDefaults, 1 }, // 92
    { "pumpctrlremap", menucb_KeyRemapPump, 1 }, // 93
    { "Input_remapKM", menucb_KeyStartRemap, 4 }, // 94
    { "Input_remapMB", menucb_KeyStartRemap, 5 }, // 95
    { "Input_remapJB", menucb_KeyStartRemap, 6 }, // 96
    { "Input_remapJBO", menucb_KeyStartRemap, 7 }, // 97
    { "Input_remapJAX", menucb_KeyStartRemap, 8 }, // 98
    { "Maplist_scroll", menucb_KeyMapListScroll, 1 }, // 99
    { "Map_listUP", menucb_KeyMapListStep, 1 }, // 100
    { "Map_listDOWN", menucb_KeyMapListStep, -1 }, // 101
    { "MSense_slider", menucb_KeyMouseSenseSlider, 1 }, // 102
    { "MSense_up", menucb_KeyMouseSenseStep, 1 }, // 103
    { "MSense_dn", menucb_KeyMouseSenseStep, -1 }, // 104
    { "init_controls", options_InitControls, 1 }, // 105
    { "flightctrl_set", options_FlightControlSet, 1 }, // 106
    { "view_set", options_ViewSet, 1 }, // 107
    { "targeting_set", options_TargetingSet, 1 }, // 108
    { "flight_control", options_FlightControl, 1 }, // 109
    { "target_device", options_TargetDevice, 1 }, // 110
    { "joyforcefeedback", options_ForceFeedback, 1 }, // 111
    { "slip_control", options_SlipControl, 1 }, // 112
    { "limit_cyclic", options_LimitCyclic, 1 }, // 113
    { "rotor_damage", options_RotorDamage, 1 }, // 114
    { "difficulty", options_Difficulty, 1 }, // 115
    { "SMSense_slider", menucb_KeyScopeSenseSlider, 1 }, // 116
    { "SMSense_up", menucb_KeyScopeSenseStep, 1 }, // 117
    { "SMSense_dn", menucb_KeyScopeSenseStep, -1 }, // 118
    { "mp_joingame", mpscreen_JoinGame, 1 }, // 119
    { "select_team", mpscreen_SelectTeam, 1 }, // 120
    { "connecttype", mpscreen_ConnectType, 1 }, // 121
    { "searchgames", mpscreen_Search, 1 }, // 122
    { "joingame_slct", mpscreen_JoinSelect, 1 }, // 123
    { "pumpmpgamesearch", mpscreen_SearchPump, 1 }, // 124
    { "hostgame_inc_BulletSprd", mpscreen_HostOption, 16 }, // 125
    { "starthosting", mpscreen_StartHosting, 1 }, // 126
    { "hostgame_SelMisson", mpscreen_HostSelectMission, 1 }, // 127
    { "set_delay", mpscreen_StartDelay, 1 }, // 128
    { "set_replay", mpscreen_Replay, 1 }, // 129
    { "hostgame_OptionTab", mpscreen_OptionTab, 1 }, // 130
    { "hostgame_inc_players", mpscreen_MaxPlayers, 1 }, // 131
    { "hostgame_inc_time", mpscreen_HostOption, 2 }, // 132
    { "hostgame_inc_score", mpscreen_HostOption, 3 }, // 133
    { "hostgame_inc_ff", mpscreen_HostOption, 4 }, // 134
    { "hostgame_inc_ft", mpscreen_HostOption, 5 }, // 135
    { "hostgame_inc_ct", mpscreen_HostOption, 6 }, // 136
    { "hostgame_inc_warn", mpscreen_HostOption, 7 }, // 137
    { "hostgame_inc_lives", mpscreen_HostOption, 8 }, // 138
    { "hostgame_ff_kills", mpscreen_HostOption, 9 }, // 139
    { "hostgame_tracers", mpscreen_HostOption, 10 }, // 140
    { "hostgame_clayff", mpscreen_HostOption, 11 }, // 141
    { "hostgame_respawn", mpscreen_HostOption, 16 }, // 142
    { "hostgame_internet_speed", mpscreen_InternetSpeed, 1 }, // 143
    { "hostgame_connect_mode", menucb_DoNothing, 1 }, // 144
    { "hostgame_zq_login", mpscreen_ZqLogin, 1 }, // 145
    { "hostgame_skins", mpscreen_Skins, 1 }, // 146
    { "hostgame_use_stat_srvr", frontend_UseStatServer, 1 }, // 147
    { "hostsrvplay", mpscreen_Dedicated, 1 }, // 148
    { "mpgame_scroll", mpscreen_GameScroll, 1 }, // 149
    { "hostslcttype_up", mpscreen_GameType, 1 }, // 150
    { "hostslcttype_dn", mpscreen_GameType, -1 }, // 151
    { "hostgame_diff", mpscreen_Difficulty, 1 }, // 152
    { "ScrollListUp", menucb_ScrollStep, -1 }, // 153
    { "ScrollListDown", menucb_ScrollStep, 1 }, // 154
    { "hostgame_weapavail", mpscreen_WeaponAvail, 1 }, // 155
    { "hostgame_weap_scroll", mpscreen_WeaponScroll, 1 }, // 156
    { "hostgame_WeapUp", menucb_ScrollStep, -1 }, // 157
    { "hostgame_WeapDn", menucb_ScrollStep, 1 }, // 158
    { "initibrowse", browser_InitScreen, 1 }, // 159
    { "uninitibrowse", browser_UninitScreen, 1 }, // 160
    { "browser", menucb_DoNothing, 1 }, // 161
    { "inithostgame", mpscreen_InitHost, 0 }, // 162
    { "uninitmp", mpscreen_Uninit, 0 }, // 163
    { "initmp", mpscreen_Init, 0 }, // 164
    { "initChangePlayer", pilots_Init, 0 }, // 165
    { "uninitChangePlayer", menucb_DoNothing, 0 }, // 166
    { "change_player", pilots_ChangePlayer, 1 }, // 167
    { "delete_player", pilots_DeletePlayer, 1 }, // 168
    { "changeface", pilots_ChangeFace, 1 }, // 169
    { "changecharacter", pilots_ChangeCharacter, 1 }, // 170
    { "autoreload", pilots_AutoReload, 1 }, // 171
    { "autocry", pilots_AutoCry, 1 }, // 172
    { "changeloadout", pilots_ChangeLoadout, 1 }, // 173
    { "player_changescreen", pilots_ChangeScreen, 1 }, // 174
    { "initPreGame", premenu_InitPreGame, 1 }, // 175
    { "pumpPreGame", premenu_PumpPreGame, 1 }, // 176
    { "preAccept", premenu_PreAccept, 1 }, // 177
    { "PostAccept", frontend_PostAccept, 1 }, // 178
    { "textentry", frontend_TextEntry, 1 }, // 179
    { "mouseonoff", options_MouseOn, 1 }, // 180
    { "joystickonoff", options_JoystickOn, 1 }, // 181
    { "flipmouse", options_FlipMouse, 1 }, // 182
    { "flipjoystick", options_FlipJoystick, 1 }, // 183
    { "throttleonoff", options_ThrottleOn, 1 }, // 184
    { "rudderonoff", options_RudderOn, 1 }, // 185
    { "reverse_throttle", options_ReverseThrottle, 1 }, // 186
    { "reverse_rudder", options_ReverseRudder, 1 }, // 187
    { "mix_fantail", options_MixFantail, 1 }, // 188
    { "hat_switch", options_HatSwitch, 1 }, // 189
    { "altaslagl", options_AltitudeMode, 1 }, // 190
    { "altlckonoff", options_AltitudeLock, 1 }, // 191
    { "target_friendlies", options_TargetFriendlies, 1 }, // 192
    { "credits_pump", menucb_DoNothing, 0 }, // 193
    { "credits_init", credits_InitCallback, 0 }, // 194
    { "credits_back", credits_BackCallback, 1 }, // 195
    { "credits_render", credits_RenderCallback, 1 }, // 196
    { "playcredits", vidopts_PlayCredits, 1 }, // 197
    { "playcreditsnow", vidopts_PlayCreditsNow, 1 }, // 198
    { "playintro", vidopts_PlayIntro, 1 }, // 199
    { "play_bink_now", vidopts_PlayMovieNow, 1 }, // 200
    { "render_3di", Render3di, 0 }, // 201
    { "init_3di", Init3di, 0 }, // 202
    { "uninit_3di", Uninit3di, 0 }, // 203
    { "wd_cancel", wd_OnCloseButton, 1 }, // 204
    { "wd_accept", wd_OnCloseButton, 2 }, // 205
    { "wd_frag_grenade", wd_OnGrenadeButton, 1 }, // 206
    { "wd_flashbang_grenade", wd_OnGrenadeButton, 2 }, // 207
    { "wd_smoke_grenade", wd_OnGrenadeButton, 3 }, // 208
    { "wd_cs_grenade", wd_OnGrenadeButton, 4 }, // 209
    { "wd_primary_wep_change", wd_OnWeaponButton, 1 }, // 210
    { "wd_secondary_wep_change", wd_OnWeaponButton, 2 }, // 211
    { "wd_accessory_wep_change", wd_OnWeaponButton, 3 }, // 212
    { "wd_charactertypechange", wd_OnCharacterTypeButton, 1 }, // 213
    { "render_wep", wd_OnRender, 0 }, // 214
    { "splash_init", menucb_SplashInit, 0 }, // 215
    { "initEULA", menucb_InitEula, 1 }, // 216
    { "mp_change_screen", frontend_MpChangeScreen, 1 }, // 217
    { "eula_accept", menucb_EulaAccept, 1 }, // 218
    { "EULA_UP", menucb_ScrollStep, -1 }, // 219
    { "EULA_DN", menucb_ScrollStep, 1 }, // 220
    { "scroll_EULA", menucb_EulaScroll, 1 }, // 221
    { "CB_Windowed", vidopts_Windowed, 1 }, // 222: window or full screen
    { "", nullptr, 0 },
};

// Finds the table row for a name, or null when there is none. The row is returned rather than just
// the function because the parameter is part of the binding: "misScrollUp_ia" and
// "misScrollDown_ia" both give newgame_StepIa, and only the -1 or 1 beside it sets the direction.
// The pointer leads into the constant table, so the caller must not free it and may keep it.
const MenuCallbackEntry* menucb_Find(const char* name)
{
    // A null name counts as not found, and it has to be caught before the comparison below uses
    // it.
    if (!name) return nullptr;
    // Stays null until a row matches, which makes it the answer for an unknown name as well.
    const MenuCallbackEntry* found = nullptr;
    // The loop ends at a row whose name starts with a zero character, not at a row count, so the
    // table needs such a row at its end and a row placed after it would never be found. There is
    // no early exit: "change_screen" matches at row 4, yet the walk goes on to row 222. If a name
    // stood in two rows, the later one would therefore win.
    for (const MenuCallbackEntry* row = MenuCallbackTable; row->name[0]; row++)
        if (str_ICmp(row->name, name) == 0) found = row;
    // Null here means the whole table was walked without a match, so callers have to test the
    // result before reading the function or parameter.
    return found;
}

// Tells whether a name has a row, giving 1 or 0. It says nothing about what the function does:
// "browser" is known although its row leads to menucb_DoNothing.
int32_t menucb_IsKnown(const char* name)
{
    // The test is on the pointer, not on a row number or parameter, so "disable" counts as known
    // even though it is row 0 with parameter 0. A null name gives 0, because the lookup already
    // turns it into null. Each query costs a full walk of the table.
    return menucb_Find(name) != nullptr;
}
