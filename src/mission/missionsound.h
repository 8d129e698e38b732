// The mission's side of the game's sounds: the sound trigger sets and the
// dialog file a mission start loads and its end frees, the dialog manager's
// two callbacks, the mission dialogs, an object's looping sound and the local
// player's voice lines. The sets, the plays and the emitters themselves are
// the sound module's (audio/sound.h), which knows nothing of a mission.
#pragma once
#include <cstdint>

struct Dcb;
struct DlgLineInfo;
struct SoundTrigger;

// The audio side of mission start: hands the sound module the world's sight
// line and object presence (audio/sound.h's SoundWorld), loads the game's
// sound trigger set and,
// when it exists, the second one; then, when the dialog file the mission
// header names exists (its own name when the header names none, with the
// extension "dbf"), loads it and hands the dialog manager the rate 62 and the
// two dialog callbacks below.
void snd_LoadVoiceBanks(const char* first, const char* second);
// Mission start: snd_LoadVoiceBanks, then the sound module's own start
// (snd_StartMission: the speed of sound, the named game sounds bound, the
// voice queue, delayed sounds and cooldowns cleared).
void snd_LoadMissionSounds(const char* first, const char* second);
// Before the next round in place: resets the active dialogs, stops every
// channel, clears the emitters, releases finished dialog clips and unloads
// the sets' sounds (they load again on demand); the dialog file stays.
void snd_StopGameSounds();
// The audio side of mission end: snd_StopGameSounds, then clears the dialog
// manager and frees both sets.
void snd_FreeVoiceBanks();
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

// The object's type's looping sound (its definition's first loop name) as
// emitter `id` at its position, linger 10, full level, while it moves (its
// speed word not 0); otherwise its emitters are removed.
void snd_SetObjectLoop(const Dcb* object, uint8_t id, int32_t pitch);
// The local player's voice queue (audio/sound.h's snd_QueueVoice), heard
// from the speaking object's place.
void snd_QueuePlayerVoice(const Dcb* object, SoundTrigger* trigger);
