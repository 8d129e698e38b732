/*
 * Turns parsed definition blocks into flat records, writes the records back as text, and links
 * them to one another by id. A particle record has to be given its defaults before it is read,
 * because a missing key leaves the field as it was; the effect and table readers clear their
 * record themselves. Reading stores names, and the resolve functions later turn these into
 * pointers to child definitions, effect members and table bytes. They search the lists of the
 * global ParticleManager, so the records must be in those lists first. Resolving a function can
 * also add a derived table to the manager's list.
 */
#include "terrain/particles/partdef.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/errlog.h"
#include "core/str.h"
#include "terrain/particles/partmgr.h"

// Entry i is the name of bit i, so the order must follow the PF_ enumerators. The spellings are
// matched letter for letter against definition text, so correcting one would stop existing
// definitions from setting that flag.
const char* const PartFlagNames[PF_COUNT] = { "NOVISNOUPDATE", "INITIALYCLIP", "NEVERAGE", "TOPALIGN", "ONMYDEATH",
    "USEPARENTSCALE", "USEPARENTCOLOR", "USEPARENTALPHA", "YAWANDPITCH", "HAZE", "GLOBALWIND", "FOCALWIND",
    "FOCALWINDFORCEAGING", "COLLIDEBOUNCE", "COLLIDESLIDE", "COLLIDEKILL", "EMITVECTOR", "POSITIONINTERPOLATE",
    "FOREVEREMIT", "POSITIONRELATIVE", "USEPARENTROTATIONS", "GFXFLIPRAND", "CONTROLEDALLIGNMENT", "SIGNEDROTATIONS",
    "ONEFRAME", "BURSTDISTRIBUTE", "AMBIENTCOLOR" };

// Indexed by the PB_ values, so the order must follow that enum. The names are lower case because
// slot blend names are lowered before they are compared.
const char* const PartBlendNames[PB_COUNT] = { "blend", "additive", "premult", "bump", "mod", "mod2x", "bumpadd" };

// The writer's order of the move kinds.
static const struct
{
    const char* name;
    uint32_t bit;
} MoveNames[] = { { "NORMAL", PM_NORMAL }, { "GRAVITATE", PM_GRAVITATE }, { "WANDER", PM_WANDER },
    { "BUBBLE", PM_BUBBLE }, { "ORBIT", PM_ORBIT } };

// Each name is searched for as a case-sensitive substring, so separators do not matter and unknown
// words are ignored. A name that contains another sets both bits: "FOCALWINDFORCEAGING" also
// matches "FOCALWIND" and gives 0x1000 | 0x800 = 0x1800.
uint32_t part_FlagsFromText(const char* text)
{
    uint32_t f = 0;
    for (int i = 0; i < PF_COUNT; i++)
        if (std::strstr(text, PartFlagNames[i])) f |= 1u << i;
    return f;
}

// Works like part_FlagsFromText, but takes the bit from the table entry and not from its position,
// since MoveNames is not in bit order. Text without a known name gives 0, not PM_NORMAL.
uint32_t part_MovesFromText(const char* text)
{
    uint32_t m = 0;
    for (const auto& n : MoveNames)
        if (std::strstr(text, n.name)) m |= n.bit;
    return m;
}

int32_t part_BlendFromName(const char* name)
{
    // Longer names come before the names they contain: "bumpadd" before "bump" and "mod2x" before
    // "mod". In enum order the substring test would take "mod2x" for PB_MOD.
    static const int32_t order[] = { PB_ADDITIVE, PB_BLEND, PB_PREMULT, PB_BUMPADD, PB_BUMP, PB_MOD2X, PB_MOD };
    for (int32_t b : order)
        if (std::strstr(name, PartBlendNames[b])) return b;
    // Reached for an empty or unknown name, so the result is a valid index into PartBlendNames.
    return PB_BLEND;
}

// Splits at the first space: "fade invert" gives the name "fade" and PFUNC_INVERT. The modifiers
// are looked for only behind that space, so a table whose own name contains "invert" is not
// inverted by it.
static void SetFunc(PartFunc* f, const std::string& value)
{
    // This also nulls the table pointer, so a function that has been read again has to be resolved
    // again before use.
    std::memset(f, 0, sizeof *f);
    const size_t space = value.find(' ');
    // Without a space, find gives npos and substr(0, npos) is the whole value.
    str_Copy(f->name, sizeof f->name, value.substr(0, space).c_str());
    if (space != std::string::npos) {
        const std::string rest = value.substr(space);
        if (rest.find("invert") != std::string::npos) f->modifiers |= PFUNC_INVERT;
        if (rest.find("reverse") != std::string::npos) f->modifiers |= PFUNC_REVERSE;
    }
}

// Must run before part_ParticleDefRead, which leaves fields without a key untouched and uses the
// present value as the fallback for numbers that are not finite. Fields not set below are zero,
// which also means no child, no graphics and no functions.
void part_ParticleDefInit(ParticleDef* d)
{
    std::memset(d, 0, sizeof *d);
    d->moveKinds = PM_NORMAL;
    d->alpha = 1.0f;
    for (uint32_t& c : d->colours)
        c = 0xFFFFFFFFu;
    d->emitDuration = 10.0f;
    d->emitRate = 2.0f;
    d->emitBurst = 1;
    d->age = 3.0f;
    d->scale = 1.0f;
    d->orbitalAxis[1] = 1.0f;
    d->spread = 10.0f;
    d->gravity = 50.0f;
    for (float& g : d->gravityMask)
        g = 1.0f;
}

namespace {

// Reads one block's keys, clamping numbers that a definition cannot mean.
struct Reader
{
    const DefBlock* block;
    const char* source;
    // Points into the record being read, so log lines show the new id once the "id" key has been
    // stored.
    const char* id;

    // Treats a key without items like a missing key, so callers may read items[0] unchecked. Vec3
    // and Colour skip this helper because for them an empty value still counts as given.
    const DefValueList* Find(const char* key) const
    {
        const DefValueList* v = part_DefFind(block, key);
        return v && !v->items.empty() ? v : nullptr;
    }

    void Clamped(const char* key, double was, double now) const
    {
        sys_ErrLogF("Particle definition %s (%s): %s %g is out of range, %g is used\n", id, source, key, was, now);
    }

    // Returns v when it lies in lo..hi, the nearer bound when it does not, and the fallback when
    // it is not a finite number. Both replacements are logged.
    float Check(const char* key, float v, float lo, float hi, float fallback) const
    {
        // Has to come before the range test: a NaN compares false with both bounds and would pass
        // as valid.
        if (!std::isfinite(v)) {
            Clamped(key, v, fallback);
            return fallback;
        }
        if (v < lo || v > hi) {
            const float c = v < lo ? lo : hi;
            Clamped(key, v, c);
            return c;
        }
        return v;
    }

    // The old value of *out is the fallback, so a NaN leaves the default or the inherited value in
    // place.
    void Float(const char* key, float* out, float lo = -1e6f, float hi = 1e6f) const
    {
        if (const DefValueList* v = Find(key)) *out = Check(key, v->items[0].real, lo, hi, *out);
    }

    void Int(const char* key, int32_t* out, int32_t lo, int32_t hi) const
    {
        if (const DefValueList* v = Find(key)) {
            // Out-of-range integers are logged and moved to the nearer bound: 300 for emit_burst,
            // whose range is 1 to 256, is stored as 256.
            const int32_t i = v->items[0].integer;
            *out = i < lo || i > hi ? (Clamped(key, i, i < lo ? lo : hi), i < lo ? lo : hi) : i;
        }
    }

    // If the key is present, all three components are written and missing ones become 0: "1, 2"
    // gives 1, 2, 0, not the default for the third. If the key is absent, the old vector stays.
    void Vec3(const char* key, float* out, float lo = -1e6f, float hi = 1e6f) const
    {
        const DefValueList* v = part_DefFind(block, key);
        if (!v) return;
        for (size_t i = 0; i < 3; i++)
            out[i] = i < v->items.size() ? Check(key, v->items[i].real, lo, hi, out[i]) : 0.0f;
    }

    // Packs three items as 0x00RRGGBB: 255, 128, 0 becomes 0xFF8000. Each item is cut to its low
    // byte without a log line, so 256 becomes 0, and missing items count as 0. The top byte ends
    // up 0, whereas the default colours have it at 0xFF.
    void Colour(const char* key, uint32_t* out) const
    {
        const DefValueList* v = part_DefFind(block, key);
        if (!v) return;
        uint32_t c = 0;
        for (size_t i = 0; i < 3; i++)
            c = c << 8 | (i < v->items.size() ? (uint32_t)v->items[i].integer & 0xFF : 0);
        *out = c;
    }

    // The parsed items have to be joined again because SetFunc expects the name and its modifiers
    // in one string.
    void Func(const char* key, PartFunc* out) const
    {
        if (const DefValueList* v = Find(key)) {
            // The value text as written: the items joined back by spaces.
            std::string text;
            for (const DefItem& it : v->items)
                text += (text.empty() ? "" : " ") + it.text;
            SetFunc(out, text);
        }
    }

    void Text(const char* key, char* out, size_t cap) const
    {
        if (const DefValueList* v = Find(key)) str_Copy(out, cap, v->items[0].text.c_str());
    }

    // The whole value text (flags and move name sets).
    std::string Joined(const char* key) const
    {
        // Stays empty when the key is missing or has no items, and the name searches then return
        // 0.
        std::string text;
        if (const DefValueList* v = part_DefFind(block, key))
            for (const DefItem& it : v->items)
                text += it.text + " ";
        return text;
    }
};

} // namespace

void part_ParticleDefRead(ParticleDef* d, const DefBlock* block, const char* source)
{
    Reader r = { block, source ? source : "", d->id };
    r.Text("id", d->id, sizeof d->id);
    // hasChild follows from the key being there, not from its value. Once it is set, a child that
    // cannot be found leaves the definition unresolved.
    if (part_DefFind(block, "child_id")) {
        r.Text("child_id", d->childId, sizeof d->childId);
        d->hasChild = 1;
    }
    // The key replaces the whole set and does not add to the defaults. The same goes for "move",
    // where the default PM_NORMAL is lost unless the text names it.
    if (part_DefFind(block, "flags")) d->flags = part_FlagsFromText(r.Joined("flags").c_str());
    if (part_DefFind(block, "move")) d->moveKinds = part_MovesFromText(r.Joined("move").c_str());
    r.Float("alpha", &d->alpha, 0.0f, 1.0f);
    r.Func("alpha_func", &d->alphaFunc);
    r.Func("red_func", &d->redFunc);
    r.Func("green_func", &d->greenFunc);
    r.Func("blue_func", &d->blueFunc);
    // Used for the definition's own colours and again, behind a "g1_" style prefix, for each
    // slot's.
    static const char* const colourKeys[4] = { "color1", "color2", "color3", "color4" };
    for (int i = 0; i < 4; i++)
        r.Colour(colourKeys[i], &d->colours[i]);
    r.Float("bump_scale", &d->bumpScale, -100.0f, 100.0f);
    r.Float("emit_dur", &d->emitDuration, 0.0f, 3600.0f);
    r.Float("emit_dur_adj", &d->emitDurationAdj, 0.0f, 3600.0f);
    r.Float("emit_rate", &d->emitRate, 0.0f, 1000.0f);
    r.Float("emit_rate_adj", &d->emitRateAdj, 0.0f, 1000.0f);
    r.Func("emit_rate_func", &d->emitRateFunc);
    r.Float("emit_delay", &d->emitDelay, 0.0f, 3600.0f);
    r.Int("emit_burst", &d->emitBurst, 1, 256); // below 1 is 1
    r.Int("emit_maxoverride", &d->emitMaxOverride, 0, PART_MAX_CAPACITY);
    // The lower bound keeps the base age above zero; the adjustment below may be zero.
    r.Float("age", &d->age, 0.001f, 600.0f);
    r.Float("age_adj", &d->ageAdj, 0.0f, 600.0f);
    r.Float("y_offset", &d->yOffset);
    r.Float("z_offset", &d->zOffset);
    r.Float("scale", &d->scale, 0.0f, 10000.0f);
    r.Float("scale_adj", &d->scaleAdj, 0.0f, 10000.0f);
    r.Func("scale_func", &d->scaleFunc);
    r.Vec3("orientation", d->orientation);
    r.Vec3("orientationadj", d->orientationAdj);
    r.Float("yaw_rot", &d->yawRot);
    r.Float("yaw_rot_adj", &d->yawRotAdj);
    r.Float("pitch_rot", &d->pitchRot);
    r.Float("pitch_rot_adj", &d->pitchRotAdj);
    r.Float("roll_rot", &d->rollRot);
    r.Float("roll_rot_adj", &d->rollRotAdj);
    r.Float("orbitalspeed", &d->orbitalSpeed);
    r.Float("orbitalspeed_adj", &d->orbitalSpeedAdj);
    r.Vec3("orbital_axis", d->orbitalAxis);
    r.Float("spread", &d->spread, 0.0f, 360.0f);
    r.Float("spread_skip", &d->spreadSkip, 0.0f, 360.0f);
    r.Float("speed", &d->speed);
    r.Float("speed_adj", &d->speedAdj);
    r.Float("elastic", &d->elastic);
    r.Float("gravity", &d->gravity);
    r.Vec3("gravity_mask", d->gravityMask);
    r.Float("drag", &d->drag, 0.0f, 1000.0f);
    // The full integer range, so the number is never clamped here and code using emitShape has to
    // cope with values it does not know.
    r.Int("emit_shape", &d->emitShape, INT32_MIN, INT32_MAX);
    r.Vec3("emit_shape_size", d->emitShapeSize);
    r.Vec3("emit_shape_size_skip", d->emitShapeSizeSkip);
    // These keys count from 0, up to collide_sound19, while the graphic keys count from 1.
    for (int i = 0; i < PART_COLLIDE_SOUNDS; i++) {
        char key[32];
        str_Format(key, sizeof key, "collide_sound%d", i);
        r.Text(key, d->collideSounds[i], sizeof d->collideSounds[i]);
    }

    // Slots: "graphic1" .. "graphic4" without gaps; each starts from the
    // definition's values and takes its own prefixed keys.
    d->graphicCount = 0;
    // The slots come after the definition's own keys because they copy the finished values. With
    // graphic1 and graphic3 but no graphic2, the loop ends at 2 and graphicCount is 1.
    for (int n = 1; n <= PART_SLOTS; n++) {
        char key[64];
        str_Format(key, sizeof key, "graphic%d", n);
        const DefValueList* g = part_DefFind(block, key);
        if (!g) break;
        GraphicSlot* s = &d->graphics[n - 1];
        // Clears the frame pointers and the blend name too, so a graphic key with only a texture
        // falls back to PB_BLEND below.
        std::memset(s, 0, sizeof *s);
        if (!g->items.empty()) str_Copy(s->texture, sizeof s->texture, g->items[0].text.c_str());
        if (g->items.size() > 1) {
            str_Copy(s->blendName, sizeof s->blendName, g->items[1].text.c_str());
            // part_BlendFromName compares case-sensitively with lower-case names. The cast is
            // needed because tolower is undefined for negative char values other than EOF.
            for (char* c = s->blendName; *c; c++)
                *c = (char)std::tolower((unsigned char)*c);
        }
        s->blend = part_BlendFromName(s->blendName);
        // From here the slot inherits: with scale = 2 and only g2_scale = 3, slot 1 gets 2 and
        // slot 2 gets 3.
        s->scale = d->scale;
        s->scaleAdj = d->scaleAdj;
        s->scaleFunc = d->scaleFunc;
        s->alpha = d->alpha;
        s->alphaFunc = d->alphaFunc;
        s->redFunc = d->redFunc;
        s->greenFunc = d->greenFunc;
        s->blueFunc = d->blueFunc;
        std::memcpy(s->colours, d->colours, sizeof s->colours);
        // One frame means no animation: the drawing code then uses frames[0] and does not look at
        // flipRate.
        s->flipFrames = 1;
        s->flipRate = 8;
        // Builds names such as "g2_scale" in one static buffer that the next call overwrites, so a
        // result must be used up before prefixed is called again. Each use below passes it
        // straight to a single reader call.
        auto prefixed = [&](const char* base) {
            static char k[64];
            str_Format(k, sizeof k, "g%d_%s", n, base);
            return (const char*)k;
        };
        r.Float(prefixed("scale"), &s->scale, 0.0f, 10000.0f);
        r.Float(prefixed("scale_adj"), &s->scaleAdj, 0.0f, 10000.0f);
        r.Func(prefixed("scale_func"), &s->scaleFunc);
        r.Float(prefixed("alpha"), &s->alpha, 0.0f, 1.0f);
        r.Func(prefixed("alpha_func"), &s->alphaFunc);
        r.Func(prefixed("red_func"), &s->redFunc);
        r.Func(prefixed("green_func"), &s->greenFunc);
        r.Func(prefixed("blue_func"), &s->blueFunc);
        for (int i = 0; i < 4; i++)
            r.Colour(prefixed(colourKeys[i]), &s->colours[i]);
        // flip_rate counts only together with flip_frames. The upper bound PART_FRAMES is the size
        // of the slot's frames array.
        if (part_DefFind(block, prefixed("flip_frames"))) {
            r.Int(prefixed("flip_frames"), &s->flipFrames, 1, PART_FRAMES);
            r.Int(prefixed("flip_rate"), &s->flipRate, 0, 1000);
        }
        d->graphicCount = n;
    }
    str_Copy(d->source, sizeof d->source, source ? source : "");
}

// Needs no initialisation beforehand, as the whole record is cleared. That leaves resolved at 0,
// so part_ResolveEffectDef has to run before pdefs can be used.
void part_EffectDefRead(EffectDef* d, const DefBlock* block, const char* source)
{
    std::memset(d, 0, sizeof *d);
    if (const DefValueList* v = part_DefFind(block, "id"))
        if (!v->items.empty()) str_Copy(d->id, sizeof d->id, v->items[0].text.c_str());
    if (const DefValueList* v = part_DefFind(block, "pdefs"))
        for (const DefItem& it : v->items) {
            // The test comes before the store, so pdefCount stops at PART_PDEFS and the index
            // stays inside pdefIds.
            if (d->pdefCount == PART_PDEFS) break; // the rest are ignored
            str_Copy(d->pdefIds[d->pdefCount++], PART_ID, it.text.c_str());
        }
    str_Copy(d->source, sizeof d->source, source ? source : "");
}

void part_TableDefRead(TableDef* d, const DefBlock* block, const char* source)
{
    std::memset(d, 0, sizeof *d);
    if (const DefValueList* v = part_DefFind(block, "id"))
        if (!v->items.empty()) str_Copy(d->id, sizeof d->id, v->items[0].text.c_str());
    // Runs on across lines. If tl1 has 6 values and tl2 has 8, tl2 fills bytes 6 to 13. Bytes that
    // no value reaches stay 0 from the clear above.
    size_t at = 0;
    for (int n = 1; n <= PART_TABLE_LINES; n++) {
        char key[16];
        str_Format(key, sizeof key, "tl%d", n);
        const DefValueList* v = part_DefFind(block, key);
        // The first missing number ends the table, so tl3 without tl2 is not read.
        if (!v) break;
        // Up to 8 bytes a line; a short line does not pad, so later bytes move up.
        for (size_t i = 0; i < v->items.size() && i < 8 && at < 256; i++)
            d->bytes[at++] = (uint8_t)(v->items[i].integer & 0xFF);
    }
    str_Copy(d->source, sizeof d->source, source ? source : "");
}

// ---- the text form ----

static void Put(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Each call formats into 1024 bytes, so long lists have to be spread over several calls. The
// effect writer does this with its member names, since 32 ids of up to 63 characters would not fit
// in one.
static void Put(std::string* out, const char* fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof line, fmt, ap);
    va_end(ap);
    *out += line;
}

// The two modifier bits are the index: 1 is invert, 2 is reverse, 3 is both. Each text starts with
// a space because SetFunc separates the name from the modifiers there.
static const char* ModText(uint32_t m)
{
    static const char* const t[4] = { "", " invert", " reverse", " invert reverse" };
    return t[m & 3];
}

// The top byte is not written: 0xFFFFFFFF becomes 255, 255, 255, which Colour reads back as
// 0x00FFFFFF.
static void PutColour(std::string* out, const char* key, uint32_t c)
{
    Put(out, "%s\t= %d, %d, %d;\n", key, (int)(c >> 16 & 0xFF), (int)(c >> 8 & 0xFF), (int)(c & 0xFF));
}

static void PutFunc(std::string* out, const char* key, const PartFunc& f)
{
    // An empty name means no function, so no line is written for it.
    if (f.name[0]) Put(out, "%s\t= %s%s;\n", key, f.name, ModText(f.modifiers));
}

// Adds the leading tab itself, so callers pass the bare key; PutFunc and PutColour expect the tab
// inside the key.
static void PutVec(std::string* out, const char* key, const float* v)
{
    Put(out, "\t%s\t= %5.3f, %5.3f, %5.3f;\n", key, v[0], v[1], v[2]);
}

// Floats are written with three decimals, so 0.0004 comes out as 0.000 and finer differences are
// lost in the text.
void part_ParticleDefWrite(const ParticleDef* d, std::string* out)
{
    Put(out, "\n[particledef]\n{\n");
    Put(out, "id\t= %s;\n", d->id);
    if (d->hasChild) Put(out, "child_id\t= %s;\n", d->childId);
    if (d->flags) {
        std::string f = " ";
        // The shift binds tighter than the &, so this tests bit i.
        for (int i = 0; i < PF_COUNT; i++)
            if (d->flags & 1u << i) f += std::string(PartFlagNames[i]) + " ";
        Put(out, "flags\t= %s;\n", f.c_str());
    }
    if (d->moveKinds) {
        std::string m = " ";
        for (const auto& n : MoveNames)
            if (d->moveKinds & n.bit) m += std::string(n.name) + " ";
        Put(out, "move\t= %s;\n", m.c_str());
    }
    Put(out, "lod\t= %5.3f;\n\n", d->lod);
    Put(out, "\temit_dur\t= %5.3f;\n\temit_dur_adj\t= %5.3f;\n\temit_rate\t= %5.3f;\n\temit_rate_adj\t= %5.3f;\n",
        d->emitDuration, d->emitDurationAdj, d->emitRate, d->emitRateAdj);
    PutFunc(out, "\temit_rate_func", d->emitRateFunc);
    Put(out, "\temit_delay\t= %5.3f;\n\temit_burst\t= %d;\n\temit_maxoverride\t= %d;\n\temit_dur\t= %5.3f;\n",
        d->emitDelay, d->emitBurst, d->emitMaxOverride, d->emitDuration);
    Put(out, "\ty_offset\t= %5.3f;\n\tz_offset\t= %5.3f;\n\temit_shape\t= %d;\n", d->yOffset, d->zOffset,
        d->emitShape);
    PutVec(out, "emit_shape_size", d->emitShapeSize);
    PutVec(out, "emit_shape_size_skip", d->emitShapeSizeSkip);
    Put(out, "\n\tage\t= %5.3f;\n\tage_adj\t= %5.3f;\n\talpha\t= %5.3f;\n", d->age, d->ageAdj, d->alpha);
    static const char* const colourKeys[4] = { "\tcolor1", "\tcolor2", "\tcolor3", "\tcolor4" };
    for (int i = 0; i < 4; i++)
        PutColour(out, colourKeys[i], d->colours[i]);
    Put(out, "\tbump_scale\t= %5.3f;\n\tscale\t= %5.3f;\n\tscale_adj\t= %5.3f;\n", d->bumpScale, d->scale,
        d->scaleAdj);
    PutFunc(out, "\tscale_func", d->scaleFunc);
    PutFunc(out, "\talpha_func", d->alphaFunc);
    PutFunc(out, "\tred_func", d->redFunc);
    PutFunc(out, "\tgreen_func", d->greenFunc);
    PutFunc(out, "\tblue_func", d->blueFunc);
    Put(out, "\n");
    PutVec(out, "orientation", d->orientation);
    PutVec(out, "orientationadj", d->orientationAdj);
    Put(out,
        "\tyaw_rot\t= %5.3f;\n\tyaw_rot_adj\t= %5.3f;\n\tpitch_rot\t= %5.3f;\n\tpitch_rot_adj\t= %5.3f;\n"
        "\troll_rot\t= %5.3f;\n\troll_rot_adj\t= %5.3f;\n\tspeed\t= %5.3f;\n\tspeed_adj\t= %5.3f;\n"
        "\telastic\t= %5.3f;\n\tgravity\t= %5.3f;\n",
        d->yawRot, d->yawRotAdj, d->pitchRot, d->pitchRotAdj, d->rollRot, d->rollRotAdj, d->speed, d->speedAdj,
        d->elastic, d->gravity);
    PutVec(out, "gravity_mask", d->gravityMask);
    Put(out, "\tdrag\t= %5.3f;\n\tspread\t= %5.3f;\n\tspread_skip\t= %5.3f;\n\torbitalspeed\t= %5.3f;\n"
        "\torbitalspeed_adj\t= %5.3f;\n",
        d->drag, d->spread, d->spreadSkip, d->orbitalSpeed, d->orbitalSpeedAdj);
    PutVec(out, "orbital_axis", d->orbitalAxis);
    for (int n = 1; n <= d->graphicCount && n <= PART_SLOTS; n++) {
        const GraphicSlot& s = d->graphics[n - 1];
        // Keeps the index inside PartBlendNames. The text comes from the number and not from
        // blendName, so a name that matched only by a part of it is written in its plain form.
        const int32_t b = s.blend >= 0 && s.blend < PB_COUNT ? s.blend : PB_BLEND;
        Put(out, "\tgraphic%d =\t%s, %s;\n", n, s.texture, PartBlendNames[b]);
        Put(out, "\tg%d_flip_frames\t= %d;\n\tg%d_flip_rate\t= %d;\n", n, s.flipFrames, n, s.flipRate);
        for (int i = 0; i < 4; i++) {
            char key[32];
            str_Format(key, sizeof key, "\tg%d_color%d", n, i + 1);
            PutColour(out, key, s.colours[i]);
        }
        Put(out, "\tg%d_scale\t= %5.3f;\n\tg%d_scale_adj\t= %5.3f;\n", n, s.scale, n, s.scaleAdj);
        // The three arrays are read with the same index i, so they must keep the same order of
        // functions.
        const PartFunc* slotFuncs[5] = { &s.scaleFunc, &s.alphaFunc, &s.redFunc, &s.greenFunc, &s.blueFunc };
        const PartFunc* defFuncs[5] = { &d->scaleFunc, &d->alphaFunc, &d->redFunc, &d->greenFunc, &d->blueFunc };
        static const char* const names[5] = { "scale_func", "alpha_func", "red_func", "green_func", "blue_func" };
        for (int i = 0; i < 5; i++)
            if (defFuncs[i]->name[0]) {
                char key[32];
                str_Format(key, sizeof key, "\tg%d_%s", n, names[i]);
                PutFunc(out, key, *slotFuncs[i]);
            }
    }
    // Empty entries are skipped but the others keep their number, so each sound returns to its own
    // place when read.
    for (int i = 0; i < PART_COLLIDE_SOUNDS; i++)
        if (d->collideSounds[i][0]) Put(out, "collide_sound%d\t= %s;\n", i, d->collideSounds[i]);
    Put(out, "\n}\n");
}

void part_EffectDefWrite(const EffectDef* d, std::string* out)
{
    Put(out, "\n[effectdef]\n{\n\tid = %s;\n", d->id);
    // A resolved effect lists its members under their definitions' own ids, whose letter case can
    // differ from pdefIds. After a failed resolution resolvedCount is 0, so the names as read are
    // used and the list is not lost.
    const int32_t n = d->resolved ? d->resolvedCount : d->pdefCount;
    if (n > 0) {
        *out += "\tpdefs = ";
        for (int32_t i = 0; i < n; i++)
            Put(out, "%s%s", i ? ", " : "", d->resolved ? d->pdefs[i]->id : d->pdefIds[i]);
        *out += ";\n";
    }
    Put(out, "\n}\n");
}

void part_TableDefWrite(const TableDef* d, std::string* out)
{
    if (d->modifiers) return; // a derived table is made again from its base
    Put(out, "\n[tabledef]\n{\n\tid = %s;\n", d->id);
    // All 32 lines have 8 bytes, 256 in total. Full lines matter because the reader closes up
    // short ones and would shift what follows.
    for (int n = 0; n < PART_TABLE_LINES; n++) {
        const uint8_t* b = d->bytes + n * 8;
        Put(out, "\ttl%d = %u, %u, %u, %u, %u, %u, %u, %u;\n", n + 1, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    }
    Put(out, "\n}\n");
}

// ---- lookups and resolution ----

EffectDef* part_FindEffectDef(const char* id)
{
    // The search is linear and the first match wins, so of two definitions with the same id the
    // later one in the list is never returned.
    if (!ParticleManager || !id) return nullptr;
    for (ListNode* n = part_ListFirst(&ParticleManager->effectDefs); n; n = part_ListNext(n))
        if (str_ICmp(((EffectDef*)n->data)->id, id) == 0) return (EffectDef*)n->data;
    return nullptr;
}

// Returns the list's own record, not a copy. Resolved effects and parents keep this pointer, so
// they need resolving again if the definition is replaced.
ParticleDef* part_FindParticleDef(const char* id)
{
    if (!ParticleManager || !id) return nullptr;
    for (ListNode* n = part_ListFirst(&ParticleManager->particleDefs); n; n = part_ListNext(n))
        if (str_ICmp(((ParticleDef*)n->data)->id, id) == 0) return (ParticleDef*)n->data;
    return nullptr;
}

// Reverse reads from the far end and invert complements each byte. With both set and
// base->bytes[255] = 10, t->bytes[0] is 245. t and base must be different records, or a reversal
// would read bytes it had already overwritten.
static void Derive(TableDef* t, const TableDef* base)
{
    for (int i = 0; i < 256; i++) {
        uint8_t b = base->bytes[t->modifiers & PFUNC_REVERSE ? 255 - i : i];
        t->bytes[i] = t->modifiers & PFUNC_INVERT ? (uint8_t)~b : b;
    }
}

// Does not test ParticleManager, so callers must do that first, as both callers here do.
static TableDef* FindTableExact(const char* id, uint32_t modifiers)
{
    for (ListNode* n = part_ListFirst(&ParticleManager->tableDefs); n; n = part_ListNext(n)) {
        TableDef* t = (TableDef*)n->data;
        if (t->modifiers == modifiers && str_ICmp(t->id, id) == 0) return t;
    }
    return nullptr;
}

TableDef* part_FindTable(const char* id, uint32_t modifiers)
{
    if (!ParticleManager || !id) return nullptr;
    if (TableDef* t = FindTableExact(id, modifiers)) return t;
    // For modifiers 0 this repeats the search that has just failed and gives null, so a derived
    // record always has modifiers.
    TableDef* base = FindTableExact(id, 0);
    if (!base) return nullptr;
    // Copying the base brings its id along, which lets the next request for the same id and
    // modifiers find this record and not build another.
    TableDef* t = new TableDef(*base);
    t->modifiers = modifiers;
    Derive(t, base);
    part_ListAppend(&ParticleManager->tableDefs, t);
    return t;
}

int part_ResolveEffectDef(EffectDef* d)
{
    // Cleared first so that each early return leaves the effect unresolved. An effect with no
    // members runs through the loop untouched and counts as resolved.
    d->resolvedCount = 0;
    d->resolved = 0;
    for (int32_t i = 0; i < d->pdefCount; i++) {
        ParticleDef* p = part_FindParticleDef(d->pdefIds[i]);
        if (!p) {
            sys_ErrLogF("UNRESOLVED: EFFDEF %s missing PARDEF %s\n", d->id, d->pdefIds[i]);
            d->resolvedCount = 0;
            return 0;
        }
        // One member that fails makes the whole effect fail, and the count goes back to 0 so that
        // no partial list is used. A definition shared by several effects is resolved again for
        // each of them.
        if (!part_ResolveParticleDef(p)) {
            d->resolvedCount = 0;
            return 0;
        }
        d->pdefs[d->resolvedCount++] = p;
    }
    d->resolved = 1;
    return 1;
}

static int ResolveFunc(PartFunc* f)
{
    f->table = nullptr;
    // Having no function is valid and counts as success, with a null table; code that uses the
    // function must allow for that.
    if (!f->name[0]) return 1;
    TableDef* t = part_FindTable(f->name, f->modifiers);
    if (!t) {
        sys_ErrLogF("UNRESOLVED: missing TBLDEF %s\n", f->name);
        return 0;
    }
    // Points into the table record itself, so that record has to live as long as the function is
    // in use.
    f->table = t->bytes;
    return 1;
}

int part_ResolveParticleDef(ParticleDef* d)
{
    // The child and the tables are judged separately: a missing child does not stop the tables
    // from being resolved, but both must succeed for the definition to count as resolved.
    int childOk = 1;
    d->child = nullptr;
    if (d->hasChild) {
        d->child = part_FindParticleDef(d->childId);
        // A definition that is its own child would emit without end.
        if (d->child == d) d->child = nullptr;
        childOk = d->child != nullptr;
    }
    int tablesOk = 1;
    PartFunc* defFuncs[6] = { &d->emitRateFunc, &d->alphaFunc, &d->redFunc, &d->greenFunc, &d->blueFunc,
        &d->scaleFunc };
    // After the first missing table the remaining functions are skipped, so a failed definition
    // logs one missing table and not several.
    for (PartFunc* f : defFuncs)
        if (tablesOk && !ResolveFunc(f)) tablesOk = 0;
    for (int32_t s = 0; s < d->graphicCount && tablesOk; s++) {
        GraphicSlot& g = d->graphics[s];
        PartFunc* slotFuncs[5] = { &g.alphaFunc, &g.redFunc, &g.greenFunc, &g.blueFunc, &g.scaleFunc };
        for (PartFunc* f : slotFuncs)
            if (tablesOk && !ResolveFunc(f)) tablesOk = 0;
    }
    // Collision sounds are named but particles never collide: nothing to find.
    d->resolved = childOk && tablesOk;
    return d->resolved;
}

void part_ResolveAll()
{
    if (!ParticleManager) return;
    for (ListNode* n = part_ListFirst(&ParticleManager->tableDefs); n; n = part_ListNext(n)) {
        TableDef* t = (TableDef*)n->data;
        // Derived tables are computed again in their own memory, so pointers that functions
        // already hold stay valid and see a changed base. Without a plain table of that id the old
        // bytes remain.
        if (t->modifiers)
            if (const TableDef* base = FindTableExact(t->id, 0)) Derive(t, base);
    }
    for (ListNode* n = part_ListFirst(&ParticleManager->effectDefs); n; n = part_ListNext(n))
        part_ResolveEffectDef((EffectDef*)n->data);
    // Effects have already resolved the members they reached; this pass covers definitions that no
    // effect names or that a failed effect did not get to. Resolving one twice gives the same
    // result.
    for (ListNode* n = part_ListFirst(&ParticleManager->particleDefs); n; n = part_ListNext(n))
        part_ResolveParticleDef((ParticleDef*)n->data);
}

EffectDef* part_CloneEffectDef(const EffectDef* d, const char* id)
{
    if (!ParticleManager || !d || !id) return nullptr;
    // A flat copy, so the clone shares the original's ParticleDef pointers and its resolved state.
    // The id is not checked for being in use, and lookups return the first match in the list.
    EffectDef* c = new EffectDef(*d);
    str_Copy(c->id, sizeof c->id, id);
    part_ListAppend(&ParticleManager->effectDefs, c);
    return c;
}
