// The message unpacker: an input is the message area of one packet, walked
// in every pass by the client's and the server's handlers; the same bytes
// also go through the word splitter, the connect data and identity text
// readers and, as a damaged loopback buffer, the record reader.
#include "fuzz_target.h"
#include "mp_fuzz.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > PACKET_MAX)
        return 0;
    static bool once = [] {
        fuzz_ResetGame();
        return true;
    }();
    (void)once;
    // An exactly sized copy, so that ASan sees any read past the end.
    uint8_t* bytes = new uint8_t[size ? size : 1];
    memcpy(bytes, data, size);
    int32_t n = (int32_t)size;
    const uint32_t passes[] = { 0, MSG_PASS_EARLY, MSG_PASS_SKIP_EARLY };
    for (uint32_t pass : passes) {
        msg_DispatchMessages(&Client.channel, Client.index, Client.indexCount, msg_EmptyHandler, nullptr, bytes, n, pass);
        msg_DispatchMessages(&PlayerSlots[1].channel, ServerHandlerIndex, ServerHandlerCount, msg_EmptyHandler,
            &PlayerSlots[1], bytes, n, pass);
    }
    // Unknown-object queries queue on the client channel: keep it from filling.
    channel_Init(&Client.channel, 0);
    fuzz_Sink += (uint32_t)msg_MeasureMessages(bytes, n);

    char line[PACKET_MAX + 1];
    memcpy(line, bytes, size);
    line[size] = 0;
    char buffer[PACKET_MAX + 1];
    char* words[64];
    fuzz_Sink += (uint32_t)msg_Tokenize(line, buffer, sizeof buffer, words, 64);

    // The same bytes as a joining player's connect data and as a scrambled
    // identity text.
    ConnectData connect;
    if (msg_ReadConnectData(bytes, n, &connect) == 0)
        fuzz_Sink += (uint32_t)strlen(connect.password);
    char identity[256];
    msg_CopyString(identity, line, sizeof identity);
    if (msg_Descramble(identity, sizeof identity, "key") == 0)
        fuzz_Sink += (uint32_t)strlen(identity);

    // A buffer whose counts came from the input: every take stays inside it.
    NetMsgBuffer b;
    memset(&b, 0, sizeof b);
    memcpy(b.area, bytes, size < (size_t)NETMSGBUF_AREA ? size : (size_t)NETMSGBUF_AREA);
    b.used = size >= 4 ? le_U32(bytes) % (NETMSGBUF_AREA + 16) : 0;
    b.count = size >= 8 ? le_U32(bytes + 4) : 0;
    uint8_t out[PACKET_MAX];
    int32_t length = 0;
    for (int i = 0; i < 4096 && msgbuf_Take(&b, out, sizeof out, &length) != -2; i++)
        fuzz_Sink += (uint32_t)length;
    delete[] bytes;
    return 0;
}
