// Data the server hands out in pieces on request: its data block (the server
// info text while a mission starts) and the 176-byte settings block (the
// session record). A client asks with CS_BLOCK_REQUEST or CS_SETTINGS_REQUEST
// {u32 block id, u32 offset}; the server answers the asking slot with
// SC_BLOCK_CHUNK or SC_SETTINGS_CHUNK {u32 current id, u32 total size,
// u32 offset, at most 200 bytes}; the client asks for the next piece until
// it holds the whole block.
#pragma once
#include <cstdint>

#include "core/bytebuf.h"

enum
{
    BLOCK_CHUNK_DATA = 200, // data bytes of one piece at most
    BLOCK_CHUNK_HEAD = 12, // id, total size, offset
    SETTINGS_BLOCK_BYTES = 176,
    // A client keeps no block larger than this; a server that announces more
    // is not believed.
    CLIENT_BLOCK_MAX = 65536,
    BLOCK_TEXT = 32, // the three texts of the settings block
};

// ---- the wire ----------------------------------------------------------------------
struct BlockRequest
{
    uint32_t id;
    int32_t offset;
};
struct BlockChunk
{
    uint32_t id;
    uint32_t total;
    uint32_t offset;
    const uint8_t* data; // points into the message
    int32_t length;
};
// The request's 8 bytes. A shorter payload reads its missing fields as 0 (the
// game start code asks with no body at all).
void block_ReadRequest(const uint8_t* p, int32_t n, BlockRequest* out);
int32_t block_WriteRequest(uint8_t* buf, int32_t cap, uint32_t id, uint32_t offset);
// A piece: 0, or -1 when the head is missing or the data is longer than a piece.
int32_t block_ReadChunk(const uint8_t* p, int32_t n, BlockChunk* out);
// The bytes written, or -1 when the buffer is too small or length is outside
// 0..BLOCK_CHUNK_DATA.
int32_t block_WriteChunk(uint8_t* buf, int32_t cap, uint32_t id, uint32_t total, uint32_t offset,
    const uint8_t* data, int32_t length);
// The piece of a block of `size` bytes the server answers a request with:
// the request's offset only when its id is the current one (else 0), held
// within 0..size; at most BLOCK_CHUNK_DATA bytes from there.
void block_AnswerRange(
    const BlockRequest* r, uint32_t currentId, int32_t size, int32_t* offset, int32_t* length);

// ---- the server ---------------------------------------------------------------------
struct ServerBlocks_t
{
    ByteBuffer data; // the data block (the server info text)
    uint32_t dataId; // counts the versions of the data block
    uint8_t settings[SETTINGS_BLOCK_BYTES];
    uint32_t settingsId; // the session counter: one more for every session filled
};
extern ServerBlocks_t ServerBlocks;
// A new version of the data block (after rebuilding it).
void server_CountInfoVersion();
// A new session: the settings block is replaced and the session counter counts it.
void server_SetSettingsBlock(const uint8_t bytes[SETTINGS_BLOCK_BYTES]);
// The front end's start of a local server: the session counter starts over.
void server_ResetSessionCount();
// Handlers of CS_BLOCK_REQUEST and CS_SETTINGS_REQUEST (user: the asking slot).
void server_OnBlockRequest(void* user, const uint8_t* p, int32_t n);
void server_OnSettingsRequest(void* user, const uint8_t* p, int32_t n);

// ---- the client ---------------------------------------------------------------------
struct ClientBlocks_t
{
    ByteBuffer data; // the data block as it arrives
    uint32_t dataId;
    uint32_t dataTotal;
    uint8_t dataComplete;
    uint8_t settings[SETTINGS_BLOCK_BYTES];
    uint32_t settingsId;
    uint32_t settingsHeld; // bytes held from the start of the settings block
    uint8_t settingsComplete;
    // Copied from the settings block once it is whole: the server
    // description, the mission name and the third description text.
    char serverDescription[BLOCK_TEXT];
    char missionName[BLOCK_TEXT];
    char thirdText[BLOCK_TEXT];
    int32_t dropped; // pieces refused as malformed
};
extern ClientBlocks_t ClientBlocks;
// Forgets both downloads (their flags, ids and bytes).
void client_ResetBlocks();
// Handlers of SC_BLOCK_CHUNK and SC_SETTINGS_CHUNK.
void client_OnBlockChunk(void* user, const uint8_t* p, int32_t n);
void client_OnSettingsChunk(void* user, const uint8_t* p, int32_t n);
