// The movie decoder on libavformat, libavcodec, libswscale and libswresample.
#include "platform/mvdec/mvdec.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// FFmpeg's libraries are opened the first time a movie is, not when the
// program starts: most programs that carry this layer (the dedicated
// server, the tools) never play a movie, and the five libraries bring in
// more than a hundred others (network protocols, subtitle and picture
// codecs) that every start would map and bind and every exit would walk.
// Each function the decoder calls, with the library that holds it.
#define MVDEC_AV_FUNCTIONS(X)                                                                                \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_free)                                                                                       \
    X(avutil, av_freep)                                                                                      \
    X(avutil, av_log_set_callback)                                                                           \
    X(avutil, av_log_set_level)                                                                              \
    X(avutil, av_malloc)                                                                                     \
    X(avutil, av_mallocz)                                                                                    \
    X(avutil, av_rescale)                                                                                    \
    X(avutil, av_rescale_q)                                                                                  \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_convert)                                                                               \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_get_out_samples)                                                                       \
    X(swresample, swr_init)                                                                                  \
    X(swscale, sws_freeContext)                                                                              \
    X(swscale, sws_getCachedContext)                                                                         \
    X(swscale, sws_scale)                                                                                    \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_find_decoder)                                                                         \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avformat, av_find_best_stream)                                                                         \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, avformat_alloc_context)                                                                      \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avio_alloc_context)                                                                          \
    X(avformat, avio_context_free)

#define MVDEC_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

struct AvLibrary
{
    const char* soname;
    void* handle;
};

// In the order each needs the ones before it; the majors are the headers'
// own, so a library of another interface is never bound.
enum
{
    LIB_avutil,
    LIB_swresample,
    LIB_swscale,
    LIB_avcodec,
    LIB_avformat,
    LIB_COUNT
};
static AvLibrary AvLibraries[LIB_COUNT] = {
    { MVDEC_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr },
    { MVDEC_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), nullptr },
    { MVDEC_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr },
    { MVDEC_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr },
    { MVDEC_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr },
};

struct AvApi
{
#define MVDEC_AV_FIELD(lib, name) decltype(&::name) name;
    MVDEC_AV_FUNCTIONS(MVDEC_AV_FIELD)
#undef MVDEC_AV_FIELD
};
static AvApi av;

// The movie whose call is running: the libraries' error messages are its
// damage. Movies are read on one thread.
static Mvdec* s_reading;
static void NoteDamage(Mvdec* m, const char* what);

static void NoteLibraryError(void*, int level, const char* fmt, va_list ap)
{
    if (!s_reading || level > AV_LOG_ERROR || !fmt) return;
    char text[MVDEC_ERROR_SIZE];
    va_list copy;
    va_copy(copy, ap);
    vsnprintf(text, sizeof text, fmt, copy);
    va_end(copy);
    const size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = 0;
    NoteDamage(s_reading, text);
}

// Opens the libraries and binds every function, once; afterwards the same
// answer. The libraries stay loaded for the rest of the run. "" when all
// is bound, else why not.
static const char* LoadAv()
{
    static char why[MVDEC_ERROR_SIZE];
    static const bool loaded = [] {
        for (AvLibrary& l : AvLibraries) {
            l.handle = dlopen(l.soname, RTLD_NOW | RTLD_LOCAL);
            if (!l.handle) {
                const char* e = dlerror();
                snprintf(why, sizeof why, "the movie libraries cannot be loaded: %s", e ? e : l.soname);
                return false;
            }
        }
#define MVDEC_AV_BIND(lib, fn)                                                                               \
    av.fn = (decltype(av.fn))dlsym(AvLibraries[LIB_##lib].handle, #fn);                                      \
    if (!av.fn) {                                                                                            \
        snprintf(why, sizeof why, "the movie library %s has no %s", AvLibraries[LIB_##lib].soname, #fn);     \
        return false;                                                                                        \
    }
        MVDEC_AV_FUNCTIONS(MVDEC_AV_BIND)
#undef MVDEC_AV_BIND
        // FFmpeg's own messages would go to standard error; the caller
        // reports. Its errors count as damage of the movie being read.
        av.av_log_set_level(AV_LOG_QUIET);
        av.av_log_set_callback(NoteLibraryError);
        return true;
    }();
    return loaded ? "" : why;
}

// Only these containers and codecs are opened: the ones a movie of ours is
// made with and a few common neighbours, not every parser FFmpeg carries.
static const char kFormats[] = "matroska,webm,mov,mp4,avi,ogg";
static const char kCodecs[]
    = "vp8,vp9,theora,mpeg4,h264,mjpeg,libdav1d,av1,vorbis,libvorbis,opus,libopus,flac,"
      "pcm_s16le,pcm_u8,mp3,aac";

enum
{
    IO_BLOCK = 32768,
    PROBE_BYTES = 1 << 20,
};

struct Mvdec
{
    const uint8_t* data;
    size_t size;
    size_t at;
    AVIOContext* io;
    AVFormatContext* fmt;
    AVCodecContext* video;
    AVCodecContext* audio;
    int videoStream, audioStream;
    SwsContext* sws;
    SwrContext* swr;
    AVFrame* frame;
    AVPacket* packet;
    MvdecInfo info;
    AVRational timeBase;
    int64_t startPts;
    int32_t decoded;
    int64_t lastMicros; // the time of the last picture
    int ended; // the demuxer met the end and the decoder was drained
    int16_t* sound; // MVDEC_AUDIO_MAX stereo frames
    int32_t soundCount;
    // The converter's own picture: its vector paths may write past a row's
    // last pixel, so it never writes straight into the caller's pixels.
    uint8_t* scaled;
    int scaledLine; // bytes a row
    char error[MVDEC_ERROR_SIZE];
    int32_t damage; // faults decoded past (see mvdec_Damage)
    char firstDamage[MVDEC_ERROR_SIZE];
};

static void NoteDamage(Mvdec* m, const char* what)
{
    if (m->damage++ == 0) snprintf(m->firstDamage, sizeof m->firstDamage, "%s", what);
}

// Marks the movie whose call is running for the libraries' messages, and
// unmarks it when the call returns.
struct Reading
{
    explicit Reading(Mvdec* m) { s_reading = m; }
    ~Reading() { s_reading = nullptr; }
};

static void SetError(char* out, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static void SetError(char* out, size_t cap, const char* fmt, ...)
{
    if (!out || cap == 0) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out, cap, fmt, ap);
    va_end(ap);
}

// ---- Matroska's checksums ----
// FFmpeg's Matroska reader passes over the CRC-32 elements the writer puts
// first in each top-level element; they are checked here, on the whole file,
// so that damage a picture decoder would conceal is still seen.

// An EBML number at p (at most `left` bytes): its length, 0 when malformed.
// keepMarker: an element id keeps its length marker; a size drops it.
static int Vint(const uint8_t* p, size_t left, bool keepMarker, uint64_t* out)
{
    if (left == 0 || p[0] == 0) return 0;
    int len = 1;
    while (!(p[0] & (0x80 >> (len - 1))))
        len++;
    if ((size_t)len > left || len > 8) return 0;
    uint64_t v = keepMarker ? p[0] : (uint64_t)(p[0] & (0xFF >> len));
    for (int i = 1; i < len; i++)
        v = (v << 8) | p[i];
    *out = v;
    return len;
}

static uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Each top-level element of the segment that opens with a CRC-32 element
// and whose bytes no longer give it is noted as damage.
static void CheckMatroskaCrcs(Mvdec* m)
{
    const uint8_t* d = m->data;
    const size_t size = m->size;
    static const uint8_t kEbml[4] = { 0x1A, 0x45, 0xDF, 0xA3 };
    if (size < 4 || memcmp(d, kEbml, 4) != 0) return; // not Matroska
    char what[MVDEC_ERROR_SIZE];
    size_t at = 0;
    while (at < size) {
        uint64_t id = 0, length = 0;
        const int a = Vint(d + at, size - at, true, &id);
        const int b = a ? Vint(d + at + a, size - at - a, false, &length) : 0;
        // The file holds the EBML head and one segment; anything else after
        // them is bytes the movie does not own.
        if (!b || (id != 0x1A45DFA3u && id != 0x18538067u)) {
            snprintf(what, sizeof what, "%zu bytes after its end are not a movie's", size - at);
            NoteDamage(m, what);
            return;
        }
        const size_t body = at + (size_t)a + (size_t)b;
        const bool unknown = length == (1ull << (7 * b)) - 1;
        if (!unknown && length > size - body) {
            snprintf(what, sizeof what, "it is cut short: %zu of its %llu bytes", size,
                (unsigned long long)(body + length));
            NoteDamage(m, what);
        }
        const size_t end = unknown || length > size - body ? size : body + (size_t)length;
        if (id != 0x18538067u) { // the head: passed over
            at = end;
            continue;
        }
        for (size_t el = body; el < end;) {
            uint64_t eid = 0, elen = 0;
            const int ea = Vint(d + el, end - el, true, &eid);
            const int eb = ea ? Vint(d + el + ea, end - el - ea, false, &elen) : 0;
            if (!eb || elen > end - el - ea - eb) {
                snprintf(what, sizeof what, "the element at byte %zu runs past the end", el);
                NoteDamage(m, what);
                return;
            }
            const size_t ebody = el + (size_t)ea + (size_t)eb, eend = ebody + (size_t)elen;
            // A CRC-32 element first: id 0xBF, size 4, the sum little-endian.
            if (elen >= 6 && d[ebody] == 0xBF && d[ebody + 1] == 0x84) {
                const uint32_t want = (uint32_t)d[ebody + 2] | (uint32_t)d[ebody + 3] << 8
                    | (uint32_t)d[ebody + 4] << 16 | (uint32_t)d[ebody + 5] << 24;
                if (Crc32(d + ebody + 6, eend - ebody - 6) != want) {
                    snprintf(what, sizeof what, "the checksum of the element at byte %zu does not match", el);
                    NoteDamage(m, what);
                }
            }
            el = eend;
        }
        at = end;
    }
}

static int ReadPacket(void* opaque, uint8_t* buf, int size)
{
    Mvdec* m = (Mvdec*)opaque;
    if (m->at >= m->size) return AVERROR_EOF;
    size_t n = m->size - m->at;
    if (n > (size_t)size) n = (size_t)size;
    memcpy(buf, m->data + m->at, n);
    m->at += n;
    return (int)n;
}

static int64_t Seek(void* opaque, int64_t offset, int whence)
{
    Mvdec* m = (Mvdec*)opaque;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return (int64_t)m->size;
    int64_t base = whence == SEEK_CUR ? (int64_t)m->at : whence == SEEK_END ? (int64_t)m->size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const int64_t to = base + offset;
    if (to < 0 || to > (int64_t)m->size) return -1;
    m->at = (size_t)to;
    return to;
}

static AVCodecContext* OpenCodec(Mvdec* m, int stream)
{
    const AVCodecParameters* par = m->fmt->streams[stream]->codecpar;
    const AVCodec* codec = av.avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = av.avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    AVDictionary* opts = nullptr;
    av.av_dict_set(&opts, "codec_whitelist", kCodecs, 0);
    c->thread_count = 1; // the same pictures on every machine, no threads of its own
    // Damage is looked for, not only survived: it is counted and said.
    c->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    if (av.avcodec_parameters_to_context(c, par) < 0 || av.avcodec_open2(c, codec, &opts) < 0) {
        av.av_dict_free(&opts);
        av.avcodec_free_context(&c);
        return nullptr;
    }
    av.av_dict_free(&opts);
    return c;
}

Mvdec* mvdec_Open(const uint8_t* data, size_t size, char* error, size_t errorCap)
{
    SetError(error, errorCap, "%s", "");
    const char* unloaded = LoadAv();
    if (unloaded[0]) {
        SetError(error, errorCap, "%s", unloaded);
        return nullptr;
    }
    if (!data || size == 0) {
        SetError(error, errorCap, "empty file");
        return nullptr;
    }
    if (size > (size_t)MVDEC_MAX_BYTES) {
        SetError(error, errorCap, "%zu bytes, more than the %d allowed", size, (int)MVDEC_MAX_BYTES);
        return nullptr;
    }
    Mvdec* m = new (std::nothrow) Mvdec();
    if (!m) return nullptr;
    m->data = data;
    m->size = size;
    m->videoStream = m->audioStream = -1;
    m->sound = new (std::nothrow) int16_t[(size_t)MVDEC_AUDIO_MAX * 2];
    uint8_t* block = (uint8_t*)av.av_malloc(IO_BLOCK);
    m->io = block ? av.avio_alloc_context(block, IO_BLOCK, 0, m, ReadPacket, nullptr, Seek) : nullptr;
    if (!m->io) av.av_free(block);
    m->fmt = av.avformat_alloc_context();
    m->frame = av.av_frame_alloc();
    m->packet = av.av_packet_alloc();
    if (!m->sound || !m->io || !m->fmt || !m->frame || !m->packet) {
        SetError(error, errorCap, "out of memory");
        mvdec_Close(m);
        return nullptr;
    }
    m->fmt->pb = m->io;
    m->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The containers' own checksums (Matroska's CRC-32 elements) are checked.
    m->fmt->error_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    Reading reading(m);
    m->fmt->probesize = PROBE_BYTES;
    m->fmt->max_analyze_duration = 2 * AV_TIME_BASE;
    AVDictionary* opts = nullptr;
    av.av_dict_set(&opts, "format_whitelist", kFormats, 0);
    av.av_dict_set(&opts, "codec_whitelist", kCodecs, 0);
    const int opened = av.avformat_open_input(&m->fmt, nullptr, nullptr, &opts);
    av.av_dict_free(&opts);
    if (opened < 0) {
        // avformat_open_input frees the context on failure.
        m->fmt = nullptr;
        SetError(error, errorCap, "not a movie file that can be read");
        mvdec_Close(m);
        return nullptr;
    }
    CheckMatroskaCrcs(m);
    if (av.avformat_find_stream_info(m->fmt, nullptr) < 0) {
        SetError(error, errorCap, "its streams cannot be read");
        mvdec_Close(m);
        return nullptr;
    }
    m->videoStream = av.av_find_best_stream(m->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->videoStream < 0) {
        SetError(error, errorCap, "no picture stream");
        mvdec_Close(m);
        return nullptr;
    }
    const AVStream* vs = m->fmt->streams[m->videoStream];
    const int w = vs->codecpar->width, h = vs->codecpar->height;
    if (w < MVDEC_MIN_SIDE || h < MVDEC_MIN_SIDE || w > MVDEC_MAX_SIDE || h > MVDEC_MAX_SIDE) {
        SetError(error, errorCap, "pictures of %d x %d, outside %d..%d", w, h, (int)MVDEC_MIN_SIDE,
            (int)MVDEC_MAX_SIDE);
        mvdec_Close(m);
        return nullptr;
    }
    const int64_t limit = (int64_t)MVDEC_MAX_SECONDS * AV_TIME_BASE;
    if (m->fmt->duration != AV_NOPTS_VALUE && (m->fmt->duration < 0 || m->fmt->duration > limit)) {
        SetError(error, errorCap, "longer than %d seconds", (int)MVDEC_MAX_SECONDS);
        mvdec_Close(m);
        return nullptr;
    }
    m->video = OpenCodec(m, m->videoStream);
    if (!m->video) {
        SetError(error, errorCap, "its picture codec cannot be opened");
        mvdec_Close(m);
        return nullptr;
    }
    m->audioStream = av.av_find_best_stream(m->fmt, AVMEDIA_TYPE_AUDIO, -1, m->videoStream, nullptr, 0);
    if (m->audioStream >= 0) {
        m->audio = OpenCodec(m, m->audioStream);
        // A sound track that cannot be decoded leaves a silent movie.
        if (m->audio) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            const int inRate = m->audio->sample_rate;
            if (inRate < 1000 || inRate > 384000 || m->audio->ch_layout.nb_channels < 1
                || m->audio->ch_layout.nb_channels > 8
                || av.swr_alloc_set_opts2(&m->swr, &stereo, AV_SAMPLE_FMT_S16, MVDEC_AUDIO_RATE,
                       &m->audio->ch_layout, m->audio->sample_fmt, inRate, 0, nullptr)
                    < 0
                || av.swr_init(m->swr) < 0) {
                av.swr_free(&m->swr);
                av.avcodec_free_context(&m->audio);
            }
        }
        if (!m->audio) m->audioStream = -1;
    }
    m->timeBase = vs->time_base;
    if (m->timeBase.num <= 0 || m->timeBase.den <= 0) m->timeBase = AVRational { 1, 1000 };
    m->startPts = AV_NOPTS_VALUE;
    m->info.width = w;
    m->info.height = h;
    const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    int64_t micros = 40000;
    if (rate.num > 0 && rate.den > 0) micros = av.av_rescale(1000000, rate.den, rate.num);
    if (micros < 1000 || micros > 1000000) micros = 40000;
    m->info.frameMicros = (int32_t)micros;
    m->info.frameCount = vs->nb_frames > 0 && vs->nb_frames < 0x7FFFFFFF ? (int32_t)vs->nb_frames : 0;
    m->info.durationMs
        = m->fmt->duration != AV_NOPTS_VALUE && m->fmt->duration > 0 ? (int32_t)(m->fmt->duration / 1000) : 0;
    m->info.hasAudio = m->audio != nullptr;
    return m;
}

void mvdec_GetInfo(const Mvdec* m, MvdecInfo* out)
{
    if (out) *out = m ? m->info : MvdecInfo {};
}

static void Fail(Mvdec* m, const char* why)
{
    SetError(m->error, sizeof m->error, "%s", why);
}

// The frame's sound resampled into the held sound; what does not fit is
// dropped (the caller takes it as it plays).
static void KeepSound(Mvdec* m, const AVFrame* f)
{
    if (!m->swr || f->nb_samples <= 0) return;
    const int32_t room = MVDEC_AUDIO_MAX - m->soundCount;
    // Converted only when it fits whole: a part left inside the resampler
    // would pile up there instead.
    const int need = av.swr_get_out_samples(m->swr, f->nb_samples);
    if (need < 0 || need > room) return;
    uint8_t* out = (uint8_t*)(m->sound + (size_t)m->soundCount * 2);
    const int n = av.swr_convert(m->swr, &out, room, (const uint8_t**)f->extended_data, f->nb_samples);
    if (n > 0) m->soundCount += n;
}

static void DrainAudio(Mvdec* m)
{
    while (av.avcodec_receive_frame(m->audio, m->frame) >= 0) {
        KeepSound(m, m->frame);
        av.av_frame_unref(m->frame);
    }
}

// The decoded picture into the caller's pixels; 1, or -1 when it does not
// match the movie's size or cannot be converted.
static int TakePicture(Mvdec* m, uint32_t* pixels, int32_t pitch, int64_t* micros)
{
    AVFrame* f = m->frame;
    if (f->width != m->info.width || f->height != m->info.height) {
        Fail(m, "its pictures change size");
        return -1;
    }
    m->sws = av.sws_getCachedContext(m->sws, f->width, f->height, (AVPixelFormat)f->format, f->width,
        f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m->sws) {
        Fail(m, "its pictures cannot be converted");
        return -1;
    }
    if (!m->scaled) {
        // Rows aligned to 64 bytes, and a spare row and more past the last.
        m->scaledLine = (f->width * 4 + 63) & ~63;
        m->scaled = (uint8_t*)av.av_mallocz((size_t)m->scaledLine * (f->height + 1) + 64);
        if (!m->scaled) {
            Fail(m, "out of memory for a picture");
            return -1;
        }
    }
    uint8_t* dst[4] = { m->scaled, nullptr, nullptr, nullptr };
    int lines[4] = { m->scaledLine, 0, 0, 0 };
    if (av.sws_scale(m->sws, f->data, f->linesize, 0, f->height, dst, lines) != f->height) {
        Fail(m, "its pictures cannot be converted");
        return -1;
    }
    // BGRA in memory is 0xAARRGGBB as a word; the alpha is made opaque.
    for (int32_t y = 0; y < f->height; y++) {
        const uint8_t* row = m->scaled + (size_t)y * m->scaledLine;
        uint32_t* out = pixels + (size_t)y * pitch;
        for (int32_t x = 0; x < f->width; x++) {
            uint32_t p;
            memcpy(&p, row + (size_t)x * 4, 4);
            out[x] = p | 0xFF000000u;
        }
    }
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        pts = (int64_t)m->decoded * m->info.frameMicros;
    } else {
        if (m->startPts == AV_NOPTS_VALUE) m->startPts = pts;
        pts = av.av_rescale_q(pts - m->startPts, m->timeBase, AVRational { 1, 1000000 });
    }
    if (pts < 0) pts = 0;
    if (pts > (int64_t)MVDEC_MAX_SECONDS * 1000000) {
        Fail(m, "a picture lies past the length allowed");
        return -1;
    }
    m->decoded++;
    m->lastMicros = pts;
    if (micros) *micros = pts;
    return 1;
}

// The pictures ran out: 0 at the movie's end, -1 when they stop well short
// of the length the file gives (a file cut short).
static int AtEnd(Mvdec* m)
{
    const int64_t length = (int64_t)m->info.durationMs * 1000;
    if (length > 0 && m->lastMicros + 2 * (int64_t)m->info.frameMicros < length) {
        SetError(m->error, sizeof m->error, "the pictures end at %.1f s of its %.1f s",
            (double)m->lastMicros / 1e6, (double)length / 1e6);
        return -1;
    }
    return 0;
}

int mvdec_NextFrame(Mvdec* m, uint32_t* pixels, int32_t pitch, int64_t* micros)
{
    if (!m || !pixels || pitch < m->info.width) return -1;
    if (m->error[0]) return -1;
    Reading reading(m);
    for (int32_t packets = 0; packets <= MVDEC_MAX_PACKETS; packets++) {
        const int got = av.avcodec_receive_frame(m->video, m->frame);
        if (got >= 0) {
            if (m->frame->decode_error_flags || (m->frame->flags & AV_FRAME_FLAG_CORRUPT))
                NoteDamage(m, "a picture decoded with errors");
            const int r = TakePicture(m, pixels, pitch, micros);
            av.av_frame_unref(m->frame);
            return r;
        }
        if (got == AVERROR_EOF) return AtEnd(m);
        if (got != AVERROR(EAGAIN)) {
            Fail(m, "a picture cannot be decoded");
            return -1;
        }
        if (m->ended) return AtEnd(m);
        const int read = av.av_read_frame(m->fmt, m->packet);
        if (read < 0) {
            if (read != AVERROR_EOF) {
                Fail(m, "the file is cut short or damaged");
                return -1;
            }
            // The end: drain what the decoders still hold.
            m->ended = 1;
            av.avcodec_send_packet(m->video, nullptr);
            if (m->audio) {
                av.avcodec_send_packet(m->audio, nullptr);
                DrainAudio(m);
            }
            continue;
        }
        int sent = 0;
        if (m->packet->stream_index == m->videoStream) {
            sent = av.avcodec_send_packet(m->video, m->packet);
        } else if (m->audio && m->packet->stream_index == m->audioStream) {
            // A damaged sound packet is dropped; the pictures go on.
            if (av.avcodec_send_packet(m->audio, m->packet) >= 0)
                DrainAudio(m);
            else
                NoteDamage(m, "a sound packet cannot be decoded");
        }
        av.av_packet_unref(m->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            Fail(m, "a picture cannot be decoded");
            return -1;
        }
    }
    Fail(m, "no picture within the packets allowed");
    return -1;
}

int32_t mvdec_TakeAudio(Mvdec* m, int16_t* out, int32_t maxFrames)
{
    if (!m || !out || maxFrames <= 0) return 0;
    const int32_t n = maxFrames < m->soundCount ? maxFrames : m->soundCount;
    memcpy(out, m->sound, (size_t)n * 2 * sizeof(int16_t));
    memmove(m->sound, m->sound + (size_t)n * 2, (size_t)(m->soundCount - n) * 2 * sizeof(int16_t));
    m->soundCount -= n;
    return n;
}

int32_t mvdec_AudioWaiting(const Mvdec* m)
{
    return m ? m->soundCount : 0;
}

const char* mvdec_Error(const Mvdec* m)
{
    return m ? m->error : "";
}

int32_t mvdec_Damage(const Mvdec* m, const char** first)
{
    if (first) *first = m ? m->firstDamage : "";
    return m ? m->damage : 0;
}

int32_t mvdec_FramesDecoded(const Mvdec* m)
{
    return m ? m->decoded : 0;
}

void mvdec_Close(Mvdec* m)
{
    if (!m) return;
    av.sws_freeContext(m->sws);
    av.swr_free(&m->swr);
    av.avcodec_free_context(&m->video);
    av.avcodec_free_context(&m->audio);
    if (m->fmt) av.avformat_close_input(&m->fmt);
    if (m->io) {
        av.av_freep(&m->io->buffer);
        av.avio_context_free(&m->io);
    }
    av.av_frame_free(&m->frame);
    av.av_packet_free(&m->packet);
    av.av_freep(&m->scaled);
    delete[] m->sound;
    delete m;
}
