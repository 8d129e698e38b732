#include "mission/movie.h"

#include <cstring>
#include <new>

#include "audio/audio.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/sys.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "platform/files/files.h"
#include "platform/mvdec/mvdec.h"
#include "platform/win32/win32.h"

MovieState Movie;
MovieReport MovieLast;
char MovieAssetDrive[3];
void (*MovieFrameHook)();

// Clamped, no filtering across the unused part of the texture; drawn over
// everything without touching the depth buffer.
static const uint32_t kMovieMaterial = 0x300400 | GMAT_CLAMP0; // the texture's colour as it is, opaque
static const char kTextureName[] = "movie picture";

int32_t movie_TextureSide(int32_t side)
{
    if (side > 1024) return MOVIE_TEXTURE_MAX;
    int32_t t = MOVIE_TEXTURE_MIN;
    while (t < side)
        t *= 2;
    return t;
}

static void ScreenRect(float* r)
{
    int32_t v[4];
    ghw_GetViewportRect(v);
    for (int i = 0; i < 4; i++)
        r[i] = (float)v[i];
}

static void ReleaseSurface()
{
    if (Movie.material) gmat_Destroy(Movie.material);
    if (Movie.texture) gtex_Destroy(Movie.texture);
    Movie.material = nullptr;
    Movie.texture = nullptr;
}

int32_t movie_CreateSurface()
{
    if (!Movie.movie || !Movie.pixels) return 0;
    ReleaseSurface();
    ScreenRect(Movie.screenRect);
    // The first surface starts black; one made again after a device reset
    // takes the picture that waits to be shown (the rows past the movie's
    // stay black), so the reset costs no black frame.
    if (!Movie.active)
        for (int32_t i = 0; i < Movie.textureWidth * Movie.textureHeight; i++)
            Movie.pixels[i] = 0xFF000000u;
    Movie.texture = gtex_CreateFromPixels(kTextureName, Movie.pixels, Movie.textureWidth, Movie.textureHeight,
        0, GTEX_CLAMP | GTEX_ONELEVEL | GTEX_KEEP32);
    if (!Movie.texture || !Movie.texture->deviceTexture) {
        ReleaseSurface();
        return 0;
    }
    Movie.material = gmat_Create(Movie.texture, kMovieMaterial);
    if (!Movie.material) {
        ReleaseSurface();
        return 0;
    }
    return 1;
}

void movie_OnDeviceLost()
{
    if (!Movie.active) return;
    ReleaseSurface();
}

void movie_OnDeviceReset()
{
    if (!Movie.active) return;
    movie_CreateSurface();
}

// The whole file, from the disk (where the launcher looks) or else from the
// game's archives, bounded by the decoder's limit.
static uint8_t* LoadMovieFile(const char* file, int32_t* size, char* why, size_t whyCap)
{
    *size = 0;
    const HFILE h = _lopen(file, OF_READ);
    const int32_t n = h != HFILE_ERROR ? (int32_t)_llseek(h, 0, 2) : file_FileSizeEx(file);
    uint8_t* data = nullptr;
    if (n == 0 && h != HFILE_ERROR) {
        str_Copy(why, whyCap, "the file is empty");
    } else if (n <= 0) {
        str_Copy(why, whyCap, "the file cannot be opened");
    } else if (n > MVDEC_MAX_BYTES) {
        str_Format(why, whyCap, "%d bytes, more than the %d allowed", (int)n, (int)MVDEC_MAX_BYTES);
    } else if (!(data = new (std::nothrow) uint8_t[(size_t)n])) {
        str_Copy(why, whyCap, "no memory for it");
    } else {
        const int32_t got = h != HFILE_ERROR
            ? (_llseek(h, 0, 0) == 0 ? (int32_t)_lread(h, data, (UINT)n) : -1)
            : file_RawLoaderBoundedEx(file, data, n);
        if (got != n) {
            delete[] data;
            data = nullptr;
            str_Copy(why, whyCap, "the file cannot be read");
        }
    }
    if (h != HFILE_ERROR) _lclose(h);
    if (data) *size = n;
    return data;
}

static void PaintBlack()
{
    if (ghw_BeginScene() != 0) return;
    ghw_Clear(nullptr, 3);
    ghw_EndScene();
    ghw_Present();
}

static void DrawPicture()
{
    if (ghw_BeginScene() != 0) return;
    ghw_Clear(nullptr, 3);
    if (Movie.material) {
        gmat_Select(Movie.material, GMAT_SELECT_NOLIGHT);
        gdraw_TexturedRect(Movie.texRect, Movie.screenRect);
    }
    ghw_EndScene();
    ghw_Present();
}

// Hands the decoded sound to the mixer's stream, a few blocks ahead.
static void FeedSound()
{
    static int16_t block[MOVIE_SOUND_BLOCK * 2];
    while (audio_IsEnabled() && audio_StreamQueued() < MOVIE_SOUND_AHEAD) {
        const int32_t n = mvdec_TakeAudio(Movie.movie, block, MOVIE_SOUND_BLOCK);
        if (n < 4) return; // the stream takes 4 frames or more; a shorter tail is dropped
        if (audio_QueueStereoPcm16(block, n) != 0) return;
        MovieLast.soundFrames += n;
    }
}

// The key that stopped the movie (0: none).
static uint32_t s_stopKey;

static bool StopKey()
{
    for (uint32_t e = input_PopKeyEvent(); e; e = input_PopKeyEvent()) {
        const uint32_t key = e & 0xFF;
        if (key == VK_ESCAPE || key == VK_SPACE) {
            s_stopKey = key;
            return true;
        }
    }
    return false;
}

// The key that skipped the movie is not handed on to the screen that
// follows (Escape on the first screen leaves the program): its repeats are
// let pass while it is held, up to a second, and the events left dropped.
static void SwallowStopKey()
{
    for (int32_t pass = 0; pass < MOVIE_RELEASE_PASSES && s_stopKey && Keyboard.keyDown[s_stopKey]; pass++) {
        sys_PumpMessages();
        if (MovieFrameHook) MovieFrameHook();
        input_FlushKeyEvents();
        if (sys_QuitRequested()) break;
        Sleep(10);
    }
    sys_PumpMessages();
    input_FlushKeyEvents();
}

// After the last picture: the sound still held is queued and let play out
// (up to a second; a stop key or a quit request ends it at once).
static void FinishSound()
{
    for (int32_t pass = 0; pass < MOVIE_TAIL_PASSES && audio_IsEnabled(); pass++) {
        FeedSound();
        if (audio_StreamQueued() == 0 && mvdec_AudioWaiting(Movie.movie) < 4) return;
        sys_PumpMessages();
        if (MovieFrameHook) MovieFrameHook();
        if (sys_QuitRequested()) return;
        if (StopKey()) {
            SwallowStopKey();
            return;
        }
        Sleep(16);
    }
}

static MovieEnd Loop()
{
    const DWORD start = timeGetTime();
    bool pending = false; // a decoded picture waits for its time
    int64_t due = 0;
    DWORD lastClock = start;
    int32_t stillPasses = 0;
    for (;;) {
        sys_PumpMessages();
        if (MovieFrameHook) MovieFrameHook();
        if (sys_QuitRequested()) return MOVIE_END_QUIT;
        if (StopKey()) return MOVIE_END_KEY;
        if (!pending) {
            const int r = mvdec_NextFrame(Movie.movie, Movie.pixels, Movie.textureWidth, &due);
            if (r == 0) return MOVIE_END_DONE;
            if (r < 0) return MOVIE_END_DAMAGED;
            pending = true;
        }
        FeedSound();
        const DWORD clock = timeGetTime();
        // A clock that stands still (a stopped or test clock) must not hold
        // the movie for ever: after that many passes the picture is due.
        stillPasses = clock == lastClock ? stillPasses + 1 : 0;
        lastClock = clock;
        const int64_t now = (int64_t)(DWORD)(clock - start) * 1000;
        if ((now < due && stillPasses < MOVIE_STILL_PASSES) || ghw_CheckDevice() != 0) {
            Sleep(1);
            continue;
        }
        stillPasses = 0;
        if (Movie.texture) gtex_UpdatePixels(Movie.texture, Movie.pixels);
        DrawPicture();
        MovieLast.shown++;
        pending = false;
        Sleep(0);
    }
}

static void ClearState()
{
    delete[] Movie.pixels;
    Movie = MovieState {};
}

int32_t movie_Play(const char* file)
{
    ClearState();
    MovieLast.end = MOVIE_END_FAILED;
    MovieLast.shown = MovieLast.soundFrames = 0;
    str_Copy(MovieLast.name, sizeof MovieLast.name, file ? file : "");
    if (!file || !file[0]) return 0;
    GhwSettings saved = GhwDrawSettings;
    ghw_SetClearColor(0);
    ghw_SetClearDepth(0.99997f);
    ghw_SetDrawColor(0xFFFFFFFFu);
    PaintBlack();

    char why[MVDEC_ERROR_SIZE] = "";
    int32_t size = 0;
    uint8_t* data = LoadMovieFile(file, &size, why, sizeof why);
    if (data) Movie.movie = mvdec_Open(data, (size_t)size, why, sizeof why);
    if (Movie.movie) {
        MvdecInfo info;
        mvdec_GetInfo(Movie.movie, &info);
        Movie.width = info.width;
        Movie.height = info.height;
        Movie.textureWidth = movie_TextureSide(info.width);
        Movie.textureHeight = movie_TextureSide(info.height);
        Movie.texRect[2] = (float)info.width / (float)Movie.textureWidth;
        Movie.texRect[3] = (float)info.height / (float)Movie.textureHeight;
        Movie.pixels = new (std::nothrow) uint32_t[(size_t)Movie.textureWidth * Movie.textureHeight];
        if (!movie_CreateSurface()) str_Copy(why, sizeof why, "its texture cannot be made");
    }
    if (!Movie.texture) {
        sys_WarnF("Movie %s is skipped: %s.", file, why);
        if (Movie.movie) mvdec_Close(Movie.movie);
        ReleaseSurface();
        ClearState();
        delete[] data;
        GhwDrawSettings = saved;
        return 0;
    }

    Movie.active = 1;
    const GhwHook before = Ghw.m_BeforeReset, after = Ghw.m_AfterReset;
    ghw_SetDeviceLossHooks(movie_OnDeviceLost, movie_OnDeviceReset);
    const int32_t volume = audio_GetStreamVolume();
    audio_StreamStop();
    audio_SetStreamVolume(255);

    s_stopKey = 0;
    MovieLast.end = Loop();
    if (MovieLast.end == MOVIE_END_KEY) SwallowStopKey();
    if (MovieLast.end == MOVIE_END_DONE) FinishSound();
    const char* firstFault = "";
    const int32_t faults = mvdec_Damage(Movie.movie, &firstFault);
    if (MovieLast.end == MOVIE_END_DAMAGED)
        sys_WarnF(
            "Movie %s stopped after %d pictures: %s.", file, (int)MovieLast.shown, mvdec_Error(Movie.movie));
    else if (faults > 0)
        // Played past its damage: still said, or a damaged file passes as a good one.
        sys_WarnF("Movie %s is damaged (faults: %d; the first: %s); it played as far as it could.", file,
            (int)faults, firstFault);
    if (MovieLast.shown > 0) MovieLast.played++;

    audio_StreamStop();
    audio_SetStreamVolume(volume);
    ghw_SetDeviceLossHooks(before, after);
    ReleaseSurface();
    mvdec_Close(Movie.movie);
    ClearState();
    delete[] data;
    GhwDrawSettings = saved;
    return 0;
}

MovieEnd movie_Launch(const char* name)
{
    if (GameSettings.no_anim == 1 || !name || !name[0]) return MOVIE_END_NONE;
    if (file_ExistsOnDisk(name)) {
        movie_Play(name);
    } else {
        char path[MOVIE_NAME_SIZE];
        if (str_Format(path, sizeof path, "%s\\%s\\%s", MovieAssetDrive, "kvlro", name) != 0) {
            sys_WarnF("Movie %s is skipped: its name is too long.", name);
            return MOVIE_END_FAILED;
        }
        movie_Play(path);
    }
    return MovieLast.end;
}
