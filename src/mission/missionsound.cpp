// The mission's side of the game's sounds: see missionsound.h.
#include "mission/missionsound.h"

#include <cstring>

#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/settings.h"
#include "core/str.h"
#include "mission/dlg.h"
#include "soldiers/msglog.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/sight.h"

enum
{
    SND_DIALOG_RATE = 62, // the dialog manager counts in game updates
    SND_MESSAGE_TIME = 930,
};

// The sound's two questions about the objects it plays from.
static int SightLine(const Dcb* from, const Dcb* skip, const FixedVec* a, const FixedVec* b)
{
    // The casts only drop const, because the sight test takes plain pointers.
    return coll_LineOfSightNear((Dcb*)from, (Dcb*)skip, a, b, 0, 0, nullptr);
}

static int ObjectPresent(const Dcb* object)
{
    return object->type_index != 0;
}

// Works in place in the caller's buffer: copies the chosen name, cuts it at its extension and
// appends the new one. A null buffer or a cap of 0 or less leaves everything untouched.
void snd_DialogFileName(char* out, int32_t cap)
{
    if (!out || cap <= 0) return;
    MissionHeader h;
    mission_ParseHeader(mission_HeaderBytes(), &h);
    str_Copy(out, (size_t)cap, h.dialog[0] ? h.dialog : MissionFileName);
    // The search for the dot starts after the last slash of either kind, so a dot in a folder name
    // is not taken for the extension: "maps.v2\alpha" becomes "maps.v2\alpha.dbf", not "maps.dbf".
    char* name = out;
    for (char* p = out; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    char* dot = nullptr;
    for (char* p = name; *p; p++)
        if (*p == '.') dot = p;
    if (dot) *dot = 0;
    str_Append(out, (size_t)cap, ".dbf");
}

void snd_LoadVoiceBanks(const char* first, const char* second)
{
    // Positional sounds play only from a loaded set: from here on they ask
    // the world.
    SoundWorld.lineOfSight = SightLine;
    SoundWorld.objectPresent = ObjectPresent;
    sndtrig_Load(first, snd_GameSet());
    // The second set is optional: a null or missing file is passed over without an error.
    if (second && file_Exists(second)) sndtrig_Load(second, snd_SecondSet());
    char dialogs[MISSION_FILE_NAME + 8];
    snd_DialogFileName(dialogs, (int32_t)sizeof dialogs);
    // Without a dialog file the dialog manager is not touched here: its rate and callbacks stay as
    // they were.
    if (!file_Exists(dialogs)) return;
    dlg_Load(dialogs);
    dlg_SetRate(SND_DIALOG_RATE);
    dlg_SetLineCallback(snd_DialogLineCallback);
    dlg_SetTextCallback(snd_DialogTextCallback);
}

void snd_LoadMissionSounds(const char* first, const char* second)
{
    snd_LoadVoiceBanks(first, second);
    snd_StartMission();
}

// The order matters: dialogs and channels are halted and the emitters cleared before the clips and
// the sets' sounds are released, so nothing is still being played from them.
void snd_StopGameSounds()
{
    dlg_ResetActive();
    snd_StopAllChannels();
    snd_ClearEmitters();
    dlg_ReleaseFinishedAudio();
    sndtrig_UnloadSounds(snd_GameSet());
    sndtrig_UnloadSounds(snd_SecondSet());
}

void snd_FreeVoiceBanks()
{
    // Stopping comes first, while the dialogs and sets it works on still exist.
    snd_StopGameSounds();
    dlg_Clear();
    snd_FreeSets();
}

int snd_DialogLineCallback(DlgLineInfo* info)
{
    int32_t level = GameSettings.DialogueLevel;
    if (level == 0) return 0;
    info->pan = 0;
    info->pitch = 0x10000;
    // The product is formed before the division, so whole-number rounding costs little: volume 100
    // at level 64 gives 6400 / 256 = 25. A clip volume of 0 counts as full, giving 64 * 255 / 256
    // = 63.
    info->volume = info->volume ? info->volume * level / 256 : level * 255 / 256;
    return 1;
}

void snd_DialogTextCallback(const char* text)
{
    if (text && text[0]) console_AddMessage(text, -1, SND_MESSAGE_TIME);
}

int snd_PlayMissionDialog(int32_t n)
{
    if (n == 0) return 0;
    char name[32];
    // The number is padded to three digits: 7 asks for "dlg007".
    str_Format(name, sizeof name, "dlg%03i", (int)n);
    return dlg_Play(name);
}

// Chooses between attaching and removing on each call, so a caller repeats it when the object's
// speed or place changes; the position is read at the time of the call.
void snd_SetObjectLoop(const Dcb* object, uint8_t id, int32_t pitch)
{
    if (!object) return;
    // The extra zeroed byte ends the name even when it fills its whole field. sizeof does not
    // evaluate its operand, so a null def is not followed here; the copy below tests for it.
    char name[sizeof object->def->soundloop[0] + 1] = {};
    if (object->def) memcpy(name, object->def->soundloop[0], sizeof object->def->soundloop[0]);
    SoundTrigger* loop = snd_FindTrigger(name);
    // Removal is by object, not by id, so a standing object or one whose loop name has no trigger
    // loses its other emitters too.
    if (object->class_words_b[0] == 0 || !loop) {
        snd_RemoveEmitters(object);
        return;
    }
    const FixedVec at = { object->place.x, object->place.y, object->place.z };
    snd_AttachEmitter(object, loop, &at, id, 10, pitch, 0xFFFF, nullptr);
}

void snd_QueuePlayerVoice(const Dcb* object, SoundTrigger* trigger)
{
    // With no speaking object the position is the world origin, all zeros, and the line is still
    // queued.
    const FixedVec at = object ? FixedVec { object->place.x, object->place.y, object->place.z } : FixedVec {};
    snd_QueueVoice(object, trigger, &at);
}
