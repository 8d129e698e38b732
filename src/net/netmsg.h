// The connection protocol's messages: every one starts with a u16 tag and a
// u16 length (the whole message, header included), little-endian. Writers put
// them together field by field; one bounded reader takes any of them apart.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint16_t
{
    NETMSG_ENUM_REQUEST = 0x1010,
    NETMSG_ENUM_REPLY = 0x1011,
    NETMSG_IGNORED = 0x1012,
    NETMSG_CONNECT = 0x1020,
    NETMSG_CONNECT_REPLY = 0x1021,
    NETMSG_ADD_PLAYER = 0x1030,
    NETMSG_ADD_PLAYER_REPLY = 0x1031,
    NETMSG_REMOVE_PLAYER = 0x1032,
    NETMSG_REMOVE_PLAYER_REPLY = 0x1033,
    NETMSG_DISCONNECT = 0x1040,
    NETMSG_DISCONNECT_REPLY = 0x1041,
    NETMSG_PLAYER_CREATED = 0x1050,
    NETMSG_PLAYER_DESTROYED = 0x1051,
    NETMSG_SESSION_GONE = 0x1052,
    NETMSG_QUIET = 0x1053,
    NETMSG_PROBE = 0x1071,
    NETMSG_PROBE_REPLY = 0x1072,
    NETMSG_CLIENT_DATA = 0x1080,
    NETMSG_SERVER_DATA = 0x1081,
};

enum : uint32_t
{
    NETMSG_VERSION = 0x00010004,
    NETMSG_NO_PLAYER = 0xFFFFFFFFu,
};

enum : int32_t
{
    NETMSG_DESC_SIZE = 256,
    NETMSG_PLAYER_SIZE = 152,
    NETMSG_NAME_MAX = 128,
    NETMSG_PASSWORD_MAX = 64,
    NETMSG_CUSTOMER_MAX = 16,
    NETMSG_ENUM_REQUEST_SIZE = 24,
    NETMSG_ENUM_REPLY_SIZE = 284,
    NETMSG_CONNECT_SIZE = 88,
    NETMSG_CONNECT_REPLY_SIZE = 20, // + connect data
    NETMSG_ADD_PLAYER_SIZE = 164,   // + connect data
    NETMSG_PROBE_SIZE = 48,
    NETMSG_DATA_HEADER = 12,        // tag, length, token, 4 unused; 4 unused after the data
    NETMSG_DATA_TRAILER = 4,
    NETMSG_MAX_GAME_DATA = 8192,    // one game packet at most
    NETMSG_MAX_CONNECT_DATA = 4096,
};

// Session description flags.
enum : uint32_t
{
    NETMSG_DESC_HOST_FLAGS = 7,
    NETMSG_DESC_PASSWORD = 8,
};

// Refusal reasons of a connect reply.
enum : uint16_t
{
    NETMSG_ACCEPTED = 1,
    NETMSG_REFUSED = 2,
    NETMSG_REASON_PASSWORD = 1,
    NETMSG_REASON_APPLICATION = 2,
    NETMSG_REASON_NO_JOIN = 3,
};

// The 256-byte session description.
struct NetSockDesc
{
    uint32_t size;
    uint32_t flags;
    uint32_t maxPlayers;
    uint32_t currentPlayers;
    char name[NETMSG_NAME_MAX];
    char password[NETMSG_PASSWORD_MAX + 1];
    uint8_t instance[16];
    uint8_t application[16];
    uint32_t user[4];
};

// The 152-byte player record (the pointer word is meaningless on the wire).
struct NetSockPlayerRec
{
    char name[NETMSG_NAME_MAX];
    uint32_t dataWord;
    uint32_t dataLength;
    char customerId[NETMSG_CUSTOMER_MAX + 1];
};

// What the reader saw. Fields a tag does not carry stay zero; data points
// into the input.
struct NetMsg
{
    uint16_t tag;
    uint16_t length;
    uint8_t application[16];
    uint32_t version;
    NetSockDesc desc;
    uint32_t token;    // client token (0x1020, 0x1021, 0x1031, 0x1033, 0x1041, 0x1081) or connection token (0x1030, 0x1032, 0x1040, 0x1080)
    uint32_t token2;   // session token (0x1011) or connection token (0x1021)
    char password[NETMSG_PASSWORD_MAX + 1];
    uint16_t kind;
    uint16_t reason;
    uint32_t playerId;
    uint32_t status;
    uint32_t request;
    NetSockPlayerRec player;
    const uint8_t* data;
    int32_t dataLength;
    uint32_t seconds;
    uint32_t replyAddress;
    uint16_t replyPort;
    uint32_t listingNumber;
};

enum : int
{
    NETMSG_OK = 0,
    NETMSG_ERR_SHORT = -1,     // less than a header, or less than the length says
    NETMSG_ERR_LENGTH = -2,    // the length does not fit the tag
    NETMSG_ERR_UNKNOWN = -3,   // not a tag of the protocol
    NETMSG_ERR_TOO_LARGE = -4, // game or connect data over its limit
};

// Reads one message from the first `size` bytes (later bytes, such as an
// enumeration request's padding, are not read). NETMSG_OK or an error.
int netmsg_Read(const uint8_t* data, int size, NetMsg* out);
const char* netmsg_TagName(uint16_t tag);
const char* netmsg_ErrorText(int error);

// Writers: the message's length, or -1 when out (capacity bytes) cannot hold it.
int netmsg_WriteDesc(uint8_t* out, const NetSockDesc* desc, int withPassword);
int netmsg_WriteEnumRequest(uint8_t* out, int capacity, const uint8_t application[16]);
int netmsg_WriteEnumReply(uint8_t* out, int capacity, const uint8_t application[16], const NetSockDesc* desc,
    uint32_t sessionToken);
int netmsg_WriteConnect(uint8_t* out, int capacity, const uint8_t application[16], uint32_t clientToken,
    const char* password);
int netmsg_WriteConnectReply(uint8_t* out, int capacity, uint32_t clientToken, uint16_t kind, uint16_t reason,
    uint32_t connectionToken, uint32_t serverPlayer);
int netmsg_WriteAddPlayer(uint8_t* out, int capacity, uint32_t connectionToken, uint32_t request,
    const NetSockPlayerRec* player, const void* data, int32_t length);
int netmsg_WriteTokenStatus(uint8_t* out, int capacity, uint16_t tag, uint32_t a, uint32_t b);
int netmsg_WriteAddPlayerReply(uint8_t* out, int capacity, uint32_t status, uint32_t playerId, uint32_t clientToken);
int netmsg_WriteWord(uint8_t* out, int capacity, uint16_t tag, uint32_t value); // 8-byte messages
int netmsg_WriteBare(uint8_t* out, int capacity, uint16_t tag);                // 4-byte messages
int netmsg_WriteProbe(uint8_t* out, int capacity, uint32_t replyAddress, uint16_t replyPort, uint32_t listingNumber);
int netmsg_WriteData(uint8_t* out, int capacity, uint16_t tag, uint32_t token, const void* data, int32_t length);
