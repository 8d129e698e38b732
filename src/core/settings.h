// The settings record every floor reads: the display, sound, network and
// game options that are not tied to one pilot. The front end reads and writes
// it as "kvq.cfg" (frontend/cfgfile.h); the engine's services below the game
// only read it.
#pragma once
#include <cstdint>

enum
{
    CFG_DEVICE_NAME = 32,
    CFG_DEVICE_GUID = 36,
    CFG_CAPS_WORDS = 33,
    CFG_PASSWORD = 17, // 16 characters and the terminator
    CFG_WEAPON_ROWS = 60,
    CFG_RES_CODES = 11, // index = resolution code 0..10
    CFG_VERSION = 8,
};

struct GameSettings_t
{
    int32_t player_index; // current pilot 0..4; survives cfgfile_SetDefaults
    int32_t sp_player_variant; // always 1, not stored
    int32_t play_exit_credits;
    int32_t version; // must read 8
    int32_t windowed;
    // The display layer knows the device name, its identifier and the
    // resolution code by their older names; both name the same storage.
    union {
        char hw3d_name[CFG_DEVICE_NAME];
        char deviceName[CFG_DEVICE_NAME];
    };
    union {
        char hw3d_guid[CFG_DEVICE_GUID];
        char deviceGuid[CFG_DEVICE_GUID];
    };
    uint32_t res_mask; // bit n: resolution code n + 3 passed the video test
    int32_t hw3d_matchz;
    union {
        int32_t game_res; // resolution code 1..10
        int32_t displayMode; // the code sys_SetDisplayMode was last given
    };
    int32_t bit_depth; // 1..3
    int32_t disable_vshaders, disable_pshaders;
    int32_t no_anim;
    float gamma; // 0.5..2.0; also the live gamma the display sets
    int32_t best_res; // not stored
    int32_t window_size;
    int32_t dual_cpu; // read, never written
    // Video-test results: refilled by every video test, never stored.
    int32_t deviceCaps[CFG_CAPS_WORDS];
    int32_t max_terrain_detail, max_object_detail, min_texture_res, max_water_quality, max_shadow_quality,
        max_particle_density, max_antialias_mode;
    int32_t terrain_detail, object_detail, texture_res, water_quality, shadow_quality, particle_density;
    union {
        int32_t antialias_mode; // 1..16
        int32_t multisample; // as the display layer reads it: 0 or 1 none, 2..16 samples
    };
    int32_t foliage, rotorwash, grouping;
    int32_t NoBlood, NoSmoke, NoCasings;
    int32_t AltLock, AltLockType;
    int32_t crosshairs, showgun, picinpic;
    int32_t preempt_pff;
    int32_t map_infrared, map_iff, map_AWAC;
    int32_t windows_volume, music_volume, SFXLevel, DialogueLevel, rotor_volume; // 0..255
    int32_t audio_channels; // 2 or 6
    int32_t mp_eula_accepted, mpattrib, mp_gameport, mp_vonport, mp_usealtzqport;
    char host_password[CFG_PASSWORD], join_password[CFG_PASSWORD], team_password[CFG_PASSWORD];
    char red_password[CFG_PASSWORD], blue_password[CFG_PASSWORD], yellow_password[CFG_PASSWORD],
        violet_password[CFG_PASSWORD];
    char game_name[32];
    char country[4];
    char phone_number[32];
    char internet_address[33];
    char mp_pcid[17]; // the player's online identity, carried scrambled when he joins a gate's game
    int32_t mp_gametype, maxplayers, dedicated, com_port, baud_rate, max_team_lives, max_kills, startdelay,
        destroybuild, deathmes, flagreturntime, team_req, replay, time_limit, koth_limit, timeout, mp_service,
        mp_difficulty, mp_numteams;
    int32_t mp_NoCharAbilities, mp_NoWeaponRecoil, mp_NoScopeDrift, mp_NoCrossHairSpread, mp_gpsicons,
        mp_wind, mp_DroppedWeaponDisappear, mp_NoDropWeapons, mp_NoRespawnWithPrimary;
    int32_t showtags, contest, level_restricted, min_level, max_level;
    int32_t ping, sendplayerlist, teamchange_time;
    char msg[24];
    int32_t hud_color_index, hud_detail, whichbrowser, turbo, mp_verbose, crosshairs_color, mp_ServerGamePort,
        mp_ClientGamePort;
    int32_t allowcustomskins, hostrequireszephyrnetlogin, oneshotonekill, fatbullets;
    int32_t host_extra; // not stored, 0
    int32_t zqisptype; // 0..18
    int32_t lanmode; // 1, 2 or 4
    int32_t minping, dominpingcheck, maxping, domaxpingcheck, dirtyupstream, dirtyupstreampost;
    char servermsg[128];
    int32_t numallowablefriendlykills;
    int32_t weapon_avail[CFG_WEAPON_ROWS]; // per load-out row: 1 allowed

    // Carried by the file for other parts of the program.
    int32_t hw3dDeviceNo; // "hw3d_deviceno": the 3-D adapter; -1 when none was chosen yet
    // Not stored: what start-up and the sound layer read.
    int32_t colourDepth; // 16 or 32
    int32_t forceFeedback; // non-zero: the player wants force feedback
    // Video-test results beside the live detail words: the second
    // recommendation (same ten words in the same order) and whether 16-bit
    // colour could not be used. Never stored.
    int32_t detailSuggestion[10];
    int32_t no16BitColour;
};
extern GameSettings_t GameSettings;
