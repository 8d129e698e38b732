// Full-screen movies: the intro, the mission and ending movies. movie_Play
// runs a loop of its own: each picture the decoder (platform/mvdec) gives is
// copied into a texture of the graphics layer and drawn over the screen when
// its time comes, the movie's sound goes to the mixer's stream, and the loop
// returns when the movie ends, Esc or space is pressed, or the program is
// asked to quit. A movie that cannot be read plays nothing; a damaged one
// stops where it breaks; either leaves a line in the error log.
#pragma once
#include <cstdint>

struct GTexture;
struct GMaterial;
struct Mvdec;

enum
{
    MOVIE_TEXTURE_MIN = 8,
    MOVIE_TEXTURE_MAX = 2048,
    MOVIE_SOUND_BLOCK = 1024, // stereo frames a stream block
    MOVIE_SOUND_AHEAD = 4, // blocks queued ahead (the mixer reuses a block eight later)
    MOVIE_NAME_SIZE = 260,
    MOVIE_STILL_PASSES = 200, // loop passes a standing clock may hold a picture back
    MOVIE_RELEASE_PASSES = 100, // passes of 10 ms waiting for the skipping key to be let go
    MOVIE_TAIL_PASSES = 60, // passes of 16 ms letting the last sound play out
};

// How the last movie ended.
enum MovieEnd : int32_t
{
    MOVIE_END_NONE = 0, // none played yet
    MOVIE_END_DONE = 1, // its last picture was shown
    MOVIE_END_KEY = 2, // Esc or space
    MOVIE_END_QUIT = 3, // the program was asked to quit
    MOVIE_END_FAILED = 4, // it could not be opened, or its texture made
    MOVIE_END_DAMAGED = 5, // it broke while playing
};

struct MovieState
{
    int32_t active;
    GTexture* texture;
    GMaterial* material;
    int32_t textureWidth, textureHeight;
    float texRect[4]; // left, top, right, bottom
    float screenRect[4];
    Mvdec* movie;
    int32_t width, height; // the movie's pictures
    uint32_t* pixels; // textureWidth x textureHeight, the next picture at the top left
};

// What the last movie did, for the callers and tests.
struct MovieReport
{
    char name[MOVIE_NAME_SIZE];
    MovieEnd end;
    int32_t shown; // pictures drawn
    int32_t soundFrames; // stereo frames handed to the mixer
    int32_t played; // movies that showed at least one picture this run
};

extern MovieState Movie;
extern MovieReport MovieLast;
// The asset drive (start-up's, "" when none): the launcher's second place.
extern char MovieAssetDrive[3];
// Called once a pass of the movie loop (tests move their clock and press keys here).
extern void (*MovieFrameHook)();

// Plays the movie file full screen; returns 0 when it is over.
int32_t movie_Play(const char* file);
// The launcher the menus use: nothing when the settings say no movies
// (no_anim 1); else the file as named when it exists, otherwise
// "<asset drive>\kvlro\<name>". The movie's end, or MOVIE_END_NONE when
// none was tried.
MovieEnd movie_Launch(const char* name);
// Makes the texture for the open movie: 1 ready, 0 failed.
int32_t movie_CreateSurface();
// The device-loss hooks while a movie plays; nothing when none is active.
void movie_OnDeviceLost();
void movie_OnDeviceReset();
// The texture side for a movie side on a device that wants power-of-two
// textures: the next power of two from 8 up, values above 1024 become 2048.
int32_t movie_TextureSide(int32_t side);
