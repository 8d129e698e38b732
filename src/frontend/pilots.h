// The pilot screen ("Pilots"): the five pilots on buttons whose labels are
// their names, typed in place; delete (after a question), face and character
// class, auto-reload and auto-cry, the load-out screen, and the current
// pilot's single-player and multiplayer career statistics. Accept keeps what
// was changed (the pilot file and "kvq.cfg" are written); Cancel brings back
// the five pilots and the current one as they were when the screen opened.
#pragma once
#include <cstddef>
#include <cstdint>

struct PilotProfile;

enum
{
    PILOTS_STAT_TEXTS = 11,
    PILOTS_STAT_TEXT = 16,
};

// The statistic texts, "tPilotsStat1".."tPilotsStat11" (single player) and
// "tPilotsStat1mp".."tPilotsStat11mp"; registered as the menus come up.
extern char PilotsStatText[PILOTS_STAT_TEXTS][PILOTS_STAT_TEXT];
extern char PilotsStatTextMp[PILOTS_STAT_TEXTS][PILOTS_STAT_TEXT];

// Registers the statistic texts and the five name fields ("tCP_Name0".."4").
void pilots_RegisterTexts();
// Fills the 22 statistic texts from a pilot.
void pilots_ShowStats(const PilotProfile* p);
// A duration as the screens write it: "1h 2m 5s " with the menu strings
// TIME_DAYS, TIME_HOURS, TIME_MINUTES and TIME_SECONDS after each number;
// days only when there is at least one, hours and minutes when not zero or
// after an earlier part, seconds always.
void pilots_FormatDuration(int32_t seconds, char* out, size_t cap);
// The front end forgets the screen's backup (a new visit takes a new one).
void pilots_DropBackup();
// A pilot's name as the file keeps it: printable characters only, the rest
// taken out. 1 when something was taken out.
int32_t pilots_CleanName(char* name, size_t cap);
// The face and the character class as the screen steps them.
int32_t pilots_StepFace(int32_t face, int32_t direction);
int32_t pilots_StepCharacter(int32_t character);

int32_t pilots_ChangeScreen(void* target, int32_t value); // "pchange_screen", "player_changescreen"
int32_t pilots_Init(void* target, int32_t value); // "initChangePlayer"
int32_t pilots_ChangePlayer(void* target, int32_t value); // "change_player"
int32_t pilots_DeletePlayer(void* target, int32_t value); // "delete_player"
int32_t pilots_ChangeFace(void* target, int32_t value); // "changeface"
int32_t pilots_ChangeCharacter(void* target, int32_t value); // "changecharacter"
int32_t pilots_AutoReload(void* target, int32_t value); // "autoreload"
int32_t pilots_AutoCry(void* target, int32_t value); // "autocry"
int32_t pilots_ChangeLoadout(void* target, int32_t value); // "changeloadout"
