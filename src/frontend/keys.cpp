/*
 * Fills the default key bindings at start-up and converts a single binding to and from its stored
 * bytes. keys_LoadTables first tries the file in the program's folder; when that is absent or too
 * short, the bindings come from the command table instead. Both sources write the same global
 * array and count, replacing what was there. The key list of a device cover is read last, so that
 * it acts on finished defaults.
 */
#include "frontend/keys.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "frontend/keymap.h"
#include "platform/files/files.h"
#include "soldiers/command.h"

KeyBinding DefaultBindings[KEY_BINDINGS];
int32_t DefaultBindingCount;
const char DefKeysFile[] = "def_keys.bin";

// Fields go to fixed offsets instead of being copied as a struct, so padding cannot change the
// stored form. The name closes the record exactly: 30 + 34 = 64 bytes. keys_GetBinding must use
// the same offsets.
void keys_PutBinding(uint8_t* out, const KeyBinding* k)
{
    memset(out, 0, KEY_BINDING_BYTES);
    le_PutU16(out + 0, k->commandId);
    le_PutU16(out + 2, k->spare);
    le_PutU32(out + 4, (uint32_t)k->row);
    le_PutU32(out + 8, k->flags);
    le_PutU32(out + 12, (uint32_t)k->group);
    le_PutU32(out + 16, (uint32_t)k->order);
    le_PutU16(out + 20, k->baseKey);
    le_PutU16(out + 22, k->modKey);
    le_PutU16(out + 24, k->mouse);
    le_PutU16(out + 26, k->mouse2);
    out[28] = k->joy;
    out[29] = k->joy2;
    memcpy(out + 30, k->name, KEY_BINDING_NAME);
}

void keys_GetBinding(const uint8_t* in, KeyBinding* k)
{
    k->commandId = le_U16(in + 0);
    k->spare = le_U16(in + 2);
    k->row = le_I32(in + 4);
    k->flags = le_U32(in + 8);
    k->group = le_I32(in + 12);
    k->order = le_I32(in + 16);
    k->baseKey = le_U16(in + 20);
    k->modKey = le_U16(in + 22);
    k->mouse = le_U16(in + 24);
    k->mouse2 = le_U16(in + 26);
    k->joy = in[28];
    k->joy2 = in[29];
    memcpy(k->name, in + 30, KEY_BINDING_NAME);
    // Stored bytes may fill all 34 places, so the last one is forced to zero before the name is
    // used as a string.
    k->name[KEY_BINDING_NAME - 1] = 0;
}

int32_t keys_BuildDefaultsFromTable()
{
    memset(DefaultBindings, 0, sizeof DefaultBindings);
    DefaultBindingCount = 0;
    for (int32_t i = 0; i < COMMAND_ROWS && DefaultBindingCount < KEY_BINDINGS; i++) {
        const CommandRow& r = CommandTable[i];
        if (!(r.flags & CMDF_BINDABLE)) continue;
        KeyBinding& k = DefaultBindings[DefaultBindingCount++];
        k.commandId = (uint16_t)r.id;
        k.row = i;
        k.flags = r.flags;
        k.group = (int32_t)(r.category & 0xFF);
        k.order = (int32_t)r.helpTextId;
        k.baseKey = (uint16_t)r.key;
        k.modKey = (uint16_t)r.modKey;
        k.mouse = (uint16_t)r.mouseTrigger;
        k.mouse2 = (uint16_t)r.modMouse;
        k.joy = r.joyButton;
        k.joy2 = r.modJoyButton;
        // Copies the smaller of the two array sizes, so neither array is overrun.
        memcpy(k.name, r.bindName, sizeof r.bindName < sizeof k.name ? sizeof r.bindName : sizeof k.name);
        k.name[KEY_BINDING_NAME - 1] = 0;
    }
    return DefaultBindingCount;
}

int keys_ReadDefKeys(const uint8_t* data, size_t size)
{
    if (!data || size < (size_t)DEFKEYS_HEAD + DEFKEYS_RECORD) return -1;
    const uint8_t* rec = data + DEFKEYS_HEAD;
    int32_t count = le_I32(rec + DEFKEYS_COUNT_AT);
    count = count < 0 ? 0 : count > KEY_BINDINGS ? KEY_BINDINGS : count;
    static_assert(DEFKEYS_COUNT_AT + 4 + KEY_BINDINGS * KEY_BINDING_BYTES == DEFKEYS_RECORD,
        "the bindings end the record");
    // All 190 bindings are decoded whatever the count says; the size check above has ensured that
    // their bytes are there.
    for (int32_t i = 0; i < KEY_BINDINGS; i++)
        keys_GetBinding(rec + DEFKEYS_COUNT_AT + 4 + i * KEY_BINDING_BYTES, &DefaultBindings[i]);
    DefaultBindingCount = count;
    return 0;
}

// The file is read from the program's folder only, never from an archive.
static int LoadDefKeysFile()
{
    FILE* f = plat_FOpen(DefKeysFile, "rb");
    if (!f) return 1;
    static uint8_t data[DEFKEYS_HEAD + DEFKEYS_RECORD];
    const size_t got = fread(data, 1, sizeof data, f);
    fclose(f);
    if (keys_ReadDefKeys(data, got) != 0) {
        sys_WarnF("%s is shorter than a pilot record; the keys come from the command table", DefKeysFile);
        return -1;
    }
    return 0;
}

int keys_LoadTables(int32_t deviceCover)
{
    // Both nonzero results, 1 for no file and -1 for a short one, lead to the command table.
    if (LoadDefKeysFile() != 0) keys_BuildDefaultsFromTable();
    if (deviceCover) {
        keymap_ReadKeyListFile("zboard.key");
        KeyListVersionSeen = 1;
    }
    return 0;
}
