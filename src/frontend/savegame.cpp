// The saved-game list's buttons (see savegame.h).
#include "frontend/savegame.h"

#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/mislist.h"
#include "frontend/newgame.h"
#include "mission/save.h"
#include "platform/files/files.h"
#include "world/savefile.h"
#include "world/saverq.h"

namespace {

// Checks the disk each time and not just the list, since a file may have gone after the last scan.
bool SlotExists(int32_t slot)
{
    return slot >= 0 && slot < SAVED_GAME_SLOTS && SavedGames[slot].present && SavedGames[slot].file[0]
        && file_ExistsOnDisk(SavedGames[slot].file);
}

} // namespace

// The outputs are cleared before anything can fail. A save that parses but names no mission also
// gives -1.
int savegame_ReadHeader(const char* file, char* mission, size_t cap, uint32_t* gameTime)
{
    if (gameTime) *gameTime = 0;
    if (!mission || cap == 0) return -1;
    mission[0] = 0;
    if (!file || !file[0] || !file_ExistsOnDisk(file)) return -1;
    const int old = file_SetDirectoryMode(1);
    int32_t size = 0;
    uint8_t* data = (uint8_t*)file_LoadFileSizedEx(file, &size);
    // The previous directory mode is put back before the data is looked at, so every path after
    // the load leaves it as it was.
    file_SetDirectoryMode(old);
    SaveView v;
    const int ok = data && size > 0 && savefile_Parse(data, (size_t)size, &v, nullptr, 0) == 0;
    if (ok) {
        str_Copy(mission, cap, v.header.mission);
        if (gameTime) *gameTime = v.header.ticks;
    }
    if (data) mem_Free(data);
    return ok && mission[0] ? 0 : -1;
}

int savegame_MissionOf(const char* file, char* mission, size_t cap)
{
    return savegame_ReadHeader(file, mission, cap, nullptr);
}

// With 3 the old marks are cleared even when the chosen slot has no file, and then nothing is
// marked. Values other than 0 and 3 do nothing.
int32_t savegame_SelectSlot(void* target, int32_t value)
{
    const MenuButton* b = (const MenuButton*)target;
    if (!b) return 0;
    const bool exists = SlotExists(b->index);
    if (value == 0) return exists ? 1 : 0;
    if (value == 3) {
        for (SavedGameSlot& s : SavedGames)
            s.marked = 0;
        if (exists) SavedGames[b->index].marked = 1;
    }
    return 0;
}

// The list is scanned again only after the loop, because the loop still needs its marks and file
// names. A null target just skips the selection of the default button.
int32_t savegame_DeleteMarked(void* target, int32_t value)
{
    const MenuButton* b = (const MenuButton*)target;
    if (!value) return 0;
    for (int32_t i = 0; i < SAVED_GAME_SLOTS; i++)
        if (SavedGames[i].marked && SlotExists(i)) save_DeleteSlot(SavedGames[i].file);
    savegame_Scan();
    if (b) menu_SelectGroupDefault(b->group, nullptr);
    return 0;
}

int32_t savegame_PlayMarked(void*, int32_t value)
{
    if (!value) return 0;
    int32_t slot = -1;
    // No break here, so the highest marked slot wins if several are marked.
    for (int32_t i = 0; i < SAVED_GAME_SLOTS; i++)
        if (SavedGames[i].marked && SlotExists(i)) slot = i;
    if (slot < 0) return 0;
    const char* file = SavedGames[slot].file;
    // The load request keeps SAVE_PATH - 1 characters: a longer name would
    // load another file.
    char mission[SAVE_NAME];
    if (strlen(file) >= SAVE_PATH || savegame_MissionOf(file, mission, sizeof mission) != 0) {
        sys_ErrLogF("Saved game \"%s\" cannot be loaded", file);
        return 0;
    }
    // A campaign mission starts as the list has it; one the pilot has not
    // opened does not start from a save either.
    const int chosen = missionlist_ChooseByName(mission);
    if (chosen < 0) return 0;
    // Below 0 the mission is refused. At 0 the list has not set it up, so its name and whether it
    // lies on disk are filled in here; above 0 the choice already stands.
    if (chosen == 0) {
        str_Copy(MissionFileName, sizeof MissionFileName, mission);
        MissionFromDisk = file_ExistsOnDisk(mission) ? 1 : 0;
    }
    // A copy of its own, so the name handed on does not depend on SavedGames staying unchanged
    // during the start.
    char path[SAVE_PATH];
    str_Copy(path, sizeof path, file);
    return newgame_StartMission(path);
}
