/*
 * Loads a compiled script image and interprets its byte code a slice at a time.
 * music_LoadScriptImage copies the image, checks its tables and binds built-in names to functions;
 * music_ScriptStart picks a script and gives it zeroed data. music_ScriptStep then calls Execute
 * until the code yields, faults or uses up its budget, and the code acts on the outside through
 * the play hook and the built-ins. s_vm holds the one machine and keeps position, state and data
 * between slices, while the stacks start empty in each. Built-ins must be registered before
 * loading, and loading must come before starting.
 */
#include "audio/musicvm.h"

#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

namespace {

// A script record decoded at load time. The state and constant tables were checked against the
// image then, so the interpreter indexes them after testing just the count.
struct Script
{
    uint32_t record; // offset of the record in the image
    char name[16];
    int32_t globalsSize, localsSize;
    uint32_t codeBase; // image offsets
    uint32_t stateTable;
    uint32_t stateCount;
    int32_t startState;
    uint32_t constTable;
    uint32_t constCount;
    uint32_t paramOffset; // inside the locals
    uint32_t eventEntry; // image offset, 0 = none
};

// music_FreeScript clears this whole struct, so anything that must outlive a script has to stay
// outside it.
struct Machine
{
    uint8_t* image;
    uint32_t size;
    Script* scripts;
    uint32_t scriptCount;
    MusicBuiltin* builtins; // the address table
    uint32_t builtinCount;
    // the instance
    const Script* running;
    uint8_t* data; // globals then locals
    uint32_t dataSize;
    uint32_t pc; // image offset
    int32_t state;
    // The event waiting for the next slice, 0 for none; music_ScriptStep clears it when it takes
    // it.
    int32_t event;
    int32_t lastEvent; // the last event the running script was given (0 none)
    uint32_t lastSteps;
};

Machine s_vm;
// The table is kept by pointer, not copied, so it must stay valid for later loads.
const MusicBuiltinEntry* s_registered;
int32_t s_registeredCount;
MusicPlayHook s_playHook;
uint8_t s_instance[16];

// ---- memory ----------------------------------------------------------------------

uint8_t* Resolve(uint32_t address, uint32_t bytes)
{
    // The top four bits of an address choose the region and the other 28 are the offset in it.
    // Scripts hold such addresses as plain numbers and never real pointers.
    uint32_t region = address & 0xF0000000u, off = address & 0x0FFFFFFFu;
    switch (region) {
    case MUSICVM_IMAGE_BASE:
        // The offset is tested first so that the subtraction cannot wrap: with 100 bytes, 4 bytes
        // at offset 98 fail because 4 > 2.
        return s_vm.image && off <= s_vm.size && bytes <= s_vm.size - off ? s_vm.image + off : nullptr;
    case MUSICVM_DATA_BASE:
        return s_vm.data && off <= s_vm.dataSize && bytes <= s_vm.dataSize - off ? s_vm.data + off : nullptr;
    case MUSICVM_INSTANCE:
        return off <= sizeof s_instance && bytes <= sizeof s_instance - off ? s_instance + off : nullptr;
    default:
        return nullptr;
    }
}

// An address outside the regions reads as 0 instead of stopping the script.
int32_t LoadWord(uint32_t address)
{
    const uint8_t* p = Resolve(address, 4);
    return p ? le_I32(p) : 0;
}

void StoreWord(uint32_t address, int32_t v)
{
    // The instance reads as zeros whatever is written.
    if ((address & 0xF0000000u) == MUSICVM_INSTANCE) return;
    uint8_t* p = Resolve(address, 4);
    if (p) le_PutU32(p, (uint32_t)v);
}

// b is a byte offset and is not held to the globals: one past their end lands in the locals, which
// share the block.
uint32_t GlobalAddr(uint32_t b)
{
    return MUSICVM_DATA_BASE + b;
}

// Locals follow the globals in one block: with 64 bytes of globals, local 4 is at offset 68. Needs
// a running script.
uint32_t LocalAddr(uint32_t b)
{
    return MUSICVM_DATA_BASE + (uint32_t)s_vm.running->globalsSize + b;
}

// ---- slice state -------------------------------------------------------------------

struct Slice
{
    // Emptied at the start of a slice, so a script cannot leave values here for the next one.
    int32_t stack[MUSICVM_STACK];
    uint32_t sp;
    // Image offsets to go back to, kept apart from the values.
    uint32_t ret[MUSICVM_STACK];
    uint32_t rp;
    bool yield;
    bool fault; // the code ran outside the image
};

// A push onto a full stack is dropped.
void Push(Slice& s, int32_t v)
{
    if (s.sp < MUSICVM_STACK) s.stack[s.sp++] = v;
}

// An empty stack gives 0, so unbalanced code reads zeros and not memory below the array.
int32_t Pop(Slice& s)
{
    return s.sp ? s.stack[--s.sp] : 0;
}

// Reads a little-endian value of 1, 2 or 4 bytes. On failure neither pc nor out changes.
bool Fetch(uint32_t* pc, uint32_t n, uint32_t* out)
{
    if (*pc > s_vm.size || n > s_vm.size - *pc) return false;
    const uint8_t* p = s_vm.image + *pc;
    *out = n == 1 ? p[0] : (n == 2 ? le_U16(p) : le_U32(p));
    *pc += n;
    return true;
}

// Gives an image offset, or 0 for a state outside the table or one without code. The stored offset
// counts from the script record and not from the code.
uint32_t StateEntry(int32_t state)
{
    const Script* sc = s_vm.running;
    if (state < 0 || (uint32_t)state >= sc->stateCount) return 0;
    uint32_t e = le_U32(s_vm.image + sc->stateTable + 4 * (uint32_t)state);
    return e == 0 ? 0 : sc->record + e;
}

// Records the new state even when it has no code, and yields, so the state's first instruction
// runs in the next slice.
void GoState(Slice& s, uint32_t* pc, int32_t state)
{
    uint32_t entry = StateEntry(state);
    s_vm.state = state;
    // A state without an entry leaves the code where it is.
    if (entry) *pc = entry;
    s.yield = true;
}

// True has all bits set, so the bitwise not of opcode 27 also works as a logical one: ~(-1) is 0.
int32_t Truth(bool b)
{
    return b ? -1 : 0;
}

// Execute and Switch call each other.
void Execute(Slice& s, uint32_t* pc);

// After the opcode come four bytes: slot count, one unused, slot size and total length. With at
// 100, 3 slots of 2 bytes and length 11, the slots lie at 105, 107 and 109 and the code goes on at
// 111.
void Switch(Slice& s, uint32_t* pc, uint32_t at)
{
    uint32_t n, unused, size, length;
    if (!Fetch(pc, 1, &n) || !Fetch(pc, 1, &unused) || !Fetch(pc, 1, &size) || !Fetch(pc, 1, &length)) {
        s.fault = true;
        return;
    }
    uint32_t after = at + length;
    uint32_t v = (uint32_t)Pop(s);
    // The value is unsigned here, so a negative one becomes huge and also skips the switch.
    if (v >= n || size == 0) {
        *pc = after;
        return;
    }
    uint32_t slot = *pc + v * size;
    // A zero first byte marks an empty slot, which does nothing.
    if (slot >= s_vm.size || s_vm.image[slot] == 0) {
        *pc = after;
        return;
    }
    // A slot holds one instruction; a switch inside a slot does nothing, so
    // slots cannot nest without end.
    uint32_t p = slot;
    if (s_vm.image[slot] == 53) {
        *pc = after;
        return;
    }
    // Runs on a copy of the position. If that ends exactly at the end of the slot, the code goes
    // on after the switch; any other position, such as a jump target, is kept.
    Execute(s, &p);
    *pc = p == slot + size ? after : p;
}

// The source address is popped even if the copy is then refused. Words go last to first, so a
// destination overlapping above its source still gets the right values.
void CopyWords(Slice& s, uint32_t dst, uint32_t n)
{
    uint32_t src = (uint32_t)Pop(s);
    // Whole words only: a size of 10 copies 8 bytes.
    n &= ~3u;
    uint8_t* from = Resolve(src, n);
    uint8_t* to = Resolve(dst, n);
    if (!from || !to || n == 0) return;
    for (uint32_t i = n; i >= 4; i -= 4)
        memmove(to + i - 4, from + i - 4, 4);
}

// The arguments are read but not popped, so they stay below the result until the code clears the
// stack. An unknown built-in pushes 0, which keeps the stack depth the same either way.
void CallBuiltin(Slice& s, uint32_t index)
{
    MusicBuiltin fn = index < s_vm.builtinCount ? s_vm.builtins[index] : nullptr;
    if (!fn) {
        Push(s, 0);
        return;
    }
    // args[0] is the top value; missing ones read as 0.
    int32_t args[2] = { s.sp >= 1 ? s.stack[s.sp - 1] : 0, s.sp >= 2 ? s.stack[s.sp - 2] : 0 };
    Push(s, fn(args));
}

void Binary(Slice& s, int op)
{
    // The right-hand operand was pushed last: pushing 7 and then 2 and subtracting gives 5. The
    // unsigned copies let add, subtract and multiply wrap, as signed overflow is undefined in C++.
    int32_t b = Pop(s), a = Pop(s);
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    int32_t r = 0;
    switch (op) {
    case 16:
        r = (int32_t)(ua + ub);
        break;
    case 17:
        r = (int32_t)(ua - ub);
        break;
    case 18:
        r = (int32_t)(ua * ub);
        break;
    // Division by zero gives 0; INT_MIN / -1 wraps.
    case 19:
        r = b == 0 ? 0 : (b == -1 ? (int32_t)(0u - ua) : a / b);
        break;
    case 20:
        // Any remainder by -1 is 0, and taking it directly from INT_MIN would overflow.
        r = b == 0 || b == -1 ? 0 : a % b;
        break;
    case 21:
        r = Truth(a && b);
        break;
    case 22:
        r = Truth(a || b);
        break;
    case 23:
        r = a & b;
        break;
    case 24:
        r = a | b;
        break;
    case 25:
        r = a ^ b;
        break;
    case 28:
        // The count is cut to 0..31, as a wider shift is undefined: 33 shifts by 1.
        r = (int32_t)(ua << (ub & 31));
        break;
    case 29:
        r = a >> (b & 31);
        break;
    case 32:
        r = Truth(a == b);
        break;
    case 33:
        r = Truth(a != b);
        break;
    case 34:
        r = Truth(a >= b);
        break;
    case 35:
        r = Truth(a <= b);
        break;
    case 36:
        r = Truth(a > b);
        break;
    case 37:
        r = Truth(a < b);
        break;
    }
    Push(s, r);
}

// Changes a single byte with no carry, so 255 plus 1 is 0 and the rest of the word stays as it
// was.
void ByteStep(uint32_t address, int delta)
{
    uint8_t* p = Resolve(address, 1);
    if (p) *p = (uint8_t)(*p + delta);
}

// One instruction at *pc.
void Execute(Slice& s, uint32_t* pc)
{
    // Kept because a switch measures its length from its own opcode.
    uint32_t at = *pc, op, x, y;
    const Script* sc = s_vm.running;
    if (!Fetch(pc, 1, &op)) {
        s.fault = true;
        return;
    }
    // A failed read gives 0 and sets the fault flag, but the instruction still runs to its end.
    // Cases that reach the play hook therefore test the flag first.
    auto operand = [&](uint32_t n) {
        uint32_t v = 0;
        if (!Fetch(pc, n, &v)) s.fault = true;
        return v;
    };
    switch (op) {
    case 1:
        // The byte is not sign-extended, so this pushes 0 to 255; negative numbers need the
        // four-byte form.
        Push(s, (int32_t)operand(1));
        break;
    case 2:
        Push(s, (int32_t)operand(4));
        break;
    case 3:
        Push(s, LoadWord(GlobalAddr(operand(1))));
        break;
    case 4:
        Push(s, LoadWord(LocalAddr(operand(1))));
        break;
    case 5:
        // The second operand byte is read only to step over it. The comma operators fix the order
        // of the reads.
        x = operand(1), operand(1), Push(s, (int32_t)GlobalAddr(x));
        break;
    case 6:
        x = operand(1), operand(1), Push(s, (int32_t)LocalAddr(x));
        break;
    case 7:
        x = operand(1);
        // The constant's offset counts from the script record; what is pushed is its address in
        // the image region. An index past the table pushes 0.
        Push(s,
            x < sc->constCount
                ? (int32_t)(MUSICVM_IMAGE_BASE + sc->record + le_U32(s_vm.image + sc->constTable + 4 * x))
                : 0);
        break;
    case 8:
        x = operand(1), StoreWord(GlobalAddr(x), Pop(s));
        break;
    case 9:
        x = operand(1), StoreWord(LocalAddr(x), Pop(s));
        break;
    case 10:
        x = operand(1), y = operand(1), CopyWords(s, GlobalAddr(x), y);
        break;
    case 11:
        x = operand(1), y = operand(1), CopyWords(s, LocalAddr(x), y);
        break;
    case 12:
        Push(s, (int32_t)MUSICVM_INSTANCE);
        break;
    case 15:
        // Empties the whole stack, not one value, which also clears away the arguments built-ins
        // leave behind.
        s.sp = 0;
        break;
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 28:
    case 29:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
        Binary(s, (int)op);
        break;
    case 26:
        Push(s, (int32_t)(0u - (uint32_t)Pop(s)));
        break;
    case 27:
        Push(s, ~Pop(s));
        break;
    case 30:
        Push(s, Truth(Pop(s) == 0));
        break;
    case 40:
        ByteStep(GlobalAddr(operand(1)), 1);
        break;
    case 41:
        ByteStep(GlobalAddr(operand(1)), -1);
        break;
    case 42:
        ByteStep(LocalAddr(operand(1)), 1);
        break;
    case 43:
        ByteStep(LocalAddr(operand(1)), -1);
        break;
    case 48:
        // Jumps count from the start of the code, whereas the call in case 52 counts from the
        // script record.
        x = operand(4), *pc = sc->codeBase + x;
        break;
    case 49:
        x = operand(4);
        // The target is read before the test, so pc already stands on the next instruction when
        // the jump is not taken.
        if (Pop(s) == 0) *pc = sc->codeBase + x;
        break;
    case 50:
        x = operand(4);
        if (Pop(s) != 0) *pc = sc->codeBase + x;
        break;
    case 51:
        operand(1), Push(s, 0);
        break;
    case 52:
        x = operand(4);
        // With the return stack full the address is dropped, and the call acts as a plain jump.
        if (s.rp < MUSICVM_STACK) s.ret[s.rp++] = *pc;
        *pc = sc->record + x;
        break;
    case 53:
        Switch(s, pc, at);
        break;
    case 56: {
        uint32_t n = operand(1);
        // Takes the top n values, or fewer if the stack is shorter, and stores them in the
        // parameter locals with the deepest first. An event slice starts with the event and 0
        // pushed, so n = 2 puts the event in the first parameter and 0 in the second.
        uint32_t take = n < s.sp ? n : s.sp;
        uint32_t base = s.sp - take;
        for (uint32_t i = 0; i < take; i++)
            StoreWord(LocalAddr(sc->paramOffset + 4 * i), s.stack[base + i]);
        s.sp = base;
        break;
    }
    case 57:
        // An empty return stack yields where the code stands.
        if (s.rp == 0) {
            s.yield = true;
            break;
        }
        x = s.ret[--s.rp];
        // A return address of 0 leads nowhere, so the slice ends instead.
        if ((int32_t)x <= 0) {
            s.yield = true;
            break;
        }
        *pc = x;
        break;
    case 58:
        s.yield = true;
        break;
    case 59:
        GoState(s, pc, (int32_t)operand(1));
        break;
    case 61:
        x = operand(2);
        // The hook runs in the middle of the slice. The yield after it hands control back so that
        // the entry can be streamed.
        if (!s.fault && s_playHook) s_playHook((int32_t)x);
        s.yield = true;
        break;
    case 62:
        x = operand(1);
        if (!s.fault && s_playHook) s_playHook((int32_t)x);
        s.yield = true;
        break;
    case 63:
        GoState(s, pc, sc->startState);
        break;
    case 64:
        CallBuiltin(s, operand(1));
        break;
    default:
        break; // no operation
    }
}

void FreeData()
{
    if (s_vm.data) mem_Free(s_vm.data);
    s_vm.data = nullptr;
    s_vm.dataSize = 0;
}

// Frees whatever was loaded so far, so a refused image leaves no script at all.
int Refuse(char* error, size_t cap, const char* text)
{
    str_Copy(error, cap, text);
    music_FreeScript();
    return -1;
}

// Works in 64 bits so that sums and products of 32-bit fields from the file arrive unwrapped.
bool Inside(uint32_t size, uint64_t off, uint64_t bytes)
{
    return off <= size && bytes <= size - off;
}

} // namespace

// May be null; play instructions then just yield.
void music_SetPlayHook(MusicPlayHook hook)
{
    s_playHook = hook;
}

// Affects later loads, because names are bound while an image is loaded.
void music_RegisterBuiltins(const MusicBuiltinEntry* table, int32_t count)
{
    s_registered = table;
    s_registeredCount = table ? count : 0;
}

// Stops the script first, since running points into the scripts array freed here. The play hook
// and the registered built-ins are kept.
void music_FreeScript()
{
    music_ScriptStop();
    if (s_vm.image) mem_Free(s_vm.image);
    if (s_vm.scripts) mem_Free(s_vm.scripts);
    if (s_vm.builtins) mem_Free(s_vm.builtins);
    memset(&s_vm, 0, sizeof s_vm);
}

int music_ScriptLoaded()
{
    return s_vm.image != nullptr;
}

int music_LoadScriptImage(const uint8_t* data, size_t size, char* error, size_t cap)
{
    // The old script is gone even if the new image is then refused, and data must not point into
    // the old image.
    music_FreeScript();
    if (cap) error[0] = 0;
    if (!data || size < 28 || size > MUSICVM_MAX_IMAGE) return Refuse(error, cap, "not a script image");
    if (memcmp(data, "SCR0", 4) != 0) return Refuse(error, cap, "not SCR0");
    s_vm.image = (uint8_t*)mem_AllocTagged((int32_t)size, 0, 0, "Music Script");
    if (!s_vm.image) return Refuse(error, cap, "out of memory");
    // The machine works on its own copy, so music_LoadScript can free the file data straight away.
    memcpy(s_vm.image, data, size);
    s_vm.size = (uint32_t)size;
    const uint8_t* img = s_vm.image;
    uint32_t count = le_U32(img + 8), table = le_U32(img + 12);
    uint32_t names = le_U32(img + 16), nameAt = le_U32(img + 20), addrAt = le_U32(img + 24);
    // Passing this also limits count to a quarter of the image size, which bounds the allocation
    // below.
    if (!Inside(s_vm.size, table, (uint64_t)count * 4))
        return Refuse(error, cap, "script table outside the image");
    if (count) {
        s_vm.scripts = (Script*)mem_AllocTagged((int32_t)(count * sizeof(Script)), 0, 0, "Music Scripts");
        if (!s_vm.scripts) return Refuse(error, cap, "out of memory");
        memset(s_vm.scripts, 0, count * sizeof(Script));
    }
    s_vm.scriptCount = count;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t rec = le_U32(img + table + 4 * i);
        if (!Inside(s_vm.size, rec, MUSICVM_RECORD))
            return Refuse(error, cap, "script record outside the image");
        const uint8_t* r = img + rec;
        Script& sc = s_vm.scripts[i];
        sc.record = rec;
        ByteReader nr = br_Make(r + 8, 16);
        br_Text(&nr, sc.name, sizeof sc.name, 16);
        sc.globalsSize = le_I32(r + 24);
        sc.localsSize = le_I32(r + 28);
        // Added in 64 bits, as two large sizes could overflow 32 and pass the limit.
        if (sc.globalsSize < 0 || sc.localsSize < 0
            || (int64_t)sc.globalsSize + sc.localsSize > MUSICVM_MAX_DATA)
            return Refuse(error, cap, "data block too large");
        uint64_t code = (uint64_t)rec + le_U32(r + 32);
        uint64_t states = (uint64_t)rec + le_U32(r + 36);
        sc.stateCount = le_U32(r + 40);
        sc.startState = le_I32(r + 44);
        uint64_t consts = (uint64_t)rec + le_U32(r + 48);
        sc.constCount = le_U32(r + 52);
        sc.paramOffset = le_U32(r + 60);
        uint32_t event = le_U32(r + 64);
        // Once these hold, the offsets fit in 32 bits and the casts below lose nothing.
        if (code > s_vm.size || !Inside(s_vm.size, states, (uint64_t)sc.stateCount * 4)
            || !Inside(s_vm.size, consts, (uint64_t)sc.constCount * 4))
            return Refuse(error, cap, "script tables outside the image");
        sc.codeBase = (uint32_t)code;
        sc.stateTable = (uint32_t)states;
        sc.constTable = (uint32_t)consts;
        // An event entry outside the image does not refuse the script; it then counts as having no
        // handler.
        sc.eventEntry = event == 0 || (uint64_t)rec + event >= s_vm.size ? 0 : rec + event;
    }
    // Built-ins are found by name among the registered ones; unknown names call nothing.
    if (names) {
        if (!Inside(s_vm.size, addrAt, (uint64_t)names * 4) || names > 4096)
            return Refuse(error, cap, "built-in table outside the image");
        s_vm.builtins
            = (MusicBuiltin*)mem_AllocTagged((int32_t)(names * sizeof(MusicBuiltin)), 0, 0, "Music Builtins");
        if (!s_vm.builtins) return Refuse(error, cap, "out of memory");
        s_vm.builtinCount = names;
        uint32_t at = nameAt;
        for (uint32_t i = 0; i < names; i++) {
            // Set before anything can skip the name, as the new table is not cleared and
            // CallBuiltin tests for null.
            s_vm.builtins[i] = nullptr;
            if (at >= s_vm.size) continue;
            // The length byte counts itself, the name and its ending zero, so GSV has 5. Read as
            // signed, 128 and above turn negative and end the names.
            int8_t length = (int8_t)img[at];
            const char* name = (const char*)img + at + 1;
            size_t room = s_vm.size - at - 1;
            // strcmp needs an ending zero, so a name that runs off the image is left unbound.
            if (memchr(name, 0, room)) {
                for (int32_t k = 0; k < s_registeredCount; k++)
                    if (strcmp(s_registered[k].name, name) == 0) s_vm.builtins[i] = s_registered[k].fn;
            }
            // A record that does not move on ends the names.
            if (length <= 0)
                at = s_vm.size;
            else
                at += (uint32_t)length;
        }
    }
    return 0;
}

// The reason for a refusal is dropped; the caller sees just -1.
int music_LoadScript(const char* file)
{
    if (!file || !file_Exists(file)) return -1;
    int32_t size = 0;
    uint8_t* data = (uint8_t*)file_LoadFileSizedEx(file, &size);
    if (!data) return -1;
    char error[80];
    int r = music_LoadScriptImage(data, (size_t)size, error, sizeof error);
    mem_Free(data);
    return r;
}

void music_ScriptStart(const char* name)
{
    music_ScriptStop();
    if (!s_vm.image || s_vm.scriptCount == 0) return;
    // The fallback when name is null or matches no script.
    const Script* sc = &s_vm.scripts[0];
    for (uint32_t i = 0; name && i < s_vm.scriptCount; i++)
        if (strcmp(s_vm.scripts[i].name, name) == 0) {
            sc = &s_vm.scripts[i];
            break;
        }
    uint32_t bytes = (uint32_t)(sc->globalsSize + sc->localsSize);
    if (bytes) {
        s_vm.data = (uint8_t*)mem_AllocTagged((int32_t)bytes, 0, 0, "Script Data Block");
        // running is still null here, so the machine stays stopped when memory runs out.
        if (!s_vm.data) return;
        memset(s_vm.data, 0, bytes);
    }
    s_vm.dataSize = bytes;
    s_vm.running = sc;
    s_vm.state = sc->startState;
    s_vm.pc = StateEntry(sc->startState);
    s_vm.event = 0;
    s_vm.lastEvent = 0;
}

// The image stays loaded, so the script can be started again. Pointers into its data are dead
// after this.
void music_ScriptStop()
{
    FreeData();
    s_vm.running = nullptr;
    s_vm.pc = 0;
    s_vm.state = 0;
    s_vm.event = 0;
    s_vm.lastEvent = 0;
}

int music_ScriptRunning()
{
    return s_vm.running != nullptr;
}

// Because the slice is static, a hook or built-in must not call this or post an event: the inner
// call would wipe the stacks in use.
void music_ScriptStep()
{
    if (!s_vm.running) return;
    static Slice s; // 8 KB: kept off the stack
    s.sp = s.rp = 0;
    s.yield = s.fault = false;
    uint32_t pc = s_vm.pc;
    if (s_vm.event) {
        int32_t event = s_vm.event;
        s_vm.event = 0;
        // The interrupted position goes on the return stack, so a return at the end of the handler
        // takes the script up where it was.
        s.ret[s.rp++] = pc;
        Push(s, event);
        Push(s, 0);
        if (s_vm.running->eventEntry) pc = s_vm.running->eventEntry;
    }
    uint32_t steps = 0;
    // The upper limit ends a slice of code that loops without yielding.
    while (steps < MUSICVM_MAX_SLICE) {
        uint32_t at = pc;
        Execute(s, &pc);
        steps++;
        if (s.fault) {
            pc = at; // stays on the broken instruction
            break;
        }
        if (s.yield) break;
        // Past the lower limit the slice ends at the first point where the value stack is empty,
        // because values on it would be lost.
        if (steps >= MUSICVM_MIN_SLICE && s.sp == 0) break;
    }
    s_vm.lastSteps = steps;
    s_vm.pc = pc;
}

void music_PostEvent(int32_t event)
{
    if (!s_vm.running) return;
    // Cut to one byte, so 256 becomes 0, which counts as no event. The slice that follows runs at
    // once and does not wait for music_Update.
    s_vm.event = s_vm.lastEvent = event & 255;
    music_ScriptStep();
}

// Stored byte by byte as little-endian, the way the script reads it. An index outside the globals
// is ignored.
void music_ScriptSetVar(int32_t index, int32_t value)
{
    int32_t* p = music_ScriptVarPtr(index);
    if (p) le_PutU32((uint8_t*)p, (uint32_t)value);
}

int32_t* music_ScriptVarPtr(int32_t index)
{
    // index counts words: with 64 bytes of globals 0 to 15 are valid. Locals cannot be reached
    // this way.
    if (!s_vm.running || index < 0 || (int64_t)index * 4 + 4 > s_vm.running->globalsSize) return nullptr;
    return (int32_t*)(s_vm.data + 4 * index);
}

uint8_t* music_ScriptMemory(uint32_t address, uint32_t bytes)
{
    return Resolve(address, bytes);
}

int music_ScriptGetState(MusicScriptState* out)
{
    memset(out, 0, sizeof *out);
    if (!s_vm.running) return -1;
    // Relative to the script record, the form music_ScriptSetPosition expects back.
    out->pc = s_vm.pc - s_vm.running->record;
    out->state = s_vm.state;
    out->globalsSize = s_vm.running->globalsSize;
    out->localsSize = s_vm.running->localsSize;
    out->pendingEvent = s_vm.event;
    out->lastEvent = s_vm.lastEvent;
    out->lastSliceSteps = s_vm.lastSteps;
    return 0;
}

void music_ScriptSetPosition(uint32_t pcOffset, int32_t state)
{
    if (!s_vm.running) return;
    // A saved position outside the image would only fault: keep it inside.
    uint64_t pc = (uint64_t)s_vm.running->record + pcOffset;
    // A position past the image leaves pc as it is, though the state is still taken over.
    s_vm.pc = pc < s_vm.size ? (uint32_t)pc : s_vm.pc;
    s_vm.state = state;
}

uint8_t* music_ScriptGlobals()
{
    return s_vm.running ? s_vm.data : nullptr;
}

uint8_t* music_ScriptLocals()
{
    return s_vm.running && s_vm.data ? s_vm.data + s_vm.running->globalsSize : nullptr;
}

// ---- writing ---------------------------------------------------------------------

int music_WriteScript(ByteBuffer* out, const MusicScriptDesc* scripts, uint32_t count,
    const char* const* builtins, uint32_t builtinCount)
{
    // Lays out the header, the record offsets, the built-in names, their address words and then
    // the script records. With one script and the built-in GSV the names start at 32, the
    // addresses at 37 and the first record at 41.
    if (!out || (count && !scripts) || (builtinCount && !builtins)) return -1;
    int32_t start = out->size;
    uint32_t tableAt = 28;
    uint32_t namesAt = tableAt + 4 * count;
    uint32_t namesSize = 0;
    for (uint32_t i = 0; i < builtinCount; i++) {
        // Two more for the length byte and the ending zero. The loader reads the length as a
        // signed byte, hence the limit of 127.
        size_t n = strlen(builtins[i]) + 2;
        if (n > 127) return -1;
        namesSize += (uint32_t)n;
    }
    uint32_t addrAt = namesAt + namesSize;
    uint32_t at = addrAt + 4 * builtinCount;
    bytebuf_Write(out, "SCR0", 4);
    bytebuf_WriteU32(out, 0);
    bytebuf_WriteU32(out, count);
    bytebuf_WriteU32(out, tableAt);
    bytebuf_WriteU32(out, builtinCount);
    bytebuf_WriteU32(out, builtinCount ? namesAt : 0);
    bytebuf_WriteU32(out, builtinCount ? addrAt : 0);
    uint32_t recAt = at;
    for (uint32_t i = 0; i < count; i++) {
        bytebuf_WriteU32(out, recAt);
        const MusicScriptDesc& d = scripts[i];
        // Must add up exactly what the last loop writes for a script, or the offsets of later
        // records would be wrong.
        recAt += MUSICVM_RECORD + d.codeSize + 4 * d.stateCount + 4 * d.constantCount + d.constantDataSize;
    }
    for (uint32_t i = 0; i < builtinCount; i++) {
        size_t n = strlen(builtins[i]) + 2;
        bytebuf_WriteU8(out, (uint32_t)n);
        // n - 1 bytes are the name with its ending zero.
        bytebuf_Write(out, builtins[i], (int32_t)n - 1);
    }
    for (uint32_t i = 0; i < builtinCount; i++)
        bytebuf_WriteU32(out, 0);
    for (uint32_t i = 0; i < count; i++) {
        const MusicScriptDesc& d = scripts[i];
        // Offsets inside a record count from the record itself, with the code right behind the
        // fixed part.
        uint32_t code = MUSICVM_RECORD, states = code + d.codeSize, consts = states + 4 * d.stateCount;
        uint32_t cdata = consts + 4 * d.constantCount;
        uint8_t rec[MUSICVM_RECORD] = {};
        str_CopyN((char*)rec + 8, 16, d.name, 15);
        le_PutU32(rec + 24, (uint32_t)d.globalsSize);
        le_PutU32(rec + 28, (uint32_t)d.localsSize);
        le_PutU32(rec + 32, code);
        le_PutU32(rec + 36, states);
        le_PutU32(rec + 40, d.stateCount);
        le_PutU32(rec + 44, (uint32_t)d.startState);
        le_PutU32(rec + 48, consts);
        le_PutU32(rec + 52, d.constantCount);
        le_PutU32(rec + 60, (uint32_t)d.paramOffset);
        // A handler at the very start of the code still gives a nonzero offset, as the record
        // precedes it, so 0 is free to mean none.
        le_PutU32(rec + 64, d.eventEntry < 0 ? 0 : code + (uint32_t)d.eventEntry);
        bytebuf_Write(out, rec, sizeof rec);
        if (d.codeSize) bytebuf_Write(out, d.code, (int32_t)d.codeSize);
        // 0xFFFFFFFF marks a state without code and is written as 0, which StateEntry treats as no
        // entry.
        for (uint32_t k = 0; k < d.stateCount; k++)
            bytebuf_WriteU32(out, d.states[k] == 0xFFFFFFFFu ? 0 : code + d.states[k]);
        // The caller's offsets count from the start of the constant data and are moved here to
        // count from the record.
        for (uint32_t k = 0; k < d.constantCount; k++)
            bytebuf_WriteU32(out, cdata + d.constants[k]);
        if (d.constantDataSize) bytebuf_Write(out, d.constantData, (int32_t)d.constantDataSize);
    }
    return out->size > start ? 0 : -1;
}
