// fuzzseeds: writes the seed corpora of the file-reader fuzz targets
// (fuzz/corpus/<target>/) with the game's own writers:
//   fuzzseeds <corpus-folder>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actionseeds.h"
#include "ai/aidef.h"
#include "ai/ainfile.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "audio/musicvm.h"
#include "audio/sndtrig.h"
#include "audio/wave.h"
#include "checkseeds.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/ffb.h"
#include "core/lineread.h"
#include "core/pff.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "frontend/nlist.h"
#include "frontend/profile.h"
#include "gfx/gfont.h"
#include "gfx/imgfile.h"
#include "hud/hud.h"
#include "hud/statsfile.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/match.h"
#include "mission/score.h"
#include "mission/script/wac.h"
#include "mp/gostats.h"
#include "mp/session.h"
#include "mp/zonecap.h"
#include "mpseeds.h"
#include "net/netmsg.h"
#include "net/socket.h"
#include "platform/d3dx8/dximage.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"
#include "soldiers/charattr.h"
#include "soldiers/orgpack.h"
#include "soldiers/record.h"
#include "terrain/lod.h"
#include "terrain/lodwrite.h"
#include "terrain/particles/partdef.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "terrain/tiledata.h"
#include "terrain/trnmaps.h"
#include "terrain/trnstate.h"
#include "toolsupport.h"
#include "weapons/hlbn.h"
#include "weapons/ldo.h"
#include "weapons/mount.h"
#include "world/area.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "weapons/powerup.h"
#include "world/mine.h"
#include "world/msl.h"
#include "world/netstate.h"

// Builds small sample inputs and files them in one folder per fuzz target under the root given on
// the command line. Most seeders fill a structure, let the game's own writer turn it into bytes
// and pass those to the Save helpers; a few spell the bytes or text by hand to get input a writer
// would not produce. The seeders report success as a bool, which main gathers with "ok &=", so one
// failure does not stop the later ones but does decide the exit code. Several work on module
// globals such as GameSettings, Terrain or the script compiler and set them up first.
static const char* kTool = "fuzzseeds";

// Declared ahead of its definition because ModelSeeds, the next function, already saves through
// it.
static bool SaveBuffer(const std::string& dir, const char* name, ByteBuffer* b);

// 3DI seeds: a two-LOD box from the mesh builder, the same with every
// optional block and register controllers, and a palette-skinned model.
static bool ModelSeeds(const std::string& dir)
{
    // Heaps of 96 MB, 2 MB and 1 MB; MissionSeeds asks for the same sizes. Without them no model
    // is built and the function gives up at once.
    if (!tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) return false;
    // The four corners do not lie in one plane: the last sits at z 1, so the triangles 0-1-2 and
    // 0-2-3 fold along the edge from 0 to 2.
    GpmSourceVertex v[4] = { { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0 } }, { { 1, 0, 0 }, { 0, 0, 1 }, { 1, 0 } },
        { { 1, 1, 0 }, { 0, 0, 1 }, { 1, 1 } }, { { 0, 1, 1 }, { 0, 0, 1 }, { 0, 1 } } };
    uint32_t idx[6] = { 0, 1, 2, 0, 2, 3 };
    // The second mesh reuses the same corners but takes three indices, one triangle, and has no
    // texture name. The first level of detail holds both meshes, the second only "TARGET".
    GpmSourceMesh meshes[2] = { { "TARGET", v, 4, idx, 6, "box.tga" }, { "LOOK", v, 4, idx, 3, nullptr } };
    GpmSourceLod lods[2] = { { meshes, 2 }, { meshes, 1 } };
    GpmModelSource src { lods, 2 };
    ByteBuffer b;
    bytebuf_Init(&b);
    if (gpm_BuildSegmented(&src, &b, nullptr, 0) != 0) return false;
    ModelResource res {};
    // The bytes just built are read back into res before SaveBuffer hands the buffer to
    // bytebuf_Release. The loaded model then serves as the base of the next seed.
    bool ok = gpm_ReadModelBytes(&res, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)) == 0
        && SaveBuffer(dir, "box-two-lods", &b);

    // Every optional block, register bindings and controllers.
    ModelHeader& h = res.header;
    CtrlRegBinding bind[1] = {};
    str_Copy(bind[0].name, sizeof bind[0].name, "HELO_ROTOR");
    LightPoint light[1] = {};
    light[0].colour.kind = 113;
    LightBlock lights {};
    lights.version = 256;
    lights.count = 1;
    lights.lights = light;
    // 192 floats make 768 bytes, which covers the 288 bytes that twelve vertices of 24 bytes take.
    float tangents[32 * 6] = {}; // stored size 0: vertex count (12) x 24 bytes
    VertexStream stream {};
    stream.data = tangents;
    float corners[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    float planes[4][4] = {};
    OccluderFace faces[2]
        = { { 0, {}, 1, { 0x100, 0x201, 0x8002 }, {} }, { 3, {}, 2, { 0x301, 0x302, 0x3 }, {} } };
    // Each count has to match its local array: four corners, four planes, two faces. The arrays
    // stay owned by this function.
    Occluder occ {};
    occ.vertexCount = 4;
    occ.vertices = corners;
    occ.planeCount = 4;
    occ.planes = planes;
    occ.faceCount = 2;
    occ.faces = faces;
    // The flags name the optional blocks and the pointers set below supply them, so the two have
    // to change together.
    h.flags = GPM_HAS_LIGHTS | GPM_HAS_STREAM | GPM_HAS_OCCLUDERS;
    h.bindingCount = 1;
    h.bindings = bind;
    h.lights = &lights;
    h.stream = &stream;
    h.occluderCount = 1;
    h.occluders = &occ;
    // Gives a surface of the loaded model the same controller kind, 113, as the light's colour
    // above, so the seed has one in a surface as well as one in a light.
    h.lods[0]->surfaces[0].animU.kind = 113;
    ok = ok && gpm_WriteModel(&res, &b) == 0 && SaveBuffer(dir, "box-all-blocks", &b);

    // Palette skinning: one skin group of one batch over the four corners.
    ModelVertexP pv[4] = {};
    // Vertex i stands at x = i and carries i as its first bone number, so the four differ in both
    // respects.
    for (int i = 0; i < 4; i++) {
        pv[i].pos[0] = (float)i;
        pv[i].bone[0] = (uint8_t)i;
    }
    uint16_t pidx[3] = { 0, 1, 2 };
    ModelSurface surf[1] = {};
    // One triangle, indices 0 to 2, over a span of four vertices. The palette has two entries: the
    // first stays 0 from the initialiser and the second is set to 1, which matches the two
    // segments of the model below.
    PrimitiveBatch batch {};
    batch.surface = surf;
    batch.count = 3;
    batch.span = 4;
    batch.paletteSize = 2;
    batch.palette[1] = 1;
    batch.indices = pidx;
    PrimitiveGroup group {};
    group.first = &batch;
    group.firstCount = 1;
    SkinBlock skin {};
    skin.groups = &group;
    skin.groupCount = 1;
    ModelSegment segs[2] = {};
    RenderModel lod {};
    lod.layoutFlags = GPM_LOD_SKINNED;
    lod.segmentCount = 2;
    lod.segments = segs;
    lod.surfaceCount = 1;
    lod.surfaces = surf;
    lod.skin = &skin;
    // This model is put together by hand from locals, header included, rather than by the builder:
    // the letters "GP" and kind 'P', the format numbers, four vertices and one level of detail.
    ModelResource skinned {};
    ModelHeader& sh = skinned.header;
    sh.magic[0] = 'G';
    sh.magic[1] = 'P';
    sh.kind = 'P';
    sh.format = GPM_FORMAT;
    sh.version = GPM_VERSION_MAX;
    sh.vertexCount = 4;
    sh.vertices = pv;
    sh.lodCount = 1;
    sh.lods[0] = &lod;
    ok = ok && gpm_WriteModel(&skinned, &b) == 0 && SaveBuffer(dir, "palette-skinned", &b);

    h.bindings = nullptr; // the arrays above are not the reader's to free
    h.lights = nullptr;
    h.stream = nullptr;
    h.occluders = nullptr;
    // Frees what the reader allocated in res. The skinned model needs no such call, since it is
    // made wholly of local arrays.
    gpm_FreeModel(&res);
    bytebuf_Release(&b);
    return ok;
}

// The other Save helpers end here. The error code of create_directories is not looked at: a folder
// that already exists is no error, and one that cannot be made shows up as a failed write. The
// result is that of the write.
static bool Save(const std::string& dir, const char* name, const void* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return tool_WriteFile(dir + "/" + name, data, size);
}

// The buffer goes to bytebuf_Release whether or not the write worked, so callers need not release
// it after a save. A caller that wants to save just part of a buffer uses Save instead, as
// AinSeeds does.
static bool SaveBuffer(const std::string& dir, const char* name, ByteBuffer* b)
{
    bool ok = Save(dir, name, bytebuf_GetData(b), (size_t)bytebuf_GetSize(b));
    bytebuf_Release(b);
    return ok;
}

// Saves by the string's size rather than up to a terminator, so texts with a 0 byte inside reach
// the file whole.
static bool SaveText(const std::string& dir, const char* name, const std::string& text)
{
    return Save(dir, name, text.data(), text.size());
}

// Datagrams for the framing target (a capacity byte, then the datagram) and
// message runs for the protocol target ({sender, u16 length, message}...,
// with 0xC0DEC0DE where the host's connection token goes).
static bool NetSeeds(const std::string& root)
{
    static const uint8_t kZero[16] = {};
    const uint32_t mark = 0xC0DEC0DEu;
    // One message buffer serves all the messages here. Each writer fills it anew and returns the
    // length, which has to be used before the next call.
    uint8_t m[NETMSG_ENUM_REPLY_SIZE], frame[512];
    bool ok = true;
    // Puts the capacity byte in front and frames the payload in the long or the short form. The
    // flags reach only the long form; the short framer has no place for them.
    auto framed
        = [&](const char* name, int capacityByte, const uint8_t* payload, int n, int longForm, int flags) {
              std::string bytes(1, (char)capacityByte);
              int size = longForm ? socket_FrameLong(payload, n, flags, frame, sizeof frame)
                                  : socket_FrameShort(payload, n, frame, sizeof frame);
              bytes.append((const char*)frame, (size_t)size);
              return SaveText(root + "/netframe_fuzz", name, bytes);
          };
    int n = netmsg_WriteConnect(m, sizeof m, kZero, 7, "pw");
    ok &= framed("hidden-crc-connect", 0, m, n, 0, 0);
    n = netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, 5, 0x10001);
    ok &= framed("short-remove", 0, m, n, 0, 0);
    // The text is exactly 40 characters and is passed with that length, so its terminator is not
    // part of the message.
    n = netmsg_WriteData(m, sizeof m, NETMSG_SERVER_DATA, 9, "game data of forty bytes, give or take..", 40);
    ok &= framed("long-data", 0, m, n, 1, 0);
    // The same message as the seed before, since m and n are unchanged, but in the short form and
    // with capacity byte 1 instead of 0.
    ok &= framed("small-destination", 1, m, n, 0, 0);
    const uint8_t runs[4] = { 200, 0, 3, 0x41 };
    ok &= framed("compressed", 0, runs, sizeof runs, 1, SOCKET_FLAG_COMPRESSED);

    std::string run;
    // Appends sender, length with the low byte first, then the message; a length of 300 is stored
    // as 44, 1. The calls below write the message inside the argument list, which is sound because
    // arguments are evaluated before the body runs.
    auto add = [&](int from, const uint8_t* msg, int length) {
        run.push_back((char)from);
        run.push_back((char)(length & 255));
        run.push_back((char)(length >> 8));
        run.append((const char*)msg, (size_t)length);
    };
    // The order makes a whole session for sender 0: connect, add a player, send data, remove the
    // player, disconnect. In the middle sender 1 sends data with the same token without having
    // connected.
    add(0, m, netmsg_WriteConnect(m, sizeof m, kZero, 7, "pw"));
    NetSockPlayerRec rec = {};
    str_Copy(rec.name, sizeof rec.name, "seed");
    add(0, m, netmsg_WriteAddPlayer(m, sizeof m, mark, 1, &rec, "cd", 2));
    add(0, m, netmsg_WriteData(m, sizeof m, NETMSG_CLIENT_DATA, mark, "ping", 4));
    add(1, m, netmsg_WriteData(m, sizeof m, NETMSG_CLIENT_DATA, mark, "fake", 4));
    add(0, m, netmsg_WriteTokenStatus(m, sizeof m, NETMSG_REMOVE_PLAYER, mark, 0x10001));
    add(0, m, netmsg_WriteWord(m, sizeof m, NETMSG_DISCONNECT, mark));
    ok &= SaveText(root + "/netsock_fuzz", "join-play-leave", run);
    run.clear();
    // Cleared first, so that everything behind the request in the full-sized message is zero. The
    // first message is the request padded to the size of a reply, the second the same request at
    // its natural length.
    memset(m, 0, sizeof m);
    netmsg_WriteEnumRequest(m, sizeof m, kZero);
    add(2, m, NETMSG_ENUM_REPLY_SIZE);
    add(2, m, netmsg_WriteEnumRequest(m, sizeof m, kZero));
    add(3, m, netmsg_WriteProbe(m, sizeof m, 0x7F000001u, 4000, 1));
    // Another sender connects with a password that differs from the "pw" of the run above.
    add(3, m, netmsg_WriteConnect(m, sizeof m, kZero, 8, "wrong"));
    ok &= SaveText(root + "/netsock_fuzz", "search-and-refusals", run);
    return ok;
}

static bool SaveBytes(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    return Save(dir, name, bytes.data(), bytes.size());
}

// Images from the game's writers and the D3DX layer's: a small pattern in
// each layout the readers take.
// The client's text and status handlers: a control byte (bit 0 host, bits
// 1-6 slot count, bit 7 a local body), then records {u8 id index, u16
// length, payload} as clmsgs_fuzz reads them.
// Zone messages as a client takes them: {control, records of {kind, u16
// length, payload}}: a take-over followed to its end on a joined client with
// a body, the owner change on the host, and a late joiner's owner list.
static bool ZoneSeeds(const std::string& root)
{
    const std::string dir = root + "/zonemsg_fuzz";
    // Kind, length with the low byte first, payload. Kinds 62, 63 and 5 below are passed with a
    // null payload and length 0, which appends nothing after the three leading bytes.
    auto record = [](std::string* out, uint8_t kind, const uint8_t* p, int32_t n) {
        out->push_back((char)kind);
        out->push_back((char)(n & 0xFF));
        out->push_back((char)(n >> 8));
        out->append((const char*)p, (size_t)n);
    };
    const uint16_t zone = DCB_FIRST_DITEM;
    // The control byte is 2 here and for the late joiner; the host run below uses 3, the same with
    // bit 0 set.
    std::string run(1, (char)2);
    uint8_t b[8];
    // Four progress messages count 0, 1, 2, 3 against a fixed 3, each followed by an empty record
    // of kind 62. The owner message after the loop names the same zone and the same number 6 as
    // these did.
    for (uint8_t count = 0; count <= 3; count++) {
        const ZoneProgressMsg m = { zone, 0, 6, count, 3 };
        record(&run, 0, b, zone_WriteProgress(&m, b, sizeof b));
        record(&run, 62, nullptr, 0);
    }
    const ObjectOwnerMsg o = { zone, 6 };
    record(&run, 1, b, zone_WriteOwner(&o, b, sizeof b));
    record(&run, 63, nullptr, 0);
    bool ok = Save(dir, "taken", run.data(), run.size());
    std::string host(1, (char)3);
    record(&host, 1, b, zone_WriteOwner(&o, b, sizeof b));
    // Two progress messages follow the owner change: one about another zone, three ids further on,
    // and one about the zone that has just changed hands, with a count of 0.
    const ZoneProgressMsg far = { (uint16_t)(zone + 3), 0, 7, 1, 10 }, near = { zone, 0, 6, 0, 0 };
    record(&host, 0, b, zone_WriteProgress(&far, b, sizeof b));
    record(&host, 0, b, zone_WriteProgress(&near, b, sizeof b));
    record(&host, 5, nullptr, 0);
    ok &= Save(dir, "host-switch", host.data(), host.size());
    std::string late(1, (char)2);
    // Entry i names the object zone + i and the number 5 + i, so the three entries run (0, zone,
    // 5), (1, zone + 1, 6), (2, zone + 2, 7).
    for (uint16_t i = 0; i < 3; i++) {
        const OwnerEntryMsg e = { i, (uint16_t)(zone + i), (uint8_t)(5 + i) };
        record(&late, 2, b, zone_WriteOwnerEntry(&e, b, sizeof b));
    }
    ok &= Save(dir, "owner-list", late.data(), late.size());
    return ok;
}

static bool ClientMsgSeeds(const std::string& root)
{
    const std::string dir = root + "/clmsgs_fuzz";
    // Takes the payload as a vector so the calls below can spell it as a brace list; the length is
    // taken from it and stored low byte first.
    auto record = [](std::vector<uint8_t>& out, uint8_t index, const std::vector<uint8_t>& payload) {
        out.push_back(index);
        out.push_back((uint8_t)payload.size());
        out.push_back((uint8_t)(payload.size() >> 8));
        out.insert(out.end(), payload.begin(), payload.end());
    };
    bool ok = true;
    // Indices into the target's list: 0 status, 1 text, 2 score list, 5 event,
    // 13 notice, 14 waypoint, 18 marker, 19 player info, 21 roster, 26 ping list.
    std::vector<uint8_t> talk = { 0x80 | (8 << 1) };
    // The control byte just placed in talk is 0x90: bit 7 for a local body and 8 in the slot
    // count, with the host bit clear.
    record(talk, 5, { 4, 1, 2, 0, 0, 0, 0 });
    record(talk, 5, { 46, 1, 255, 2, 0, 0, 0 });
    record(talk, 1, { 0, 'h', 7, '0', '0', 'i', 0 });
    record(talk, 13, { 1, 'A', 'n', 'n', 0, 2 });
    record(talk, 14, { 'W', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0 });
    ok &= SaveBytes(dir, "texts", talk);
    // Control byte 16: eight slots, no local body and not the host.
    std::vector<uint8_t> lists = { 8 << 1 };
    record(lists, 19, { 2, 55, 1, 'B', 'o', 0, 0, 'I', 0, 1, 0 });
    record(lists, 2, { 1, 1, 2, 1, 0, 5, 0, 6, 0, 0, 1, 0, 2, 0, 3, 4 });
    record(lists, 21, { 1, 2, 1, 0 });
    record(lists, 26, { 2, 100, 0 });
    record(lists, 18, { 5, 0, 1, 2, 1 });
    ok &= SaveBytes(dir, "lists", lists);
    // 30: a statistics piece holding a whole two-player record.
    std::vector<uint8_t> stats = { 0x80 | (8 << 1) };
    // Both rows fill two statistics values because fieldCount is 2. One of them is -1, so a
    // negative number passes through the record too.
    EndGameStats game {};
    game.fieldCount = 2;
    game.fields[0] = { 19, 1 };
    game.fields[1] = { 5, 0 };
    game.playerCount = 2;
    game.rows[0] = EndGamePlayerRow { 1, "Ann", 1, 6, {}, { 12, 75 } };
    game.rows[1] = EndGamePlayerRow { 2, "Bob", 2, 7, {}, { -1, 0 } };
    uint8_t bytes[GOSTATS_BUFFER];
    const int32_t size = gostats_Write(&game, bytes, (int32_t)sizeof bytes);
    // Four bytes go in front of the record: its size with the low byte first, then two zeros. The
    // whole record follows in this one piece.
    std::vector<uint8_t> piece = { (uint8_t)size, (uint8_t)(size >> 8), 0, 0 };
    // A failed write may leave size at zero or below, and then no record bytes are copied. The
    // test of size further down turns that into a failed seed.
    piece.insert(piece.end(), bytes, bytes + (size > 0 ? size : 0));
    record(stats, 30, piece);
    ok &= size > 0 && SaveBytes(dir, "stats-chunk", stats);
    // Control byte 0x89: the host bit, four slots and a local body.
    std::vector<uint8_t> status = { 0x81 | (4 << 1) };
    // The status payload has 27 bytes, zero except for the three set below.
    std::vector<uint8_t> s27(27, 0);
    s27[12] = 4;
    s27[17] = 5;
    s27[18] = 0x83;
    record(status, 0, s27);
    record(status, 4, { 2, 0, 0, 0, 0, 1, 255, 'n', 0, 's', 0, 1 });
    ok &= SaveBytes(dir, "status-on-host", status);
    return ok;
}

// The game-over statistics: records as the server writes them, and the
// statistics file the game writes from one.
static bool StatsSeeds(const std::string& root)
{
    EndGameStats s {};
    s.winner = 1;
    s.blueScore = 10;
    s.redScore = -2;
    s.fieldCount = 3;
    s.fields[0] = { 19, 1 };
    s.fields[1] = { 3, 1 };
    s.fields[2] = { 5, 0 };
    s.playerCount = 3;
    // fieldCount is 3, so the last list of each row holds three numbers. Rows differ on purpose:
    // the first fills its other list, the rest leave it zero, and negative numbers occur in the
    // last two.
    s.rows[0] = EndGamePlayerRow { 1, "Ann", 1, 6, { 5, 1, 2, 3, 4, 5, 6 }, { 12, 3, 75 } };
    s.rows[1] = EndGamePlayerRow { 2, "Sgt Bob", 2, 7, {}, { 3, -1, 0 } };
    s.rows[2] = EndGamePlayerRow { 3, "Cy", 1, 8, {}, { -2, 0, 125 } };
    s.teamRowCount = 3;
    // The totals repeat the two team scores set above, 10 and -2. teamRowCount is 3 because the
    // rows are 0, 1 and 2, with row 0 left at zero.
    s.teamTotals[1][0] = 10;
    s.teamTotals[2][0] = -2;
    uint8_t record[GOSTATS_BUFFER];
    const int32_t n = gostats_Write(&s, record, (int32_t)sizeof record);
    bool ok = n > 0 && Save(root + "/gostats_fuzz", "team-game", record, (size_t)n);
    // Static keeps the 64 KB off the stack.
    static char text[65536];
    const StatsDate date { 12, 17, 2026, 1, 5, 9 };
    // Formats the same statistics structure that was packed above, so the text file and the binary
    // record describe one game.
    const int32_t len = statsfile_Format(&s, 1, 1, &date, text, sizeof text);
    ok &= len > 0 && Save(root + "/statsfile_fuzz", "written-by-the-game.txt", text, (size_t)len);
    return ok;
}

static bool ImageSeeds(const std::string& root)
{
    // main does not call tool_Init, so it is done here, ahead of the tool_GamePath calls below.
    bool ok = tool_Init();
    uint32_t px[6 * 4];
    // The pattern makes neighbours differ in all three colours: red rises by 10 a pixel, green
    // steps through 0, 0x40, 0x80, and blue switches between 0 and 0xFF. Pixel 1 is 0xFF0A40FF;
    // red ends at 230, so it stays within its byte.
    for (int i = 0; i < 24; i++)
        px[i] = 0xFF000000u | (uint32_t)(i * 10) << 16 | (uint32_t)(i % 3) * 0x40u << 8
            | (uint32_t)(i & 1) * 0xFFu;
    // The one pixel that is not fully opaque, put there so that formats with an alpha channel have
    // something to keep in it.
    px[5] = 0x80FFFFFF;
    std::vector<uint8_t> b;

    std::string pcx = root + "/pcx_fuzz";
    std::error_code ec;
    // pcx_Write and pcx_WritePal8 open their files themselves instead of going through Save, so
    // the folder has to be made here.
    std::filesystem::create_directories(pcx, ec);
    std::string game = tool_GamePath((pcx + "/rgb.pcx").c_str());
    ImageBuffer img = {};
    // 5 x 4 takes the first 20 of the 24 pixels. An odd width suits a format that pads its rows.
    ok &= !game.empty() && tex_AllocImage(&img, 5, 4) == 0;
    if (img.pixels) {
        for (int i = 0; i < 20; i++)
            img.pixels[i] = px[i];
        ok &= pcx_Write(&img, game.c_str()) == 0;
        tex_FreeImage(&img);
    }
    // Rows of five: single values, four times 200 and a 7, then a row of 9s. PCX marks a run by
    // the two top bits, and 200 (0xC8) has both set, so it can be stored only behind a run count.
    // The BMP seeds use these indices again.
    uint8_t idx[5 * 3] = { 0, 1, 2, 3, 4, 200, 200, 200, 200, 7, 9, 9, 9, 9, 9 };
    uint32_t pal[256];
    // Entry 2 is 0x020406. From entry 86 on three times the index passes 255 and carries into the
    // byte above, which is harmless in a test palette.
    for (uint32_t i = 0; i < 256; i++)
        pal[i] = i * 0x010203u;
    PalImage p = {};
    p.width = 5;
    p.height = 3;
    p.pixels = idx;
    p.palette = pal;
    ok &= pcx_WritePal8(&p, tool_GamePath((pcx + "/pal8.pcx").c_str()).c_str()) == 0;

    std::string tga = root + "/tga_fuzz";
    // Four files, from "t24.tga" to "t32-rle.tga". The alpha argument is set for 32 bits alone, as
    // 24-bit pixels have no room for it.
    for (int bits : { 24, 32 })
        for (int rle : { 0, 1 }) {
            std::string name = "t" + std::to_string(bits) + (rle ? "-rle" : "") + ".tga";
            ok &= dximg_WriteTga(px, 6, 4, bits, bits == 32, rle, &b) == 0 && SaveBytes(tga, name.c_str(), b);
        }
    // Colour-mapped and grey, by hand: header, two 24-bit map entries, indices.
    const uint8_t mapped[]
        = { 0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 1, 0 };
    // 26 bytes: an 18-byte header for a 2 x 1 picture with 8-bit indices, six bytes of colour map,
    // and the indices 1 and 0.
    ok &= Save(tga, "mapped.tga", mapped, sizeof mapped);
    // Type 11 is run-length grey. After the 18 header bytes comes one run packet: 0x82 means 2 + 1
    // = 3 pixels, all of value 0x40, which fills the 3 x 1 picture.
    const uint8_t grey[] = { 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20, 0x82, 0x40 };
    ok &= Save(tga, "grey-rle.tga", grey, sizeof grey);
    // The particle system's own TGA image reads the same files.
    std::error_code tgaErr;
    std::filesystem::create_directories(root + "/parttga_fuzz", tgaErr);
    // Copies whatever the TGA folder holds, so it has to come after the saves above. Overwriting
    // lets the tool run again over an existing corpus.
    for (const auto& e : std::filesystem::directory_iterator(tga, tgaErr))
        std::filesystem::copy_file(e.path(), root + "/parttga_fuzz/" + e.path().filename().string(),
            std::filesystem::copy_options::overwrite_existing, tgaErr);
    ok &= !tgaErr;

    std::string dds = root + "/dds_fuzz";
    // The picture is 6 x 4 while DXT blocks are 4 x 4, so the right-hand block of the compressed
    // formats is only half covered.
    const D3DFORMAT formats[]
        = { D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_L8 };
    for (D3DFORMAT f : formats) {
        DxImage d;
        std::string name = std::string(dximg_FormatName(f)) + ".dds";
        ok &= dximg_FromPixels(px, 6, 4, f, 0, &d) == 0 && dximg_WriteDds(d, &b) == 0
            && SaveBytes(dds, name.c_str(), b);
    }
    DxImage cube;
    // Cube faces have to be square, so the first 16 pixels are taken as 4 x 4 here.
    ok &= dximg_FromPixels(px, 4, 4, D3DFMT_A8R8G8B8, 1, &cube) == 0;
    cube.faces = 6;
    // Repeats the first face's data for the other five. The data count has to agree with the face
    // count set just above.
    cube.data.resize(6, cube.data[0]);
    ok &= dximg_WriteDds(cube, &b) == 0 && SaveBytes(dds, "cube.dds", b);

    std::string lib = root + "/pngjpeg_fuzz";
    ok &= dximg_WritePng(px, 6, 4, &b) == 0 && SaveBytes(lib, "rgba.png", b);
    ok &= dximg_WriteJpeg(px, 6, 4, 90, &b) == 0 && SaveBytes(lib, "rgb.jpg", b);

    std::string bmp = root + "/bmp_fuzz";
    // Five wide is awkward at every depth, because BMP rows are padded to four bytes: at 24 bits a
    // row is 15 bytes and one of padding, at 8 bits five and three. The last flag is set for 8
    // bits only. The writer gets both the colours and the indices with their palette.
    for (int bits : { 1, 4, 8, 24, 32 }) {
        std::string name = "b" + std::to_string(bits) + ".bmp";
        ok &= dximg_WriteBmp(px, idx, pal, 5, 3, bits, bits == 8, &b) == 0 && SaveBytes(bmp, name.c_str(), b);
    }
    return ok;
}

// Events sections (events with shared runs, area triggers and actions, a
// quorum of "dead" triggers, an empty section) and dialog files (two
// dialogs with pauses and a missing clip, no dialogs, id definitions only).
static bool MissionSeeds(const std::string& root)
{
    if (!tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) return false;
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = true;
    // Fields come in the order flags, first trigger, trigger count, first action, action count,
    // delay, repeat interval. Triggers and actions are given as runs into the shared arrays, not
    // as copies.
    auto ev = [](uint8_t flags, uint32_t t, int8_t nt, uint32_t a, int8_t na, int16_t delay, int16_t repeat) {
        MissionEvent e = {};
        e.flags = flags;
        e.firstTrigger = t;
        e.triggerCount = nt;
        e.firstAction = a;
        e.actionCount = na;
        e.delay = delay;
        e.repeatInterval = repeat;
        return e;
    };
    auto tr = [](int32_t type, int32_t sub, int32_t a1, int32_t a2, uint8_t flags) {
        EventTrigger t = {};
        t.type = type;
        t.subType = sub;
        t.arg1 = a1;
        t.arg2 = a2;
        t.flags = flags;
        return t;
    };
    // The first two events use the same triggers 0 to 2, and their action runs, 0 to 1 and 1 to 2,
    // overlap in action 1. The third has trigger 3 and action 3 to itself, and the last has
    // neither. A reader must therefore not assume that each entry belongs to one event.
    const MissionEvent events[] = { ev(EVENT_REPEAT, 0, 3, 0, 2, 0, 64), ev(0, 0, 3, 1, 2, 100, 0),
        ev(EVENT_START_PASS, 3, 1, 3, 1, 0, 0), ev(EVENT_END_PASS, 0, 0, 0, 0, 0, 0) };
    const EventTrigger triggers[]
        = { tr(1, 10, 4, 1, TRIG_OR), tr(4, 1, 0, 0, TRIG_NEGATE), tr(7, 19, 0, 0, 0), tr(3, 0, 0, 0, 0) };
    const EventAction actions[] = { { 0, 5, 4, 0, 0, 0, 0, 0 }, { 0, 12, 5, 2, 1, 0, 0, 0 },
        { 0, 14, 0, 1, 0, 0, 0, 0 }, { 0, 34, 0, 0, 0, 0, 0, 0 } };
    ok &= event_WriteSection(&b, events, 4, triggers, 4, actions, 4) == 0
        && SaveBuffer(root + "/events_fuzz", "shared-runs", &b);
    // Seven triggers alike but for arg1, which runs from 1 to 7. The single event below takes them
    // all as one run.
    EventTrigger dead[7];
    for (int i = 0; i < 7; i++)
        dead[i] = tr(2, 4, i + 1, 0, 0);
    const MissionEvent quorum = ev(0, 0, 7, 0, 1, 0, 0);
    ok &= event_WriteSection(&b, &quorum, 1, dead, 7, actions, 1) == 0
        && SaveBuffer(root + "/events_fuzz", "quorum", &b);
    // Null arrays go with counts of 0 here, giving a section that is nothing but its fixed part.
    ok &= event_WriteSection(&b, nullptr, 0, nullptr, 0, nullptr, 0) == 0
        && SaveBuffer(root + "/events_fuzz", "empty", &b);

    const DlgSourceLine a[]
        = { { "a1", "radio_1", 0, 5, { 0, 0, 0 } }, { "missing", "radio_2", 1, 0, { 1, 2, 3 } } };
    const DlgSourceLine c[] = { { "c1", "c_7", 0, 0, { 0, 0, 0 } } };
    // The line counts have to match the arrays above; the third dialog has no lines and a null
    // pointer.
    const DlgSourceDialog dialogs[] = { { "dlg001", a, 2 }, { "dlg002", c, 1 }, { "dlg003", nullptr, 0 } };
    ok &= dlg_WriteFile(&b, dialogs, 3, 0) == 0 && SaveBuffer(root + "/dlg_fuzz", "three-dialogs", &b);
    ok &= dlg_WriteFile(&b, nullptr, 0, 0) == 0 && SaveBuffer(root + "/dlg_fuzz", "no-dialogs", &b);
    // Passes "dlg002" alone, and 2 in the last argument where the two calls above pass 0.
    ok &= dlg_WriteFile(&b, dialogs + 1, 1, 2) == 0 && SaveBuffer(root + "/dlg_fuzz", "id-definitions", &b);
    return ok;
}

// Action blocks, "ammo.def" (plain and scrambled), bones files and
// AI vehicle definitions: a helicopter's as the writer gives it, plain and
// keyed, and the reader's odd corners (keys before the type, a type change
// in the middle, flag words past the limit, values far out of range).
static bool AipSeeds(const std::string& root)
{
    bool ok = true;
    std::string heli = "type HELO\r\ndefault_state HELO_FOLLOWWP\r\nview_fov 140\r\npatrol_speed 150\r\n"
                       "primary_weap rifle\r\nprimary_flags WEAPON_TURRET WEAPON_FAST\r\nhunt_flags MAINTAIN_SPEED\r\n"
                       "patrol_altitude 40\r\nmin_agl 10\r\nturn_rate 30\r\nCOMBAT_FLAGS COUNTER ATEAM\r\n";
    // The parser takes a writable buffer, so the text is copied. A 0 is added behind it, and the
    // length passed on does not count it.
    std::vector<char> text(heli.begin(), heli.end());
    text.push_back(0);
    AiDef d;
    // The definition is parsed and then written again, so the seed has the writer's own layout and
    // not the layout of the text above.
    aiveh_ReadDefText(&d, "seed.aip", text.data(), heli.size(), 0);
    ByteBuffer b;
    bytebuf_Init(&b);
    ok &= aiveh_WriteDef(&d, &b) == 0 && SaveBuffer(root + "/aip_fuzz", "helo-written", &b);
    // Numbers no 32-bit field can hold (1e300, 99999999999) stand beside nan and a negative skill.
    // The type changes from GROUND to HELO to ORGANIC on the way, so keys read earlier belong to a
    // type that no longer applies.
    const std::string ground = "rank 9\r\ntype GROUND\r\nsubtype BOAT\r\npatrol_speed 1e300\r\nview_fov nan\r\n"
                               "turn_rate 99999999999\r\naim_skill -7\r\nEVADE_FLAGS FLEE ATEAM X Y Z\r\n"
                               "type HELO\r\nsubtype PLANE\r\ndefault_state STATE_END_OF_LIST\r\ntype ORGANIC\r\nrank 3\r\n";
    ok &= SaveText(root + "/aip_fuzz", "odd-ground", ground);
    bytebuf_Init(&b);
    // The same odd text once more, scrambled with the key for AI definitions, so the decoding path
    // meets those corners as well.
    ok &= cfg_BuildKeyedDef(ground.data(), ground.size(), DEFKEY_AIDEF, &b) == 0
        && SaveBuffer(root + "/aip_fuzz", "odd-keyed", &b);
    return ok;
}

// animation maps (plain and scrambled; the clip names are the fuzz target's).
static bool WeaponAnimSeeds(const std::string& root)
{
    bool ok = true;
    // The second and third actions show up without an "end" before the next begins, "fire" is
    // defined twice, and one function name and one sound set ending are made up.
    ok &= SaveText(root + "/action_fuzz", "blocks",
        "action fire\nfunction wpn_std_null 1 300 7\nsoundset FIRE\nsoundsetend nope\nparticle flash\n"
        "particleuserpoint MUZZLE\nctrlreg TALK\nctrlreginc 16384\ndelay auto\ndelaystart 3\nend\n"
        "action two\naction three\nfunction unknown\nend\naction fire\nctrlreg HELO_ROTOR\nend\n");
    // The effects rows vary in length and repeat a surface, "metal". The last two ammo blocks are
    // left open: "open" runs into "next", and "next" into the end of the file. The same text is
    // saved plain and then keyed.
    const std::string ammo
        = "debug\r\nammo default\r\nvelocity 900\r\nmax_age 2\r\nbullet_mass 0.2\r\n"
          "effects_table\r\ndirt sparks HIT 0\r\nobj none none 0\r\nend\r\nend\r\n"
          "ammo rocket\r\nflag shotgun\r\nkztype rounds_kz_C4\r\nkz_pieslice 91\r\n"
          "light_impact 2 255 0 0 1\r\nturnrate_maxpit 90\r\neffects_table\r\n"
          "zip none HIT 0\r\nmove sparks none 0\r\nmetal sparks HIT 1\r\nmetal x y z\r\nend\r\n"
          "end\r\nammo open\r\nammo next\r\n";
    ok &= SaveText(root + "/ammodef_fuzz", "plain", ammo);
    ByteBuffer b;
    bytebuf_Init(&b);
    ok &= cfg_BuildKeyedDef(ammo.data(), ammo.size(), DEFKEY_AMMO, &b) == 0
        && SaveBuffer(root + "/ammodef_fuzz", "keyed", &b);

    // Turns about the z axis by 0, 45 and 90 degrees: the sine and cosine of half of 45 are 0.3827
    // and 0.9239.
    Quat keys[3] = { { 0, 0, 0, 1 }, { 0, 0, 0.3827f, 0.9239f }, { 0, 0, 0.7071f, 0.7071f } };
    uint16_t lengths[2] = { 1, 3 };
    // The bones overlap in the shared arrays. "hip" has two keys, with lengths 1 and 3; "arm" has
    // one, starting from the second length and the second key. Changing those entries changes both
    // bones.
    BonesSourceBone bones[2] = { { "hip", 0, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 2, lengths, keys },
        { "arm", 3, { 0, 1, 0, -1, 0, 0, 0, 0, 1 }, 1, lengths + 1, keys + 1 } };
    // 30 values from 0 to 7.25 in steps of a quarter, which a float holds exactly, so nothing is
    // lost to rounding.
    float moves[5 * 2 * 3] = {};
    for (int i = 0; i < 30; i++)
        moves[i] = (float)i * 0.25f;
    RootMotionKey rootKeys[4]
        = { { 0, 0, 0, 1, 2, 0x20 }, { 1, 0, 0, 1, 2, 0 }, { 2, 0, 0, 1, 2, 0x40 }, { 3, 0, 0, 1, 2, 0 } };
    FrameTag tags[1] = { { 7, 0x50 } };
    BonesSource full = { 30, 4, BAD_LOOP | BAD_TRANSLATIONS, 2, bones, moves, 2, rootKeys, 1, tags };
    ok &= bonefile_Write(&full, &b) == 0 && SaveBuffer(root + "/bonefile_fuzz", "two-bones-moving", &b);
    // The small counterpart: one bone and one frame, with null arrays and zero counts for the
    // movements, root keys and tags.
    BonesSource still = { 62, 1, 0, 1, bones, nullptr, 0, nullptr, 0, nullptr };
    ok &= bonefile_Write(&still, &b) == 0 && SaveBuffer(root + "/bonefile_fuzz", "one-frame", &b);

    const char* reset[] = { "a.bad" };
    const char* idle[] = { "a", "b.3di", "a.bad" };
    const char* attack[] = { "b", "missing" };
    // The number at the end of each line has to equal the length of its name list. One list serves
    // three lines, and the last line uses an animation name that is made up.
    AdmSourceLine lines[] = { { "anim_reset", reset, 1 }, { "anim_idle", idle, 3 },
        { "anim_attack", attack, 2 }, { "anim_wpn_fire", reset, 1 }, { "anim_bogus", reset, 1 } };
    ok &= anim_WriteAdm(lines, 5, 0, &b) == 0 && SaveBuffer(root + "/animmap_fuzz", "plain", &b);
    ok &= anim_WriteAdm(lines, 5, DEFKEY_ANIMMAP, &b) == 0 && SaveBuffer(root + "/animmap_fuzz", "keyed", &b);
    // Has no "anim_reset" line, names "anim_idle" twice, and puts one comment behind values and
    // another on a line of its own.
    ok &= SaveText(
        root + "/animmap_fuzz", "no-reset", "anim_idle a b /comment a\r\n// note\r\nanim_idle b\r\n");
    return ok;
}

// Settings and pilot files: the defaults as the game writes them, one file
// full of values the reader must bound, and pilot files cut short or of
// another version.
static bool SettingsSeeds(const std::string& root, ByteBuffer* b)
{
    bool ok = true;
    std::string cfg = root + "/cfgfile_fuzz";
    // The defaults go into the global GameSettings, which the next line formats, so the order
    // matters.
    cfgfile_SetDefaults();
    ok &= cfgfile_Format(&GameSettings, b) == 0 && SaveBuffer(cfg, "defaults", b);
    // Each line tries a bound in its own way: too many players, negative numbers, nan for gamma,
    // an empty name, and a server message of 200 characters.
    ok &= SaveText(cfg, "out-of-range",
        "// DISPLAY\nversion = 8\nmaxplayers = 99\nzqisptype = -1\nlanmode = 3\nstartdelay = -2\n"
        "gamma = nan\ngame_res = 11\nhw3d_res800x600 = 1\nAVAIL_WPN_AT4 = 2\n"
        "game_name = \"\"\nservermsg = \""
            + std::string(200, 'm') + "\"\nwindowed=1\n");
    ok &= SaveText(cfg, "old-version", "version = 7\nplayer_index = 3\n");
    std::string plr = root + "/profile_fuzz";
    // The pilots are module state as well; they have to be initialised before profile_Format
    // writes them out.
    profile_InitPilots();
    ok &= profile_Format(b) == 0 && SaveBuffer(plr, "defaults", b);
    std::string whole((const char*)bytebuf_GetData(b), (size_t)bytebuf_GetSize(b));
    ok &= SaveText(plr, "short", whole.substr(0, 16 + 25948 + 100));
    std::string old = whole.substr(0, 64);
    old[7] = '2';
    ok &= SaveText(plr, "version-0132", old);
    return ok;
}

// FNT0: a one-page font of 8 x 12 glyph cells with a pattern on its page,
// and the same cut after its glyph records.
static bool FontSeeds(const std::string& dir)
{
    GFont* f = gfont_Create();
    f->pageCount = 1;
    f->spacing = 1;
    // 32 cells of 8 pixels fill a row 256 wide, and rows are 12 high. Glyph 33, the letter A since
    // the table starts at code 32, gets x 8 and y 12. The rectangle is 7 x 11, which leaves a
    // pixel free between neighbours. Division by 256 turns pixels into page fractions.
    for (int i = 0; i < GFONT_GLYPHS; i++) {
        const float x = (float)(i % 32) * 8, y = (float)(i / 32) * 12;
        f->glyphs[i] = GlyphRecord { 0, x / 256, y / 256, (x + 7) / 256, (y + 11) / 256 };
    }
    // Attached to the font as a loaded page and not deleted here; gfont_ReleasePages is called on
    // the font before it is destroyed.
    f->loadedPages[0] = new uint32_t[GFONT_PAGE_SIDE * GFONT_PAGE_SIDE];
    // 7k divides by 5 exactly when k does, so every fifth pixel is opaque white and the rest white
    // with alpha 0.
    for (int k = 0; k < GFONT_PAGE_SIDE * GFONT_PAGE_SIDE; k++)
        f->loadedPages[0][k] = (k * 7) % 5 == 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    std::vector<uint8_t> b(gfont_FntBytes(1));
    bool ok = gfont_WriteFnt(f, 800, b.data(), b.size()) == (int64_t)b.size();
    ok &= ok && Save(dir, "one-page.fnt", b.data(), b.size());
    // Stops at the offset where the pages begin: header and glyph records are complete, and the
    // page they promise is absent.
    ok &= ok && Save(dir, "glyphs-only.fnt", b.data(), FNT0_PAGES_OFFSET);
    gfont_ReleasePages(f);
    gfont_Destroy(f);
    return ok;
}

// Text-box seeds: 8 bytes of box (width / 2 + 8, height, scale, align,
// skip lines, indents, two spare) and the text.
static bool TextBoxSeeds(const std::string& dir)
{
    // By the rule above, a first byte of 58 stands for a width of (58 - 8) * 2 = 100; 108 gives
    // 200, 10 gives 4 and 200 gives 384. The texts mix the three kinds of line end, and the last
    // two bring a word too long for its box and a tag that is not closed.
    const struct
    {
        const char* name;
        uint8_t box[8];
        const char* text;
    } seeds[] = {
        { "paged.box", { 58, 40, 3, 0, 0, 1, 0, 0 }, "L1\rL2\r\nL3\n\nL4 with a few words to wrap\rL5" },
        { "centred.box", { 108, 0, 3, 4, 2, 3, 0, 0 }, "<c00FF00>Green <b>bold</b>\r<co>back\ttab" },
        { "narrow.box", { 10, 30, 1, 5, 0, 2, 0, 0 }, "Averyveryverylongwordwithoutablank and <t40>more" },
        { "tags.box", { 200, 100, 7, 7, 255, 0, 0, 0 }, "<c00FF00>\r<unclosed \r\n\r\n< >" },
    };
    bool ok = true;
    for (const auto& s : seeds) {
        // Built with an explicit size because the box bytes contain zeros. The text follows
        // without its terminator.
        std::string bytes((const char*)s.box, sizeof s.box);
        bytes += s.text;
        ok &= Save(dir, s.name, bytes.data(), bytes.size());
    }
    return ok;
}

// Script sources, code files compiled from them and packed match information.
static bool ScriptSeeds(const std::string& root)
{
    const std::pair<const char*, std::string> sources[] = {
        { "rule", "IF true V1 AND NOT eq G2 5 THEN\r\n  set V2 5 ; five\r\nELSE\r\n  inc V3\r\nENDIF\r\n" },
        { "timing",
            "IF elapse 3 THEN text \"tick\" ENDIF\nIF chain 2 THEN report# 1 V1 ENDIF\n"
            "IF link -1 0 OR random 4 THEN set V9 RND ENDIF\n" },
        // A 0 byte splits the fuzz input into "game.wac" and the mission's.
        { "two-files", std::string("IF ontick 0 THEN inc G1 ENDIF\0IF never THEN kill ENDIF ENDIF", 60) },
    };
    bool ok = true;
    ByteBuffer b;
    bytebuf_Init(&b);
    // Each source is saved as it is, then compiled and its code saved under the same name. The
    // third text needs its explicit length of 60: 29 characters, the 0 byte, then 30 more. Without
    // it the string would end at the 0.
    for (const auto& [name, text] : sources) {
        ok &= SaveText(root + "/wacsource_fuzz", name, text);
        // The compiler keeps its state between calls, so it is reset for each source; the cursor
        // starts from 0 again too.
        wac_ResetCompiler();
        int32_t cursor = 0;
        wac_Compile("m.wac", &cursor, WAC_CODE_LIMIT, text.data(), (int32_t)text.size());
        // The cursor that wac_Compile moved along tells where the code ends, so finishing comes
        // after compiling and before writing.
        wac_FinishCode(cursor);
        wac_WriteCode(&b);
        ok &= SaveBuffer(root + "/waccode_fuzz", name, &b);
        // SaveBuffer has released the buffer, so it is initialised again for the next source.
        bytebuf_Init(&b);
    }
    MatchInfo m {};
    m.valid = 1;
    str_Copy(m.serverName, sizeof m.serverName, "Hilltop");
    str_Copy(m.missionName, sizeof m.missionName, "Harbour");
    m.gameType = 7;
    m.maxPlayers = 16;
    m.elapsed = 123456;
    // The values run -10, -5, 0, 5 and so on, so negative numbers and a zero are among those
    // packed.
    for (int32_t i = 0; i < SCORE_VARS; i++)
        m.vars[i] = i * 5 - 10;
    m.conditionCount = 2;
    m.conditions[0] = MatchEndCondition { 7, 3 };
    m.conditions[1] = MatchEndCondition { 8, 20 };
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    ok &= match_Pack(&m, buf, sizeof buf, &n) == 0 && Save(root + "/matchinfo_fuzz", "ctf", buf, n);
    // Packs the same match again with no end conditions and an empty server name; the other fields
    // stay as they were.
    m.conditionCount = 0;
    m.serverName[0] = 0;
    ok &= match_Pack(&m, buf, sizeof buf, &n) == 0 && Save(root + "/matchinfo_fuzz", "no-conditions", buf, n);
    static ScoreRulesBlock rules[GAME_TYPES];
    score_SetDefaults(rules);
    // Formatted twice: the first call, without a buffer, gives the length, and the second fills a
    // string one byte longer to leave room for the terminator. The resize then trims it to the
    // text itself.
    std::string ini((size_t)score_FormatText(rules, nullptr, 0) + 1, '\0');
    ini.resize((size_t)score_FormatText(rules, ini.data(), (int32_t)ini.size()));
    ok &= SaveText(root + "/scoreini_fuzz", "defaults", ini);
    ok &= SaveText(root + "/scoreini_fuzz", "overrides",
        "VERSION 20\r\ngametype \"tdm\"\r\nFIELD NUMDEATHS 3\r\nVAR \"ENEMYKILL\" -7\r\n"
        "GAMETYPE \"NONE\"\nVAR DIED 1\n / VAR DIED 2\n");
    return ok;
}

// A definition file's text as "plain" and, scrambled with the key, as "keyed".
static bool SavePlainAndKeyed(const std::string& dir, const std::string& text, uint32_t key)
{
    bool ok = SaveText(dir, "plain", text);
    ByteBuffer b;
    bytebuf_Init(&b);
    // Either half failing makes the result false, but a failed plain file does not keep the keyed
    // one from being tried.
    ok &= cfg_BuildKeyedDef(text.data(), text.size(), key, &b) == 0 && SaveBuffer(dir, "keyed", &b);
    // When the keyed build fails, the && skips SaveBuffer and with it the release there, so the
    // buffer is released here as well.
    bytebuf_Release(&b);
    return ok;
}

// "weapon.def": a whole weapon with an action block, a weapon defined twice,
// out-of-range values, a weapon left open, plain and keyed.
static bool WeaponDefSeeds(const std::string& root)
{
    // The second weapon's name differs from the first only in case. Rank 18 and category -1 are
    // its odd values, and the last weapon ends the file inside an open action.
    const std::string text
        = "ammoclass_max_carry CLASS_556MM 300\r\n"
          "weapon RIFLE\r\ncategory 3\r\nrank 0\r\nclipsize 30\r\nstartrounds 90\r\n"
          "classrounds medic 60\r\nammoclass CLASS_556MM 1\r\nclipslot 2\r\nflags Auto\r\n"
          "flags Scoped\r\nscope_max_zero 8 100\r\nscope_max_mag 6\r\npos 0 10 -5 90 0 0\r\n"
          "tpos 1 2 3\r\nsights x.tga 0 0 64 64 add slide 3\r\ngfx1 none.3di nocheckdepth\r\n"
          "action fire\r\ndelay 3\r\nsoundset FIRE\r\nanim anim_wpn_fire\r\nend\r\n"
          "action recoil\r\ndelaystart auto\r\nend\r\nend\r\n"
          "weapon rifle\r\nrank 18\r\ncategory -1\r\nend\r\n"
          "weapon OPEN\r\naction idle\r\n";
    return SavePlainAndKeyed(root + "/weapondef_fuzz", text, DEFKEY_WEAPON);
}

// Cinematic files: every block kind with the header keys, plain and keyed
// (LF line ends, as a hand-written file has them), and one of edges: a
// teletype typing a long text, a start at the top of the 32 bits, an image
// fade whose pause outlasts it, a flight shaken round an object, and the
// MOVEOBJECT block that ends the file.
static bool CineSeeds(const std::string& root)
{
    const std::string dir = root + "/cinefile_fuzz";
    // The two camera moves overlap: the first runs from tick 48 to 448, the second starts at 440.
    // The EDITFADE between the two cameras covers 400 to 420. Number lists come both with commas
    // and with plain blanks.
    const std::string text
        = "// opening\nPRIMARYCAMERA_INDEX CAMERA1\nBACKUP_DIR x\n"
          "BEGIN IMAGEFADE\n\tTICKS_START 0\n\tTICKS_DURATION 62\n\tFADETYPE FADEOUT\n\tFADESOURCE RGB\n"
          "\tRGB 0, 0, 0\nEND\n"
          "BEGIN LETTERBOX\n\tTICKS_DURATION 62\n\tFADETYPE FADEIN\nEND\n"
          "BEGIN MOVECAMERA\n\tTICKS_START 48\n\tTICKS_DURATION 400\n\tCINDEX CAMERA1\n"
          "\tCBEGIN 30.0, 10.0, 85.0, 195, -20, 0\n\tCEND -120.0, -30.0, 70.0, 180, -25, 0\n"
          "\tCURVE_TYPE 3\n\tCURVE_PARAM 0.5\nEND\n"
          "BEGIN MOVECAMERA\n\tTICKS_START 440\n\tTICKS_DURATION 400\n\tCINDEX CAMERA2\n"
          "\tCBEGIN -150 -85 46 0 0 0\n\tCEND -150 -5 46 0 0 0\n"
          "\tCBEGIN_COM 1, 502, 0, 0, 5, 2, 502, 0, 0, 0, 0, 0, 0\n\tFOV 5242880\nEND\n"
          "BEGIN EDITFADE\n\tTICKS_START 400\n\tTICKS_DURATION 20\n\tCINDEX_BEGIN CAMERA1\n"
          "\tCINDEX_END CAMERA2\nEND\n"
          "BEGIN TEXTFADE\n\tFLAGS RENDER_LAST\n\tTICKS_START 30\n\tTICKS_DURATION 220\n\tTTID TITLE\n"
          "\tTEXT_POINT 0 300\n\tTEXT_DIMENSION 1024 100\n\tFONTINDEX -1\n\tFADEIN_TICKS 40\n"
          "\tFADEOUT_TICKS 40\nEND\n"
          "BEGIN TELETYPE\n\tTICKS_START 460\n\tTTID RADIO\n\tTEXT_POINT 64 560\n\tFONTINDEX 0\nEND\n"
          "BEGIN CHAPTERMARKER\n\tTICKS_START 100\nEND\n";
    bool ok = SavePlainAndKeyed(dir, text, DEFKEY_CINEMATIC);
    // 2147483647 is the largest signed 32-bit number, so a start there plus a positive duration no
    // longer fits. The LETTERBOX after MOVEOBJECT lies behind the block that ends the file. These
    // lines end in CR LF, unlike those of the text above.
    ok &= SaveText(dir, "edges",
        "EDITOR_FLAGS Show_Ticks Use_System_Events\r\nBEGIN TELETYPE\r\n TTID LONG\r\n TICKS_START -5\r\nEND\r\n"
        "BEGIN CHAPTERMARKER\r\n TICKS_START 2147483647\r\nEND\r\n"
        "BEGIN IMAGEFADE\r\n FADETYPE FADEIN\r\n PAUSETICKS 99\r\n TICKS_DURATION 10\r\nEND\r\n"
        "BEGIN MOVECAMERA\r\n CBEGIN_COM 1 5 1 2 3 3 0 10 20 30 1 2 3\r\nEND\r\n"
        "BEGIN MOVEOBJECT\r\nEND\r\nBEGIN LETTERBOX\r\nEND\r\n");
    return ok;
}

// The HUD: a layout with every kind of key (plain and keyed), a model file,
// and save blocks from the writer with their directory entries in front.
static bool HudSeeds(const std::string& root)
{
    // Key names come in upper, lower and mixed case, and HUDSTANCE appears with two different
    // first numbers.
    const std::string layout = "// layout\r\nHUDSPINMAPX1 872\r\nHUDWIPX 850 738\r\nbasealphavalue 40\r\n"
                               "alphafadetime 1.5\r\nstancecolor_bad 255 0 0\r\nHUDSTANCE 2 20 560 H_prone.tga\r\n"
                               "HUDSTANCE 9 1 1 x.tga\r\nStateplate 7 1 2 plate.tga\r\nAHZFRONT front.tga\r\n"
                               "HUDDECLUT_SPINMAP 1 1 0 0\r\nhuddeclut_clock 0 0 0 1\r\nldo_efamsempty 1 2\r\n"
                               "3DIHud cockpit\r\n3DIPower3 shield\r\n";
    bool ok = SavePlainAndKeyed(root + "/huddef_fuzz", layout, DEFKEY_HUD);
    // {offset, count, size} then the file: the block written at 0, one too
    // large, and a count and size whose product wraps in 32 bits.
    FILE* f = tmpfile();
    HudSaveEntry e {};
    // Set before saving, so the block written below has a known value in it.
    hud_SetWaypointIndicator(1);
    ok &= f && hud_SaveBlock(f, &e) == 1;
    uint8_t file[16] = {};
    if (f) {
        // A stream that has been written has to be repositioned before it is read; this also goes
        // back to the start of the block. Fewer than 16 bytes then count as a failure.
        rewind(f);
        ok &= fread(file, 1, sizeof file, f) == sizeof file;
        fclose(f);
    }
    // The file part is 16 bytes, so a size of 32 asks for more than there is. 0x10000 times
    // 0x10000 is 2^32, which is 0 in 32 bits and would slip past a check done on the product.
    const int32_t entries[3][3] = { { e.offset, e.count, e.size }, { 0, 1, 32 }, { 0, 0x10000, 0x10000 } };
    const char* names[3] = { "written", "too-large", "wrapping" };
    for (int i = 0; i < 3; i++) {
        uint8_t seed[12 + sizeof file];
        // Offset, count and size go in front as little-endian words, 12 bytes, so each seed is 28
        // bytes long.
        for (int k = 0; k < 3; k++)
            le_PutU32(seed + 4 * k, (uint32_t)entries[i][k]);
        memcpy(seed + 12, file, sizeof file);
        ok &= Save(root + "/hudblock_fuzz", names[i], seed, sizeof seed);
    }
    return ok;
}

// World seeds: keyed "items.def" files and mission files from the writers.
static bool WorldSeeds(const std::string& root)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = true;
    // The vehicle names item 101001 before that item has been defined, so the id points forward in
    // the file.
    const std::string items = "begin Jeep\r\nid 101000\r\ntype vehicle\r\nattrib: Door Aidata Parent\r\n"
                              "num_doors 3\r\nopen_rate 0.5\r\nmax_angle 90\r\ndeathtime 0\r\n"
                              "addeweap GUN1 101001\r\nsoundloop hum\r\ndeathfx fire TOP 50\r\n"
                              "rotor_parts 1 2 3 4\r\nai_function door\r\nmove_function loco\r\nend\r\n"
                              "begin Gun\r\nid 101001\r\nhp 10\r\narmor 1 2 3\r\npowerupdef Medkit\r\nend\r\n"
                              "1101000,5,6,7,8\r\n";
    ok &= cfg_BuildKeyedDef(items.data(), items.size(), DEFKEY_ITEMS, &b) == 0
        && SaveBuffer(root + "/itemdef_fuzz", "two-items", &b);
    // A loose "*.nsi" file: plain text with line feeds alone, its last record
    // left open. The keyed pass reads it as junk, folder mode as definitions.
    const std::string loose = "// loose definitions\nbegin Crate\nid 109999\ntype object\n"
                              "attrib: Takeable Powerup\nhp 33\nsoundloop creak\naddeweap GUN1 101001\nend\n"
                              "begin Open\nid 109998\nshadow shd 1 2 3 4\ndeathfx fire TOP 50\n";
    ok &= SaveText(root + "/itemdef_fuzz", "loose-nsi", loose);

    uint8_t header[BMS_HEADER_BYTES] = {};
    MissionHeader h = {};
    h.version = BMS_VERSION;
    str_Copy(h.name, sizeof h.name, "Seed");
    // The header is formatted once into bytes; both mission files below get a copy of it.
    mission_FormatHeader(&h, header);
    MissionPlacement rows[3] = {};
    rows[0].item_id = 1000;
    rows[0].heading = 45;
    rows[1].item_id = 4000;
    rows[1].team = 3;
    rows[2].item_id = 6005;
    rows[2].ai_time[0] = 2;
    MissionArea area = {};
    area.id = 1;
    // The area is in 16.16 fixed point, so this is 10 units.
    area.xMax = 10 << 16;
    MissionBox box = {};
    box.type = 5;
    box.max[0] = 100;
    MissionFileData d = {};
    memcpy(d.header, header, sizeof header);
    // Three lists of one row each, pointing into the rows array. The writer works from these
    // pointers, so the rows have to outlive the call.
    d.rows[0] = rows;
    d.rowCounts[0] = 1;
    d.rows[1] = rows + 1;
    d.rowCounts[1] = 1;
    d.rows[2] = rows + 2;
    d.rowCounts[2] = 1;
    d.areas = &area;
    d.areaCount = 1;
    d.boxes = &box;
    d.boxCount = 1;
    ok &= mission_WriteBms(&b, &d) == 0 && SaveBuffer(root + "/bms_fuzz", "three-rows", &b);
    // Everything but the header stays zero: no rows, no areas, no boxes.
    MissionFileData empty = {};
    memcpy(empty.header, header, sizeof header);
    ok &= mission_WriteBms(&b, &empty) == 0 && SaveBuffer(root + "/bms_fuzz", "empty", &b);
    return ok;
}

// Brain and task save records from their writers: a task of every type, a
// brain with its task, an empty slot and a grenade task at its ten points.
static bool BrainSeeds(const std::string& root)
{
    // Only the first two points are given; the remaining ones are zero. Coordinates are 16.16, so
    // -0x50000 is -5 and 0x8000 a half.
    const FixedVec p[AITASK_GRENADE_POINTS] = { { 0x10000, 0x20000, 0 }, { -0x50000, 0x8000, 0x10000 } };
    // A record with just its type byte set. The overwatch task is made from it through
    // ai_CreateTask, where the others have a function of their own.
    uint8_t overwatch[AI_TASK_RECORD] = { AITASK_OVERWATCH };
    AITask* tasks[] = { aitask_NewGuard(nullptr, &p[0], 1), aitask_NewGuardTeammate(nullptr, &p[1]),
        aitask_NewGoTo(nullptr, &p[0], 36, 0x4000), aitask_NewFollow(nullptr, nullptr, 0x34000, nullptr),
        ai_CreateTask(overwatch, nullptr, nullptr),
        aitask_NewThrowGrenade(nullptr, p, AITASK_GRENADE_POINTS, 1, 1) };
    // Index i names the task at index i, so the two lists have to keep the same order and length.
    const char* names[] = { "guard", "guardmate", "goto", "follow", "overwatch", "grenade" };
    bool ok = true;
    for (size_t i = 0; i < sizeof tasks / sizeof tasks[0]; i++) {
        if (!tasks[i]) return false;
        uint8_t rec[AI_TASK_RECORD];
        // The task saves itself first; then a brain pointing at that task is saved with
        // ai_SaveBrain, so one task gives a seed for each of two targets.
        tasks[i]->Save(rec);
        ok &= Save(root + "/task_fuzz", names[i], rec, sizeof rec);
        AIBrain brain {};
        brain.action = 36;
        brain.lastHp = 100;
        brain.hp75 = 75;
        brain.hp50 = 50;
        brain.task = tasks[i];
        uint8_t brec[AI_BRAIN_RECORD];
        ai_SaveBrain(&brain, brec);
        // Has to follow ai_SaveBrain, which would otherwise write over these first four bytes; the
        // local brain belongs to no person of its own.
        le_PutU32(brec, 11); // the fuzz world's first person
        ok &= Save(root + "/brain_fuzz", names[i], brec, sizeof brec);
        // Left until both records are saved, because brain.task still points at the task.
        delete tasks[i];
    }
    uint8_t empty[AI_BRAIN_RECORD];
    // An unused slot is a record filled with 0xFF, not with zeros.
    memset(empty, 0xFF, sizeof empty);
    ok &= Save(root + "/brain_fuzz", "empty", empty, sizeof empty);
    return ok;
}

// Team save sections from the teams' writer: a squad following its leader,
// a team holding fire in a room attack, a team on an automatic room entry
// and a team with no task, in one section and each on its own.
static bool TeamSeeds(const std::string& root)
{
    uint8_t room[AITEAMTASK_RECORD] = { AITEAMTASK_ATTACK_ROOM };
    le_PutU16(room + 4, 9);
    room[6] = 1;
    room[7] = 1;
    // Writes the person ids 11, 12, 11 at offsets 8, 10 and 12, so one person is listed twice.
    for (int i = 0; i < 3; i++)
        le_PutU16(room + 8 + 2 * i, (uint16_t)(11 + i % 2));
    le_PutU32(room + 68, AIROOM_HOLD);
    uint8_t autoRoom[AITEAMTASK_RECORD] = { AITEAMTASK_AUTO_ATTACK_ROOM };
    autoRoom[6] = 1;
    le_PutU32(autoRoom + 8, 12); // the thrower: the fuzz world's second person
    le_PutU32(autoRoom + 84, AIROOM_WAIT_THROW);
    uint8_t follow[AITEAMTASK_RECORD] = { AITEAMTASK_FOLLOW_LEADER };
    le_PutU32(follow + 4, 1);
    // 0x34000 is 3.25 in 16.16. The same number goes into each team record below.
    le_PutU32(follow + 8, 0x34000);
    // The order matches the names below, and the loop relies on it: index 1 gets its own flag word
    // and index 2 its thrower's id. Null stands for a team with no task.
    const uint8_t* tasks[] = { follow, room, autoRoom, nullptr };
    const char* names[] = { "follow", "room", "autoroom", "notask" };
    std::vector<uint8_t> section;
    bool ok = true;
    for (int i = 0; i < 4; i++) {
        uint8_t rec[AITEAM_RECORD] = {};
        le_PutU32(rec, (uint32_t)(1 + i));
        le_PutU32(rec + 8, 0x34000);
        le_PutU32(rec + 12, i == 1 ? 0x1 : 0xC);
        // Each task goes through its own restore and save, as the game keeps it.
        if (tasks[i]) {
            // Restoring and saving again means the seed holds what the task class writes, not the
            // hand-made bytes above. A type it cannot create ends the function.
            AITeamTask* t = ai_CreateTeamTask(tasks[i], nullptr);
            if (!t) return false;
            t->Save(rec + AITEAM_TASK_AT);
            delete t;
        }
        // The thrower is named by mission id; with no world here it is not
        // found, so the fuzz world's id goes back in.
        if (i == 2) le_PutU32(rec + AITEAM_TASK_AT + 8, 12);
        ok &= Save(root + "/aiteam_fuzz", names[i], rec, sizeof rec);
        // The section is simply the four records one after another, in the order of the separate
        // files.
        section.insert(section.end(), rec, rec + sizeof rec);
    }
    ok &= Save(root + "/aiteam_fuzz", "section", section.data(), section.size());
    return ok;
}

// Server info texts: a whole one from the server's writer, and one with a
// key of a later version between the known ones.
static bool InfoTextSeeds(const std::string& root)
{
    const std::string dir = root + "/infotext_fuzz";
    ServerInfoText t = {};
    str_Copy(t.serverName, sizeof t.serverName, "Friday Night");
    str_Copy(t.missionName, sizeof t.missionName, "m05.bms");
    t.gameType = 7;
    str_Copy(t.customText, sizeof t.customText, "No camping");
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = server_WriteInfoText(&b, &t) == 0 && SaveBuffer(dir, "whole", &b);
    // Each entry is a key ending in 0, a 32-bit size with the low byte first, and that many bytes.
    // The middle key, LATER, has three bytes with a 0 among them, so a reader has to skip it by
    // its size; looking for the next 0 would lose its place before SERVERNAME.
    const uint8_t other[] = { 'G', 'A', 'M', 'E', 'T', 'Y', 'P', 'E', 0, 4, 0, 0, 0, 12, 0, 0, 0, 'L', 'A',
        'T', 'E', 'R', 0, 3, 0, 0, 0, 'a', 0, 'b', 'S', 'E', 'R', 'V', 'E', 'R', 'N', 'A', 'M', 'E', 0, 3, 0,
        0, 0, 'H', 'i', 0 };
    ok &= Save(dir, "unknown-key", other, sizeof other);
    return ok;
}

static bool TsdSeeds(const std::string& root)
{
    const std::string dir = root + "/tsd_fuzz";
    // Sets the first and the last index and one between; the other entries stay 0.
    uint8_t table[256] = {};
    table[0] = TSD_DIRT;
    table[5] = TSD_GRASS;
    table[255] = TSD_FLESH;
    bool ok = SaveText(dir, "table", polytrn_TsdText(table));
    // Indices just past 255, below 0 and too long for 64 bits, then a line with no value and a
    // name that does not exist.
    ok &= SaveText(dir, "bad-indices",
        "INDEX_256 TSD_MUD\r\nINDEX_-3 TSD_MUD\r\nINDEX_99999999999999999999 TSD_ICE\r\nINDEX_7\r\n; "
        "comment\r\n"
        "INDEX_8 TSD_NOSUCH extra tokens\r\n");
    ok &= SaveText(dir, "empty", "");
    return ok;
}

// Tile-data chunks, each after a length byte: a whole list sent in small
// chunks, an empty list's header, and chunks before their header.
static bool TileDataSeeds(const std::string& root)
{
    const std::string dir = root + "/tiledata_fuzz";
    TileOverride list[5] = {};
    // Entries stand 16 units apart in 16.16, at 0, 16, 32, 48 and 64, and their kind and
    // orientation differ too, so a mixed-up order would show.
    for (int32_t i = 0; i < 5; i++) {
        list[i].x = (16 * i) << 16;
        list[i].w = -(32 << 16);
        list[i].kind = (uint8_t)(10 + i);
        list[i].orientation = (uint8_t)i;
    }
    // Lends the local list to the global Terrain and calls the chunk writer until it returns
    // something other than 0. The cursor carries the place from one call to the next. Each chunk
    // is stored behind its length in one byte, so the size passed in may not exceed 255. The
    // global is cleared at the end because list is a local and must not be left behind in it.
    auto sendAll = [&](int32_t count, int32_t size) {
        Terrain.overrides = list;
        Terrain.overrideCount = count;
        std::vector<uint8_t> out, buffer((size_t)size);
        int16_t cursor = 0;
        int32_t written = 0;
        while (polytrn_WriteTileDataChunk(buffer.data(), size, &cursor, &written) == 0) {
            out.push_back((uint8_t)written);
            out.insert(out.end(), buffer.begin(), buffer.begin() + written);
        }
        Terrain.overrides = nullptr;
        Terrain.overrideCount = 0;
        return out;
    };
    // The same five entries are sent here with room for 44 bytes a chunk and below with 19;
    // between them comes a list of none.
    bool ok = SaveBytes(dir, "five-in-three", sendAll(5, 44));
    ok &= SaveBytes(dir, "empty-list", sendAll(0, 64));
    std::vector<uint8_t> headless = sendAll(5, 19);
    ok &= SaveBytes(dir, "no-header", headless);
    return ok;
}

// A whole encoded stream of a flat field (every tile its four corners), a
// hilly one cut short, a single-tile level read for every cell, and a
// chunked file whose tags end before its tiles.
static bool LodSeeds(const std::string& root)
{
    const std::string dir = root + "/lodstream_fuzz";
    std::vector<uint16_t> heights(LOD_GRID * LOD_GRID, 0);
    std::vector<uint8_t> bytes;
    bool ok = lodwrite_Encode(heights.data(), 0, &bytes) == 0 && SaveBytes(dir, "flat-five-levels", bytes);
    // The height is row times column, kept below 16384 by the mask: row 3, column 5 gives 15,
    // while a product of 20000 wraps to 3616. The field is therefore smooth near the origin and
    // broken by jumps further out.
    for (int32_t r = 0; r < LOD_GRID; r++)
        for (int32_t c = 0; c < LOD_GRID; c++)
            heights[(size_t)r * LOD_GRID + c] = (uint16_t)((r * c) & 0x3FFF);
    ok &= lodwrite_Encode(heights.data(), 64, &bytes) == 0;
    // Keeps 6000 bytes at most, so the stream stops in the middle; a shorter one would be left as
    // it is.
    bytes.resize(bytes.size() < 6000 ? bytes.size() : 6000);
    ok &= SaveBytes(dir, "hills-cut", bytes);

    // Written bit by bit, not by the encoder. The header is zero but for its tag and a 7 in byte
    // 6, which has to agree with the seven rounds of the loop below.
    std::vector<uint8_t> one(LOD_HEADER, 0);
    memcpy(one.data(), "CPT0", 4);
    one[6] = 7;
    // The bit writer appends straight to the vector that already holds the header.
    LodBitWriter w { &one, 0 };
    for (int32_t L = 0; L < 7; L++) {
        lodwrite_AlignDword(&w);
        // Pairs of a value and its width in bits. A level starts on a double word and its strips
        // on another, hence the two align calls.
        const uint32_t head[][2] = { { 0, 20 }, { 3, 16 }, { 11, 4 }, { 1, 7 }, { 1, 1 }, { 2, 8 } };
        for (auto& f : head)
            lodwrite_Put(&w, f[0], f[1]);
        // The tile's extent halves with the level: 1024, 512 and so on down to 16 at level 6. 1024
        // is 2^10 and needs all of the 11 bits given.
        const uint32_t corners[] = { 0, 0, 1024u >> L, 0, 0, 1024u >> L };
        for (uint32_t v : corners)
            lodwrite_Put(&w, v, 11);
        lodwrite_AlignDword(&w);
        const uint32_t strip[][2] = { { 3, 16 }, { 3, 15 }, { 0, 1 }, { 2, 4 }, { 0, 12 }, { 0, 2 }, { 1, 2 },
            { 1, 4 }, { 2, 12 }, { 0, 1 } };
        for (auto& f : strip)
            lodwrite_Put(&w, f[0], f[1]);
    }
    ok &= SaveBytes(dir, "single-tiles-seven-levels", one);

    std::vector<uint8_t> chunked(LOD_HEADER, 0);
    memcpy(chunked.data(), "CHNK", 4);
    chunked[6] = 1;
    // After the header come two four-letter tags and then 64 bytes of 0x11, far from enough for a
    // whole set of tiles.
    for (const char* tag : { "JUNK", "DPTH" })
        chunked.insert(chunked.end(), tag, tag + 4);
    chunked.resize(chunked.size() + 64, 0x11);
    ok &= SaveBytes(dir, "chunks-short-depth", chunked);
    return ok;
}

// Segment-test scenes in the fuzz target's layout: three models (a box of
// half size 1 with its first eight faces and its solid volume, then two
// empty ones), some objects, the water level and one segment.
static void SegBox(ByteBuffer* b, float half)
{
    // Writes one model in the byte order the fuzz target reads, so neither the order nor the
    // counts can be altered on this side alone. The shape itself comes from gpm_BuildBoxCollision.
    // part is a reference into box, so box has to live to the end.
    GpmBoxCollision box;
    const float lo[3] = { -half, -half, -half }, hi[3] = { half, half, half };
    gpm_BuildBoxCollision(&box, lo, hi);
    const CollisionPart& part = box.part;
    // Radius of the sphere round the box: half the side times the square root of 3, in 16.16. A
    // half size of 1 gives 113511, or 0x1BB67, the radius that the objects below are given.
    bytebuf_WriteU32(b, (uint32_t)(int32_t)(half * 1.7320508f * 65536));
    bytebuf_WriteU8(b, 1);
    for (int32_t v : part.box)
        bytebuf_WriteU32(b, (uint32_t)v);
    bytebuf_WriteU8(b, 8);
    for (const CollisionVertex& v : box.vertices) {
        bytebuf_WriteU16(b, (uint16_t)v.x);
        bytebuf_WriteU16(b, (uint16_t)v.y);
        bytebuf_WriteU16(b, (uint16_t)v.z);
    }
    bytebuf_WriteU8(b, 4);
    for (int n = 0; n < 4; n++) {
        bytebuf_WriteU16(b, (uint16_t)box.normals[n].x);
        bytebuf_WriteU16(b, (uint16_t)box.normals[n].y);
        bytebuf_WriteU16(b, (uint16_t)box.normals[n].z);
        bytebuf_WriteU8(b, box.normals[n].unread6[0]);
    }
    bytebuf_WriteU8(b, 8);
    for (int f = 0; f < 8; f++) {
        const CollisionFace& face = box.faces[f];
        for (int16_t i : face.vertex)
            bytebuf_WriteU8(b, (uint8_t)i);
        bytebuf_WriteU8(b, (uint8_t)face.normal);
        bytebuf_WriteU32(b, (uint32_t)face.d);
        for (int32_t v : face.box)
            bytebuf_WriteU32(b, (uint32_t)v);
        bytebuf_WriteU8(b, (uint8_t)face.flags);
        bytebuf_WriteU8(b, face.material);
    }
    // One volume: the solid mark, its box, then its six planes with a normal and a distance each.
    bytebuf_WriteU8(b, 1);
    bytebuf_WriteU8(b, 1); // solid
    for (int32_t v : box.volume.box)
        bytebuf_WriteU32(b, (uint32_t)v);
    bytebuf_WriteU8(b, 6);
    for (const VolumePlane& p : box.planes) {
        for (int32_t n : p.normal)
            bytebuf_WriteU32(b, (uint32_t)n);
        bytebuf_WriteU32(b, (uint32_t)p.d);
    }
}

// One object: in use, with a definition of the kind, model 0 or none.
static void SegObject(
    ByteBuffer* b, int kind, bool model, int32_t radius, double x, double y, double z, int side)
{
    // Packs one byte: bits 0 and 1 set, the kind from bit 2, and the model in the top three bits,
    // where 7 means none. Kind 6 with model 0 gives 0x1B; kind 3 without a model gives 0xEF. A
    // kind above 7 would spill into the model bits.
    bytebuf_WriteU8(b, (uint8_t)(1 | 2 | (kind << 2) | (model ? 0 : 7 << 5)));
    bytebuf_WriteU32(b, (uint32_t)radius);
    // Positions are turned into 16.16 and cut, not rounded: 3.1 becomes 203161.
    for (double v : { x, y, z })
        bytebuf_WriteU32(b, (uint32_t)(int32_t)(v * 65536));
    for (int i = 0; i < 3; i++)
        bytebuf_WriteU32(b, 0);
    bytebuf_WriteU32(b, 0); // flags
    bytebuf_WriteU8(b, (uint8_t)side);
    bytebuf_WriteU16(b, 100);
    bytebuf_WriteU16(b, 50);
    bytebuf_WriteU8(b, 0);
}

// The scene's last part: water level, start, end, then the widening word, with lengths in 16.16.
// It has to be written after the objects.
static void SegSegment(ByteBuffer* b, int32_t water, const double a[3], const double e[3], int32_t widening)
{
    bytebuf_WriteU32(b, (uint32_t)water);
    for (int k = 0; k < 3; k++)
        bytebuf_WriteU32(b, (uint32_t)(int32_t)(a[k] * 65536));
    for (int k = 0; k < 3; k++)
        bytebuf_WriteU32(b, (uint32_t)(int32_t)(e[k] * 65536));
    bytebuf_WriteU32(b, (uint32_t)widening);
}

static bool SegmentSeeds(const std::string& dir)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = Save(dir, "empty", "", 0);
    // The segment runs 20 units along x, slightly off the axis at y 0.3 and z 0.2, so it goes
    // through the boxes without touching their centre lines.
    const double from[3] = { 0, 0.3, 0.2 }, to[3] = { 20, 0.3, 0.2 };
    // Two crates and a building on the line, a person of each side.
    SegBox(&b, 1);
    SegBox(&b, 2);
    // The third model is empty: radius 0 and a count of 0. The layout has room for exactly three,
    // so it cannot be left out.
    bytebuf_WriteU32(&b, 0);
    bytebuf_WriteU8(&b, 0);
    // A count goes ahead of each of the three object lists and has to match the calls behind it.
    // The crates stand at x 10 and then 5, so the nearer one is not the first in the list.
    bytebuf_WriteU8(&b, 3);
    SegObject(&b, 6, true, 0x1BB67, 10, 0, 0, 2);
    SegObject(&b, 6, true, 0x1BB67, 5, 0, 0, 2);
    SegObject(&b, 5, true, 0x1BB67, 15, 0, 0, 0);
    bytebuf_WriteU8(&b, 1);
    SegObject(&b, 1, true, 0x1BB67, 7, 0.5, 0, 2);
    bytebuf_WriteU8(&b, 2);
    SegObject(&b, 3, false, 0x8000, 0, 0, 0, 1);
    // The radius 0x8000 is a half. The line passes 0.36 from this person's centre, the root of
    // 0.09 + 0.04, and so comes within it. The first person stands at the start of the segment.
    SegObject(&b, 3, false, 0x8000, 3.1, 0, 0, 1);
    SegSegment(&b, 0, from, to, 0x8000 | 0x20 << 16);
    ok &= SaveBuffer(dir, "boxes-on-the-line", &b);
    // A falling segment through the water past a thin box, widened.
    bytebuf_Init(&b);
    SegBox(&b, 0.1f);
    // Two empty models follow the small box, to make up the three.
    bytebuf_WriteU32(&b, 0);
    bytebuf_WriteU8(&b, 0);
    bytebuf_WriteU32(&b, 0);
    bytebuf_WriteU8(&b, 0);
    bytebuf_WriteU8(&b, 1);
    SegObject(&b, 6, true, 0x3000, 5, 0.3, 5, 0);
    bytebuf_WriteU8(&b, 0);
    bytebuf_WriteU8(&b, 0);
    // Falls from z 10 to 0 while x goes from 0 to 10, so at half way it is at (5, 0, 5). That is
    // where it meets the water level of 5, and where it passes the box at y 0.3, whose half size
    // of 0.1 leaves a gap of 0.2.
    const double high[3] = { 0, 0, 10 }, low[3] = { 10, 0, 0 };
    SegSegment(&b, 5 << 16, high, low, 0x10000 | 0x2B << 16);
    ok &= SaveBuffer(dir, "falling-through-water", &b);
    return ok;
}

// Mounting: the first byte picks the handler (0 request, 1 leave, 2 query on
// the server; 3 taken, 4 left, 5 link state on a client). Person state
// records: the first byte picks the packer (0x80 player), the side (0x40 the
// server's report) and the kind (0 target, 1 own report, 2 full, 3 position).
static bool MountSeeds(const std::string& root)
{
    bool ok = true;
    const std::string mount = root + "/mountmsg_fuzz";
    uint8_t b[1 + MOUNT_LINK_BYTES];
    const uint16_t gun = DCB_FIRST_MITEM, jeep = DCB_FIRST_MITEM + 1;
    // A gun, the controls and a seat of one vehicle, and a second body asking for the gun that the
    // first request names.
    const MountRequest requests[] = { { 1, gun, 1, MOUNT_GUN }, { 1, jeep, 2, MOUNT_CONTROL }, { 1, jeep, 3, MOUNT_SEAT },
        { 2, gun, 1, MOUNT_GUN } };
    const char* names[] = { "gun", "control", "seat", "another-body" };
    // The handlers 0, 1, 3 and 4 take the same request bytes, which gives 16 files from "gun-0" to
    // "another-body-4". Number 2 is left out because a query has a layout of its own, written
    // below.
    for (int which = 0; which < 5; which++) {
        if (which == 2) continue;
        for (int i = 0; i < 4; i++) {
            b[0] = (uint8_t)which;
            mount_WriteRequest(&requests[i], b + 1, MOUNT_REQUEST_BYTES);
            ok &= Save(mount, (std::string(names[i]) + "-" + std::to_string(which)).c_str(), b, 1 + MOUNT_REQUEST_BYTES);
        }
    }
    // A query is the handler byte and the object's id, low byte first.
    b[0] = 2;
    b[1] = (uint8_t)gun;
    b[2] = (uint8_t)(gun >> 8);
    ok &= Save(mount, "query", b, 3);
    const MountLinkState link { gun, 0, 0, 2 };
    b[0] = 5;
    mount_WriteLinkState(&link, b + 1, MOUNT_LINK_BYTES);
    ok &= Save(mount, "link-state", b, sizeof b);

    const std::string pack = root + "/orgpack_fuzz";
    // The first byte follows the rule above: 2 is a full record for the generic packer. Likewise
    // 0x03 below is a position, 0x00 a target and 0x82 the player's full record.
    const uint8_t generic[] = { 0x02, 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x12, 0x40, 0x80, 0x10, 7 };
    ok &= Save(pack, "generic-full", generic, sizeof generic);
    const uint8_t onVehicle[] = { 0x03, 0x01, 0x01, 0x00, 0x80, 0x00, 0x00, 0x02, 0x40 };
    ok &= Save(pack, "generic-on-a-vehicle", onVehicle, sizeof onVehicle);
    const uint8_t target[] = { 0x00, 0x00, 0x01, 0x00, 0x00 };
    ok &= Save(pack, "generic-target", target, sizeof target);
    const uint8_t player[] = { 0x82, 0, 0, 0x00, 0x80, 0x02, 0x40, 0x02, 0x60, 0x40, 0x00, 0x45, 0x23, 0xAB, 0x41, 33, 5,
        0x23, 0x80 };
    ok &= Save(pack, "player-full", player, sizeof player);
    // Same record as the player's but for its last two bytes, 17 and 18 of 19, which are both set
    // to 1.
    uint8_t mounted[sizeof player];
    memcpy(mounted, player, sizeof player);
    mounted[17] = 0x01;
    mounted[18] = 0x01;
    ok &= Save(pack, "player-mounted", mounted, sizeof mounted);
    // 0xC1 joins three choices: 0x80 the player packer, 0x40 the server's report, and kind 1, the
    // player's own report.
    const uint8_t own[] = { 0xC1, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x34, 0x12, 0xBC, 0x9A, 0xFE, 0xFF, 0xCD, 44, 5, 0x00, 0x00 };
    ok &= Save(pack, "player-own-report", own, sizeof own);
    // The small packers' full records (kind 11), packed from one object.
    {
        // Static storage starts as zeros, so fields not set below are 0 in the packed records. The
        // six class words are multiples of 0x1234, so no two are alike and a swapped pair would be
        // noticed.
        static Dcb o;
        o.place.x = 0x10000;
        o.place.yaw = 0x40000000u;
        o.flags = 0x21;
        for (int32_t i = 0; i < 6; i++)
            o.class_block.class_word[i] = 0x1234 * (i + 1);
        dcb_Speed(&o) = 0x12345;
        const struct
        {
            const char* name;
            ItemNetStateFn fn;
            uint8_t pick;
        } small[] = { { "gull-full", objstate_Gull, 1 << 2 }, { "fish-full", objstate_Fish, 2 << 2 },
            { "searchlight-full", objstate_Searchlight, 3 << 2 },
            { "animal-full", objstate_Animal, 4 << 2 } };
        for (const auto& k : small) {
            // The control byte joins the packer's number from bit 2 with kind 2, full: the gull
            // gets 6, the animal 18. The record is packed behind it, and used says how many bytes
            // to save.
            uint8_t rec[64] = { (uint8_t)(k.pick | 2) };
            int32_t used = 0;
            ok &= netstate_Run(k.fn, rec + 1, (int32_t)sizeof rec - 1, &o, NETSTATE_SERVER_PACK,
                      OBJSTATE_FULL, nullptr, &used)
                == 0;
            ok &= Save(pack, k.name, rec, (size_t)(1 + used));
        }
    }
    return ok;
}

// Devices: planting messages (a charge on the ground and one on a vehicle),
// missile linked states (head, then the class part msl_NetState packs) and
// minefield states (value byte, then the live-mine mask).
static bool DeviceSeeds(const std::string& root)
{
    bool ok = true;
    std::string plant = root + "/plantmsg_fuzz";
    uint8_t m[PLANT_MSG_SIZE];
    PlantMessage p
        = { 2, 2, 2, 3, (uint16_t)(DCB_FIRST_MITEM + 9), 0, 0x20000, -0x30000, 0x8000, 0x4000, 0, 0 };
    dev_WritePlant(&p, m);
    ok &= Save(plant, "ground", m, sizeof m);
    // Everything else in the message stays; the support becomes another object, and the foe type
    // is cleared.
    p.support = DCB_FIRST_MITEM + 2;
    p.foeType = 0;
    dev_WritePlant(&p, m);
    ok &= Save(plant, "on-a-vehicle", m, sizeof m);

    Dcb round = {};
    MissileState st = {};
    st.phase = 3;
    st.aim = Orient { 0x100000, -0x200000, 0x30000, 0, 0, 0 };
    st.base_aim[0] = 5;
    // The packer reads the missile's state from the object, so it has to be put there before the
    // loop.
    msl_SetState(&round, &st);
    const int32_t values[] = { MSL_STATE_SPENT, MSL_STATE_LOST, MSL_STATE_PHASE, MSL_STATE_DECOYED };
    for (int32_t v : values) {
        // The five leading bytes are launcher, round and value, numbers low byte first: 0x02, 0x01
        // is 258. The class part is packed right behind them, and its length depends on the value.
        uint8_t body[64] = { 0x02, 0x01, 0x01, 0x00, (uint8_t)v }; // launcher 258, round 1
        int32_t used = 0;
        ok &= netstate_Run(msl_NetState, body + 5, (int32_t)sizeof body - 5, &round, NETSTATE_SERVER_PACK, v,
                  nullptr, &used)
            == 0;
        std::string name = "value-" + std::to_string(v);
        ok &= Save(root + "/linkedstate_fuzz", name.c_str(), body, (size_t)(5 + used));
    }
    // Spelled by hand: the same five leading bytes with the locked value, then four more bytes.
    const uint8_t lock[] = { 0x02, 0x01, 0x01, 0x00, MSL_STATE_LOCKED, 0x03, 0x00, 0x00, 0x00 };
    ok &= Save(root + "/linkedstate_fuzz", "value-6", lock, sizeof lock);

    // Three bits of the mask are set, so three mines are left; the next seed has a mask of 0.
    const uint8_t mines[] = { MINE_STATE_A, 0x05, 0x20 };
    ok &= Save(root + "/minestate_fuzz", "some-left", mines, sizeof mines);
    const uint8_t none[] = { MINE_STATE_B, 0x00, 0x00 };
    ok &= Save(root + "/minestate_fuzz", "none-left", none, sizeof none);

    const uint8_t powerTaken[] = { POWERUP_NET_VALUE, 0x00 }, powerBack[] = { POWERUP_NET_VALUE, 0x01 };
    ok &= Save(root + "/powerupstate_fuzz", "taken", powerTaken, sizeof powerTaken);
    ok &= Save(root + "/powerupstate_fuzz", "back", powerBack, sizeof powerBack);
    return ok;
}

// The helicopter: its tuning file (the defaults as helitool writes them, and
// a short one with odd values), and its state messages (kind byte, reader
// byte: 0 a client, 1 the server from the pilot, 2 the server from another
// player; then the class part).
static bool HeliSeeds(const std::string& root)
{
    bool ok = true;
    HeloFlightModel m;
    hlbn_DefaultFlightModel(&m);
    char text[2048];
    const int32_t n = hlbn_WriteFlightModelText(&m, text, sizeof text);
    ok &= n > 0 && Save(root + "/hlbnmodel_fuzz", "defaults", text, (size_t)n);
    // Zero and negative spin times and a number far too large, in a file that names only four
    // settings. The size is one less than the array's, to leave out the terminator.
    const char odd[] = "HALB_LOW_ALT -4\nRotorSpinUpTime 0\nRotorSpinDnTime -1\nmedlooppitchendp 1e12\n";
    ok &= Save(root + "/hlbnmodel_fuzz", "odd", odd, sizeof odd - 1);

    HeloNetFlight f = {};
    f.x = 0x100000;
    f.y = -0x200000;
    f.z = 0x300000;
    f.yaw = 0x40;
    f.vx = 0x800;
    f.flags = 0x4381F;
    f.pendingDamage = 3;
    // Sized for the pilot's report behind the two leading bytes; the writer is told how much room
    // there is.
    uint8_t rec[2 + HLBN_NET_OWN_BYTES];
    const struct
    {
        const char* name;
        // One flight state goes out three times: as a report read on the server from the pilot and
        // from another player, and as the server's full state for a client. own picks the form
        // that hlbn_WriteFlight packs.
        uint8_t kind, who, own;
    } states[] = { { "report-from-pilot", HLBN_NET_OWN, 1, 1 }, { "report-from-another", HLBN_NET_OWN, 2, 1 },
        { "server-state", HLBN_NET_FULL, 0, 0 } };
    for (const auto& st : states) {
        rec[0] = st.kind;
        rec[1] = st.who;
        const int32_t w = hlbn_WriteFlight(&f, st.own, rec + 2, (int32_t)sizeof rec - 2);
        ok &= w > 0 && Save(root + "/hlbnstate_fuzz", st.name, rec, (size_t)(2 + w));
    }
    const uint8_t health[] = { HLBN_NET_HEALTH, 0, 0x90, 0x01, 0x08, 0x00 }; // 400 hit points, engines damaged
    ok &= Save(root + "/hlbnstate_fuzz", "health", health, sizeof health);
    const uint8_t target[] = { HLBN_NET_TARGET, 0, 0x05, 0x00, 0x00, 0x00 }; // locked on object 5
    ok &= Save(root + "/hlbnstate_fuzz", "target", target, sizeof target);

    // Load-out files: the gun, a bay and a wing store of each kind, plain
    // and keyed as deftool writes them; and one refused at its third line.
    LdoFile lo = {};
    lo.gun = 1;
    const LdoStore stores[] = { { 0, 3 }, { 5, 3 }, { 6, 1 }, { 9, 1 }, { 10, 5 }, { 13, 5 } };
    // Appending through storeCount keeps the count and the filled entries in step.
    for (const LdoStore& st : stores)
        lo.stores[lo.storeCount++] = st;
    char ldo[1024];
    const int32_t ln = ldo_WriteText(&lo, ldo, sizeof ldo);
    ok &= ln > 0 && SavePlainAndKeyed(root + "/ldo_fuzz", std::string(ldo, (size_t)ln), DEFKEY_LOADOUT);
    // The first two lines are ordinary; the third is the one refused, so the reader already holds
    // values when it has to give up.
    ok &= SaveText(
        root + "/ldo_fuzz", "refused", "WPN_20MM 500\r\nBAY_L1 WPN_HYDRA70\r\nEFAM_L9 WPN_STINGER\r\n");
    return ok;
}

// AI node files: a small "NAI2" graph with a jump and a ladder link and a
// room group, and the same cut one record short. (The legacy, "NAI0" and
// trailing-block forms are hand-made files beside them.)
static bool AinSeeds(const std::string& root)
{
    const std::string dir = root + "/ain_fuzz";
    AINode n[3] = {};
    // Nodes lie 3 units apart in 16.16, at 0, 3 and 6. 0xFFFF marks a link as unused; 0 would not
    // do, since it is a node's index. The fill therefore comes before the real links are set.
    for (int i = 0; i < 3; i++) {
        n[i].x = i * 3 * 65536;
        n[i].radius = 16;
        for (uint16_t& l : n[i].links)
            l = 0xFFFF;
    }
    // Links go one way each: node 0 jumps to 1, while node 1 leads back to 0 plainly and on to 2
    // by ladder. Node 2 has none, so there is no way back from it.
    n[0].linkCount = 1, n[0].links[0] = 1, n[0].linkBytes[0] = AINODEL_JUMP;
    n[1].linkCount = 2, n[1].links[0] = 0, n[1].links[1] = 2, n[1].linkBytes[1] = AINODEL_LADDER;
    n[1].cover = 0xE2;
    n[2].kind = AINODEK_ROOM, n[2].group = n[2].linkedGroup = 2;
    const uint32_t flags[3] = { 0, 0, 1 };
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = ainfile_WriteNai2(&b, n, 3, flags, 3) == 0 && SaveBuffer(dir, "small.ain", &b);
    bytebuf_Init(&b);
    // Uses Save, not SaveBuffer, because it writes 52 bytes less than the buffer holds. That is
    // also why the buffer is released by hand afterwards.
    ok &= ainfile_WriteNai2(&b, n, 3, nullptr, 0) == 0 &&
        Save(dir, "short.ain", bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b) - 52);
    bytebuf_Release(&b);
    return ok;
}

// The credits file as its writer writes it: layout keys, a title, an empty
// line and a picture line.
static bool NlistSeeds(const std::string& dir)
{
    NlistEnv env;
    nlist_Defaults(&env);
    // Set after the defaults, so the file has one layout value that differs from them.
    env.verticalSpace = 30;
    NlistLine lines[3] = {};
    str_Copy(lines[0].text, sizeof lines[0].text, "Korax_Corps");
    str_Copy(lines[0].font, sizeof lines[0].font, "CreditsTitle");
    // An empty line is stored as a marker text, not as an empty string; the next line shows a
    // picture through its "~w" prefix.
    str_Copy(lines[1].text, sizeof lines[1].text, NLIST_EMPTY_LINE);
    str_Copy(lines[2].text, sizeof lines[2].text, "~wCreditsLogo");
    ByteBuffer b;
    bytebuf_Init(&b);
    const bool ok = nlist_Format(&env, lines, 3, &b) == 0 && SaveBuffer(dir, "written", &b);
    bytebuf_Release(&b);
    return ok;
}

// The force-feedback mirror: a hit in flight, and a block cut short.
static bool FfbMirrorSeeds(const std::string& dir)
{
    ForceEffects r = {};
    r.roll = 0x01000000;
    r.hitStrength = 0x40 << 6;
    r.hitDirection = 0x40000000;
    r.engineLevel = 0x8000;
    r.hitTrigger = 255;
    r.rumbleA = 1;
    uint8_t bytes[FFB_MIRROR_BYTES];
    ffb_WriteMirror(&r, bytes);
    // The second seed is the first 20 bytes of the same block, fewer than the reader needs. It is
    // written only if the first was saved.
    return Save(dir, "hit", bytes, sizeof bytes) && Save(dir, "short", bytes, 20);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzzseeds <corpus-folder>\n");
        return 2;
    }
    std::string root = argv[1];
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = true;

    // Particle definitions: a file in the written form, and the lenient
    // grammar's odd corners (unclosed block, quotes, a key without "=").
    {
        // The manager and the emitter classes have to exist before definitions can be read, and
        // resolving comes after the whole text is in, because "puff" names the child "bit" that is
        // defined further down.
        part_CreateManager();
        part_RegisterEmitterClasses();
        const char* src = "[tabledef]\n{\nid = fade;\ntl1 = 255, 128, 0;\n}\n"
                          "[particledef]\n{\nid = puff;\nchild_id = bit;\nflags = EMITVECTOR ONEFRAME;\n"
                          "move = NORMAL ORBIT;\nalpha_func = fade invert;\ngraphic1 = fxpuff.tga, additive;\n"
                          "g1_flip_frames = 3;\n}\n[particledef]\n{\nid = bit;\n}\n"
                          "[effectdef]\n{\nid = Effect_Puff;\npdefs = puff;\n}\n";
        part_ReadDefinitionBuffer(src, strlen(src), "seed.ptl");
        part_ResolveAll();
        std::string text;
        // The four writers append to one string, so the file holds table, particles and effect in
        // that order. This has to be done before part_Shutdown ends the manager.
        part_TableDefWrite(part_FindTable("fade", 0), &text);
        part_ParticleDefWrite(part_FindParticleDef("puff"), &text);
        part_ParticleDefWrite(part_FindParticleDef("bit"), &text);
        part_EffectDefWrite(part_FindEffectDef("Effect_Puff"), &text);
        part_Shutdown();
        const char* odd = "junk [a] { id = \"q r\", s; k; x =y;\n[particledef]\n{\nid = open;\nage = -3";
        // Both targets read this grammar, so they get the same two files.
        for (const char* dir : { "/partdef_fuzz", "/defparse_fuzz" }) {
            ok &= Save(root + dir, "written.ptl", text.data(), text.size());
            ok &= Save(root + dir, "odd.ptl", odd, strlen(odd));
        }
    }

    std::string pff = root + "/pff_fuzz";
    const std::string items = "item 100001 rifle\r\n";
    // Sizes count the text without its terminator. The three entries cover a scrambled one, a
    // plain one and one with no data at all.
    PffSourceEntry entries[3] = { { "ITEMS.DEF", items.data(), (uint32_t)items.size(), PFF_FLAG_SCRAMBLED },
        { "README.TXT", "plain", 5, 0 }, { "EMPTY.BIN", "", 0, 0 } };
    ok &= pff_BuildArchive(entries, 3, 36, &b, nullptr, 0) == 0 && SaveBuffer(pff, "three-entries", &b);
    // One entry again, README.TXT, but with 28 instead of 36 as the record size.
    ok &= pff_BuildArchive(entries + 1, 1, 28, &b, nullptr, 0) == 0 && SaveBuffer(pff, "short-records", &b);

    std::string tbl = root + "/strtable_fuzz";
    const std::string source
        = "[Overlays]\r\nScore=Score: \r\nTitle=Tab\\there\r\n[MENU]\r\nQuit=Quit game\r\n";
    ok &= text_CompileSource(source.data(), source.size(), &b, nullptr, 0) == 0
        && SaveBuffer(tbl, "two-sections", &b);
    ok &= text_CompileSource("", 0, &b, nullptr, 0) == 0 && SaveBuffer(tbl, "empty", &b);
    // The same target reads its input as a source too.
    ok &= SaveText(tbl, "awkward-names-source",
        "[x\\x5Dy]\r\na\\x3Db=v\r\n\\x20k\\x20=t\\tab\r\n[ s ]\r\n;c\r\nK=\\\\x\r\n");

    std::string lr = root + "/lineread_fuzz";
    ok &= SaveText(
        lr, "plain", "// comment\r\nitem 100, \"Rifle M4\" ; note\r\n/skip\r\n  speed = 4.5\r\nlast");
    // Line feeds alone, and comment marks inside quotes, which must not start a comment there.
    ok &= SaveText(lr, "lf-only", "a b\nc,d\n\"q // ;\" e\n");
    const std::string keyedText = "weapon M4 3 \"30 rounds\"\r\n";
    ok &= cfg_BuildKeyedDef(keyedText.data(), keyedText.size(), DEFKEY_ITEMS, &b) == 0
        && SaveBuffer(lr, "keyed", &b);

    std::string mis = root + "/mislist_fuzz";
    MisListFile misList = {};
    // Has to match the number of records filled in below. The last record carries two flags at
    // once.
    misList.count = 3;
    misList.records[0] = { "c1m1.bms", 1, 1, MIS_PLAY_BINK, "intro.bik" };
    misList.records[1] = { "c1m2.bms", 1, 2, MIS_CHECKPOINT, "" };
    misList.records[2] = { "c1m3.bms", 1, 3, MIS_FINAL_MIS | MIS_FINAL_CAMP, "" };
    ok &= mislist_FormatKeyed(&misList, &b) == 0 && SaveBuffer(mis, "campaign-keyed", &b);
    ok &= SaveText(mis, "plain-awkward",
        "begin mission\r\nFILENAME \"a ;b.bms\" // c\r\nflags final_camp,checkpoint x\r\nMISSION -7\r\n"
        "BEGIN MISSION\r\nCAMPAIGN 99999999999\r\nEND\r\nEND\r\nBEGIN MISSION\r\n");
    // Four characters of a file head with nothing behind them.
    ok &= SaveText(mis, "head-only", "KDF1");

    std::string cfg = root + "/cfg_fuzz";
    ok &= SaveText(
        cfg, "sections", "[WEAPONS]\r\nCOUNT = 3 ; three\r\nMIX = 1, 2.5  abc\r\n[Ammo]\r\n\tIND = 7 8\r\n");
    // The key A stands twice in one section, HOLE has separators but no values, and the second
    // section lacks its closing bracket.
    ok &= SaveText(cfg, "duplicates", "[S]\r\nA = 1\r\nHOLE = , ,\r\nA = -.5\r\n[T\r\nB=x\r\n");
    std::string rcf = root + "/rcf_fuzz";
    RecordingHeader head = { "Ana", 9, 1, "m01.bms", 2, -3 };
    // The string is made at full header size first, because rec_WriteHeader fills it in place.
    std::string rec(REC_HEADER_BYTES, '\0');
    rec_WriteHeader(&head, (uint8_t*)rec.data());
    ok &= SaveText(rcf, "header-only", rec);
    const PlayerCommand cmds[3]
        = { { 149, 10, 0, 3, 0 }, { 211u | CMD_REVERSE, 10, 0, 0, 0 }, { 210, 12, 1, 2, 3 } };
    // The records are appended to the header that was saved alone just before, so the second file
    // is the first with three records behind it. The time in the second field does not go
    // backwards: 10, 10, 12.
    for (const PlayerCommand& c : cmds) {
        uint8_t r[REC_RECORD_BYTES];
        rec_WriteRecord(&c, r);
        rec.append((const char*)r, sizeof r);
    }
    ok &= SaveText(rcf, "three-records", rec);

    std::string con = root + "/console_fuzz";
    ok &= SaveText(con, "command", "ATTACK_1 5");
    ok &= SaveText(con, "keyword", "savekeys now");
    ok &= SaveText(con, "hidden", "FRAGSTORM");
    // The length 8 is given because the fourth character is a 0 byte, at which a plain C string
    // would end.
    ok &= SaveText(con, "keys", std::string("ab\b\0&c\rd", 8));
    ok &= NetSeeds(root);
    ok &= ClientMsgSeeds(root);
    ok &= ZoneSeeds(root);
    ok &= StatsSeeds(root);
    ok &= ModelSeeds(root + "/model3di_fuzz");
    ok &= mpseeds::WriteSeeds(root);
    ok &= mpseeds::WriteCatalogueSeeds(root);
    ok &= checkseeds::WriteSeeds(root);
    ok &= actionseeds::WriteSeeds(root);
    // Brings tool_Init with it, which none of the calls in main does directly.
    ok &= ImageSeeds(root);
    ok &= TsdSeeds(root);
    ok &= LodSeeds(root);
    ok &= TileDataSeeds(root);
    ok &= MissionSeeds(root);
    ok &= WeaponAnimSeeds(root);
    ok &= AipSeeds(root);
    ok &= SettingsSeeds(root, &b);
    ok &= HudSeeds(root);

    std::string wav = root + "/wave_fuzz";
    const int16_t tone[12] = { 0, 3000, 6000, 3000, 0, -3000, -6000, -3000, 0, 100, -100, 0 };
    ok &= wave_Write(&b, tone, 12, 1, 22050, 16) == 0 && SaveBuffer(wav, "mono16", &b);
    // The count is in frames: 6 frames of two channels use the same 12 values that the mono seeds
    // take as 12 frames.
    ok &= wave_Write(&b, tone, 6, 2, 11025, 8) == 0 && SaveBuffer(wav, "stereo8", &b);
    ok &= wave_Write(&b, tone, 12, 1, 22050, 4) == 0 && SaveBuffer(wav, "adpcm", &b);
    const uint8_t aud1[] = { 'A', 'U', 'D', '1', 2, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 1, 5, 0, 6, 0 };
    ok &= Save(wav, "aud1", aud1, sizeof aud1);

    std::string trig = root + "/sndtrig_fuzz";
    SndEntryDesc sounds[2]
        = { { "shot", 200, "shot.wav", nullptr, 0 }, { "echo", 100, "echo.wav", nullptr, 0 } };
    SndTrigDesc t = {};
    str_Copy(t.name, sizeof t.name, "rifle");
    t.basePitch = 0x10000;
    // layerCount covers the two layers below, and within a layer the number before the inner list
    // says how many entries it has: two in the first, one in the second.
    t.layerCount = 2;
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x13, 2,
        { { 0, 0x10000, 0x800, 255, 255 }, { 1, 0x10000, 0, 200, 180 } } };
    t.layers[1] = SndTrigLayerDesc { 300, 10, 0xC6, 1, { { 1, 0xF000, 0, 255, 200 } } };
    ok &= sndtrig_Write(&b, 1, sounds, 2, &t, 1, 0) == 0 && SaveBuffer(trig, "fwl", &b);
    // Changed only after the first file is written. The second then carries one sound with its
    // bytes and one, "echo", without, so both cases are in one file.
    sounds[0].image = aud1;
    sounds[0].imageSize = sizeof aud1;
    ok &= sndtrig_Write(&b, 0, sounds, 2, &t, 1, 5) == 0 && SaveBuffer(trig, "images", &b);

    // Character attributes: a table from the writer and a hand-made file
    // with a gap, odd names and cut values; the lock of code 5, one past the
    // switches, and an option set.
    std::string ca = root + "/charattr_fuzz";
    static CharAttr carows[CHARATTR_ROWS];
    // Three rows of the table are used and the rest stay absent. Stealth goes 0, 0.1, 0.2, the run
    // modifier -1, 0, 1, and the attribute bit moves up one place a row.
    for (int i = 0; i < 3; i++) {
        carows[i].present = 1;
        carows[i].stealth = 0.1f * (float)i;
        carows[i].jungleCamo = carows[i].desertCamo = carows[i].arcticCamo = 1001 + (uint32_t)i;
        carows[i].runModifier = i - 1;
        carows[i].attributes = (uint32_t)CHARATTR_MEDIC << i;
    }
    static char catext[8192];
    const int32_t calen = charattr_WriteText(carows, catext, sizeof catext);
    ok &= calen > 0 && Save(ca, "three-rows", catext, (size_t)calen);
    // Row 2 has no closing bracket and row 4 is in small letters. The values include an empty
    // entry in a list, a number with two points and one too large for 32 bits.
    ok &= SaveText(ca, "gap-and-odd-names",
        "[CHARACTER1]\r\nATTRIBUTES = medic,,AutoLob  Nobody\r\n"
        "HPBONUS = 1.5.5\r\nRUN_MODIFIER = 99999999999\r\n[CHARACTER2\r\n"
        "[CHARACTER3]\r\nSTEALTH = 0.3\r\n[character4]\r\n");
    std::string cam = root + "/charattrmsg_fuzz";
    uint8_t camsg[2];
    // The writer's answer is the message's length, so 1 here and 2 for the option set are what
    // success looks like.
    ok &= charattr_WriteLockMessage(5, camsg, 1) == 1 && Save(cam, "lock-recoil", camsg, 1);
    camsg[0] = 14;
    ok &= Save(cam, "lock-past-the-switches", camsg, 1);
    ok &= charattr_WriteOptionMessage(0x3003, camsg, 2) == 2 && Save(cam, "option-set", camsg, 2);

    std::string rev = root + "/reverb_fuzz";
    ok &= SaveText(rev, "two-rows",
        "; presets\r\n64, 64\r\n128\r\n7FH, -5\r\n100\r\n200,,0\r\n"
        "> next\r\n0,0\r\n10\r\n0,0\r\n5\r\n64,64\r\n<\r\n");

    std::string scr = root + "/musicscript_fuzz";
    const uint8_t code[] = { 1, 0, 1, 9, 64, 0, 8, 0, 15, 40, 4, 1, 7, 53, 3, 0, 2, 11, 40, 0, 40, 4, 0, 0,
        62, 0, 58, 48, 26, 0, 0, 0, 8, 0, 8, 4, 57 };
    // The second state begins at byte 24, where the second line of the code array starts. Adding
    // or removing bytes before it means changing this number as well.
    const uint32_t states[2] = { 0, 24 };
    const uint8_t cdata[4] = { 1, 2, 3, 4 };
    const uint32_t consts[1] = { 0 };
    MusicScriptDesc d = { "kvqmusic", 16, 8, code, sizeof code, states, 2, 0, consts, 1, cdata, 4, 0, 32 };
    const char* builtins[3] = { "GGRnd", "FSet", "GSDV" };
    ok &= music_WriteScript(&b, &d, 1, builtins, 3) == 0 && SaveBuffer(scr, "kvqmusic", &b);
    ok &= FontSeeds(root + "/fnt0_fuzz");
    ok &= AinSeeds(root);
    ok &= HeliSeeds(root);
    ok &= ScriptSeeds(root);
    ok &= WeaponDefSeeds(root);
    ok &= CineSeeds(root);
    ok &= WorldSeeds(root);
    ok &= SegmentSeeds(root + "/segtest_fuzz");
    ok &= InfoTextSeeds(root);
    ok &= TextBoxSeeds(root + "/hudtextbox_fuzz");
    ok &= DeviceSeeds(root);
    ok &= MountSeeds(root);
    ok &= BrainSeeds(root);
    ok &= TeamSeeds(root);
    ok &= NlistSeeds(root + "/nlist_fuzz");
    ok &= FfbMirrorSeeds(root + "/ffbmirror_fuzz");
    // One message stands for the whole run. The seeds that did succeed stay on disk, and which one
    // failed is not told.
    return ok ? 0 : tool_Fail(kTool, "cannot write the seeds under " + root);
}
