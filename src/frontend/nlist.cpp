// "nlist.kda": see nlist.h.
#include "frontend/nlist.h"

#include <cmath>
#include <cstring>

#include "core/bytebuf.h"
#include "core/cfg.h"
#include "core/str.h"
#include "frontend/menuscreen.h"
#include "platform/files/files.h"

void nlist_Defaults(NlistEnv* env)
{
    env->scrollRate = 1.0f;
    env->centerX = 400;
    env->topY = 100;
    env->bottomY = 600;
    env->verticalSpace = 0;
}

int32_t nlist_IsEmptyLine(const NlistLine* line)
{
    return line && str_ICmp(line->text, NLIST_EMPTY_LINE) == 0;
}

// An ENV key's first item, when the section and the key are there and the
// item is a number (a word would read as 0 and stop the scrolling). Every
// key selects the section afresh: the reader's searches only go forward.
static int EnvItem(ConfigFile* cfg, const char* key, void* out, int type)
{
    if (!cfg_SelectSection("ENV", cfg)) return 0;
    char text[CFG_NAME_MAX + 1];
    if (!cfg_GetItem(key, text, (int32_t)sizeof text, out, type, 1, cfg)) return 0;
    if (cfg_NumberKind(text)) return 1;
    menu_Trace("ERROR - [CREDITS] %s is not a number; the default is kept.", key);
    return 0;
}

static void ReadEnv(ConfigFile* cfg, NlistEnv* env)
{
    float rate = 0.0f;
    if (EnvItem(cfg, "SCROLL_RATE", &rate, CFG_REAL)) {
        if (std::isfinite(rate))
            env->scrollRate = rate;
        else
            menu_Trace("ERROR - [CREDITS] SCROLL_RATE is not a number; 1.0 is used.");
    }
    int32_t v = 0;
    if (EnvItem(cfg, "CENTER_X", &v, CFG_INTEGER)) env->centerX = v;
    if (EnvItem(cfg, "TOP_Y", &v, CFG_INTEGER)) env->topY = v;
    if (EnvItem(cfg, "BOTTOM_Y", &v, CFG_INTEGER)) env->bottomY = v;
    if (EnvItem(cfg, "VERTICAL_SPACE", &v, CFG_INTEGER)) env->verticalSpace = v;
}

// Every TEXT key of the section, in file order.
static void ReadLines(ConfigFile* cfg, NlistLineFn fn, void* user)
{
    if (!fn || !cfg_SelectSection("TEXT", cfg)) return;
    ConfigLabel* section = cfg->current;
    int32_t count = 0;
    for (ConfigElement* e = section->keys; e && e->name; e++) {
        if (str_ICmp(e->name, "TEXT") != 0) continue;
        if (count == NLIST_MAX_LINES) {
            menu_Trace("ERROR - [CREDITS] more than %d lines; the rest are dropped.", (int)NLIST_MAX_LINES);
            return;
        }
        count++;
        NlistLine line {};
        // The items through the reader's own wording of numbers and texts.
        section->keyCursor = e;
        cfg_GetItemCurrent("TEXT", line.text, (int32_t)sizeof line.text, nullptr, CFG_TEXT, 1, cfg);
        section->keyCursor = e;
        cfg_GetItemCurrent("TEXT", line.font, (int32_t)sizeof line.font, nullptr, CFG_TEXT, 2, cfg);
        if (!fn(&line, user)) return;
    }
}

int32_t nlist_Read(const char* fileName, NlistEnv* env, NlistLineFn fn, void* user)
{
    // A record of its own: the default one may be open for someone else.
    static ConfigFile cfg;
    memset(&cfg, 0, sizeof cfg);
    if (!fileName || !cfg_Open(fileName, &cfg)) return 0;
    nlist_Defaults(env);
    ReadEnv(&cfg, env);
    ReadLines(&cfg, fn, user);
    cfg_Close(&cfg);
    return 1;
}

// ---- writing --------------------------------------------------------------------------

// A word the reader takes back as one item.
static bool Writable(const char* word, size_t cap, bool mayBeEmpty)
{
    const size_t n = strnlen(word, cap);
    if (n == cap) return false; // no terminator within the field
    if (n == 0) return mayBeEmpty;
    return strcspn(word, " ,\t;=\r\n") == n;
}

int32_t nlist_Format(const NlistEnv* env, const NlistLine* lines, int32_t count, ByteBuffer* out)
{
    if (!env || !out || count < 0 || (count > 0 && !lines)) return -1;
    bytebuf_Truncate(out, 0);
    bytebuf_WriteLine(out, "[ENV]");
    bytebuf_WriteLine(out, "SCROLL_RATE = %.6f", (double)env->scrollRate);
    bytebuf_WriteLine(out, "CENTER_X = %d", (int)env->centerX);
    bytebuf_WriteLine(out, "TOP_Y = %d", (int)env->topY);
    bytebuf_WriteLine(out, "BOTTOM_Y = %d", (int)env->bottomY);
    bytebuf_WriteLine(out, "VERTICAL_SPACE = %d", (int)env->verticalSpace);
    bytebuf_WriteLine(out, "[TEXT]");
    for (int32_t i = 0; i < count; i++) {
        const NlistLine* l = &lines[i];
        if (!Writable(l->text, sizeof l->text, false) || !Writable(l->font, sizeof l->font, true)) {
            bytebuf_Truncate(out, 0);
            return -1;
        }
        if (l->font[0])
            bytebuf_WriteLine(out, "TEXT = %s, %s", l->text, l->font);
        else
            bytebuf_WriteLine(out, "TEXT = %s", l->text);
    }
    return 0;
}

int32_t nlist_WriteFile(const char* path, const NlistEnv* env, const NlistLine* lines, int32_t count)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, NLIST_FILE);
    int32_t r = nlist_Format(env, lines, count, &b);
    if (r == 0) r = plat_WriteFileReplacing(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return r;
}
