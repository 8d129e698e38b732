// hudtool: shows what the game reads from a HUD layout file ("hudpos.def",
// keyed or plain) and from a HUD model file ("hudfx.def"), draws the HUD's
// pictures from their text sources, and shows an overlay window as the list
// of boxes, texts, lines and bars the game draws for it.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/lineread.h"
#include "core/str.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "hud/overlay.h"
#include "hud/ovrlayout.h"
#include "mission/event.h"
#include "mp/sptally.h"
#include "soldiers/console.h"
#include "world/saverq.h"
#include "world/world.h"
#include "gfx/imgfile.h"
#include "hud/hud.h"
#include "hud/huddef.h"
#include "toolsupport.h"

// Shows what the game's own readers and layout code make of HUD files, and draws HUD pictures from
// a text list. main picks one command a run from the first word and the argument count. The info
// and models commands clear the global HUD definitions, let a line callback fill them from the
// file, then print the globals. The pictures command draws each block of the list into a Picture
// and writes it as a TGA. The window command fills the globals an overlay reads (texts,
// objectives, prompt, screen size) before it runs that window's layout function and prints the
// result.
static const char* kTool = "hudtool";

// Returns 2 so that callers can hand it straight back as the exit code, apart from the 1 of a
// failed tool_Init.
static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  hudtool info <hudpos.def>        the layout values the game stores and the elements shown at "
        "each\n"
        "                                   declutter level (keyed \"KDF1\" files and plain text alike)\n"
        "  hudtool models <hudfx.def>       the nine model names the game takes from the file\n"
        "  hudtool pictures <list.txt> <out-folder>   draws the pictures the list describes, as TGA files\n"
        "  hudtool windows                  the overlay windows hudtool can show\n"
        "  hudtool window <name> [options]  an overlay window as the game lays it out at 1024 x 768, one\n"
        "                                   item a line (virtual units unless marked px); options:\n"
        "      --strings <gametext.bin>     the game's texts (else every text is its default or empty)\n"
        "      --mission <mission.bin>      the mission's texts (objectives)\n"
        "      --objectives <n,n,...>       the mission's win message numbers 1..8\n"
        "      --shown <k,k,...>            objectives shown (default: all of them)\n"
        "      --reached <k,k,...>          objectives reached\n"
        "      --prompt <title> <text>      an open text prompt's title and typed text\n");
    return 2;
}

// The key of a file as the game would need it: keyed files carry "KDF1".
static uint32_t KeyOf(const std::string& path)
{
    std::string bytes;
    // An unreadable file gives 0, the same as plain text; Read then learns of the failure from
    // cfg_ReadDefFile.
    if (!tool_ReadFile(path.c_str(), &bytes)) return 0;
    // The size test comes first so that memcmp never looks past the end of a file shorter than
    // four bytes.
    return bytes.size() >= 4 && memcmp(bytes.data(), "KDF1", 4) == 0 ? DEFKEY_HUD : 0;
}

// Runs the callback over the file's lines, with the key chosen from the file's first bytes. The
// converted path serves both the key check and the reading, so both look at the same file.
static bool Read(const char* path, LineCallback callback)
{
    std::string game = tool_GamePath(path);
    if (game.empty()) return false;
    return cfg_ReadDefFile(game.c_str(), callback, KeyOf(game)) == 0;
}

static void Point(const char* name, const HudPoint& p)
{
    printf("%-18s %d %d\n", name, (int)p.x, (int)p.y);
}

static int Info(const char* path)
{
    if (!tool_Init()) return 1;
    // The order matters: clearing first drops old values, the ping default goes in next, and the
    // file is read last so that its lines win over both.
    hud_ClearDefs();
    HudLayout.pingX = HudLayout.pingY = 10; // the defaults mission start sets first
    if (!Read(path, hud_LayoutLine)) return tool_Fail(kTool, std::string("cannot read ") + path);
    const HudLayout_t& L = HudLayout;
    printf("%-18s %d %d %d %d\n", "mini map", (int)L.spinMapX1, (int)L.spinMapY1, (int)L.spinMapX2,
        (int)L.spinMapY2);
    Point("map coords", L.mapCoords);
    Point("weapon name", L.weaponName);
    printf("%-18s %d %d\n", "ammo count", (int)L.ammoCountX, (int)L.ammoCountY);
    printf("%-18s %d %d\n", "clip offset", (int)L.clipDX, (int)L.clipDY);
    Point("weapon icon", L.weaponIcon);
    // A stance without a picture file name prints "-", which keeps the column filled.
    for (int32_t i = 0; i < HUD_STANCES; i++)
        printf("stance %d           %d %d %s\n", (int)i, (int)L.stance[i].pos.x, (int)L.stance[i].pos.y,
            L.stance[i].file[0] ? L.stance[i].file : "-");
    Point("stance offset", L.stancePos);
    printf("%-18s %d (0-255)\n", "base alpha", (int)L.baseAlpha);
    printf("%-18s %d (0-255)\n", "high alpha", (int)L.highAlpha);
    printf("%-18s %d ticks%s\n", "fade time", (int)L.alphaFadeTime,
        L.alphaFadeTime ? "" : " (fading pictures off)");
    printf("%-18s 0x%06X 0x%06X 0x%06X\n", "stance colours", (unsigned)L.stanceColorGood,
        (unsigned)L.stanceColorMiddle, (unsigned)L.stanceColorBad);
    printf("%-18s %d %d size %d %d\n", "health bar", (int)L.healthX, (int)L.healthY, (int)L.healthW,
        (int)L.healthH);
    printf("%-18s %d %d size %d %d\n", "throw power", (int)L.powerX, (int)L.powerY, (int)L.powerW,
        (int)L.powerH);
    printf("%-18s %d %d\n", "title", (int)L.titleX, (int)L.titleY);
    printf("%-18s %d %d\n", "waypoint", (int)L.waypointX, (int)L.waypointY);
    Point("clock", L.timeClock);
    printf("%-18s %d %d %s\n", "ping", (int)L.pingX, (int)L.pingY, L.pingRight ? "right" : "left");
    Point("team", L.team);
    Point("chat", L.chatText);
    Point("system", L.sysText);
    Point("scope range", L.scopeRange);
    Point("binocular range", L.binocsRange);
    Point("scope zero", L.scopeZero);
    Point("scope mag", L.scopeMag);
    Point("carried item", L.cargo);
    Point("room text", L.roomTakeDownText);
    Point("room icon", L.roomTakeDown);
    printf("\ndeclutter          level 0 1 2 3\n");
    // One row an element, one column a level. hud_ComputeVisibility refills HudDeclutterVisible
    // for a single level, so it has to run again before each cell is read.
    for (int32_t i = 0; i < HUD_DECLUTTER; i++) {
        printf("%-24s", hud_DeclutterKey(i));
        for (int32_t level = 0; level < 4; level++) {
            hud_ComputeVisibility(level);
            printf(" %s", HudDeclutterVisible[i] ? "on " : "-  ");
        }
        printf("\n");
    }
    return 0;
}

static int Models(const char* path)
{
    if (!tool_Init()) return 1;
    hud_ClearDefs();
    // Names set before the reading stand for whatever the file leaves out: "hud" for the first
    // model and "invul" for the rest. Set after it, they would overwrite the file's names.
    str_Copy(HudModels.names[0], HUD_MODEL_NAME, "hud");
    for (int32_t k = 1; k < HUD_MODELS; k++)
        str_Copy(HudModels.names[k], HUD_MODEL_NAME, "invul");
    if (!Read(path, hud_ModelLine)) return tool_Fail(kTool, std::string("cannot read ") + path);
    for (int32_t k = 0; k < HUD_MODELS; k++)
        printf("%s %s\n", k == 0 ? "hud     " : "power", HudModels.names[k]);
    return 0;
}

// ---- pictures ----
//
// The list names one picture a block:
//   art NAME SCALE          then rows of the picture until a blank line:
//                           '.' clear, '#' white, '+' white at half alpha,
//                           'o' grey; every character becomes SCALE x SCALE
//   ring NAME SIZE INNER OUTER TICKS   a white ring with TICKS notches
//   frames NAME SIZE SHAPE...          square frames stacked downward, one a
//                           shape: dot square diamond triangle cross ring up
//                           down bar x flag

struct Picture
{
    // Pixels are stored row by row from the top, so point (x, y) is px[y * w + x]. The top byte of
    // a colour is its alpha, and 0 is a clear pixel.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    void Size(int32_t width, int32_t height)
    {
        w = width;
        h = height;
        // assign also wipes earlier contents, so a picture starts fully clear. The cast makes the
        // product size_t rather than int32_t.
        px.assign((size_t)w * h, 0);
    }
    void Set(int32_t x, int32_t y, uint32_t c)
    {
        // Points outside the picture are ignored, so the drawing code needs no clipping of its
        // own.
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
};

static const uint32_t WHITE = 0xFFFFFFFFu;

// Draws one white shape into the n x n frame whose first row is top, by testing each pixel's
// offset from the frame's centre. y grows downward, so dy = -r is the shape's upper end. A word
// that matches no shape leaves its frame clear.
static void Shape(Picture& p, int32_t top, int32_t n, const std::string& shape)
{
    // The centre falls between pixels when n is even, and r keeps a pixel of margin: n = 16 gives
    // c = 7.5 and r = 7, so a full-width shape covers columns 1 to 14. The cross has no limit by r
    // and reaches the frame's edges.
    const float c = (n - 1) / 2.0f, r = n / 2.0f - 1;
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            const float dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            bool on = false;
            if (shape == "dot")
                on = d <= r * 0.5f;
            else if (shape == "square")
                on = std::fabs(dx) <= r * 0.7f && std::fabs(dy) <= r * 0.7f;
            else if (shape == "diamond")
                on = std::fabs(dx) + std::fabs(dy) <= r;
            else if (shape == "triangle")
                on = dy >= -r && dy <= r * 0.8f && std::fabs(dx) <= (dy + r) * 0.55f;
            else if (shape == "cross")
                on = std::fabs(dx) <= 1.0f || std::fabs(dy) <= 1.0f;
            else if (shape == "ring")
                on = d <= r && d >= r - 2.0f;
            else if (shape == "up")
                on = dy >= -r && std::fabs(dx) <= (dy + r) * 0.5f && dy <= r * 0.3f;
            else if (shape == "down")
                on = dy <= r && std::fabs(dx) <= (r - dy) * 0.5f && dy >= -r * 0.3f;
            else if (shape == "bar")
                on = std::fabs(dy) <= 1.5f && std::fabs(dx) <= r;
            else if (shape == "x")
                on = d <= r && (std::fabs(dx - dy) <= 1.2f || std::fabs(dx + dy) <= 1.2f);
            else if (shape == "flag")
                on = (std::fabs(dx + r * 0.5f) <= 1.0f && std::fabs(dy) <= r)
                    || (dx >= -r * 0.5f && dx <= r * 0.7f && dy >= -r && dy <= -r * 0.1f);
            if (on) p.Set(x, top + y, WHITE);
        }
}

// Copies the pixels into an image buffer and writes it with 32 bits a pixel, which keeps the
// alpha. Once allocated, the buffer is freed whether or not the writing worked.
static bool WritePicture(const Picture& p, const std::string& path)
{
    ImageBuffer image;
    tex_ClearImage(&image);
    if (tex_AllocImage(&image, p.w, p.h) != 0) return false;
    memcpy(image.pixels, p.px.data(), p.px.size() * 4);
    std::string game = tool_GamePath(path.c_str());
    const bool ok = !game.empty() && tga_Write(&image, game.c_str(), 32) == 0;
    tex_FreeImage(&image);
    return ok;
}

static int Pictures(const char* listPath, const char* outDir)
{
    if (!tool_Init()) return 1;
    std::ifstream in(listPath);
    if (!in) return tool_Fail(kTool, std::string("cannot read ") + listPath);
    std::string line;
    int made = 0;
    // Each pass starts at a block's head line. An art block takes its rows from the same stream,
    // so a row starting with '#' is picture there and not a comment. The first error ends the run,
    // and pictures already written stay.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind.empty() || kind[0] == '#') continue;
        Picture p;
        if (kind == "art") {
            // A head line without a scale leaves this 1; a word that is not a number makes it 0,
            // which the range check refuses.
            int32_t scale = 1;
            words >> scale;
            if (scale < 1 || scale > 16) return tool_Fail(kTool, name + ": scale out of 1..16");
            std::vector<std::string> rows;
            // A blank line or the end of the file closes the block. A line holding even one space
            // still counts as a row.
            while (std::getline(in, line) && !line.empty())
                rows.push_back(line);
            if (rows.empty()) return tool_Fail(kTool, name + ": no rows");
            // The first row sets the width: longer rows are cut and shorter ones stay clear at the
            // right. Three rows of 5 characters at scale 4 make 20 x 12, and the character at
            // column 2, row 1 fills x 8 to 11, y 4 to 7.
            p.Size((int32_t)rows[0].size() * scale, (int32_t)rows.size() * scale);
            for (size_t y = 0; y < rows.size(); y++)
                for (size_t x = 0; x < rows[y].size() && x < rows[0].size(); x++) {
                    const char ch = rows[y][x];
                    const uint32_t c = ch == '#' ? WHITE
                        : ch == '+'              ? 0x80FFFFFFu
                        : ch == 'o'              ? 0xFF808080u
                                                 : 0;
                    for (int32_t sy = 0; sy < scale; sy++)
                        for (int32_t sx = 0; sx < scale; sx++)
                            p.Set((int32_t)x * scale + sx, (int32_t)y * scale + sy, c);
                }
        } else if (kind == "ring") {
            int32_t size = 0, inner = 0, outer = 0, ticks = 0;
            words >> size >> inner >> outer >> ticks;
            // Numbers missing from the line stay 0, so a missing size or outer radius is refused,
            // while missing ticks just mean a ring without notches.
            if (size < 8 || size > 512 || inner < 0 || outer <= inner || ticks < 0 || ticks > 360)
                return tool_Fail(kTool, name + ": bad ring");
            p.Size(size, size);
            const float c = (size - 1) / 2.0f;
            for (int32_t y = 0; y < size; y++)
                for (int32_t x = 0; x < size; x++) {
                    const float dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
                    // The angle runs clockwise from straight up, counted in tick spacings: with 12
                    // ticks, a pixel directly to the right gives 3.0.
                    float a = std::atan2(dx, -dy) / 6.2831853f * (float)ticks;
                    // Leaves the signed distance to the nearest tick, -0.5 to 0.5: 3.05 becomes
                    // 0.05 and is in a notch, 3.2 becomes 0.2 and is not. The 0.08 limit is 2.4
                    // degrees to each side with 12 ticks. Notches show only in the 4 pixels inside
                    // the ring, as the ring itself is white already.
                    a -= std::floor(a + 0.5f);
                    const bool notch = ticks > 0 && std::fabs(a) < 0.08f && d >= inner - 4 && d <= outer;
                    if ((d >= inner && d <= outer) || notch) p.Set(x, y, WHITE);
                }
        } else if (kind == "frames") {
            int32_t size = 0;
            words >> size;
            std::vector<std::string> shapes;
            for (std::string s; words >> s;)
                shapes.push_back(s);
            if (size < 4 || size > 256 || shapes.empty() || shapes.size() > 64)
                return tool_Fail(kTool, name + ": bad frames");
            // Frame i starts at row i * size: "dot ring" at size 16 makes a 16 x 32 picture with
            // the ring in rows 16 to 31.
            p.Size(size, size * (int32_t)shapes.size());
            for (size_t i = 0; i < shapes.size(); i++)
                Shape(p, (int32_t)i * size, size, shapes[i]);
        } else {
            return tool_Fail(kTool, "unknown picture kind " + kind);
        }
        if (!WritePicture(p, std::string(outDir) + "/" + name))
            return tool_Fail(kTool, "cannot write " + name);
        made++;
    }
    printf("%d pictures\n", made);
    return 0;
}

// ---- overlay windows ----

static TextResource* LoadTable(const char* path)
{
    const std::string game = tool_GamePath(path);
    // Null stands for both a path that cannot be converted and a table that does not load; Window
    // tests for it.
    return game.empty() ? nullptr : text_LoadResource(game.c_str(), TEXT_OWNER_STARTUP);
}

// "1,2,5" into the numbers; false on anything else.
static bool Numbers(const char* list, std::vector<int32_t>* out)
{
    out->clear();
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        char* end = nullptr;
        const long v = strtol(item.c_str(), &end, 10);
        // Refuses empty items as in "1,,2" and trailing characters as in "2x". The upper limit
        // lets Window store each number in one byte.
        if (item.empty() || *end || v < 0 || v > 255) return false;
        out->push_back((int32_t)v);
    }
    // An empty list is refused too. After a false result, out may hold the items read before the
    // bad one.
    return !out->empty();
}

// Number k sets bit k, not bit k - 1, so {1, 3} gives 10. Numbers above 31 are skipped, since
// shifting a 32-bit value that far is undefined.
static uint32_t Mask(const std::vector<int32_t>& ks)
{
    uint32_t m = 0;
    for (int32_t k : ks)
        if (k >= 0 && k < 32) m |= 1u << k;
    return m;
}

static int Windows()
{
    // The table ends with a row whose name is null.
    for (const OvrWindowRow* r = OvrWindows; r->name; r++)
        printf("%-16s %s\n", r->name, r->about);
    return 0;
}

// The prompt is opened only to be drawn, so the line it would deliver goes nowhere.
static void NoPromptLine(const char*) {}

// Options only collect values or load tables while they are parsed; the objective state is built
// after the loop, so --objectives, --shown and --reached can come in any order.
static int Window(int argc, char** argv)
{
    const OvrWindowRow* row = ovrl_FindWindow(argv[2]);
    if (!row) return tool_Fail(kTool, std::string("no window ") + argv[2] + " (hudtool windows lists them)");
    if (!tool_Init()) return 1;
    std::vector<int32_t> objectives, shown, reached;
    bool shownGiven = false;
    // Has to come before the options, because --prompt opens its prompt during the loop.
    console_Init();
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--strings" && more) {
            if (!(GameTextTable = LoadTable(argv[++i])))
                return tool_Fail(kTool, std::string("cannot read the texts ") + argv[i]);
        } else if (a == "--mission" && more) {
            if (!(MissionTextTable = LoadTable(argv[++i])))
                return tool_Fail(kTool, std::string("cannot read the texts ") + argv[i]);
        } else if ((a == "--objectives" || a == "--shown" || a == "--reached") && more) {
            // Numbers clears its target first, so an option given twice keeps the last list.
            std::vector<int32_t>& v = a == "--objectives" ? objectives : a == "--shown" ? shown : reached;
            if (!Numbers(argv[++i], &v)) return tool_Fail(kTool, a + " takes numbers like 1,2");
            shownGiven |= a == "--shown";
        } else if (a == "--prompt" && i + 2 < argc) {
            console_OpenPrompt(argv[i + 1], argv[i + 2], NoPromptLine, PROMPT_TEXT);
            i += 2;
        } else {
            // Also reached by a known option whose value is missing.
            return Usage();
        }
    }
    // Keeps the writes below within the eight win message bytes.
    if (objectives.size() > OVR_OBJECTIVES) return tool_Fail(kTool, "at most 8 objectives");
    for (size_t k = 0; k < objectives.size(); k++)
        MissionHeaderBytes[MHDR_WIN_MESSAGE + 1 + k] = (uint8_t)objectives[k];
    // Shown and reached objectives are named by place in the list, counted from 1, not by message
    // number. With --objectives 5,7 and no --shown, places 1 and 2 are shown and the mask is 6.
    if (!shownGiven)
        for (size_t k = 0; k < objectives.size(); k++)
            shown.push_back((int32_t)k + 1);
    EventState.winDirectives = Mask(shown);
    EventState.winReached = Mask(reached);
    // The mission's tally as a mission start counts it (no people here).
    sptally_Clear();
    server_CountMissionPeople();
    Screen.width = 1024;
    Screen.height = 768;
    OvrLayout* l = new OvrLayout;
    // new without an initialiser can leave plain fields unset, so the layout is cleared before the
    // window adds its items.
    ovrl_Clear(l);
    row->layout(l);
    ovrl_Print(l, stdout);
    delete l;
    return 0;
}

// Apart from window, which takes options, each command needs its exact argument count; one
// argument too many gives the usage text.
int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "windows") == 0) return Windows();
    if (argc >= 3 && strcmp(argv[1], "window") == 0) return Window(argc, argv);
    if (argc == 3 && strcmp(argv[1], "info") == 0) return Info(argv[2]);
    if (argc == 3 && strcmp(argv[1], "models") == 0) return Models(argv[2]);
    if (argc == 4 && strcmp(argv[1], "pictures") == 0) return Pictures(argv[2], argv[3]);
    return Usage();
}
