/*
 * Moves two blocks of data from server to client in pieces, with the client setting the pace.
 * AnswerSlot serves a request out of ServerBlocks, the chunk handlers store the piece in
 * ClientBlocks and AskNext requests what follows. The server keeps no progress per client: the id
 * and offset in a request say it all. When a block changes its id changes too, so a client still
 * asking under the old id gets offset 0 of the new version and starts over.
 */
#include "mp/datablock.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/svclog.h"
#include "mp/channel.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/server.h"

// Named buffers that grow in steps of 256 bytes from their first write.
ServerBlocks_t ServerBlocks = { { nullptr, 0, 0, 0, 256, "ServerDataBlock", 0 }, 0, {}, 0 };
// The initialisers go by position, in the field order of ClientBlocks_t, so a field added in the
// middle of the struct needs its place here.
ClientBlocks_t ClientBlocks
    = { { nullptr, 0, 0, 0, 256, "ClientDataBlock", 0 }, 0, 0, 0, {}, 0, 0, 0, {}, {}, {}, 0 };

// ---- the wire ----------------------------------------------------------------------

void block_ReadRequest(const uint8_t* p, int32_t n, BlockRequest* out)
{
    // The fields are checked one by one: a payload of 6 bytes gives its id, but the 2 bytes left
    // are too few for an offset, which reads as 0.
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    out->id = br_Left(&r) >= 4 ? br_U32(&r) : 0;
    out->offset = br_Left(&r) >= 4 ? br_I32(&r) : 0;
}

int32_t block_WriteRequest(uint8_t* buf, int32_t cap, uint32_t id, uint32_t offset)
{
    if (cap < 8) return -1;
    le_PutU32(buf, id);
    le_PutU32(buf + 4, offset);
    return 8;
}

int32_t block_ReadChunk(const uint8_t* p, int32_t n, BlockChunk* out)
{
    // Accepts 12 to 212 bytes. A bare head is a valid piece of length 0, which is how an empty
    // block arrives. On failure out is left untouched.
    if (!p || n < BLOCK_CHUNK_HEAD || n > BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA) return -1;
    out->id = le_U32(p);
    out->total = le_U32(p + 4);
    out->offset = le_U32(p + 8);
    out->data = p + BLOCK_CHUNK_HEAD;
    out->length = n - BLOCK_CHUNK_HEAD;
    return 0;
}

int32_t block_WriteChunk(uint8_t* buf, int32_t cap, uint32_t id, uint32_t total, uint32_t offset,
    const uint8_t* data, int32_t length)
{
    // Null data is accepted with length 0, so an empty block can still be answered with a head.
    if (length < 0 || length > BLOCK_CHUNK_DATA || cap < BLOCK_CHUNK_HEAD + length || (length > 0 && !data))
        return -1;
    le_PutU32(buf, id);
    le_PutU32(buf + 4, total);
    le_PutU32(buf + 8, offset);
    if (length > 0) memcpy(buf + BLOCK_CHUNK_HEAD, data, (size_t)length);
    return BLOCK_CHUNK_HEAD + length;
}

void block_AnswerRange(
    const BlockRequest* r, uint32_t currentId, int32_t size, int32_t* offset, int32_t* length)
{
    if (size < 0) size = 0;
    // With size 450, a request for offset 400 under the current id gets 50 bytes; under an
    // outdated id it gets offset 0 and 200 bytes, because the old offset means nothing in the new
    // version.
    int32_t at = r->id == currentId ? r->offset : 0;
    if (at < 0) at = 0;
    // An offset past the end becomes the size itself, which leaves a length of 0 and no read
    // beyond the block.
    if (at > size) at = size;
    int32_t left = size - at;
    *offset = at;
    *length = left < BLOCK_CHUNK_DATA ? left : BLOCK_CHUNK_DATA;
}

// ---- the server ---------------------------------------------------------------------

void server_CountInfoVersion()
{
    // Counted after the bytes are in place: were the id raised first, a piece of the old bytes
    // could go out under the new id.
    ServerBlocks.dataId++;
}

void server_SetSettingsBlock(const uint8_t bytes[SETTINGS_BLOCK_BYTES])
{
    memcpy(ServerBlocks.settings, bytes, SETTINGS_BLOCK_BYTES);
    ServerBlocks.settingsId++;
}

void server_ResetSessionCount()
{
    // The settings bytes stay; only their number starts over.
    ServerBlocks.settingsId = 0;
}

static void AnswerSlot(void* user, uint8_t id, uint32_t currentId, const uint8_t* block, int32_t size,
    const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    // The slot's index is worked out by subtraction below, so the pointer has to lie inside
    // PlayerSlots.
    if (!slot || slot < PlayerSlots || slot >= PlayerSlots + PLAYER_SLOTS) return;
    BlockRequest req;
    block_ReadRequest(p, n, &req);
    int32_t offset = 0, length = 0;
    block_AnswerRange(&req, currentId, size, &offset, &length);
    uint8_t out[BLOCK_CHUNK_HEAD + BLOCK_CHUNK_DATA];
    // A null block with a length above 0 makes block_WriteChunk return -1, and then no answer is
    // sent.
    int32_t len = block_WriteChunk(out, (int32_t)sizeof out, currentId, (uint32_t)size, (uint32_t)offset,
        block ? block + offset : nullptr, length);
    if (len > 0)
        server_SendFiltered(
            SEND_TARGET, (int32_t)(slot - PlayerSlots), id, MSGD_RELIABLE | MSGD_RESEND, -1, out, len);
}

void server_OnBlockRequest(void* user, const uint8_t* p, int32_t n)
{
    ByteBuffer* b = &ServerBlocks.data;
    AnswerSlot(user, SC_BLOCK_CHUNK, ServerBlocks.dataId, bytebuf_GetData(b), bytebuf_GetSize(b), p, n);
}

void server_OnSettingsRequest(void* user, const uint8_t* p, int32_t n)
{
    // The 176 bytes fit in one piece of 200, so a request from offset 0 gets the whole block at
    // once.
    AnswerSlot(
        user, SC_SETTINGS_CHUNK, ServerBlocks.settingsId, ServerBlocks.settings, SETTINGS_BLOCK_BYTES, p, n);
}


// ---- the client ---------------------------------------------------------------------

void client_ResetBlocks()
{
    ClientBlocks_t& c = ClientBlocks;
    ByteBuffer* b = &c.data;
    bytebuf_Truncate(b, 0);
    bytebuf_Seek(b, 0, 0);
    c.dataId = c.dataTotal = 0;
    c.dataComplete = 0;
    memset(c.settings, 0, sizeof c.settings);
    c.settingsId = 0;
    c.settingsHeld = 0;
    c.settingsComplete = 0;
    c.serverDescription[0] = c.missionName[0] = c.thirdText[0] = 0;
    c.dropped = 0;
}

// Counts and logs a refused piece. It requests nothing, so the download does not go on from here
// by itself.
static void Refuse(const char* what, const BlockChunk* k)
{
    ClientBlocks.dropped++;
    sys_ErrLogF("%s refused: id %u, size %u, offset %u, %d bytes\n", what, (unsigned)k->id,
        (unsigned)k->total, (unsigned)k->offset, (int)k->length);
}

static void AskNext(uint8_t id, uint32_t blockId, uint32_t offset)
{
    uint8_t req[8];
    block_WriteRequest(req, sizeof req, blockId, offset);
    client_SendToServer(id, MSGD_RELIABLE | MSGD_RESEND, -1, req, sizeof req);
}

void client_OnBlockChunk(void*, const uint8_t* p, int32_t n)
{
    ClientBlocks_t& c = ClientBlocks;
    ByteBuffer* b = &c.data;
    // Zeroed because block_ReadChunk leaves it alone on failure and Refuse prints its fields.
    BlockChunk k = {};
    if (block_ReadChunk(p, n, &k) != 0) {
        Refuse("SC_BLOCK_CHUNK", &k);
        return;
    }
    // Every piece must lie inside the block it names, and a piece of a block
    // under way must follow what is held: a gap would pass for data.
    bool fits
        = k.total <= CLIENT_BLOCK_MAX && k.offset <= k.total && (uint32_t)k.length <= k.total - k.offset;
    // With 200 of 450 bytes held, offset 200 continues, a repeat at or below 200 is taken again,
    // and 400 is refused. Offset 0 is accepted under a new id as well. In fits, the offset is
    // compared with the total before the subtraction, which therefore cannot wrap.
    bool follows = k.offset == 0
        || (k.id == c.dataId && k.total == c.dataTotal && k.offset <= (uint32_t)bytebuf_GetSize(b));
    if (!fits || !follows) {
        Refuse("SC_BLOCK_CHUNK", &k);
        return;
    }
    // A first piece restarts the download even if one was complete. Its id and total become the
    // ones later pieces must match.
    if (k.offset == 0) {
        bytebuf_Truncate(b, 0);
        c.dataId = k.id;
        c.dataTotal = k.total;
        c.dataComplete = 0;
    }
    // The position comes from the piece, so a repeated piece overwrites its own bytes and is not
    // appended.
    bytebuf_Seek(b, 0, (int32_t)k.offset);
    if (k.length > 0 && bytebuf_Write(b, k.data, k.length) != k.length) {
        Refuse("SC_BLOCK_CHUNK", &k);
        return;
    }
    uint32_t end = k.offset + (uint32_t)k.length;
    // For a total of 450 this asks for 200, then 400, and the third piece ends at 450. An empty
    // block has end 0 and total 0 and is complete at once.
    if (end < k.total) {
        AskNext(CS_BLOCK_REQUEST, k.id, end);
        return;
    }
    bytebuf_Truncate(b, (int32_t)k.total);
    c.dataComplete = 1;
}

// The same scheme as client_OnBlockChunk, on a fixed array: the total has to be exactly
// SETTINGS_BLOCK_BYTES, and settingsHeld takes the place of the buffer's size.
void client_OnSettingsChunk(void*, const uint8_t* p, int32_t n)
{
    ClientBlocks_t& c = ClientBlocks;
    BlockChunk k = {};
    if (block_ReadChunk(p, n, &k) != 0) {
        Refuse("SC_SETTINGS_CHUNK", &k);
        return;
    }
    // As for the data block: a piece inside the 176 bytes that starts the
    // block or follows what is held, so a gap cannot pass for data.
    if (k.total != SETTINGS_BLOCK_BYTES || k.offset > SETTINGS_BLOCK_BYTES
        || (uint32_t)k.length > SETTINGS_BLOCK_BYTES - k.offset
        || (k.offset != 0 && (k.id != c.settingsId || k.offset > c.settingsHeld))) {
        Refuse("SC_SETTINGS_CHUNK", &k);
        return;
    }
    if (k.offset == 0) {
        memset(c.settings, 0, sizeof c.settings);
        c.settingsId = k.id;
        c.settingsHeld = 0;
        c.settingsComplete = 0;
    }
    if (k.length > 0) memcpy(c.settings + k.offset, k.data, (size_t)k.length);
    uint32_t end = k.offset + (uint32_t)k.length;
    // Does not go down for a repeated piece: with 150 bytes held, one that ends at 100 leaves 150.
    if (end > c.settingsHeld) c.settingsHeld = end;
    if (end < SETTINGS_BLOCK_BYTES) {
        AskNext(CS_SETTINGS_REQUEST, k.id, end);
        return;
    }
    // The texts lie one after another in bytes 48 to 143 and share one reader, so the order of the
    // three reads decides which text is which. They are read once the block is whole, as a partial
    // one could cut a text short.
    ByteReader r = br_Make(c.settings + 48, 3 * BLOCK_TEXT);
    br_Text(&r, c.serverDescription, BLOCK_TEXT, BLOCK_TEXT);
    br_Text(&r, c.missionName, BLOCK_TEXT, BLOCK_TEXT);
    br_Text(&r, c.thirdText, BLOCK_TEXT, BLOCK_TEXT);
    c.settingsComplete = 1;
}
