// The navigation graph: see ainode.h.
#include "ai/ainode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/teamtask.h"
#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/svclog.h"
#include "hud/worldline.h"
#include "render/drawqueue.h"
#include "render/render.h"
#include "soldiers/gamecmd.h"
#include "soldiers/orgpath.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/sight.h"

namespace {

// One entry of a cell's candidate list: the pool's links, then the node.
struct Candidate
{
    // Must stay the first member: FirstCandidate and NextCandidate cast the pool's link pointers
    // straight to Candidate.
    PoolNode link;
    uint32_t node;
};

// A k-d tree cell; leaves keep their candidate lists.
struct TreeCell
{
    int axis; // 0 leaf, 1 x, 2 y, 3 z
    // Raw 16.16 coordinate on the axis. A lookup goes left below it and right at or above it; it
    // means nothing in a leaf.
    int32_t split;
    TreeCell* left;
    TreeCell* right;
    NodePool candidates;
};

// One step of a search, used both in the open heap and in the closed list. Parent 3 and node 0x12
// pack into the word 0x00120003.
struct SearchEntry
{
    uint32_t word; // parent closed index (low half), node (high half)
    // Distance walked from the start. Penalties and crowding go into the priority alone, so they
    // don't add up along the path.
    int32_t cost;
    // Heap key; the lowest is taken first.
    int32_t priority;
};

// The extra cost of one directed edge: from a to b and from b to a are separate entries.
struct PenaltyEntry
{
    uint16_t from, to;
    int32_t penalty;
};

// The one graph in memory. It owns the node array, the group lists and the tree; ainode_Reset
// drops the nodes and tree but leaves the group lists and flags in place.
struct Graph
{
    AINode* nodes;
    int32_t count;
    uint32_t groupFlags[AINODE_GROUPS];
    AINodeGroup groups[AINODE_GROUPS];
    TreeCell* tree;
};

Graph G = { nullptr, 0, {}, {}, nullptr };
// Indexed by a person's slot in OItems, see PersonSlot. The arrays are kept between searches and
// freed by ainode_MissionEnd.
AIPathRecord Paths[DCB_OITEMS];
// Hashed by bits 4 to 11 of the edge's first node, see Bucket.
std::vector<PenaltyEntry> Penalties[256];

// Search work arrays, kept from one search to the next.
std::vector<uint8_t> Visited;
// Binary min-heap on priority, handled by OpenPush and OpenPop.
std::vector<SearchEntry> Open;
// Entries in the order they left the heap. Parents are named by their index here, so nothing may
// be removed or reordered during a search.
std::vector<SearchEntry> Closed;

const int32_t TreeLeafMax = 32;
const int32_t TreeMinExtent = 0x20000; // 2.0
const int32_t TreeBand = 0x40000; // 4.0 either side of the split
const int32_t Unit = 0x10000;
const int32_t CrowdReach = 0x320000; // 50.0

bool Valid(uint16_t n)
{
    return n != AINODE_NONE && (int32_t)n < G.count;
}

// |a - b|, held at INT32_MAX: positions from a file may lie anywhere.
int32_t AbsDiff(int32_t a, int32_t b)
{
    // Widened first, since the difference of two int32 values can need 33 bits.
    const int64_t d = (int64_t)a - b;
    const int64_t m = d < 0 ? -d : d;
    return m > INT32_MAX ? INT32_MAX : (int32_t)m;
}

int32_t Dist3(const AINode& n, int32_t x, int32_t y, int32_t z)
{
    return math_FastDistance(AbsDiff(n.x, x), AbsDiff(n.y, y), AbsDiff(n.z, z));
}

int32_t NodeDistanceTo(const AINode& n, const FixedVec& p)
{
    return Dist3(n, p.x, p.y, p.z);
}

// ---- group lists ----

void ListAppend(AINodeList* l, uint16_t v)
{
    // Grows by one slot at a time. When realloc fails the old array stays valid, and the list
    // simply goes without this node.
    if (l->count >= l->capacity) {
        const int32_t cap = l->capacity + 1;
        uint16_t* grown = (uint16_t*)realloc(l->items, (size_t)cap * sizeof(uint16_t));
        if (!grown) return;
        l->items = grown;
        l->capacity = cap;
    }
    l->items[l->count++] = v;
}

// Leaves an empty list behind, so it can be freed again or appended to.
void ListFree(AINodeList* l)
{
    free(l->items);
    *l = AINodeList { nullptr, 0, 0 };
}

void FreeGroups()
{
    for (AINodeGroup& g : G.groups) {
        ListFree(&g.room);
        ListFree(&g.look);
        ListFree(&g.grenade);
        ListFree(&g.stack);
    }
}

void BuildGroups()
{
    // The old lists hold indices into the previous graph, so they go first. Walking the nodes in
    // index order then leaves each list ascending.
    FreeGroups();
    for (int32_t i = 0; i < G.count; i++) {
        const AINode& n = G.nodes[i];
        AINodeGroup& g = G.groups[n.group];
        switch (n.kind) {
        case AINODEK_ROOM:
            ListAppend(&g.room, (uint16_t)i);
            break;
        case AINODEK_LOOK:
            ListAppend(&g.look, (uint16_t)i);
            break;
        case AINODEK_GRENADE:
            ListAppend(&g.grenade, (uint16_t)i);
            break;
        case AINODEK_STACK:
            ListAppend(&g.stack, (uint16_t)i);
            break;
        default:
            break;
        }
    }
}

// ---- the k-d tree ----

TreeCell* NewCell()
{
    TreeCell* c = new TreeCell { 0, 0, nullptr, nullptr, {} };
    nodepool_Init(&c->candidates, sizeof(Candidate));
    return c;
}

// Children go before the cell that points to them; a null child ends the recursion.
void FreeTree(TreeCell* c)
{
    if (!c) return;
    FreeTree(c->left);
    FreeTree(c->right);
    nodepool_FreeAll(&c->candidates);
    delete c;
}

const Candidate* FirstCandidate(const TreeCell* c)
{
    return (const Candidate*)c->candidates.first;
}

const Candidate* NextCandidate(const Candidate* k)
{
    return (const Candidate*)k->link.next;
}

// false when no memory could be had for the entry.
bool AddCandidate(TreeCell* c, uint16_t node)
{
    Candidate* k = (Candidate*)nodepool_Alloc(&c->candidates);
    if (!k) return false;
    k->node = node;
    return true;
}

// Takes the axis numbering of TreeCell, 1 to 3, not a zero-based index.
int32_t Coord(const AINode& n, int axis)
{
    return axis == 1 ? n.x : axis == 2 ? n.y : n.z;
}

// Turns a leaf into an inner cell with two halves and recurses. Every early return leaves the cell
// a working leaf with its full list.
void Split(TreeCell* c, int depth)
{
    const int32_t count = nodepool_Count(&c->candidates);
    // The depth limit bounds the recursion, because nodes near a split are copied to both sides
    // and the lists need not shrink quickly.
    if (count <= TreeLeafMax || depth > 64) return;
    int32_t lo[3] = { INT32_MAX, INT32_MAX, INT32_MAX }, hi[3] = { INT32_MIN, INT32_MIN, INT32_MIN };
    for (const Candidate* k = FirstCandidate(c); k; k = NextCandidate(k)) {
        for (int a = 0; a < 3; a++) {
            const int32_t v = Coord(G.nodes[k->node], a + 1);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
    // 64 bits, because nodes at opposite ends of the int32 range are further apart than an int32
    // can hold.
    int64_t ext[3];
    for (int a = 0; a < 3; a++)
        ext[a] = (int64_t)hi[a] - lo[a];
    if (ext[0] <= TreeMinExtent && ext[1] <= TreeMinExtent && ext[2] <= TreeMinExtent) return;
    // The longest side is cut. On ties the later axis wins: with x and y both 10 and z 3 the cut
    // is on y, and with x and z both 10 it is on z.
    const int axis = ext[0] > ext[1] && ext[0] > ext[2] ? 1 : ext[1] > ext[2] ? 2 : 3;
    // The midpoint lies between the lowest and highest coordinate, so the sum fits an int32 again.
    const int32_t split = (int32_t)(lo[axis - 1] + ext[axis - 1] / 2);
    TreeCell* left = NewCell();
    TreeCell* right = NewCell();
    bool complete = true;
    // Nodes within the band go to both halves, because a lookup visits one leaf and doesn't search
    // its neighbours. With nodes from 16.0 to 48.0 the split is 32.0: left takes those below 36.0,
    // right those from 28.0 up, and a node at 30.0 is in both.
    for (const Candidate* k = FirstCandidate(c); k && complete; k = NextCandidate(k)) {
        const int64_t v = Coord(G.nodes[k->node], axis);
        if (v < (int64_t)split + TreeBand) complete = AddCandidate(left, (uint16_t)k->node);
        if (complete && v >= (int64_t)split - TreeBand) complete = AddCandidate(right, (uint16_t)k->node);
    }
    // A split that gains too little is dropped as well: one half took every node, or a small cell
    // was nearly doubled. With 40 nodes, halves of 35 and 34 both exceed 32, so the cell stays a
    // leaf.
    const int32_t nl = nodepool_Count(&left->candidates), nr = nodepool_Count(&right->candidates);
    // Out of memory halfway: the cell keeps its whole list, a slower leaf
    // but one that still finds every node.
    if (!complete || nl == count || nr == count || (count < 64 && nl > count - 8 && nr > count - 8)) {
        FreeTree(left);
        FreeTree(right);
        return;
    }
    // Set only once both halves are complete, since a non-zero axis tells lookups to follow the
    // child pointers.
    c->axis = axis;
    c->split = split;
    c->left = left;
    c->right = right;
    // The halves hold their own copies of the indices, so the cell's own list is no longer needed.
    nodepool_FreeAll(&c->candidates);
    Split(left, depth + 1);
    Split(right, depth + 1);
}

void BuildTree()
{
    FreeTree(G.tree);
    G.tree = NewCell();
    for (int32_t i = 0; i < G.count; i++)
        if (!AddCandidate(G.tree, (uint16_t)i)) {
            // Indexing stops here, and nearest-node queries then know only the nodes added so far.
            sys_ErrLogF(
                "AI nodes: no memory for the search tree, %d of %d nodes indexed", (int)i, (int)G.count);
            break;
        }
    Split(G.tree, 0);
}

// Holds a 64-bit sum at the int32 limits, so that a huge cost stays huge instead of wrapping to a
// negative, and so preferred, one.
int32_t Saturate(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// How far the point lies outside the node's reach: horizontal distance past the radius plus height
// difference past 1.0. With a radius of 2.0, a point 5.0 away and 1.5 higher scores 3.0 + 0.5 =
// 3.5. Inside both limits the score is 0.
int32_t NearScore(const AINode& n, const FixedVec& p)
{
    const int32_t h = math_FastDistance(AbsDiff(n.x, p.x), AbsDiff(n.y, p.y), 0) - n.radius * 4096;
    const int32_t v = AbsDiff(n.z, p.z) - Unit;
    return Saturate((int64_t)std::max(0, h) + std::max(0, v));
}

// ---- people ----

int PersonSlot(const Dcb* person)
{
    // The pointer must lie within the OItems array; any other object gives -1 and so has no path
    // record.
    if (!person || !OItems || person < OItems || person >= OItems + DCB_OITEMS) return -1;
    return (int)(person - OItems);
}

// The node recorded in the person's AI data, cut to 16 bits. It may be stale or AINODE_NONE, so
// callers check it with Valid.
uint16_t CurrentNode(const Dcb* person)
{
    if (!person || !person->ai_data) return AINODE_NONE;
    return (uint16_t)person->ai_data->nav_node[0];
}

// Only the count is reset; the array and its capacity serve the next search.
void PathClear(AIPathRecord* p)
{
    if (p) p->count = 0;
}

// Grows in steps of AINODE_PATH_GROW. On failure the record keeps its old array and the entries
// already in it.
bool PathAppend(AIPathRecord* p, uint16_t node)
{
    if (p->count >= p->capacity) {
        const int32_t cap = p->capacity + AINODE_PATH_GROW;
        uint16_t* grown = (uint16_t*)realloc(p->nodes, (size_t)cap * sizeof(uint16_t));
        if (!grown) return false;
        p->nodes = grown;
        p->capacity = cap;
    }
    p->nodes[p->count++] = node;
    return true;
}

// Paths are stored goal first, so the walk begins at the last element and counts down to 0.
void SetNextIndex(Dcb* person, int32_t count)
{
    org_SetPathIndex(person, count - 1);
}

// ---- the searches' heap ----

uint16_t EntryNode(const SearchEntry& e)
{
    return (uint16_t)(e.word >> 16);
}

uint32_t EntryParent(const SearchEntry& e)
{
    return e.word & 0xFFFF;
}

// Appends the entry and moves it up while it is strictly cheaper than its parent. The parent of
// slot 3 or 4 is (i + 1) / 2 - 1 = 1.
void OpenPush(const SearchEntry& e)
{
    Open.push_back(e);
    size_t i = Open.size() - 1;
    while (i > 0) {
        const size_t parent = (i + 1) / 2 - 1;
        if (!(Open[i].priority < Open[parent].priority)) break;
        std::swap(Open[i], Open[parent]);
        i = parent;
    }
}

// Moves the top to the end of the closed list; its closed index, or -1 when
// the closed list cannot name another parent in 16 bits.
int32_t OpenPop()
{
    // The parent index has 16 bits, so the list stops at 65535 entries. Callers must make sure the
    // heap isn't empty, as the top is read unchecked.
    if (Closed.size() >= 0xFFFF) return -1;
    Closed.push_back(Open[0]);
    // The last entry takes the root's place and then sinks below its cheaper child until the order
    // holds again.
    Open[0] = Open.back();
    Open.pop_back();
    size_t i = 0;
    const size_t n = Open.size();
    for (;;) {
        const size_t l = 2 * i + 1, r = l + 1;
        if (r < n) {
            if (Open[i].priority < Open[l].priority && Open[i].priority < Open[r].priority) break;
            // When both children are equal the right one moves up. This decides which of two equal
            // steps a search expands first.
            const size_t c = Open[l].priority < Open[r].priority ? l : r;
            std::swap(Open[i], Open[c]);
            i = c;
        } else if (l < n) {
            if (Open[l].priority <= Open[i].priority) std::swap(Open[i], Open[l]);
            break;
        } else {
            break;
        }
    }
    return (int32_t)Closed.size() - 1;
}

// Must run before a search touches Visited, as it sizes the map to the current graph and clears
// it.
void SearchReset()
{
    Open.clear();
    Closed.clear();
    Visited.assign((size_t)G.count, 0);
}

// The closed entries from k back to the start, appended goal first.
bool WalkBack(AIPathRecord* p, int32_t k)
{
    int32_t guard = 0;
    // Stops at closed index 0, the start, which is therefore not part of the path. With nodes 5, 9
    // and 12 closed in a chain, k = 2 writes 12, 9. An entry's parent was closed before it, so the
    // index falls at each step; the guard bounds the loop regardless.
    while (k > 0 && guard++ <= (int32_t)Closed.size()) {
        if (!PathAppend(p, EntryNode(Closed[(size_t)k]))) return false;
        k = (int32_t)EntryParent(Closed[(size_t)k]);
    }
    return true;
}

// Extra priority for leaving a crowded node, fading out as the distance walked nears 50.0. At g =
// 10.0 with three people and w = 0x8000 it is 40 * 3 * 0x8000 / 50 = 78643, about 1.2. Occupancy
// counts up to 20, which limits the cost to 10.0 at that weight.
int32_t CrowdCost(int32_t w, int32_t g, const AINode& n)
{
    if (w <= 0 || g >= CrowdReach || n.occupancy == 0) return 0;
    const int64_t r = (int64_t)(CrowdReach - g) >> 16;
    const int64_t occ = n.occupancy > 20 ? 20 : n.occupancy;
    return (int32_t)(r * occ * w / 50);
}

} // namespace

// ---- lifecycle ----

int ainode_LoadForMission()
{
    // The folder (tests and "/D" runs name one) stays; the file's own name,
    // up to its first point, with ".ain", must fit the node file's buffer.
    const char* base = MissionFileName;
    // Leaves base just past the last separator of either kind, or at the start when there is none.
    for (const char* p = MissionFileName; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    char name[AINODE_NAME_MAX];
    const size_t stem = strcspn(base, ".");
    // Four characters for the extension and one for the terminator, so a stem of up to 27 fits.
    if (stem + 5 > sizeof name) {
        sys_ErrLogF("ainode_LoadForMission: the node file's name is too long for \"%s\"", MissionFileName);
        // A null path still runs the clearing part of ainode_LoadFile, so the previous mission's
        // graph doesn't stay in use.
        return ainode_LoadFile(nullptr);
    }
    str_CopyN(name, sizeof name, base, stem);
    str_Append(name, sizeof name, ".ain");
    char path[(int)MISSION_FILE_NAME + (int)AINODE_NAME_MAX];
    str_CopyN(path, sizeof path, MissionFileName, (size_t)(base - MissionFileName));
    str_Append(path, sizeof path, name);
    return ainode_LoadFile(path);
}

int ainode_LoadFile(const char* path)
{
    // People are detached and occupancy zeroed while the old nodes still exist; ainode_Reset below
    // frees them.
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        if (OItems[i].ai_data) org_ClearNavState(&OItems[i]);
    for (int32_t i = 0; i < G.count; i++)
        G.nodes[i].occupancy = 0;
    // Paths name nodes of the old graph.
    for (AIPathRecord& p : Paths) {
        p.count = 0;
        p.found = 0;
    }
    // Comes before the file check, so a mission without a node file ends up with no graph rather
    // than the last one.
    ainode_Reset();
    if (!path || !file_Exists(path)) return 0;

    int32_t size = 0;
    void* data = file_LoadFileSizedEx(path, &size);
    if (!data) return 0;
    const int rc = ainode_LoadImage(data, (size_t)(size > 0 ? size : 0), path);
    // Freed after success too, so nothing in the graph may point into the file image.
    mem_Free(data);
    return rc;
}

int ainode_LoadImage(const void* data, size_t size, const char* name)
{
    // The old graph goes even if the new image is then refused.
    ainode_Reset();
    AinGraph graph;
    char err[128];
    if (ainfile_Read(data, size, &graph, err, sizeof err) != 0) {
        sys_ErrLogF("ainode_LoadFile: %s: %s", name ? name : "", err);
        return 0;
    }
    if (graph.droppedLinks || graph.clampedLinkCounts)
        sys_ErrLogF("ainode_LoadFile: %s: %d links past the nodes dropped, %d link counts cut to 10",
            name ? name : "", graph.droppedLinks, graph.clampedLinkCounts);
    // Ownership passes to G, and ainode_Reset later releases the array with free(). Clearing
    // graph.nodes leaves a single owner.
    G.nodes = graph.nodes;
    G.count = graph.count;
    graph.nodes = nullptr;
    memcpy(G.groupFlags, graph.groupFlags, sizeof G.groupFlags);
    // Both builders read G.nodes and G.count, so they run only after the handover above.
    BuildGroups();
    BuildTree();
    Visited.assign((size_t)G.count, 0);
    return 1;
}

void ainode_Reset()
{
    free(G.nodes);
    G.nodes = nullptr;
    G.count = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep it.
    std::vector<uint8_t>().swap(Visited);
    FreeTree(G.tree);
    G.tree = nullptr;
}

void ainode_Shutdown()
{
    FreeGroups();
    memset(G.groupFlags, 0, sizeof G.groupFlags);
    ainode_Reset();
}

// The penalty buckets are emptied but keep their storage for the new mission.
void ainode_MissionStart()
{
    for (auto& b : Penalties)
        b.clear();
    for (AIPathRecord& p : Paths) {
        const int32_t cap = p.capacity + AINODE_PATH_GROW;
        // If this fails the old array and capacity stay, and PathAppend tries again when it needs
        // room.
        uint16_t* grown = (uint16_t*)realloc(p.nodes, (size_t)cap * sizeof(uint16_t));
        if (grown) {
            p.nodes = grown;
            p.capacity = cap;
        }
        p.found = 0;
    }
}

void ainode_MissionEnd()
{
    for (auto& b : Penalties)
        std::vector<PenaltyEntry>().swap(b);
    for (AIPathRecord& p : Paths) {
        free(p.nodes);
        // Zero capacity and a null array let the next mission start grow the record from nothing,
        // as realloc accepts null.
        p = AIPathRecord {};
    }
}

void ainode_ResetOccupancy()
{
    for (int32_t i = 0; i < G.count; i++)
        G.nodes[i].occupancy = 0;
}

// ---- nodes ----

int32_t ainode_Count()
{
    return G.count;
}

const AINode* ainode_Node(uint16_t node)
{
    // Points into the graph's own array, so it must not be kept across a load or reset.
    return Valid(node) ? &G.nodes[node] : nullptr;
}

int32_t ainode_Radius(uint16_t node)
{
    // The stored radius is in sixteenths of a unit: 24 * 4096 = 0x18000, which is 1.5.
    return Valid(node) ? G.nodes[node].radius * 4096 : 0;
}

int32_t ainode_Distance(uint16_t a, uint16_t b)
{
    if (!Valid(a) || !Valid(b)) return 0;
    const AINode &p = G.nodes[a], &q = G.nodes[b];
    return Dist3(p, q.x, q.y, q.z);
}

// Links are directed, so b may be missing here even if b links to a. The first match is returned.
int ainode_LinkIndex(uint16_t a, uint16_t b)
{
    if (!Valid(a) || !Valid(b)) return -1;
    const AINode& n = G.nodes[a];
    for (int i = 0; i < n.linkCount; i++)
        if (n.links[i] == b) return i;
    return -1;
}

uint8_t ainode_LinkByte(uint16_t a, int i)
{
    if (!Valid(a) || i < 0 || i >= G.nodes[a].linkCount) return 0;
    return G.nodes[a].linkBytes[i];
}

AINodeGroup* ainode_GroupLists(int32_t group)
{
    return group >= 0 && group < AINODE_GROUPS ? &G.groups[group] : nullptr;
}

uint32_t ainode_GroupFlags(int32_t group)
{
    return group >= 0 && group < AINODE_GROUPS ? G.groupFlags[group] : 0;
}

void ainode_SetGroupFlags(int32_t group, uint32_t flags)
{
    if (group >= 0 && group < AINODE_GROUPS) G.groupFlags[group] = flags;
}

// Indices without a node count as INT32_MAX away and end up last. The sort is stable, so equally
// distant nodes keep their order in the list.
void ainode_SortByDistance(const FixedVec* point, uint16_t* list, int32_t count)
{
    if (!point || !list || count <= 1) return;
    auto dist = [point](uint16_t n) -> int32_t {
        return Valid(n) ? NodeDistanceTo(G.nodes[n], *point) : INT32_MAX;
    };
    std::stable_sort(list, list + count, [&](uint16_t a, uint16_t b) { return dist(a) < dist(b); });
}

// ---- queries ----

uint16_t ainode_FindNearest(const FixedVec* position, int32_t maxScore, Dcb* looker)
{
    if (!position || !G.tree || G.count == 0) return AINODE_NONE;
    const TreeCell* c = G.tree;
    // Follows the position down to a single leaf. An inner cell has both children, so the walk
    // can't meet a null.
    while (c->axis != 0) {
        const int32_t v = c->axis == 1 ? position->x : c->axis == 2 ? position->y : position->z;
        c = v < c->split ? c->left : c->right;
    }
    const Candidate* head = FirstCandidate(c);
    if (!head) return AINODE_NONE;
    if (!NextCandidate(head)) return Valid((uint16_t)head->node) ? (uint16_t)head->node : AINODE_NONE;

    uint16_t best = AINODE_NONE, second = AINODE_NONE;
    int32_t bestScore = 0;
    for (const Candidate* k = head; k; k = NextCandidate(k)) {
        const uint16_t n = (uint16_t)k->node;
        if (!Valid(n)) continue;
        const int32_t s = NearScore(G.nodes[n], *position);
        if (best == AINODE_NONE) {
            // Both start as the same node, so that the sight tests below have two valid indices
            // even if no other node beats the first.
            best = second = n;
            bestScore = s;
            continue;
        }
        bool better;
        // A score of 0 means the point is within both nodes' reach, where scores can't tell them
        // apart; the nearer centre then wins.
        if (s == 0 && bestScore == 0)
            better = NodeDistanceTo(G.nodes[n], *position) < NodeDistanceTo(G.nodes[best], *position);
        else
            better = s < bestScore;
        if (better) {
            second = best;
            best = n;
            bestScore = s;
        }
    }
    if (best == AINODE_NONE || bestScore > maxScore) return AINODE_NONE;
    if (!looker) return best;
    // The better node is tested first and the first one with a clear line is returned; if neither
    // has one, the answer is no node.
    const uint16_t tries[2] = { best, second };
    for (uint16_t n : tries) {
        const FixedVec at = { G.nodes[n].x, G.nodes[n].y, G.nodes[n].z };
        if (coll_LineOfSightNear(looker, nullptr, &at, position, 0x2000, 1, nullptr)) return n;
    }
    return AINODE_NONE;
}

// Whether sector s lies strictly between a and b, both ends excluded. When a is not below b the
// arc wraps through 0: a = 14, b = 2 holds 15, 0 and 1.
static bool InArc(int s, int a, int b)
{
    return a < b ? (a < s && s < b) : (s > a || s < b);
}

float ainode_CoverQuality(uint16_t node, Dcb* threat)
{
    if (!threat || !Valid(node)) return 0.0f;
    const AINode& n = G.nodes[node];
    if (n.cover == 0) return 0.0f;
    // The direction runs from the threat to the node, and its top four bits give one of sixteen
    // sectors.
    const BinAngle dir = dev_Angle((double)n.y - threat->place.y, (double)n.x - threat->place.x);
    const int s = (int)(dir >> 28);
    const int a = n.cover >> 4, b = n.cover & 0x0F;
    bool inside = InArc(s, a, b);
    // The two-sided arc also holds half a turn round; the sum is a byte, not
    // a sector, so 8..23 compare against nibbles as they are.
    if (!inside && (n.flags & AINODEF_TWO_SIDED)) inside = InArc((uint8_t)(s + 8), a, b);
    if (!inside) return 0.0f;
    const FixedVec at = { n.x, n.y, n.z };
    const FixedVec from = { threat->place.x, threat->place.y, threat->place.z };
    // A clear line means the threat sees the node. This is tested after the arc, so nodes facing
    // the wrong way cost no ray.
    if (coll_LineOfSight(nullptr, nullptr, &at, &from, 0)) return 0.0f;
    // Four people give 0.75 and six give 0.5, so a crowded spot loses to a free one.
    return n.occupancy > 3 ? 3.0f / (float)n.occupancy : 1.0f;
}

AIPathRecord* ainode_PathRecord(Dcb* person)
{
    const int slot = PersonSlot(person);
    return slot < 0 ? nullptr : &Paths[slot];
}

// Best-first search from one node to another. The path goes into the person's record, goal first
// and without the start node, and the person's path index is set to its last element.
int ainode_FindPath(Dcb* person, uint16_t from, uint16_t to)
{
    AIPathRecord* p = ainode_PathRecord(person);
    if (!p) return 0;
    PathClear(p);
    Open.clear();
    Closed.clear();
    if (from == to && Valid(to)) {
        p->found = PathAppend(p, to) ? 1 : 0;
        return p->found;
    }
    if (!Valid(from) || !Valid(to)) {
        p->found = 0;
        return 0;
    }
    // The person mustn't count as crowding on their own node. Each way out of the search below has
    // to reach ainode_TakeOccupancy, or the node's count stays one too low.
    ainode_ReleaseOccupancy(person);
    SearchReset();
    const AIBrain* brain = person->ai_data ? (const AIBrain*)person->ai_data->brain : nullptr;
    // Half weight for crowding, and only for a person whose brain reports formation 0; everyone
    // else ignores it.
    const int32_t w = brain && ai_BrainFormation(brain) == 0 ? 0x8000 : 0;

    // The first entry popped, so the start gets closed index 0, the value at which WalkBack stops.
    OpenPush(SearchEntry { (uint32_t)from << 16, 0, 0 });
    int32_t goal = -1;
    while (!Open.empty()) {
        const uint16_t n = EntryNode(Open[0]);
        const int32_t k = OpenPop();
        if (k < 0) break;
        // Nodes are marked when popped, not when pushed, so one may wait in the heap several
        // times. The cheapest copy comes out first and later ones are skipped here.
        if (Visited[n]) continue;
        if (n == to) {
            goal = k;
            break;
        }
        Visited[n] = 1;
        const AINode& node = G.nodes[n];
        for (int i = 0; i < node.linkCount; i++) {
            const uint16_t m = node.links[i];
            if (!Valid(m) || Visited[m]) continue;
            const int32_t step = ainode_Distance(n, m);
            // Measured from n, so it is the same for all of n's links; what ranks them against
            // each other is g, the edge penalty and crowding.
            const int32_t h = ainode_Distance(n, to);
            const int32_t g = Saturate((int64_t)Closed[(size_t)k].cost + step);
            // With h = 30.0 and g = 15.0 the priority is 60.0. A penalty of AINODE_TURN_PENALTY
            // lifts it to 460.0, so the edge is used only when other ways cost more.
            const int64_t priority
                = (int64_t)h + 2 * (int64_t)g + ainode_EdgePenalty(n, m) + CrowdCost(w, g, node);
            OpenPush(SearchEntry { (uint32_t)k | ((uint32_t)m << 16), g, Saturate(priority) });
        }
    }
    int found = 0;
    if (goal >= 0 && WalkBack(p, goal)) {
        SetNextIndex(person, p->count);
        found = 1;
    } else {
        // Also reached when WalkBack runs out of memory, so that no half-written path is left.
        PathClear(p);
    }
    ainode_TakeOccupancy(person);
    p->found = found;
    return found;
}

// The heading term: a step that leads toward the threat costs the size of
// the (negative) dot product of the threat's direction seen from the step's
// start and the step itself, so that of two equal steps the one that turns
// away from the threat is taken first. The start of the step serves as P.
static int32_t CoverStepCost(int32_t k, uint16_t n, uint16_t m, const FixedVec& threat)
{
    int64_t c = (int64_t)Closed[(size_t)k].cost + ainode_Distance(n, m) + ainode_EdgePenalty(n, m);
    const AINode& a = G.nodes[n];
    // From five people on, the whole cost is multiplied: by 2 for five, by 3 for six. Four leave
    // it unchanged.
    if (a.occupancy > 3) c = (int64_t)(a.occupancy - 3) * c;
    const AINode& b = G.nodes[m];
    // Shifted before subtracting, so the difference of any two positions fits an int32. A threat
    // 10.0 ahead and a step of 4.0 straight at it give 2560 * 1024 = 0x280000, adding 40.0.
    int32_t tx = (threat.x >> 8) - (a.x >> 8), ty = (threat.y >> 8) - (a.y >> 8);
    int32_t sx = (b.x >> 8) - (a.x >> 8), sy = (b.y >> 8) - (a.y >> 8);
    const int64_t dot = (int64_t)tx * sx + (int64_t)ty * sy; // (8.8)^2 = 16.16
    if (dot > 0) c += dot;
    return Saturate(c);
}

// Spreads out from the given node and rates each node it pops with ainode_CoverQuality. There is
// no fixed goal; the best node found becomes it.
int ainode_FindCoverPath(Dcb* person, uint16_t from, Dcb* threat)
{
    AIPathRecord* p = ainode_PathRecord(person);
    if (!p) return 0;
    PathClear(p);
    Open.clear();
    Closed.clear();
    if (!threat || !Valid(from)) {
        p->found = 0;
        return 0;
    }
    // The person's present cover still works, so the path is just that node and no search is run.
    if (from == org_CoverNode(person) && ainode_CoverQuality(from, threat) > 0.0f) {
        PathAppend(p, from);
        p->goal[0] = G.nodes[from].x;
        p->goal[1] = G.nodes[from].y;
        p->goal[2] = G.nodes[from].z;
        p->found = 1;
        return 1;
    }
    SearchReset();
    const FixedVec t = { threat->place.x, threat->place.y, threat->place.z };
    // Taken from where the person stands, not from the start node.
    const int32_t D = math_FastDistance(
        AbsDiff(person->place.x, t.x), AbsDiff(person->place.y, t.y), AbsDiff(person->place.z, t.z));
    OpenPush(SearchEntry { (uint32_t)from << 16, 0, 0 });
    uint16_t best = AINODE_NONE;
    float bestScore = 0.0f;
    while (!Open.empty() && bestScore < 1.0f) {
        const uint16_t n = EntryNode(Open[0]);
        const int32_t k = OpenPop();
        if (k < 0) break;
        const float q = ainode_CoverQuality(n, threat);
        if (q > bestScore) {
            best = n;
            bestScore = q;
        }
        // Once a candidate exists, each further pop raises the bar by 0.1, which both ends the
        // search soon and makes later nodes prove clearly better. A first find of 0.75 becomes
        // 0.85, then 0.95, then 1.05, and the loop stops.
        if (best != AINODE_NONE) bestScore += 0.1f;
        if (Visited[n]) continue;
        Visited[n] = 1;
        const AINode& node = G.nodes[n];
        for (int i = 0; i < node.linkCount; i++) {
            const uint16_t m = node.links[i];
            if (!Valid(m) || Visited[m]) continue;
            // Never toward the threat past half the way to it.
            if (NodeDistanceTo(G.nodes[m], t) < D / 2) break;
            // Plain distance again; CoverStepCost adds penalties, crowding and heading to the
            // priority only.
            const int32_t g = Saturate((int64_t)Closed[(size_t)k].cost + ainode_Distance(n, m));
            OpenPush(SearchEntry { (uint32_t)k | ((uint32_t)m << 16), g, CoverStepCost(k, n, m, t) });
        }
    }
    if (best == AINODE_NONE) {
        p->found = 0;
        return 0;
    }
    // WalkBack needs a closed index, not a node, so the list is searched from its end. It comes
    // down to 0 when the best node is the start itself.
    int32_t k = (int32_t)Closed.size() - 1;
    while (k > 0 && EntryNode(Closed[(size_t)k]) != best)
        k--;
    if (!WalkBack(p, k)) {
        PathClear(p);
        p->found = 0;
        return 0;
    }
    SetNextIndex(person, p->count);
    // The path is empty when the start was the best node, so the goal position then comes from
    // best.
    const AINode& goal = G.nodes[p->count > 0 ? p->nodes[0] : best];
    p->goal[0] = goal.x;
    p->goal[1] = goal.y;
    p->goal[2] = goal.z;
    p->found = 1;
    return 1;
}

uint16_t ainode_PathGoal(Dcb* person)
{
    const AIPathRecord* p = ainode_PathRecord(person);
    // The found flag is checked as well as the count, because ainode_MissionStart clears only the
    // flag.
    if (!p || !p->found || p->count <= 0) return AINODE_NONE;
    return p->nodes[0];
}

// ---- occupancy ----

void ainode_TakeOccupancy(Dcb* person)
{
    const uint16_t n = CurrentNode(person);
    // Held at 255 so the count can't wrap to 0.
    if (Valid(n) && G.nodes[n].occupancy < 255) G.nodes[n].occupancy++;
}

void ainode_ReleaseOccupancy(Dcb* person)
{
    // Uses the person's node as recorded now, so it must be called before that node is changed,
    // and ainode_TakeOccupancy after.
    const uint16_t n = CurrentNode(person);
    if (Valid(n) && G.nodes[n].occupancy > 0) G.nodes[n].occupancy--;
}

// ---- edge penalties ----

static std::vector<PenaltyEntry>& Bucket(uint16_t from)
{
    // Sixteen neighbouring indices share a bucket, and so do nodes 4096 apart: 0x0123 and 0x1123
    // both land in 0x12. Lookups therefore compare the full node numbers.
    return Penalties[(from >> 4) & 0xFF];
}

void ainode_AddEdgePenalty(uint16_t from, uint16_t to, int32_t amount)
{
    if (from == AINODE_NONE || to == AINODE_NONE) return;
    std::vector<PenaltyEntry>& b = Bucket(from);
    for (PenaltyEntry& e : b)
        if (e.from == from && e.to == to) {
            // Repeated penalties on one edge add up, so there is one entry per edge: two of 400.0
            // make 800.0.
            e.penalty = Saturate((int64_t)e.penalty + amount);
            return;
        }
    b.push_back(PenaltyEntry { from, to, amount });
}

int32_t ainode_EdgePenalty(uint16_t from, uint16_t to)
{
    if (from == AINODE_NONE || to == AINODE_NONE) return 0;
    for (const PenaltyEntry& e : Bucket(from))
        if (e.from == from && e.to == to) return e.penalty;
    return 0;
}

void ainode_DecayEdgePenalties()
{
    for (auto& b : Penalties) {
        // Survivors are moved to the front in place and the rest cut off, keeping their order.
        size_t kept = 0;
        for (size_t i = 0; i < b.size(); i++) {
            PenaltyEntry e = b[i];
            e.penalty = Saturate((int64_t)e.penalty - AINODE_PENALTY_DECAY);
            // Compared in raw 16.16, so an entry goes once nothing positive is left. A penalty of
            // 400.0 is gone after 100 decays of 4.0.
            if (e.penalty >= 1) b[kept++] = e;
        }
        b.resize(kept);
    }
}

// ---- saves ----

int ainode_SaveGroupFlags(uint32_t* out)
{
    // A null out just asks for the size.
    if (out) memcpy(out, G.groupFlags, sizeof G.groupFlags);
    return (int)sizeof G.groupFlags;
}

void ainode_RestoreGroupFlags(const uint32_t* in, int32_t size)
{
    // A block of any other size is ignored and the current flags stay.
    if (in && size == (int32_t)sizeof G.groupFlags) memcpy(G.groupFlags, in, sizeof G.groupFlags);
}

int32_t ainode_NearestMarkerInGroup(Dcb* object, int32_t group)
{
    if (!object || !object->ai_data || !MarkerItems) return 0;
    const MissionPath* path = mission_Path(group);
    if (!path) return 0;
    // Keeps a bad count from the mission data within the marker array.
    const int32_t count = std::clamp(path->count, 0, (int32_t)BMS_PATH_MARKERS);
    int32_t best = 0;
    int64_t bestD = INT64_MAX;
    for (int32_t i = 0; i < count; i++) {
        const int32_t m = path->markers[i];
        // Entries that name no marker are passed over but still use up an index, so the result
        // remains a position in the path. If all are passed over, the answer is 0.
        if (m < 0 || m >= DCB_MARKERS) continue;
        const Dcb& mk = MarkerItems[m];
        // Whole-unit differences, squared and summed in 64 bits.
        const int64_t dx = (mk.place.x >> 16) - (object->place.x >> 16);
        const int64_t dy = (mk.place.y >> 16) - (object->place.y >> 16);
        const int64_t dz = (mk.place.z >> 16) - (object->place.z >> 16);
        const int64_t d = dx * dx + dy * dy + dz * dz;
        if (d <= bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

void ainode_DebugDraw()
{
    svclog_Add("ainode_DebugDraw");
    if (!GameCmdState.personDebug) return;
    const int32_t group = aiteam_PendingAutoRoom();
    if (group < 0 || group >= AINODE_GROUPS) return;
    const AINodeList& stack = G.groups[group].stack;
    const int32_t index = item_EnableById(AINODE_MARKER_ITEM);
    ItemDef* def = index >= 0 ? &ItemDefs[index] : nullptr;
    bool queued = false;
    for (int32_t i = 0; i < stack.count; i++) {
        const uint16_t n = stack.items[i];
        // The group lists outlive ainode_Reset, so an index may be past the present count.
        if (n >= G.count) continue;
        const AINode& node = G.nodes[n];
        // The high nibble of the cover byte is the sector the point faces,
        // sixteen to a turn.
        const BinAngle heading = (BinAngle)((uint32_t)(node.cover >> 4) << 28);
        if (def && def->model_normal) {
            static Dcb marker;
            marker = Dcb {};
            marker.def = def;
            marker.type_index = index;
            marker.model = def->model_normal;
            marker.place = Orient { node.x, node.y, node.z, heading, 0, 0 };
            move_BuildTransform(&marker);
            WorldRenderDraw(&marker, 0x7FFF, 0);
            queued = true;
            continue;
        }
        // Without the marker's model: a white ring round the point and an
        // arrow the way it faces.
        int32_t sn, cs;
        math_SinCos(heading, &sn, &cs);
        const FixedVec at = { node.x, node.y, node.z };
        const FixedVec ahead = { node.x + (int32_t)(((int64_t)cs * 2) >> 6), node.y + (int32_t)(((int64_t)sn * 2) >> 6),
            node.z };
        hud_DrawWorldRing(&at, 0x8000, 0xFFFFFF, 0);
        hud_DrawWorldArrow(&at, &ahead, 0xFFFFFF, 0);
    }
    // Drawn once after the loop, and only if a marker model was queued.
    if (queued) tex_DrawSortedQueue();
}
