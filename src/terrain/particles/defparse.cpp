/*
 * Turns definition text into blocks that map trimmed keys to value lists. part_DefParse finds each
 * bracketed name and hands the shared stream to part_DefParseBlock, which moves it past the body,
 * cuts that body at semicolons and has part_DefParseValues split each value into items. The stream
 * cursors point into the caller's characters and only move forward, while the results own their
 * strings.
 */
#include "terrain/particles/defparse.h"

#include <cctype>
#include <cstdio>

static bool AtEnd(const DefStream* s) { return s->at >= s->end; }

// Starts a statement or an item: a letter, a digit or a sign.
static bool Starts(char c) { return std::isalnum((unsigned char)c) || c == '-' || c == '+'; }

// Reads up to (not including) stop, keeping at most cap characters; the
// rest up to stop is passed over so that the parse still moves on.
static std::string ReadUntil(DefStream* s, char stop, size_t cap)
{
    std::string out;
    while (!AtEnd(s) && *s->at != stop) {
        if (out.size() < cap) out.push_back(*s->at);
        s->at++;
    }
    return out;
}

static void SkipPast(DefStream* s, char stop)
{
    while (!AtEnd(s) && *s->at != stop)
        s->at++;
    if (!AtEnd(s)) s->at++;
}

static void SkipToStart(DefStream* s)
{
    while (!AtEnd(s) && !Starts(*s->at))
        s->at++;
}

// Tabs are cut only at the end; a leading tab stays.
std::string part_DefTrim(const std::string& s)
{
    size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        b++;
    size_t e = s.size();
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        e--;
    return s.substr(b, e - b);
}

DefItem part_DefItemInit(const std::string& text)
{
    DefItem item;
    item.text = text;
    item.integer = 0;
    item.real = 0.0f;
    int i = 0;
    float f = 0.0f;
    // A failed sscanf leaves the zero in place. "12.5" reads as integer 12 and real 12.5; a quoted
    // item reads as 0 in both, since it begins with a quote mark.
    if (std::sscanf(item.text.c_str(), "%d", &i) == 1) item.integer = i;
    if (std::sscanf(item.text.c_str(), "%f", &f) == 1) item.real = f;
    return item;
}

// Alternates between a stretch outside quotes, split at commas, and one quoted item, whose commas
// stay. For example, 3, abc, "x, y" gives three items: 3, abc and "x, y".
DefValueList part_DefParseValues(const std::string& key, const std::string& valueText)
{
    DefValueList list;
    list.name = part_DefTrim(key);
    DefStream v = { valueText.data(), valueText.data() + valueText.size() };
    while (!AtEnd(&v)) {
        std::string unquoted = ReadUntil(&v, '"', valueText.size());
        std::string quoted;
        bool hasQuote = false;
        if (!AtEnd(&v) && *v.at == '"') {
            v.at++;
            // Two characters fewer leave room for the quote marks put back below.
            quoted = ReadUntil(&v, '"', PART_DEF_ITEM_MAX - 2);
            hasQuote = true;
        }
        DefStream u = { unquoted.data(), unquoted.data() + unquoted.size() };
        SkipToStart(&u);
        while (!AtEnd(&u)) {
            std::string item = ReadUntil(&u, ',', PART_DEF_ITEM_MAX);
            if (!AtEnd(&u)) u.at++;
            list.items.push_back(part_DefItemInit(part_DefTrim(item)));
            SkipToStart(&u);
        }
        if (hasQuote && !quoted.empty()) {
            list.items.push_back(part_DefItemInit("\"" + quoted + "\""));
            if (!AtEnd(&v)) v.at++;
        } else if (hasQuote && !AtEnd(&v)) {
            v.at++; // an empty quote pair adds nothing
        }
        SkipToStart(&v);
    }
    return list;
}

DefBlock part_DefParseBlock(const std::string& name, DefStream* stream)
{
    DefBlock block;
    block.name = part_DefTrim(name);
    if (AtEnd(stream)) return block;
    SkipPast(stream, '{');
    const char* bodyStart = stream->at;
    SkipPast(stream, '}');
    const char* bodyEnd = stream->at;
    // Without a closing brace the body runs to the end of the text and there is nothing to take
    // off.
    if (bodyEnd > bodyStart && bodyEnd[-1] == '}') bodyEnd--;
    DefStream body = { bodyStart, bodyEnd };
    SkipToStart(&body);
    while (!AtEnd(&body)) {
        DefStream statementStart = body;
        // A cap of 0 keeps no characters; the call only moves body to the semicolon, so st spans
        // one statement.
        ReadUntil(&body, ';', 0);
        DefStream st = { statementStart.at, body.at };
        std::string key = ReadUntil(&st, '=', PART_DEF_KEY_MAX);
        std::string value;
        if (!AtEnd(&st)) {
            st.at++; // the "="
            if (!AtEnd(&st)) st.at++; // the written form puts a space or tab here
            value = ReadUntil(&st, '\n', (size_t)(st.end - st.at));
        }
        std::string k = part_DefTrim(key);
        // A repeated key replaces the earlier list, and a statement without "=" is stored with an
        // empty one.
        block.entries[k] = part_DefParseValues(key, value);
        if (!AtEnd(&body)) body.at++; // the ";"
        SkipToStart(&body);
    }
    return block;
}

std::vector<DefBlock> part_DefParse(DefStream* stream)
{
    std::vector<DefBlock> blocks;
    while (!AtEnd(stream)) {
        while (!AtEnd(stream) && *stream->at != '[')
            stream->at++;
        if (AtEnd(stream)) break;
        stream->at++;
        std::string name = ReadUntil(stream, ']', PART_DEF_NAME_MAX);
        if (!AtEnd(stream)) stream->at++; // the "]"
        if (!AtEnd(stream)) stream->at++; // the character after it
        blocks.push_back(part_DefParseBlock(name, stream));
    }
    return blocks;
}

// The length sets the end, so the text needs no terminating zero; null text gives no blocks.
std::vector<DefBlock> part_DefParseText(const char* text, size_t length)
{
    DefStream s = { text, text ? text + length : text };
    if (!text) return {};
    return part_DefParse(&s);
}

// The pointer leads into the block's own map, so it lasts no longer than that entry. The key must
// not be null, because the lookup builds a std::string from it.
const DefValueList* part_DefFind(const DefBlock* block, const char* key)
{
    auto it = block->entries.find(key);
    return it == block->entries.end() ? nullptr : &it->second;
}
