# Libraries found through pkg-config: FFmpeg's headers for the movie decoder
# (src/platform/mvdec), which opens the libraries themselves when it runs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# libdw (elfutils) reads the program's function symbols for the crash report
# (src/platform/debug).
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
