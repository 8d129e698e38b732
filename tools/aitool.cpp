// aitool: compiles a text navigation graph into an ".ain" file and prints
// what the game's reader sees in one, prints an AI vehicle definition
// (".aip") as the game's reader takes it, prints an AI vehicle's network state
// record, and shows a team's plan for a
// mission: its members in the order they follow, their formation places and
// the room positions an order to take a room gives them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/aidef.h"
#include "ai/ainfile.h"
#include "ai/ainode.h"
#include "ai/aivstate.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/lineread.h"
#include "core/str.h"
#include "mission/event.h"
#include "toolsupport.h"
#include "weapons/ammodef.h"
#include "world/bms.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

// The command word and its exact argument count choose one of five commands, and everything else
// ends in the usage text. Building a graph reads the source line by line, keeps the first error
// with its line number, and writes the result to memory, where the game's reader must accept it
// before a file is saved. The other commands save nothing: they pass their input to the game's own
// readers and print the outcome. The plan command also sets up item definitions, object pools,
// mission and graph, in that order, and takes them down again on one shared path.
static const char* kTool = "aitool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  aitool build GRAPH.txt OUT.ain\n"
        "      compiles a text graph into a \"NAI2\" file. Lines (\";\" starts a comment):\n"
        "      \"node NAME X Y Z [key=value ...]\" with X Y Z in world units and the keys\n"
        "      radius (units, 1/16 steps, default 1.0), kind (plain, entry, room, look,\n"
        "      grenade, stack or a number), group (0-255), linked (group an entry node\n"
        "      leads into; default its own group), cover (arc byte in hex, first and last\n"
        "      sector nibbles), facing (0-15, a stack point's heading nibble), flags\n"
        "      (jumpfree, twosided, joined by \",\");\n"
        "      \"link A B [jump] [ladder] [oneway]\" (both ways unless oneway, at most 10\n"
        "      links a node); \"group G [room] [auto]\" (group flags 0x1 and 0x2).\n"
        "      Nodes are numbered in source order.\n"
        "  aitool info FILE.ain\n"
        "      the form, the nodes with their links and the group flags as the game's\n"
        "      reader takes them; exits 1 when the reader refuses the file\n"
        "  aitool aip FILE.aip [AMMO.def]\n"
        "      the AI vehicle definition as the game's reader takes it, one field a\n"
        "      line with its unit: a file that begins \"KDF1\" is read keyed, as the\n"
        "      game reads \".aip\" files, any other as plain text (LF line ends taken\n"
        "      as CR LF, as deftool writes them). Weapons are looked up\n"
        "      in the keyed ammunition file given (without one every weapon is none)\n"
        "  aitool plan ITEMS.def MISSION.bms GRAPH.ain TEAM [ROOM]\n"
        "      the mission's team TEAM (0-63) as the game makes it: its members in the\n"
        "      order they follow the leader, their places in each formation, and with\n"
        "      ROOM (a node group) the room positions the order to take it gives each\n"
        "      member\n"
        "  aitool state FILE\n"
        "      an AI vehicle's state record as a client reads it: FILE holds the body of\n"
        "      the server's object-state message (object index u16, item type id u16,\n"
        "      kind u8) and the record; exits 1 when the reader refuses it\n");
    // Status 2 sets a wrong command line apart from status 1, which State gives for a refused
    // record.
    return 2;
}

// Place and error of the text being parsed, shared by the line parsers of Build. Build raises the
// line number before it parses, so the first line counts as 1.
struct Source
{
    std::string path;
    int line = 0;
    std::string error;
    // Returns false in every case, so that a parser can report and give up in one statement. Only
    // the first message is kept: a caller that fails again after a helper has failed can't cover
    // the real cause. A message reads like "graph.txt:12: a link needs two node names".
    bool Fail(const std::string& why)
    {
        if (error.empty()) error = path + ":" + std::to_string(line) + ": " + why;
        return false;
    }
};

// Takes the text only when strtod uses all of it, so "1.5x" is refused. *out is written on success
// only.
static bool Number(Source& src, const std::string& text, double* out)
{
    char* end = nullptr;
    const double v = strtod(text.c_str(), &end);
    // The empty text needs its own test, because strtod stops at once on the terminating zero and
    // gives 0. The finite test refuses "inf" and "nan" as well as a number too large for a double,
    // such as "1e999".
    if (text.empty() || *end || !std::isfinite(v)) return src.Fail("not a number: \"" + text + "\"");
    *out = v;
    return true;
}

// Turns world units into 16.16 fixed point, rounded to the nearest step: "1.5" becomes 98304 and
// "-0.25" becomes -16384.
static bool Fixed(Source& src, const std::string& text, int32_t* out)
{
    double v = 0;
    if (!Number(src, text, &v)) return false;
    // The range is tested before the conversion, since a larger value might not fit 32 bits. The
    // limit itself fits: 32767 * 65536 is 2147418112, below the int32_t maximum of 2147483647.
    if (std::fabs(v) > 32767.0) return src.Fail("a position beyond the world: " + text);
    *out = (int32_t)llround(v * 65536.0);
    return true;
}

// Base 10 serves the ordinary keys and base 16 the cover byte, where "F0" and "0xF0" both give
// 240. In base 10 parsing stops at the "x" of "0x10", so that text is refused. A number too long
// for a long comes back as its limit and fails the range test.
static bool Byte(Source& src, const std::string& text, int base, uint8_t* out)
{
    char* end = nullptr;
    const long v = strtol(text.c_str(), &end, base);
    if (text.empty() || *end || v < 0 || v > 255) return src.Fail("not a value 0..255: \"" + text + "\"");
    *out = (uint8_t)v;
    return true;
}

// A known word gives its constant, and other text must be a decimal byte, so kinds without a word
// can still be written as numbers.
static bool Kind(Source& src, const std::string& text, uint8_t* out)
{
    static const std::pair<const char*, uint8_t> Names[]
        = { { "plain", 0 }, { "entry", AINODEK_ENTRY }, { "room", AINODEK_ROOM }, { "look", AINODEK_LOOK },
              { "grenade", AINODEK_GRENADE }, { "stack", AINODEK_STACK } };
    // The comma makes the function return true and not the stored kind, which for "plain" is 0 and
    // would read as failure.
    for (const auto& n : Names)
        if (text == n.first) return *out = n.second, true;
    return Byte(src, text, 10, out);
}

// Parses one node into a local record and adds it to the list and the name map only when the whole
// line is good. A node's index is its place in the list, so the order of the node lines fixes the
// numbers that links store.
static bool NodeLine(Source& src, const std::vector<std::string>& w, std::vector<AINode>* nodes,
    std::map<std::string, int>* names)
{
    if (w.size() < 5) return src.Fail("a node needs a name and X Y Z");
    if (names->count(w[1])) return src.Fail("node \"" + w[1] + "\" named twice");
    // Links hold 16-bit indices and 0xFFFF marks a free slot. With at most 0xFFFE nodes the
    // highest index is 0xFFFD, so no node can be mistaken for that mark.
    if (nodes->size() >= 0xFFFE) return src.Fail("too many nodes");
    AINode n = {};
    // Zeroed slots would name node 0, so the free ones are marked explicitly.
    for (int i = 0; i < AINODE_LINKS; i++)
        n.links[i] = 0xFFFF;
    if (!Fixed(src, w[2], &n.x) || !Fixed(src, w[3], &n.y) || !Fixed(src, w[4], &n.z)) return false;
    // The radius is kept in sixteenths of a unit, so 16 is the default of 1.0.
    n.radius = 16;
    // These two remember what the line gave until all keys are read, because both results depend
    // on other keys and the keys may come in any order.
    bool linkedSet = false;
    int facing = -1;
    for (size_t i = 5; i < w.size(); i++) {
        const size_t eq = w[i].find('=');
        if (eq == std::string::npos) return src.Fail("expected key=value: \"" + w[i] + "\"");
        const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        if (k == "radius") {
            double r = 0;
            if (!Number(src, v, &r)) return false;
            // 255 sixteenths are 15.9375 units, the most a byte can hold. A value between steps is
            // rounded: 2.3 gives 36.8, stored as 37, which is 2.3125.
            if (r < 0 || r * 16.0 > 255.0) return src.Fail("a radius outside 0..15.9375: " + v);
            n.radius = (uint8_t)llround(r * 16.0);
        } else if (k == "kind") {
            if (!Kind(src, v, &n.kind)) return false;
        } else if (k == "group") {
            if (!Byte(src, v, 10, &n.group)) return false;
        } else if (k == "linked") {
            if (!Byte(src, v, 10, &n.linkedGroup)) return false;
            linkedSet = true;
        } else if (k == "cover") {
            if (!Byte(src, v, 16, &n.cover)) return false;
        } else if (k == "facing") {
            uint8_t f = 0;
            if (!Byte(src, v, 10, &f)) return false;
            if (f > 15) return src.Fail("a facing outside 0..15: " + v);
            facing = f;
        } else if (k == "flags") {
            std::stringstream ss(v);
            std::string f;
            // Flags add up, and an empty value sets none. An empty word between two commas is
            // refused as an unknown flag.
            while (std::getline(ss, f, ',')) {
                if (f == "jumpfree")
                    n.flags |= AINODEF_JUMP_FREE;
                else if (f == "twosided")
                    n.flags |= AINODEF_TWO_SIDED;
                else
                    return src.Fail("unknown node flag \"" + f + "\"");
            }
        } else {
            return src.Fail("unknown key \"" + k + "\"");
        }
    }
    // Done after the loop so that "group=4" counts wherever it stands on the line. An explicit
    // "linked=0" is kept, which a test for zero could not tell from a missing key.
    if (!linkedSet) n.linkedGroup = n.group;
    // The facing replaces the high nibble of the cover byte and leaves the low one: cover=3A with
    // facing=5 gives 0x5A, whichever key comes first. Since -1 means no facing was given, facing=0
    // still clears the high nibble.
    if (facing >= 0) n.cover = (uint8_t)((facing << 4) | (n.cover & 0x0F));
    (*names)[w[1]] = (int)nodes->size();
    nodes->push_back(n);
    return true;
}

// Adds one direction only. The target and its bits go to the same index of two parallel arrays,
// and linkCount tells how many entries are in use. A repeated target is refused even if its bits
// differ.
static bool AddLink(Source& src, AINode* from, int to, uint8_t bits, const std::string& name)
{
    for (int i = 0; i < from->linkCount; i++)
        if (from->links[i] == to) return src.Fail("a second link to \"" + name + "\"");
    if (from->linkCount >= AINODE_LINKS) return src.Fail("more than 10 links from one node");
    from->links[from->linkCount] = (uint16_t)to;
    from->linkBytes[from->linkCount] = bits;
    from->linkCount++;
    return true;
}

// Names are looked up as the line is read, so both nodes must be defined further up. A plain "link
// A B" fills both directions and a later "link B A" is then refused as a second link. Two oneway
// lines, one each way, are accepted and can carry different bits.
static bool LinkLine(Source& src, const std::vector<std::string>& w, std::vector<AINode>* nodes,
    const std::map<std::string, int>& names)
{
    if (w.size() < 3) return src.Fail("a link needs two node names");
    auto a = names.find(w[1]), b = names.find(w[2]);
    if (a == names.end()) return src.Fail("no node \"" + w[1] + "\"");
    if (b == names.end()) return src.Fail("no node \"" + w[2] + "\"");
    if (a->second == b->second) return src.Fail("a node linked to itself");
    uint8_t bits = 0;
    bool oneway = false;
    for (size_t i = 3; i < w.size(); i++) {
        if (w[i] == "jump")
            bits |= AINODEL_JUMP;
        else if (w[i] == "ladder")
            bits |= AINODEL_LADDER;
        else if (w[i] == "oneway")
            oneway = true;
        else
            return src.Fail("unknown link word \"" + w[i] + "\"");
    }
    if (!AddLink(src, &(*nodes)[a->second], b->second, bits, w[2])) return false;
    // The way back gets the same bits. If it fails after the first direction was stored, the node
    // is left half linked, but Build stops at that error and writes nothing.
    return oneway || AddLink(src, &(*nodes)[b->second], a->second, bits, w[1]);
}

// Repeated lines for one group add their flags together; no word takes a flag away.
static bool GroupLine(Source& src, const std::vector<std::string>& w, uint32_t* flags, int32_t* groupCount)
{
    if (w.size() < 2) return src.Fail("a group line needs a number");
    uint8_t g = 0;
    if (!Byte(src, w[1], 10, &g)) return false;
    for (size_t i = 2; i < w.size(); i++) {
        if (w[i] == "room")
            flags[g] |= 0x1;
        else if (w[i] == "auto")
            flags[g] |= 0x2;
        else
            return src.Fail("unknown group word \"" + w[i] + "\"");
    }
    // The count is the highest group named plus one, so "group 7" alone gives 8. A group line
    // without words also raises it, while a node's group key does not.
    if (g + 1 > *groupCount) *groupCount = g + 1;
    return true;
}

static int Build(const char* in, const char* outPath)
{
    std::string text;
    if (!tool_ReadFile(in, &text)) return tool_Fail(kTool, std::string("cannot read ") + in);
    Source src;
    src.path = in;
    std::vector<AINode> nodes;
    std::map<std::string, int> names;
    uint32_t groupFlags[AINODE_GROUPS] = {};
    int32_t groupCount = 0;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so that the number in an error
        // matches the one in an editor.
        src.line++;
        const size_t semi = line.find(';');
        if (semi != std::string::npos) line.resize(semi);
        std::stringstream ws(line);
        std::vector<std::string> w;
        // Splitting on white space also drops the carriage return of a CR LF source, which would
        // otherwise stick to the last word.
        for (std::string t; ws >> t;)
            w.push_back(t);
        if (w.empty()) continue;
        bool ok = false;
        if (w[0] == "node")
            ok = NodeLine(src, w, &nodes, &names);
        else if (w[0] == "link")
            ok = LinkLine(src, w, &nodes, names);
        else if (w[0] == "group")
            ok = GroupLine(src, w, groupFlags, &groupCount);
        else
            ok = src.Fail("unknown line \"" + w[0] + "\"");
        if (!ok) return tool_Fail(kTool, src.error);
    }
    if (nodes.empty()) return tool_Fail(kTool, std::string(in) + ": no nodes");

    ByteBuffer buf;
    bytebuf_Init(&buf);
    if (ainfile_WriteNai2(&buf, nodes.data(), (int32_t)nodes.size(), groupFlags, groupCount) != 0) {
        bytebuf_Release(&buf);
        return tool_Fail(kTool, "cannot write the graph");
    }
    // The game's reader must take back exactly what was written.
    AinGraph check;
    char err[128];
    const uint8_t* data = bytebuf_GetData(&buf);
    const size_t size = (size_t)bytebuf_GetSize(&buf);
    // Acceptance alone is not enough, because the reader may repair a graph by cutting link counts
    // or dropping links. Either count above zero means the game would see a different graph from
    // the one described.
    const bool same = ainfile_Read(data, size, &check, err, sizeof err) == 0
        && check.count == (int32_t)nodes.size() && check.droppedLinks == 0 && check.clampedLinkCounts == 0;
    ainfile_Free(&check);
    // An existing output file stays untouched when the check fails. The data still belongs to the
    // buffer, so the buffer is released only after the write.
    const bool written = same && tool_WriteFile(outPath, data, size);
    bytebuf_Release(&buf);
    if (!same) return tool_Fail(kTool, "the reader does not take the written graph back");
    if (!written) return tool_Fail(kTool, std::string("cannot write ") + outPath);
    printf("%s: %d nodes\n", outPath, (int)nodes.size());
    return 0;
}

// Prints what the reader made of the file, repairs included, so the links listed can be fewer than
// those stored in it.
static int Info(const char* path)
{
    std::string data;
    if (!tool_ReadFile(path, &data)) return tool_Fail(kTool, std::string("cannot read ") + path);
    AinGraph g;
    char err[128];
    if (ainfile_Read(data.data(), data.size(), &g, err, sizeof err) != 0)
        return tool_Fail(kTool, std::string(path) + ": " + err);
    // Indexed by the reader's form number; the mask keeps the index within the four names.
    static const char* const Forms[] = { "legacy", "NAI0", "NAI1", "NAI2" };
    printf("form %s nodes %d groups %d\n", Forms[g.form & 3], g.count, g.groupInfoCount);
    if (g.clampedLinkCounts || g.droppedLinks)
        printf("repaired: link counts cut to 10 %d, links past the nodes dropped %d\n", g.clampedLinkCounts,
            g.droppedLinks);
    for (int32_t i = 0; i < g.count; i++) {
        const AINode& n = g.nodes[i];
        printf("node %d at %.4f %.4f %.4f flags 0x%02X kind %u group %u radius %.4f cover 0x%02X linked %u "
               "links",
            i, n.x / 65536.0, n.y / 65536.0, n.z / 65536.0, n.flags, n.kind, n.group, n.radius / 16.0,
            n.cover, n.linkedGroup);
        for (int k = 0; k < n.linkCount; k++) {
            printf(" %u", n.links[k]);
            // The link byte appears only when it is not zero: a link to node 12 prints as "12", or
            // as "12/0x01" with a byte of 1.
            if (n.linkBytes[k]) printf("/0x%02X", n.linkBytes[k]);
        }
        printf("\n");
    }
    // Groups without flags are left out, so fewer lines may follow than the group count in the
    // heading.
    for (int32_t k = 0; k < g.groupInfoCount; k++)
        if (g.groupFlags[k]) printf("group %d flags 0x%X\n", k, g.groupFlags[k]);
    ainfile_Free(&g);
    return 0;
}

static int State(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    // The head is two 16-bit numbers and the kind byte, and the record starts at offset 5. A file
    // of exactly 5 bytes passes here with an empty record, which is left to the record reader to
    // judge.
    if (bytes.size() < 5) return tool_Fail(kTool, std::string(path) + ": shorter than the 5-byte head");
    const uint8_t* p = (const uint8_t*)bytes.data();
    // The kind is signed: a byte of 0xFF is -1, not 255.
    const int32_t kind = (int8_t)p[4];
    printf("object %u item %u kind %d\n", (unsigned)le_U16(p), (unsigned)le_U16(p + 2), (int)kind);
    char text[512];
    const int32_t r = aivstate_Describe(kind, p + 5, (int32_t)(bytes.size() - 5), text, sizeof text);
    // Printed before the result is tested, so that the text for a refused record is shown too.
    printf("%s\n", text);
    if (r != 0) return 1;
    AiVehicleStateRecord rec;
    // Unlike the description call, which gives 0 for success, this one gives the bytes the record
    // took. In a 20-byte file with a 12-byte record, 20 - 5 - 12 leaves 3 to report.
    const int32_t used = aivstate_ReadRecord(kind, p + 5, (int32_t)(bytes.size() - 5), &rec);
    if (used + 5 < (int32_t)bytes.size()) printf("%d bytes after the record\n", (int)(bytes.size() - 5 - used));
    return 0;
}

// The ammunition definitions are loaded before the vehicle definition is read, because its weapons
// are looked up in them.
static int Aip(const char* path, const char* ammoPath)
{
    if (!tool_Init()) return 1;
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    if (bytes.size() > (1u << 20)) return tool_Fail(kTool, std::string(path) + ": too large for a definition");
    if (ammoPath) {
        const std::string game = tool_GamePath(ammoPath);
        ErrLogEnabled = 0;
        if (game.empty() || ammo_LoadDefs(game.c_str(), DEFKEY_AMMO) != 0)
            return tool_Fail(kTool, std::string("cannot read the ammunition file ") + ammoPath);
    }
    // The first four bytes alone decide the form, and the file's extension plays no part.
    const bool keyed = bytes.size() >= 4 && bytes.compare(0, 4, "KDF1") == 0;
    if (!keyed) {
        // A plain source as deftool would write it: lone LF line ends as CR LF.
        ByteBuffer crlf;
        bytebuf_Init(&crlf);
        // If the conversion fails, the bytes stay as they were read.
        if (cfg_ToCrLf(bytes.data(), bytes.size(), &crlf) == 0)
            bytes.assign((const char*)bytebuf_GetData(&crlf), (size_t)bytebuf_GetSize(&crlf));
        bytebuf_Release(&crlf);
    }
    // The reader gets a separate buffer ending in a zero byte. The length passed with it is that
    // of the content without this zero.
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back(0);
    std::string name = path;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    AiDef def;
    aiveh_ReadDefText(&def, name.c_str(), text.data(), bytes.size(), keyed ? DEFKEY_AIDEF : 0);
    ByteBuffer out;
    bytebuf_Init(&out);
    aiveh_DescribeDef(&def, &out);
    printf("form                   %s\n", keyed ? "keyed" : "plain");
    for (int32_t i = 0; i < bytebuf_GetSize(&out); i++) {
        const char c = (char)bytebuf_GetData(&out)[i];
        // Carriage returns are dropped so that the printed lines end in LF alone.
        if (c != '\r') putchar(c);
    }
    bytebuf_Release(&out);
    if (ammoPath) ammo_FreeDefs();
    return 0;
}

static void PrintPoint(const FixedVec& p)
{
    printf("(%.2f, %.2f, %.2f)", p.x / 65536.0, p.y / 65536.0, p.z / 65536.0);
}

// The formations the squad menu offers, and the file a team falls into
// without one.
static const struct
{
    // Passed as it is to aitask_FormationPlace; the name is only for the printout.
    int32_t value;
    const char* name;
} Formations[] = { { AIFORM_ABREAST, "abreast" }, { AIFORM_WEDGE, "wedge" },
    { AIFORM_ECHELON_LEFT, "echelon left" }, { AIFORM_ECHELON_RIGHT, "echelon right" } };

// Really gives the order and steps the team, so the team is changed afterwards. Plan therefore
// calls it last, after the following order and the formations are printed.
static void PrintRoom(AITeam* t, int32_t room)
{
    const AINodeGroup* g = ainode_GroupLists(room);
    printf("room %d: %d positions, %d grenade points, group flags 0x%X\n", (int)room, g ? g->room.count : 0,
        g ? g->grenade.count : 0, ainode_GroupFlags(room));
    if (!aiteam_OrderTakeRoom(t->number, room)) {
        printf("  the team cannot take room %d\n", (int)room);
        return;
    }
    // The order's first steps choose the entry and hand out the positions.
    AIRoomView v = {};
    // Steps until the order has reached its move state and slot 0 has a target, but at most four
    // times, so an order that stalls can't hang the tool. Whatever the view holds by then is
    // printed. The loop also stops when the team no longer has a room view.
    for (int i = 0; i < 4 && aiteamtask_RoomView(t->task, &v) && (v.state < AIROOM_MOVE || v.target[0] == AINODE_NONE);
         i++)
        aiteam_Step(t);
    if (!aiteamtask_RoomView(t->task, &v)) {
        printf("  the order ended at once\n");
        return;
    }
    printf("  entry node %d", (int)v.entryNode);
    if (const AINode* n = ainode_Node((uint16_t)v.entryNode)) {
        printf(" ");
        PrintPoint(FixedVec { n->x, n->y, n->z });
    }
    printf(", state %d\n", (int)v.state);
    // The view has a fixed number of target slots, so members of a larger team beyond it are not
    // listed.
    for (int32_t i = 0; i < t->memberCount && i < AITEAMTASK_SLOTS; i++) {
        const AIBrain* b = t->members[i];
        printf("  slot %d id %d first goes to node %d", (int)i, b->owner ? (int)b->owner->mission_id : 0, (int)v.target[i]);
        if (const AINode* n = ainode_Node(v.target[i])) {
            printf(" ");
            PrintPoint(FixedVec { n->x, n->y, n->z });
        }
        printf("\n");
    }
}

// Arguments are checked before anything is loaded, so a bad number costs no cleanup. Later errors
// release just what exists by then, and once the pools are allocated they only set the result and
// fall through to the shared cleanup.
static int Plan(const char* items, const char* mission, const char* graph, const char* teamText, const char* roomText)
{
    char* end = nullptr;
    const long number = strtol(teamText, &end, 10);
    if (*end || number < 0 || number > 63) return tool_Fail(kTool, std::string("not a team 0-63: ") + teamText);
    // -1 stands for no room asked for. Group 0 is refused as an argument, so a test for a positive
    // number is enough later on.
    long room = -1;
    if (roomText) {
        room = strtol(roomText, &end, 10);
        if (*end || room < 1 || room > 255) return tool_Fail(kTool, std::string("not a node group 1-255: ") + roomText);
    }
    if (!tool_Init()) return 1;
    math_InitSinTable();
    // The game's file layer reads them: the keyed "items.def" of the data
    // build, the built mission and its graph.
    const std::string itemsPath = tool_GamePath(items), missionPath = tool_GamePath(mission),
                      graphPath = tool_GamePath(graph);
    if (itemsPath.empty() || missionPath.empty() || graphPath.empty())
        return tool_Fail(kTool, "a file's folder does not exist");
    item_LoadDefs(itemsPath.c_str(), DEFKEY_ITEMS);
    item_BindAll();
    // The load result isn't used; the number of definitions decides, and a count of one or less is
    // taken as nothing loaded.
    if (ItemDefCount <= 1) {
        item_FreeDefs();
        return tool_Fail(kTool, std::string("no item definitions in ") + items);
    }
    int rc = 0;
    if (dcb_AllocPoolsAt(0) != 0) {
        item_FreeDefs();
        return tool_Fail(kTool, "no memory for the object pools");
    }
    ainode_MissionStart();
    // The order matters: the file is checked before it is read into the world, and the graph is
    // loaded only for a mission that was accepted.
    if (mission_CheckFile(missionPath.c_str(), 1) != 1 || world_ReadBms(missionPath.c_str(), 1) != 1) {
        rc = tool_Fail(kTool, std::string(mission) + ": the game's reader refuses it");
    } else if (ainode_LoadFile(graphPath.c_str()) != 1) {
        rc = tool_Fail(kTool, std::string(graph) + ": the game's reader refuses it");
    } else if (AITeam* t = aiteam_Find((int32_t)number); !t || t->memberCount == 0) {
        // A team without members is an answer and not an error, so the exit status stays 0.
        printf("mission \"%s\": team %ld has no members\n", mission_Name(), number);
    } else {
        // The people stand on their nearest nodes, as their first steps find.
        for (int32_t i = 0; i < t->memberCount; i++)
            if (Dcb* o = t->members[i]->owner; o && o->ai_data) {
                const FixedVec at = ai_Where(o);
                const uint16_t n = ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr);
                o->ai_data->nav_node[0] = o->ai_data->nav_node[1] = (int16_t)n;
            }
        // Settles the member order, so the leader and the slot numbers must be read from the team
        // after this call.
        aiteam_UpdateOrder(t);
        printf("mission \"%s\": team %ld, %d members, formation %d, spacing %.4f, hold %d/%d, fire at will "
               "%d/%d\n",
            mission_Name(), number, (int)t->memberCount, (int)t->formation, t->spacing / 65536.0, (int)t->hold,
            (int)t->team2Hold, (int)t->fireAtWill, (int)t->team2FireAtWill);
        printf("following order:\n");
        for (int32_t i = 0; i < t->memberCount; i++) {
            const AIBrain* b = t->members[i];
            const Dcb* o = b->owner;
            printf("  slot %d id %d at ", (int)i, o ? (int)o->mission_id : 0);
            if (o) PrintPoint(ai_Where(o));
            // A member without an owner or AI data shows node -1. Only slot 0 gets the leader
            // mark, with a note when that member cannot lead.
            printf(" node %d%s\n", o && o->ai_data ? (int)o->ai_data->nav_node[0] : -1,
                i == 0 ? (ai_CanLead(b) ? " leads" : " leads (cannot lead)") : "");
        }
        const Dcb* leader = t->members[0]->owner;
        printf("file: each man %.4f behind the one before him\n", t->spacing / 65536.0);
        for (const auto& f : Formations) {
            printf("%s:", f.name);
            // Slot 0 is the leader, from whom the places are measured, so the others start at 1. A
            // slot for which no place is found is skipped on the line.
            for (int32_t i = 1; i < t->memberCount; i++) {
                FixedVec at;
                if (!aitask_FormationPlace(leader, f.value, i, t->spacing, &at)) continue;
                printf(" slot %d ", (int)i);
                PrintPoint(at);
            }
            printf("\n");
        }
        if (room > 0) PrintRoom(t, (int32_t)room);
    }
    // Also reached when the mission or the graph was refused. The world is cleared while the
    // object pools still exist, and the item definitions go last.
    world_Clear();
    event_Clear();
    ainode_Shutdown();
    ainode_MissionEnd();
    dcb_FreePools();
    item_FreeDefs();
    return rc;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "state" && argc == 3) return State(argv[2]);
    if (cmd == "aip" && (argc == 3 || argc == 4)) return Aip(argv[2], argc == 4 ? argv[3] : nullptr);
    // The room is optional; a null pointer tells Plan to leave out the room order.
    if (cmd == "plan" && (argc == 6 || argc == 7)) return Plan(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    return Usage();
}
