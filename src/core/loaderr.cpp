#include "core/loaderr.h"

#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "core/input.h"
#include "core/str.h"
#include "core/sys.h"
#include "platform/files/files.h"

// ---- early errors ----------------------------------------------------------------

// Far more than the few short lines the file holds; a bigger file is read no
// further than this.
static const int64_t kEarlyErrReadMax = 1 << 20;

// What each line says in the shipped file, for a file too damaged to read: a
// person must still learn why the game stopped.
static const char* const kBuiltInEarlyErrors[] = {
    "Your processor does not report MMX instructions. Korax Corps will try to run, but it may be slow or fail.",
    "Korax Corps could not start.",
    "There is not enough memory to start Korax Corps. Close other programs and try again.",
    "Korax Corps could not open its resource archives (localres.pff and resource.pff). Please reinstall the game.",
    "The table of error messages (gameerr.bin) could not be loaded. Error messages will be missing from now on.",
};

static void BuiltInEarlyError(int32_t line, char* out, size_t cap)
{
    const int32_t known = (int32_t)(sizeof kBuiltInEarlyErrors / sizeof kBuiltInEarlyErrors[0]);
    if (line >= 0 && line < known)
        str_Format(out, cap, "%s %s", kBuiltInEarlyErrors[line], EARLYERR_DAMAGED);
    else
        str_Format(out, cap, "Korax Corps could not start (early error %d). %s", (int)line, EARLYERR_DAMAGED);
}

int sys_EarlyErrorText(int32_t line, char* out, size_t cap)
{
    if (!out || cap == 0) return -1;
    out[0] = 0;
    FILE* f = plat_FOpen(EARLYERR_FILE, "rb");
    if (!f) {
        // Started from another folder, a person sees only this line: say
        // where the file was looked for and where the game must run from.
        char cwd[1024];
        DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
        if (n == 0 || n >= sizeof cwd) str_Copy(cwd, sizeof cwd, "the working folder");
        str_Format(out, cap, "Error: Unable to open EARLYERR.TXT in %s. %s", cwd, EARLYERR_RUN_FROM_DATA);
        return -1;
    }
    // The size at open bounds the read, so a file that grows under us ends.
    int64_t budget = plat_StreamSize(f);
    if (budget < 0 || budget > kEarlyErrReadMax) budget = budget < 0 ? 0 : kEarlyErrReadMax;
    // A line keeps at most 1022 characters before its line end; the rest of a
    // longer line is skipped, so the numbering still follows the file's lines.
    // The whole file is read: a text file holds no zero byte, and one with no
    // line end or nothing printable is not the table of messages either.
    char text[EARLYERR_LINE_MAX];
    int32_t index = 0;
    size_t len = 0;
    bool found = false, lineEnd = false, zero = false, printable = false;
    for (int ch; budget > 0 && (ch = getc(f)) != EOF; budget--) {
        if (ch == 0) zero = true;
        if (ch > ' ') printable = true;
        if (ch == '\n') {
            lineEnd = true;
            if (index == line) found = true;
            index++;
            continue;
        }
        if (index == line && len + 1 < sizeof text) text[len++] = (char)ch;
    }
    if (!found && index == line && len > 0) found = true; // last line without a line end
    fclose(f);
    if (zero || !lineEnd || !printable) {
        BuiltInEarlyError(line, out, cap);
        return -1;
    }
    if (!found || line < 0) return 0;
    while (len > 0 && text[len - 1] == '\r')
        len--;
    text[len] = 0;
    str_Copy(out, cap, text);
    return 0;
}

void sys_EarlyError(int32_t line)
{
    char text[EARLYERR_LINE_MAX + 1];
    sys_EarlyErrorText(line, text, sizeof text);
    MessageBoxA(SysSettings.mainWindow, text, "", MB_OK);
}

// ---- fatal error ---------------------------------------------------------------------

void sys_ProgramError(const char* text)
{
    CoreHooks.shutdownDevice();
    MessageBoxA(SysSettings.mainWindow, text, "Program Error", MB_OK);
    sys_FatalExit();
}

// ---- boxes ----------------------------------------------------------------------------

int sys_MessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    input_ShowCursor();
    int result = MessageBoxA(owner, text, caption, style);
    input_HideCursor();
    return result;
}

void sys_ErrorBox(const char* caption, const char* text)
{
    input_ShowCursor();
    MessageBoxA(SysSettings.mainWindow, text ? text : "NULL", caption ? caption : "NULL", MB_OK);
    input_HideCursor();
}

// ---- load errors ------------------------------------------------------------------------

static LoadErrorEntry s_loadErrors[LOADERR_MAX];
static int32_t s_loadErrorCount;

void sys_AddLoadError(int32_t type, const char* item, const char* detail)
{
    if (s_loadErrorCount >= LOADERR_MAX) return;
    LoadErrorEntry* e = &s_loadErrors[s_loadErrorCount++];
    e->type = type;
    str_Copy(e->itemText, sizeof e->itemText, item ? item : "");
    e->item = e->itemText;
    str_Copy(e->detail, sizeof e->detail, detail ? detail : "");
}

int32_t sys_LoadErrorCount()
{
    return s_loadErrorCount;
}

static const char* TypeText(int32_t type)
{
    static const char* const Texts[] = { "Memory allocation failed", "Critical file not found",
        "Too much memory allocated" };
    return type >= LOADERR_MEMORY && type <= LOADERR_TOO_MUCH ? Texts[type - 1] : "";
}

const char* sys_LoadErrorText(int32_t n)
{
    static char text[LOADERR_DETAIL * 2 + 64];
    if (n < 0 || n >= s_loadErrorCount) return nullptr;
    const LoadErrorEntry* e = &s_loadErrors[n];
    if (e->detail[0])
        str_Format(text, sizeof text, "%s: %s - '%s'", e->item, TypeText(e->type), e->detail);
    else
        str_Format(text, sizeof text, "%s: %s", e->item, TypeText(e->type));
    return text;
}

void sys_ClearLoadErrors()
{
    memset(s_loadErrors, 0, sizeof s_loadErrors);
    s_loadErrorCount = 0;
}
