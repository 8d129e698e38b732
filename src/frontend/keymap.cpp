// Key maps and remapping: see keymap.h.
#include "frontend/keymap.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/input.h"
#include "core/lineread.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/profile.h"
#include "hud/keyhelp.h"
#include "platform/files/files.h"
#include "soldiers/command.h"

const char KeyListFile[] = "keylist.key";
int32_t KeyListVersionSeen;
int32_t KeyListLinesApplied, KeyListLinesIgnored;
// One state for the whole remap screen: the list, the scrolling, the wait and the last mouse
// input. Static storage starts it with no rows and no wait.
RemapState_t RemapState;

namespace {

const uint32_t kListed = CMDF_X800; // listed for remapping (with 0x20 clear); clear: fixed
const uint16_t kEscape = 27;
const uint16_t kShift = 16;

// Hexadecimal with an optional "0x"; any bad digit makes the whole value 0.
uint32_t Hex(const char* t)
{
    // Reading t[1] is fine even for "0", where it is the terminator.
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t += 2;
    uint32_t v = 0;
    int digits = 0;
    for (; *t; t++) {
        int d = *t >= '0' && *t <= '9' ? *t - '0'
            : *t >= 'a' && *t <= 'f'   ? *t - 'a' + 10
            : *t >= 'A' && *t <= 'F'   ? *t - 'A' + 10
                                       : -1;
        // Leading zeros count as digits: "0x0000001b" gives 27, but a ninth digit makes the value
        // 0. An empty text also ends as 0.
        if (d < 0 || ++digits > 8) return 0;
        v = v * 16 + (uint32_t)d;
    }
    return v;
}

// A decimal position; anything that is not one gives -1 (no position).
int32_t Position(const char* t)
{
    if (!t[0]) return -1;
    int32_t v = 0;
    for (int n = 0; *t; t++, n++) {
        // At most six digits are taken, so v stays at or below 999999 and cannot overflow. A sign
        // is not a digit, so "-1" is refused too.
        if (*t < '0' || *t > '9' || n >= 6) return -1;
        v = v * 10 + (*t - '0');
    }
    return v;
}

// Keeps a stored count within 0..KEY_BINDINGS, so the loops over the binding arrays never run past
// that bound.
int32_t Count(int32_t n)
{
    return n < 0 ? 0 : n > KEY_BINDINGS ? KEY_BINDINGS : n;
}

// The description of a binding: the help table's text of its command name,
// else the command row's display text (the name when the row is not there).
const char* Description(const KeyBinding* k)
{
    const char* def = k->name;
    // The row number alone is not enough: the row must also hold this command, or its display text
    // would describe another one.
    if (k->row >= 0 && k->row < COMMAND_ROWS && CommandTable[k->row].id == (int16_t)k->commandId)
        def = CommandTable[k->row].displayName;
    return text_KeyHelpString("Text", k->name, def);
}

// The binding's inputs as a command row, for the binding text.
CommandRow AsRow(const KeyBinding* k)
{
    CommandRow r = {};
    r.id = (int16_t)k->commandId;
    r.flags = k->flags;
    r.key = (int16_t)k->baseKey;
    r.modKey = (int16_t)k->modKey;
    r.mouseTrigger = (int16_t)k->mouse;
    r.modMouse = (int16_t)k->mouse2;
    r.joyButton = k->joy;
    r.modJoyButton = k->joy2;
    return r;
}

// Texts from a string table may hold line ends: a key-list line must not.
void OneLine(char* s)
{
    for (; *s; s++)
        if ((unsigned char)*s < 32) *s = ' ';
}

// The archives are tried only when the loose file is not found (result 1). Every other result is
// reported as 0.
int ReadList(const char* name)
{
    int r = cfg_ReadDefFileDisk(name, keymap_ReadKeyLine);
    if (r == 1) r = cfg_ReadDefFile(name, keymap_ReadKeyLine, 0);
    return r == 1 ? 1 : 0;
}

// Gives the bindings inside the profile itself, not a copy, so a write through the pointer changes
// the pilot. Without a current pilot the first pilot slot is used.
KeyBinding* PilotBindings(int32_t* count)
{
    PilotProfile* p = CurrentProfile ? CurrentProfile : &Pilots[0];
    *count = Count(p->bindingCount);
    return p->bindings;
}

// A fixed binding is one the player cannot remap. The Take and Free functions below refuse certain
// inputs that such a binding holds.
bool Fixed(const KeyBinding& k)
{
    return !(k.flags & kListed);
}

// The remap mouse callback, registered with the input layer while a mouse
// wait runs: a button going down or a wheel notch is the input.
uint32_t s_mouseSlot;
// True only while the callback is registered, which lets UnhookMouse be called at any time, also
// twice.
bool s_mouseHooked;

// Turns an event into the one-bit input code that bindings store, so a middle button down becomes
// 16. Any other event gives 0 and is dropped, so it cannot overwrite an input the pump has yet to
// read.
void RemapMouseEvent(int32_t code, uint32_t)
{
    const uint32_t input = code == MOUSEEV_LDOWN ? 1
        : code == MOUSEEV_RDOWN                  ? 2
        : code == MOUSEEV_MDOWN                  ? 16
        : code == MOUSEEV_WHEEL_FORWARD          ? 1024
        : code == MOUSEEV_WHEEL_BACK             ? 2048
                                                 : 0;
    if (input) keymap_RemapMouse(input);
}

void UnhookMouse()
{
    if (!s_mouseHooked) return;
    input_AddMouseCallback(nullptr, &s_mouseSlot);
    s_mouseHooked = false;
}

} // namespace

// ---- key list files ----

void keymap_VersionText(char* out, size_t cap)
{
    // The writer and the reader both take the token from here, so a list written by this code is
    // recognised when it is read back.
    str_Format(out, cap, "v-0x%08x", (unsigned)KEYLIST_VERSION);
}

// Applies one line. The command id is the real guard: a list of another version is still read, and
// each line counts only where its id matches the default binding at that position. For example,
// "0, 0x0094, 0x000d" sets base key 13 on binding 0 only if that binding's command is 0x94.
int keymap_ReadKeyLine(TokenLine* line, int32_t)
{
    if (!line || line->count <= 0) return 0;
    char version[32];
    keymap_VersionText(version, sizeof version);
    if (strcmp(line->tokens[0], version) == 0) {
        KeyListVersionSeen = 1;
        return 0;
    }
    // A missing field reads as empty text and so as 0: a line cut short after the base key clears
    // the other five inputs.
    auto token = [line](int i) -> const char* { return i < line->count ? line->tokens[i] : ""; };
    const int32_t p = Position(token(0));
    // The position is checked before it is used as an index. Text that is no number, such as a
    // heading, gives -1 and is counted as ignored.
    if (p < 0 || p >= Count(DefaultBindingCount) || Hex(token(1)) != DefaultBindings[p].commandId) {
        KeyListLinesIgnored++;
        return 0;
    }
    KeyBinding& k = DefaultBindings[p];
    KeyListLinesApplied++;
    // The casts keep the low 16 bits of the keys and mouse inputs and the low 8 bits of the
    // joystick inputs.
    k.baseKey = (uint16_t)Hex(token(2));
    k.modKey = (uint16_t)Hex(token(3));
    k.mouse = (uint16_t)Hex(token(4));
    k.mouse2 = (uint16_t)Hex(token(5));
    k.joy = (uint8_t)Hex(token(6));
    k.joy2 = (uint8_t)Hex(token(7));
    return 0;
}

int keymap_ReadKeyListFile(const char* name)
{
    // Cleared first, so that after the call the flag and the counts speak of this file alone.
    KeyListVersionSeen = 0;
    KeyListLinesApplied = KeyListLinesIgnored = 0;
    return ReadList(name);
}

int keymap_FormatKeyList(ByteBuffer* out)
{
    return keymap_FormatBindings(out, DefaultBindings, DefaultBindingCount);
}

int keymap_FormatBindings(ByteBuffer* out, const KeyBinding* bindings, int32_t bindingCount)
{
    // The text starts over, so a buffer that already holds something can be passed in again.
    bytebuf_Truncate(out, 0);
    bytebuf_Seek(out, 0, 0);
    // Null bindings count as none: the result is then just the version line and the heading.
    const int32_t count = bindings ? Count(bindingCount) : 0;
    char version[32];
    keymap_VersionText(version, sizeof version);
    bytebuf_WriteLine(
        out, "%s  %d If the Version is out of sync, the CommandCodes may not work sync", version, (int)count);
    bytebuf_WriteLine(
        out, "//Index ,    SEQ , Base Key,  Mod Key,  Mouse , MMouse,  Joy, MJoy,          Description");
    for (int32_t i = 0; i < count; i++) {
        const KeyBinding& k = bindings[i];
        char description[KEYHELP_TEXT], binding[KEYHELP_TEXT];
        str_Copy(description, sizeof description, Description(&k));
        const CommandRow row = AsRow(&k);
        keyhelp_BindingText(&row, binding, sizeof binding);
        // Both texts can come from the string table. A line end left in one would split the entry,
        // and its rest would be read back as a line of its own.
        OneLine(description);
        OneLine(binding);
        // The first eight fields must keep this order, because keymap_ReadKeyLine takes them by
        // index. What follows them (table row, flag stars, description, binding text) is for
        // people and is not read back, so commas in it do no harm.
        bytebuf_WriteLine(out,
            "%4d,      0x%04x,   0x%04x,  0x%04x,   0x%04x, 0x%04x, 0x%02x, 0x%02x, %4d, %s%s, %27s    ,%s   "
            " %s",
            (int)i, (unsigned)k.commandId, (unsigned)k.baseKey, (unsigned)k.modKey, (unsigned)k.mouse,
            (unsigned)k.mouse2, (unsigned)k.joy, (unsigned)k.joy2, (int)k.row,
            (k.flags & CMDF_X800) ? "*" : "", (k.flags & CMDF_BINDABLE) ? "*" : "", description, binding,
            (k.flags & CMDF_ON_RELEASE) ? " Action on Key Up only" : "");
    }
    return 0;
}

// The buffer lives only for this call. It is released after the write whether or not that worked,
// and the write's result is passed on.
static int WriteBindings(const char* name, const KeyBinding* bindings, int32_t count)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 16384, "keylist");
    keymap_FormatBindings(&b, bindings, count);
    const int r = plat_WriteFileReplacing(name, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return r;
}

int keymap_WriteKeyListTo(const char* name)
{
    return WriteBindings(name, DefaultBindings, DefaultBindingCount);
}

int keymap_WriteKeyList()
{
    // The keys in force: the current pilot's, as the controls screen left
    // them (a pilot's bindings stand position for position with the
    // defaults); the defaults while no pilot has any.
    if (CurrentProfile && CurrentProfile->bindingCount > 0)
        return WriteBindings(KeyListFile, CurrentProfile->bindings, CurrentProfile->bindingCount);
    return keymap_WriteKeyListTo(KeyListFile);
}

// ---- the pilot's bindings ----

void keymap_ApplyProfileBindings()
{
    // Remapping changes the pilot's bindings and not the command table, so changed keys reach the
    // table only when this runs again.
    int32_t count = 0;
    const KeyBinding* b = PilotBindings(&count);
    for (int32_t i = 0; i < count; i++) {
        const KeyBinding& k = b[i];
        // A stored row from another build of the table names another command.
        if (k.row < 0 || k.row >= COMMAND_ROWS || CommandTable[k.row].id != (int16_t)k.commandId) continue;
        CommandRow& r = CommandTable[k.row];
        // The flags travel with the inputs, because Ctrl, Alt and key-up behaviour are flag bits
        // and not inputs of their own.
        r.flags = k.flags;
        r.key = (int16_t)k.baseKey;
        r.modKey = (int16_t)k.modKey;
        r.mouseTrigger = (int16_t)k.mouse;
        r.modMouse = (int16_t)k.mouse2;
        r.joyButton = k.joy;
        r.modJoyButton = k.joy2;
    }
}

int keymap_UseKeyList(const char* name)
{
    // The result is kept for the caller but does not stop the copy: when no file is found, the
    // pilot still receives the default bindings as they stand.
    const int r = keymap_ReadKeyListFile(name);
    int32_t count = 0;
    KeyBinding* b = PilotBindings(&count);
    // Bindings are paired by position, so only positions that both tables have are visited. With
    // 180 defaults and 170 pilot bindings, 170 are compared.
    const int32_t n = Count(DefaultBindingCount) < count ? Count(DefaultBindingCount) : count;
    for (int32_t i = 0; i < n; i++) {
        const KeyBinding& d = DefaultBindings[i];
        KeyBinding& k = b[i];
        // A differing group means the two positions do not belong together, so the pilot's binding
        // is left alone.
        if (d.group != k.group) continue;
        k.flags = d.flags;
        k.group = d.group;
        k.order = d.order;
        k.baseKey = d.baseKey;
        k.modKey = d.modKey;
        k.mouse = d.mouse;
        k.mouse2 = d.mouse2;
        k.joy = d.joy;
        k.joy2 = d.joy2;
    }
    // The list's rows hold copies of the inputs and would show the old keys. With no rows built
    // there is nothing to refresh.
    if (RemapState.rowCount > 0) keymap_BuildRemapList();
    return r;
}

int keymap_KeyListAvailable(const char* name, int32_t deviceCover)
{
    // File names are compared without regard to case. Only "userdef.key" is looked for on disk; a
    // name that is neither special case gives 1 without a check.
    if (!name) return 0;
    if (str_ICmp(name, "zboard.key") == 0) return deviceCover ? 1 : 0;
    if (str_ICmp(name, "userdef.key") == 0) return file_ExistsOnDisk(name) ? 1 : 0;
    return 1;
}

// ---- remapping ----

static void RowTexts(RemapRow* r)
{
    KeyBinding k = {};
    k.commandId = r->commandId;
    k.row = r->row;
    int32_t count = 0;
    const KeyBinding* b = PilotBindings(&count);
    if (r->position >= 0 && r->position < count) k = b[r->position];
    str_Copy(r->description, sizeof r->description, Description(&k));
    OneLine(r->description);
    // The appends below need an empty text to start from. The parts come in the order Ctrl, Alt,
    // Shift, key; without a base key only the prefixes remain.
    r->binding[0] = 0;
    if (r->flags & CMDF_NEED_CTRL)
        str_Append(r->binding, sizeof r->binding, text_KeyHelpString("Keys", "Ctrl-", "XXCtrl - "));
    if (r->flags & CMDF_NEED_ALT)
        str_Append(r->binding, sizeof r->binding, text_KeyHelpString("Keys", "Alt-", "XXAlt - "));
    if (r->modKey == kShift)
        str_Append(r->binding, sizeof r->binding, text_KeyHelpString("Keys", "Shift-", "XXShift - "));
    if (r->baseKey) {
        char name[KEYHELP_TEXT];
        keyhelp_KeyText(r->baseKey & 0xFF, name, sizeof name);
        str_Append(r->binding, sizeof r->binding, name);
    }
}

// Order for qsort: group, then order, then position. An order of 0 counts as 999999, so orders 0,
// 5, 2 in one group come out as 2, 5, 0. The position decides ties because qsort may otherwise
// leave equal rows in any order.
static int CompareRemapRows(const void* a, const void* b)
{
    const RemapRow* x = (const RemapRow*)a;
    const RemapRow* y = (const RemapRow*)b;
    if (x->group != y->group) return x->group < y->group ? -1 : 1;
    const int64_t ox = x->order == 0 ? 999999 : x->order, oy = y->order == 0 ? 999999 : y->order;
    if (ox != oy) return ox < oy ? -1 : 1;
    return x->position < y->position ? -1 : x->position > y->position ? 1 : 0;
}

int32_t keymap_BuildRemapList()
{
    RemapState_t* s = &RemapState;
    int32_t count = 0;
    const KeyBinding* b = PilotBindings(&count);
    // The list is built anew from the bindings each time, so edits made to a row instead of its
    // binding would be lost here.
    s->rowCount = 0;
    for (int32_t i = 0; i < count && s->rowCount < REMAP_ROWS; i++) {
        const KeyBinding& k = b[i];
        if (!(k.flags & kListed) || (k.flags & CMDF_X20)) continue;
        RemapRow* r = &s->rows[s->rowCount++];
        // This also clears the row's wait flags, so rebuilding during a wait drops them.
        memset(r, 0, sizeof *r);
        r->commandId = k.commandId;
        r->flags = k.flags;
        r->group = k.group;
        r->order = k.order;
        r->baseKey = k.baseKey;
        r->modKey = k.modKey;
        r->mouse = k.mouse;
        r->mouse2 = k.mouse2;
        r->joy = k.joy;
        r->joy2 = k.joy2;
        r->row = k.row;
        // After sorting, the row's place in the list says nothing about its binding; this field is
        // the link back.
        r->position = i;
        RowTexts(r);
    }
    qsort(s->rows, (size_t)s->rowCount, sizeof s->rows[0], CompareRemapRows);
    // The row being remapped follows its binding through the sort.
    s->listRow = -1;
    for (int32_t i = 0; i < s->rowCount; i++)
        if (s->position >= 0 && s->rows[i].position == s->position) s->listRow = i;
    return s->rowCount;
}

int32_t keymap_InitRemapScreen(const char* prefix)
{
    RemapState_t* s = &RemapState;
    UnhookMouse(); // a wait the last screen left open
    memset(s, 0, sizeof *s);
    str_Copy(s->prefix, sizeof s->prefix, prefix ? prefix : "");
    s->device = REMAP_KEYBOARD;
    // Must be set before the list is built: the 0 left by memset is a valid position and would
    // mark binding 0 as the one being remapped.
    s->position = -1;
    s->listRow = -1;
    return keymap_BuildRemapList();
}

void keymap_SelectDevice(int32_t device)
{
    if (device >= REMAP_KEYBOARD && device <= REMAP_JOYSTICK) RemapState.device = device;
}

// Opens a wait that keymap_RemapPumpWith later finishes. Nothing is bound here; the row is only
// marked and its binding remembered.
int keymap_StartWait(int32_t listRow, int32_t kind)
{
    RemapState_t* s = &RemapState;
    if (listRow < 0 || listRow >= s->rowCount || kind < 0 || kind >= REMAP_WAITS) return -1;
    // A request for the primary input follows the selected device: with the mouse selected,
    // WAIT_BASE_KEY becomes WAIT_MOUSE. The other kinds are taken as given.
    if (kind == WAIT_BASE_KEY)
        kind = s->device == REMAP_MOUSE ? WAIT_MOUSE : s->device == REMAP_JOYSTICK ? WAIT_JOY : WAIT_BASE_KEY;
    if (kind == WAIT_MODIFIER)
        for (int32_t i = 0; i < s->rowCount; i++)
            memset(s->rows[i].wait, 0, sizeof s->rows[i].wait);
    // Registered once even if one mouse wait follows another. If registering fails the flag stays
    // false, so a later mouse wait tries again.
    if ((kind == WAIT_MOUSE || kind == WAIT_MOUSE2) && !s_mouseHooked)
        s_mouseHooked = input_AddMouseCallback(RemapMouseEvent, &s_mouseSlot) >= 0;
    s->rows[listRow].wait[kind] = 1;
    s->listRow = listRow;
    // The pump works with the binding's position and not the list row, because the list can be
    // sorted again.
    s->position = s->rows[listRow].position;
    s->waiting = 1;
    s->waitKind = kind;
    // Without this, a click recorded earlier could be taken as the answer to the new wait.
    s->lastMouse = 0;
    return 0;
}

// Only records the input; the pump tests and binds it on its next call. A second input before that
// replaces the first.
void keymap_RemapMouse(uint32_t input)
{
    RemapState.lastMouse = input;
}

namespace {

// Ends a wait in any way, with or without a new input. The callback goes first, then the marks,
// then the list is rebuilt to show the binding as it now is.
void EndWait()
{
    RemapState_t* s = &RemapState;
    UnhookMouse();
    if (s->listRow >= 0 && s->listRow < s->rowCount) memset(s->rows[s->listRow].wait, 0, REMAP_WAITS);
    s->waiting = 0;
    s->lastMouse = 0;
    // Cleared before the rebuild, so that the rebuild finds no row to follow and leaves listRow at
    // -1.
    s->position = -1;
    keymap_BuildRemapList();
}

// Takes a key as base key, or refuses it with nothing changed. A key already held by a listed or
// bindable binding of the pilot is accepted at once. Otherwise it is refused if a command row with
// neither flag uses it as key or modifier.
bool TakeBaseKey(KeyBinding* b, int32_t count, KeyBinding* target, uint16_t key)
{
    bool accept = false;
    for (int32_t i = 0; i < count && !accept; i++)
        if ((b[i].flags & (CMDF_X800 | CMDF_BINDABLE)) && (b[i].baseKey == key || b[i].modKey == key))
            accept = true;
    if (!accept) {
        for (int32_t i = 0; i < COMMAND_ROWS; i++) {
            const CommandRow& r = CommandTable[i];
            if (r.flags & (CMDF_X800 | CMDF_BINDABLE)) continue;
            if ((uint16_t)r.key == key || (uint16_t)r.modKey == key) return false;
        }
    }
    // The key is taken from all bindings before the target gets it, so it has one owner. If
    // binding 7 held 0x20, its base key becomes 0 and the target's becomes 0x20. Done the other
    // way round, the target would lose it as well.
    for (int32_t i = 0; i < count; i++) {
        if (b[i].baseKey == key) b[i].baseKey = 0;
        if (b[i].modKey == key) b[i].modKey = 0;
    }
    target->baseKey = key;
    return true;
}

// Several bindings may share a modifier, so other modifier uses stay and only base key uses are
// cleared. The check stops at the first binding that already has the key as modifier; a fixed
// binding met before that with it as base key refuses it.
bool TakeModifier(KeyBinding* b, int32_t count, KeyBinding* target, uint16_t key)
{
    for (int32_t i = 0; i < count; i++) {
        if (b[i].modKey == key) break;
        if (Fixed(b[i]) && b[i].baseKey == key) return false;
    }
    for (int32_t i = 0; i < count; i++)
        if (b[i].baseKey == key) b[i].baseKey = 0;
    target->modKey = key;
    // The new modifier key replaces a second mouse or joystick input on the target.
    target->mouse2 = 0;
    target->joy2 = 0;
    return true;
}

// Takes a primary mouse input. A fixed binding blocks it when it uses the input as second input,
// or alone as primary. A fixed binding with input 1 plus modifier 16 does not block 1.
bool TakeMouse(KeyBinding* b, int32_t count, KeyBinding* target, uint16_t m)
{
    for (int32_t i = 0; i < count; i++) {
        const KeyBinding& k = b[i];
        if (!Fixed(k)) continue;
        if (k.mouse2 == m) return false;
        if (k.mouse == m && !k.mouse2 && !k.modKey && !(k.flags & (CMDF_NEED_CTRL | CMDF_NEED_ALT)))
            return false;
    }
    // As with base keys, all uses are cleared first and the target is set last.
    for (int32_t i = 0; i < count; i++) {
        if (b[i].mouse == m) b[i].mouse = 0;
        if (b[i].mouse2 == m) b[i].mouse2 = 0;
    }
    target->mouse = m;
    return true;
}

// The mouse counterpart of TakeModifier: other second uses of the input stay, and primary uses are
// cleared. The target loses its second joystick input but keeps its modifier key.
bool TakeMouse2(KeyBinding* b, int32_t count, KeyBinding* target, uint16_t m)
{
    for (int32_t i = 0; i < count; i++) {
        if (b[i].mouse2 == m) break;
        if (Fixed(b[i]) && b[i].mouse == m) return false;
    }
    for (int32_t i = 0; i < count; i++)
        if (b[i].mouse == m) b[i].mouse = 0;
    target->mouse2 = m;
    target->joy2 = 0;
    return true;
}

// Only tests a primary joystick input and changes nothing; the pump clears the old uses. Ctrl and
// Alt flags do not matter here, unlike in TakeMouse.
bool JoyFree(const KeyBinding* b, int32_t count, uint8_t j)
{
    for (int32_t i = 0; i < count; i++) {
        const KeyBinding& k = b[i];
        if (!Fixed(k)) continue;
        if (k.joy2 == j) return false;
        if (k.joy == j && !k.joy2 && !k.modKey) return false;
    }
    return true;
}

// An input already in use as a second one is free to share. Before such a use is met, a fixed
// binding that has it as its only joystick input refuses it.
bool Joy2Free(const KeyBinding* b, int32_t count, uint8_t j)
{
    for (int32_t i = 0; i < count; i++) {
        if (b[i].joy2 == j) return true;
        if (Fixed(b[i]) && !b[i].joy2 && b[i].joy == j) return false;
    }
    return true;
}

// The lowest pressed input 1..132 (buttons, then the hat) that passes.
int32_t PressedJoy(
    const KeyBinding* b, int32_t count, const uint8_t* buttons, const uint8_t* hat, bool second)
{
    // Inputs are numbered from 1 so that 0 can mean none: buttons[0] is 1, and hat[2] (left) is
    // 129 + 2 = 131. A pressed input that is refused is passed over, and the next pressed one is
    // tried.
    for (int32_t j = 1; j <= 132; j++) {
        const bool down = j <= 128 ? (buttons && buttons[j - 1]) : (hat && hat[j - 129]);
        if (!down) continue;
        if (second ? Joy2Free(b, count, (uint8_t)j) : JoyFree(b, count, (uint8_t)j)) return j;
    }
    return 0;
}

} // namespace

int keymap_RemapPumpWith(const uint32_t* keys, int32_t keyCount, const uint8_t* buttons, const uint8_t* hat)
{
    RemapState_t* s = &RemapState;
    if (!s->waiting) return 0;
    // Esc is looked for among all queued keys before any is tried, so it cancels even behind
    // another key and can never be bound itself.
    for (int32_t i = 0; i < keyCount; i++)
        if ((keys[i] & 0xFF) == kEscape) {
            EndWait();
            return 1;
        }
    int32_t count = 0;
    KeyBinding* b = PilotBindings(&count);
    // The pilot or the number of bindings may have changed since the wait began. A position that
    // no longer exists ends the wait before it is used as an index.
    if (s->position < 0 || s->position >= count) {
        EndWait();
        return 1;
    }
    KeyBinding* target = &b[s->position];
    bool done = false;
    switch (s->waitKind) {
    case WAIT_BASE_KEY:
        // Only the first queued key is tried; a refused one empties the queue.
        if (keyCount > 0) done = TakeBaseKey(b, count, target, (uint16_t)(keys[0] & 0xFF));
        break;
    case WAIT_MODIFIER:
        // Unlike the base key wait, every queued key is tried until one is accepted.
        for (int32_t i = 0; i < keyCount && !done; i++)
            done = TakeModifier(b, count, target, (uint16_t)(keys[i] & 0xFF));
        break;
    case WAIT_MOUSE:
        if (s->lastMouse) done = TakeMouse(b, count, target, (uint16_t)s->lastMouse);
        // Cleared whether taken or refused, so a refused input is not tried again on the next call
        // and the wait goes on for a new one.
        s->lastMouse = 0;
        break;
    case WAIT_MOUSE2:
        if (s->lastMouse) done = TakeMouse2(b, count, target, (uint16_t)s->lastMouse);
        s->lastMouse = 0;
        break;
    case WAIT_JOY:
        if (int32_t j = PressedJoy(b, count, buttons, hat, false)) {
            // Both uses of j are cleared before the target is set, so a primary button belongs to
            // one binding.
            for (int32_t i = 0; i < count; i++) {
                if (b[i].joy == j) b[i].joy = 0;
                if (b[i].joy2 == j) b[i].joy2 = 0;
            }
            target->joy = (uint8_t)j;
            done = true;
        }
        break;
    case WAIT_JOY2:
        if (int32_t j = PressedJoy(b, count, buttons, hat, true)) {
            // Second buttons may be shared, so only primary uses of j are cleared.
            for (int32_t i = 0; i < count; i++)
                if (b[i].joy == j) b[i].joy = 0;
            target->joy2 = (uint8_t)j;
            done = true;
        }
        break;
    default: // the axis wait ends only with Esc
        break;
    }
    // Comes after the binding was changed, because EndWait rebuilds the rows from the bindings. A
    // refused input skips it and leaves the wait open.
    if (done) EndWait();
    return done ? 1 : 0;
}

int keymap_RemapPump()
{
    // Without a wait the keys are the menu's own.
    if (!RemapState.waiting) return 0;
    uint32_t keys[KEY_RING_SIZE];
    int32_t n = 0;
    // Event 0 means the queue is empty. The bound on n keeps the array from overflowing.
    for (uint32_t ev = input_PopKeyEvent(); ev != 0 && n < KEY_RING_SIZE; ev = input_PopKeyEvent())
        keys[n++] = ev;
    // With no controller state passed, a joystick wait sees nothing pressed here and can end only
    // by Esc or a lost binding.
    return keymap_RemapPumpWith(keys, n, nullptr, nullptr);
}

void keymap_RowText(const RemapRow* row, int32_t device, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    // Emptied first, so an unbound input or an unknown device leaves an empty text and not the
    // caller's old one.
    out[0] = 0;
    if (!row) return;
    if (device == REMAP_KEYBOARD) {
        str_Copy(out, cap, row->binding);
        return;
    }
    if (device == REMAP_MOUSE) {
        static const struct
        {
            uint16_t input;
            const char *key, *def;
        } kNames[] = { { 1, "LEFT", "XXLeft" }, { 2, "RIGHT", "XXRight" }, { 16, "MIDDLE", "XXMiddle" },
            { 1024, "MWHLUP", "XXMouse Whl Up" }, { 2048, "MWHLDN", "XXMouse Whl Dn" } };
        // The input must match a whole code; 0, meaning none, matches no entry and leaves the text
        // empty.
        for (const auto& n : kNames)
            if (n.input == row->mouse) str_Copy(out, cap, text_KeyHelpString("Keys", n.key, n.def));
        return;
    }
    if (device == REMAP_JOYSTICK && row->joy) {
        static const char* const kHat[4][2] = { { "Hat_up", "!Hat Up" }, { "Hat_down", "!Hat Down" },
            { "Hat_left", "!Hat Left" }, { "Hat_right", "!Hat Right" } };
        // The same numbering as PressedJoy: 130 picks entry 1, hat down, while 5 is shown as
        // button 5.
        if (row->joy >= 129 && row->joy <= 132) {
            str_Copy(out, cap, text_KeyHelpString("Keys", kHat[row->joy - 129][0], kHat[row->joy - 129][1]));
        } else {
            // The table's format is checked against the one number it gets.
            text_FormatData(
                out, cap, text_KeyHelpString("Keys", "JOYBUTTON", "!Button %d"), "d", (int)row->joy);
        }
    }
}

// Keeps a first row where the view stays full. With 25 rows the last allowed one is 15, so 20
// becomes 15 and -3 becomes 0; with 8 rows it is always 0.
static int32_t FirstRow(int32_t row, int32_t length)
{
    const int32_t last = length > REMAP_VISIBLE ? length - REMAP_VISIBLE : 0;
    return row < 0 ? 0 : row > last ? last : row;
}

int32_t keymap_SetRemapFirstRow(int32_t row)
{
    return RemapState.firstRow = FirstRow(row, RemapState.rowCount);
}

int32_t keymap_ScrollRemapList(int32_t delta)
{
    return keymap_SetRemapFirstRow(RemapState.firstRow + delta);
}

// Scrolls over all of the pilot's bindings, also those the remap list leaves out, so its limit is
// the binding count and not rowCount.
int32_t keymap_ScrollMapList(int32_t delta)
{
    int32_t count = 0;
    PilotBindings(&count);
    return RemapState.mapFirstRow = FirstRow(RemapState.mapFirstRow + delta, count);
}

// The pointer leads into RemapState.rows. A rebuild rewrites and sorts those rows, so it should
// not be kept across one.
const RemapRow* keymap_VisibleRow(int32_t i)
{
    const int32_t at = RemapState.firstRow + i;
    return i >= 0 && i < REMAP_VISIBLE && at >= 0 && at < RemapState.rowCount ? &RemapState.rows[at]
                                                                              : nullptr;
}

int keymap_VisibleRowWaits(int32_t i)
{
    // The waiting row is known by its place in the list, so the light moves with it when the list
    // scrolls.
    return keymap_VisibleRow(i) && RemapState.waiting && RemapState.listRow == RemapState.firstRow + i;
}

int32_t keymap_MouseSlider(int32_t position)
{
    PilotProfile* p = CurrentProfile ? CurrentProfile : &Pilots[0];
    if (position >= 0) {
        // The slider starts at 0 but the sensitivity at 4: position 600 is held to 507 and stored
        // as 511, and the call returns 507.
        const int32_t v = position > 507 ? 507 : position;
        p->mouseSensitivity = v + 4;
    }
    const int32_t s = p->mouseSensitivity;
    // A stored value outside 4..511 is clamped for the slider only and stays unchanged in the
    // profile; a stored 0 shows as position 0.
    return (s < 4 ? 4 : s > 511 ? 511 : s) - 4;
}

int32_t keymap_ScopeSlider(int32_t position)
{
    PilotProfile* p = CurrentProfile ? CurrentProfile : &Pilots[0];
    // Here position and stored value are the same number, with no offset. A negative position only
    // reads.
    if (position >= 0) p->scopeSensitivity = position > 255 ? 255 : position;
    const int32_t s = p->scopeSensitivity;
    return s < 0 ? 0 : s > 255 ? 255 : s;
}
