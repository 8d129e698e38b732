// The game's sounds in the world and unpositioned: the looping sounds, the
// mission's sound trigger sets and dialogs, sound tables, delayed and
// positional sounds and the 2-D plays of menus, the map and switches. The
// mission's sets and its dialog file are loaded and freed here; the rest is in
// least form until it is built: the start-up reset of the looping-sound state
// does nothing, and every other call is written to the service log (a 2-D play
// with the trigger's name).
#pragma once
#include <cstdint>

// Resets the looping-sound state; the name ("loop.def" at start-up) is not
// used.
void snd_ResetLoops(const char* name);

struct SoundTrigger;
struct SoundTriggerSet;
struct DlgLineInfo;

// The audio side of mission start: loads the game's sound trigger set and,
// when it exists, the second one; then, when the dialog file the mission
// header names exists (its own name when the header names none, with the
// extension "dbf"), loads it and hands the dialog manager the rate 62 and the
// two dialog callbacks below.
void snd_LoadVoiceBanks(const char* first, const char* second);
// Before the next round in place: resets the active dialogs, stops every
// channel, releases finished dialog clips and unloads the sets' sounds (they
// load again on demand); the dialog file stays.
void snd_StopGameSounds();
// The audio side of mission end: snd_StopGameSounds, then clears the dialog
// manager and frees both sets.
void snd_FreeVoiceBanks();
// The mission's game set and second set (empty records when not loaded).
SoundTriggerSet* snd_GameSet();
SoundTriggerSet* snd_SecondSet();
// The dialog file of a mission start: the header's dialog name, else the
// mission file's own, with its extension (from the file name's last ".")
// replaced by ".dbf"; cut short to fit cap.
void snd_DialogFileName(char* out, int32_t cap);

// The dialog callbacks. The line callback answers 0 while the dialogue level
// setting is 0, else centres the pan, sets pitch 1.0 and the volume to clip
// volume x level / 256 (level x 255 / 256 for clip volume 0); the text
// callback adds a non-empty subtitle as a game message.
int snd_DialogLineCallback(DlgLineInfo* info);
void snd_DialogTextCallback(const char* text);
// Starts the mission dialog "dlg%03i" (n); n = 0 does nothing. 1 started.
int snd_PlayMissionDialog(int32_t n);
// Plays a sound trigger at a world position (16.16) at full volume; least
// form: logged.
void snd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z);

void snd_ResetTables();
void snd_StopMissionSounds();
void snd_TickDelayed();
void snd_TickCooldowns();
void snd_UpdatePositional(int32_t updateCounter);
void snd_Play2D(const SoundTrigger* trigger);
// Plays a sound trigger unpositioned at a distance (16.16) and pan byte with
// the current effects volume; least form: logged, returns 0.
int snd_PlayPanned(const char* trigger, int32_t distance, int32_t pan);
