// The movie decoder: a movie file held in memory, demuxed and decoded with
// FFmpeg's libraries into 32-bit pictures and 22050 Hz stereo sound. It
// stands where the game's movie library was; the game's movie player
// (src/mission/movie.h) shows the pictures and hands the sound to the mixer.
//
// Bounded: the file's size, the picture's size and the movie's length are
// checked against our limits before a frame is decoded, only the container
// and codec kinds listed in mvdec.cpp are opened, a frame that takes too many
// packets or runs past the length limit, or pictures that stop well short
// of the length the file gives (a file cut short), end the movie as
// damaged, and the sound waiting to be taken is capped. A damaged file
// gives -1 and a reason, never a crash or an endless loop.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    MVDEC_MAX_BYTES = 64 << 20, // a movie file larger than this is refused
    MVDEC_MAX_SIDE = 2048, // pixels: wider or taller pictures are refused
    MVDEC_MIN_SIDE = 8,
    MVDEC_MAX_SECONDS = 600, // a movie (or a frame's time) longer than this is refused
    MVDEC_MAX_PACKETS = 512, // packets read for one picture before the movie counts as damaged
    MVDEC_AUDIO_RATE = 22050, // the mixer's rate
    MVDEC_AUDIO_MAX = MVDEC_AUDIO_RATE * 4, // stereo frames held for the caller at most
    MVDEC_ERROR_SIZE = 160,
};

struct Mvdec;

struct MvdecInfo
{
    int32_t width, height; // of the pictures
    int32_t frameMicros; // the time of one picture (its rate), 40000 when the file does not say
    int32_t frameCount; // pictures the file says it holds (0: it does not say)
    int32_t durationMs; // the length the file says (0: it does not say)
    int32_t hasAudio;
};

// Opens a movie from `size` bytes at `data`, which must stay untouched until
// mvdec_Close. NULL when it is refused or cannot be read; `error` (may be
// NULL) then says why.
Mvdec* mvdec_Open(const uint8_t* data, size_t size, char* error, size_t errorCap);
void mvdec_GetInfo(const Mvdec* m, MvdecInfo* out);
// Decodes the next picture into `pixels` (0xFFRRGGBB, width x height of
// the info, `pitch` pixels a row) and its time from the start in
// microseconds; the sound met on the way is kept for mvdec_TakeAudio.
// 1 a picture, 0 the end of the movie, -1 damaged (mvdec_Error says why).
int mvdec_NextFrame(Mvdec* m, uint32_t* pixels, int32_t pitch, int64_t* micros);
// Up to maxFrames stereo frames (left, right interleaved) of the sound
// decoded so far; the count taken.
int32_t mvdec_TakeAudio(Mvdec* m, int16_t* out, int32_t maxFrames);
// Stereo frames of sound decoded and not yet taken.
int32_t mvdec_AudioWaiting(const Mvdec* m);
// The reason of the last failure ("" when none).
const char* mvdec_Error(const Mvdec* m);
// Faults met and decoded past so far (the container's checksums, a picture
// decoded with errors, a sound packet dropped, the libraries' errors): a
// movie that plays to its end may still be damaged. *first (may be NULL)
// gets what the first fault was.
int32_t mvdec_Damage(const Mvdec* m, const char** first);
// Pictures decoded so far.
int32_t mvdec_FramesDecoded(const Mvdec* m);
void mvdec_Close(Mvdec* m);
