/*
 * Turns the connection protocol's messages into bytes and back. Each writer first has Head check
 * the room and put down tag and length, then fills the body at fixed offsets and returns the total
 * length. netmsg_Read goes the other way: it checks the tag and the length before it takes the
 * body apart into a NetMsg. The two sides share no layout table, so a changed offset or field
 * order has to be changed in both. Nothing is kept between calls.
 */
#include "net/netmsg.h"

#include <cstring>

#include "core/bytes.h"

// Clears the whole field first, so no stale bytes go out and the text always ends in a zero. At
// most field - 1 characters fit: 127 of a name, 63 of a password, 15 of a customer identifier.
// Null text gives an empty field.
static void PutText(uint8_t* p, const char* text, int field)
{
    memset(p, 0, (size_t)field);
    for (int i = 0; text && i < field - 1 && text[i]; i++)
        p[i] = (uint8_t)text[i];
}

// Takes no capacity, so the caller must provide 256 writable bytes. The offsets follow from the
// field sizes: name 16 + 128 = 144, password 144 + 64 = 208, two identifiers of 16 bytes to 240,
// then four words to 256. The size word is sent as the caller set it.
int netmsg_WriteDesc(uint8_t* p, const NetSockDesc* d, int withPassword)
{
    le_PutU32(p, d->size);
    le_PutU32(p + 4, d->flags);
    le_PutU32(p + 8, d->maxPlayers);
    le_PutU32(p + 12, d->currentPlayers);
    PutText(p + 16, d->name, NETMSG_NAME_MAX);
    PutText(p + 144, withPassword ? d->password : nullptr, NETMSG_PASSWORD_MAX);
    memcpy(p + 208, d->instance, 16);
    memcpy(p + 224, d->application, 16);
    for (int i = 0; i < 4; i++)
        le_PutU32(p + 240 + 4 * i, d->user[i]);
    return NETMSG_DESC_SIZE;
}

// Must read in exactly the order netmsg_WriteDesc lays the fields out, because the reader only
// moves forward.
static void ReadDesc(ByteReader* r, NetSockDesc* d)
{
    d->size = br_U32(r);
    d->flags = br_U32(r);
    d->maxPlayers = br_U32(r);
    d->currentPlayers = br_U32(r);
    br_Text(r, d->name, sizeof d->name, NETMSG_NAME_MAX);
    br_Text(r, d->password, sizeof d->password, NETMSG_PASSWORD_MAX);
    br_Bytes(r, d->instance, 16);
    br_Bytes(r, d->application, 16);
    for (int i = 0; i < 4; i++)
        d->user[i] = br_U32(r);
}

// Fills 152 bytes. The length comes from the argument, not from rec->dataLength, so the record
// always agrees with the data netmsg_WriteAddPlayer appends. The word at 128 goes out as zero
// whatever rec->dataWord holds.
static void PutPlayer(uint8_t* p, const NetSockPlayerRec* rec, uint32_t length)
{
    PutText(p, rec->name, NETMSG_NAME_MAX);
    le_PutU32(p + 128, 0);
    le_PutU32(p + 132, length);
    PutText(p + 136, rec->customerId, NETMSG_CUSTOMER_MAX);
}

static void ReadPlayer(ByteReader* r, NetSockPlayerRec* rec)
{
    br_Text(r, rec->name, sizeof rec->name, NETMSG_NAME_MAX);
    rec->dataWord = br_U32(r);
    rec->dataLength = br_U32(r);
    br_Text(r, rec->customerId, sizeof rec->customerId, NETMSG_CUSTOMER_MAX);
}

// Runs before any other write: on false nothing has been written and the writer returns -1. The
// 0xFFFF limit is there because the length travels in 16 bits and would otherwise be cut.
static bool Head(uint8_t* out, int capacity, uint16_t tag, int length)
{
    if (!out || length > capacity || length > 0xFFFF) return false;
    le_PutU16(out, tag);
    le_PutU16(out + 2, (uint16_t)length);
    return true;
}

int netmsg_WriteEnumRequest(uint8_t* out, int capacity, const uint8_t application[16])
{
    if (!Head(out, capacity, NETMSG_ENUM_REQUEST, NETMSG_ENUM_REQUEST_SIZE)) return -1;
    memcpy(out + 4, application, 16);
    le_PutU32(out + 20, NETMSG_VERSION);
    return NETMSG_ENUM_REQUEST_SIZE;
}

int netmsg_WriteEnumReply(uint8_t* out, int capacity, const uint8_t application[16], const NetSockDesc* desc,
    uint32_t sessionToken)
{
    if (!Head(out, capacity, NETMSG_ENUM_REPLY, NETMSG_ENUM_REPLY_SIZE)) return -1;
    memcpy(out + 4, application, 16);
    le_PutU32(out + 20, NETMSG_VERSION);
    // The 0 leaves the password field blank, so a session's password is not given out in the
    // listing. The description fills bytes 24 to 279, which puts the token at 280.
    netmsg_WriteDesc(out + 24, desc, 0);
    le_PutU32(out + 280, sessionToken);
    return NETMSG_ENUM_REPLY_SIZE;
}

int netmsg_WriteConnect(uint8_t* out, int capacity, const uint8_t application[16], uint32_t clientToken,
    const char* password)
{
    if (!Head(out, capacity, NETMSG_CONNECT, NETMSG_CONNECT_SIZE)) return -1;
    memcpy(out + 4, application, 16);
    le_PutU32(out + 20, clientToken);
    PutText(out + 24, password, NETMSG_PASSWORD_MAX);
    return NETMSG_CONNECT_SIZE;
}

// Writes the 20 fixed bytes only, without connect data, although netmsg_Read accepts up to 4096
// bytes behind them.
int netmsg_WriteConnectReply(uint8_t* out, int capacity, uint32_t clientToken, uint16_t kind, uint16_t reason,
    uint32_t connectionToken, uint32_t serverPlayer)
{
    if (!Head(out, capacity, NETMSG_CONNECT_REPLY, NETMSG_CONNECT_REPLY_SIZE)) return -1;
    le_PutU32(out + 4, clientToken);
    le_PutU16(out + 8, kind);
    le_PutU16(out + 10, reason);
    le_PutU32(out + 12, connectionToken);
    le_PutU32(out + 16, serverPlayer);
    return NETMSG_CONNECT_REPLY_SIZE;
}

int netmsg_WriteAddPlayer(uint8_t* out, int capacity, uint32_t connectionToken, uint32_t request,
    const NetSockPlayerRec* player, const void* data, int32_t length)
{
    // Null data is allowed only with length 0. Checking the range first also keeps the sum below
    // from overflowing; the largest message is 164 + 4096 = 4260 bytes.
    if (length < 0 || length > NETMSG_MAX_CONNECT_DATA || (length && !data)) return -1;
    int size = NETMSG_ADD_PLAYER_SIZE + length;
    if (!Head(out, capacity, NETMSG_ADD_PLAYER, size)) return -1;
    le_PutU32(out + 4, connectionToken);
    le_PutU32(out + 8, request);
    PutPlayer(out + 12, player, (uint32_t)length);
    if (length) memcpy(out + NETMSG_ADD_PLAYER_SIZE, data, (size_t)length);
    return size;
}

// Shared by the 12-byte messages, so the meaning of a and b depends on the tag. netmsg_Read takes
// them as token and player id for NETMSG_REMOVE_PLAYER, and as token and status for the remove and
// disconnect replies.
int netmsg_WriteTokenStatus(uint8_t* out, int capacity, uint16_t tag, uint32_t a, uint32_t b)
{
    if (!Head(out, capacity, tag, 12)) return -1;
    le_PutU32(out + 4, a);
    le_PutU32(out + 8, b);
    return 12;
}

// The status comes first and the token last, unlike the other replies, which start with the token.
int netmsg_WriteAddPlayerReply(uint8_t* out, int capacity, uint32_t status, uint32_t playerId, uint32_t clientToken)
{
    if (!Head(out, capacity, NETMSG_ADD_PLAYER_REPLY, 16)) return -1;
    le_PutU32(out + 4, status);
    le_PutU32(out + 8, playerId);
    le_PutU32(out + 12, clientToken);
    return 16;
}

int netmsg_WriteWord(uint8_t* out, int capacity, uint16_t tag, uint32_t value)
{
    if (!Head(out, capacity, tag, 8)) return -1;
    le_PutU32(out + 4, value);
    return 8;
}

int netmsg_WriteBare(uint8_t* out, int capacity, uint16_t tag)
{
    return Head(out, capacity, tag, 4) ? 4 : -1;
}

int netmsg_WriteProbe(uint8_t* out, int capacity, uint32_t replyAddress, uint16_t replyPort, uint32_t listingNumber)
{
    if (!Head(out, capacity, NETMSG_PROBE, NETMSG_PROBE_SIZE)) return -1;
    // Zeroes the 44 bytes after the header, since only ten of them are set below; the gap at 10
    // and everything from 16 on stay zero.
    memset(out + 4, 0, NETMSG_PROBE_SIZE - 4);
    le_PutU32(out + 4, replyAddress);
    le_PutU16(out + 8, replyPort);
    le_PutU32(out + 12, listingNumber);
    return NETMSG_PROBE_SIZE;
}

// A payload of 100 bytes makes a message of 12 + 100 + 4 = 116. Length 0 is valid and gives 16
// bytes; the largest message is 8208.
int netmsg_WriteData(uint8_t* out, int capacity, uint16_t tag, uint32_t token, const void* data, int32_t length)
{
    if (length < 0 || length > NETMSG_MAX_GAME_DATA || (length && !data)) return -1;
    int size = NETMSG_DATA_HEADER + length + NETMSG_DATA_TRAILER;
    if (!Head(out, capacity, tag, size)) return -1;
    le_PutU32(out + 4, token);
    le_PutU32(out + 8, 0);
    if (length) memcpy(out + NETMSG_DATA_HEADER, data, (size_t)length);
    le_PutU32(out + NETMSG_DATA_HEADER + length, 0);
    return size;
}

// The length each fixed-size tag must carry; 0 for the variable ones, -1 for
// tags the protocol does not have.
static int FixedLength(uint16_t tag)
{
    switch (tag) {
    case NETMSG_ENUM_REQUEST: return NETMSG_ENUM_REQUEST_SIZE;
    case NETMSG_ENUM_REPLY: return NETMSG_ENUM_REPLY_SIZE;
    case NETMSG_CONNECT: return NETMSG_CONNECT_SIZE;
    case NETMSG_ADD_PLAYER_REPLY: return 16;
    case NETMSG_REMOVE_PLAYER:
    case NETMSG_REMOVE_PLAYER_REPLY:
    case NETMSG_DISCONNECT_REPLY: return 12;
    case NETMSG_DISCONNECT:
    case NETMSG_PLAYER_CREATED:
    case NETMSG_PLAYER_DESTROYED:
    case NETMSG_QUIET: return 8;
    case NETMSG_SESSION_GONE:
    case NETMSG_PROBE_REPLY: return 4;
    case NETMSG_PROBE: return NETMSG_PROBE_SIZE;
    // These return 0 because their length varies. netmsg_Read checks the minimum of each in its
    // own case, except NETMSG_IGNORED, which passes with any length from 4 up.
    case NETMSG_IGNORED:
    case NETMSG_CONNECT_REPLY:
    case NETMSG_ADD_PLAYER:
    case NETMSG_CLIENT_DATA:
    case NETMSG_SERVER_DATA: return 0;
    default: return -1;
    }
}

// On an error m may be partly filled, so its fields count only after NETMSG_OK; the tag and length
// are set once four bytes were there.
int netmsg_Read(const uint8_t* data, int size, NetMsg* m)
{
    memset(m, 0, sizeof *m);
    if (!data || size < 4) return NETMSG_ERR_SHORT;
    m->tag = le_U16(data);
    m->length = le_U16(data + 2);
    int fixed = FixedLength(m->tag);
    // Tested before the length, so an unknown tag is reported as such even when its length is
    // wrong too.
    if (fixed < 0) return NETMSG_ERR_UNKNOWN;
    if (m->length < 4 || m->length > size) return NETMSG_ERR_SHORT;
    if (fixed > 0 && m->length != fixed) return NETMSG_ERR_LENGTH;
    // The reader is bounded by the message's own length, not by size, so bytes behind the message
    // cannot leak into its fields.
    ByteReader r = br_Make(data + 4, (size_t)m->length - 4);
    switch (m->tag) {
    case NETMSG_ENUM_REQUEST:
        br_Bytes(&r, m->application, 16);
        m->version = br_U32(&r);
        break;
    case NETMSG_ENUM_REPLY:
        br_Bytes(&r, m->application, 16);
        m->version = br_U32(&r);
        ReadDesc(&r, &m->desc);
        m->token2 = br_U32(&r);
        break;
    case NETMSG_CONNECT:
        br_Bytes(&r, m->application, 16);
        m->token = br_U32(&r);
        br_Text(&r, m->password, sizeof m->password, NETMSG_PASSWORD_MAX);
        break;
    case NETMSG_CONNECT_REPLY:
        if (m->length < NETMSG_CONNECT_REPLY_SIZE) return NETMSG_ERR_LENGTH;
        m->token = br_U32(&r);
        m->kind = br_U16(&r);
        m->reason = br_U16(&r);
        m->token2 = br_U32(&r);
        m->playerId = br_U32(&r);
        m->dataLength = m->length - NETMSG_CONNECT_REPLY_SIZE;
        if (m->dataLength > NETMSG_MAX_CONNECT_DATA) return NETMSG_ERR_TOO_LARGE;
        // r.cur has passed the 16 fixed body bytes here and stands at offset 20, the first data
        // byte. It must be taken after the reads above.
        m->data = m->dataLength ? r.cur : nullptr;
        break;
    case NETMSG_ADD_PLAYER:
        if (m->length < NETMSG_ADD_PLAYER_SIZE) return NETMSG_ERR_LENGTH;
        m->token = br_U32(&r);
        m->request = br_U32(&r);
        ReadPlayer(&r, &m->player);
        m->dataLength = m->length - NETMSG_ADD_PLAYER_SIZE;
        if (m->dataLength > NETMSG_MAX_CONNECT_DATA) return NETMSG_ERR_TOO_LARGE;
        // The record's own length word must not claim more than came.
        if (m->player.dataLength > (uint32_t)m->dataLength) return NETMSG_ERR_LENGTH;
        // The record's length wins over what arrived: a 174-byte message carries 10 bytes, but
        // with a length word of 6 only 6 are reported. The comparison above is unsigned, so a huge
        // length word is refused before this cast could turn it negative.
        m->dataLength = (int32_t)m->player.dataLength;
        m->data = m->dataLength ? r.cur : nullptr;
        break;
    case NETMSG_ADD_PLAYER_REPLY:
        m->status = br_U32(&r);
        m->playerId = br_U32(&r);
        m->token = br_U32(&r);
        break;
    case NETMSG_REMOVE_PLAYER:
        m->token = br_U32(&r);
        m->playerId = br_U32(&r);
        break;
    case NETMSG_REMOVE_PLAYER_REPLY:
    case NETMSG_DISCONNECT_REPLY:
        m->token = br_U32(&r);
        m->status = br_U32(&r);
        break;
    case NETMSG_DISCONNECT:
        m->token = br_U32(&r);
        break;
    case NETMSG_PLAYER_CREATED:
    case NETMSG_PLAYER_DESTROYED:
        m->playerId = br_U32(&r);
        break;
    case NETMSG_QUIET:
        m->seconds = br_U32(&r);
        break;
    case NETMSG_PROBE:
        // Read at fixed offsets because of the unused gap at 10. This stays in bounds since the
        // length was already required to be 48.
        m->replyAddress = le_U32(data + 4);
        m->replyPort = le_U16(data + 8);
        m->listingNumber = le_U32(data + 12);
        break;
    case NETMSG_CLIENT_DATA:
    case NETMSG_SERVER_DATA:
        if (m->length < NETMSG_DATA_HEADER + NETMSG_DATA_TRAILER) return NETMSG_ERR_LENGTH;
        m->token = br_U32(&r);
        br_Skip(&r, 4);
        m->dataLength = m->length - NETMSG_DATA_HEADER - NETMSG_DATA_TRAILER;
        // The 16-bit length would allow up to 65535 - 16 = 65519 bytes, so the game limit needs
        // its own check.
        if (m->dataLength > NETMSG_MAX_GAME_DATA) return NETMSG_ERR_TOO_LARGE;
        m->data = m->dataLength ? r.cur : nullptr;
        break;
    // Tags without a body to read end here: session gone, the probe reply and the ignored one.
    default:
        break;
    }
    // The br_ calls above are not checked one by one; a read past the message's end shows up here.
    return r.bad ? NETMSG_ERR_LENGTH : NETMSG_OK;
}

// Returns a string literal for any value, never null, so the result can go straight into a log
// line and must not be freed.
const char* netmsg_TagName(uint16_t tag)
{
    switch (tag) {
    case NETMSG_ENUM_REQUEST: return "enumeration request";
    case NETMSG_ENUM_REPLY: return "enumeration reply";
    case NETMSG_IGNORED: return "ignored";
    case NETMSG_CONNECT: return "connect request";
    case NETMSG_CONNECT_REPLY: return "connect reply";
    case NETMSG_ADD_PLAYER: return "add player";
    case NETMSG_ADD_PLAYER_REPLY: return "add player reply";
    case NETMSG_REMOVE_PLAYER: return "remove player";
    case NETMSG_REMOVE_PLAYER_REPLY: return "remove player reply";
    case NETMSG_DISCONNECT: return "disconnect";
    case NETMSG_DISCONNECT_REPLY: return "disconnect reply";
    case NETMSG_PLAYER_CREATED: return "player created";
    case NETMSG_PLAYER_DESTROYED: return "player destroyed";
    case NETMSG_SESSION_GONE: return "session gone";
    case NETMSG_QUIET: return "server quiet";
    case NETMSG_PROBE: return "listing probe";
    case NETMSG_PROBE_REPLY: return "listing probe reply";
    case NETMSG_CLIENT_DATA: return "game data to the server";
    case NETMSG_SERVER_DATA: return "game data to a client";
    default: return "unknown";
    }
}

// Meant for the result of netmsg_Read. The writers' -1 has the same value as NETMSG_ERR_SHORT and
// would get that text, though it means a lack of room or a bad length there.
const char* netmsg_ErrorText(int error)
{
    switch (error) {
    case NETMSG_OK: return "ok";
    case NETMSG_ERR_SHORT: return "shorter than its length says";
    case NETMSG_ERR_LENGTH: return "length does not fit the message";
    case NETMSG_ERR_UNKNOWN: return "unknown tag";
    case NETMSG_ERR_TOO_LARGE: return "data over its limit";
    default: return "error";
    }
}
