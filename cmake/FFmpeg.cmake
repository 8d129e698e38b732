# Libraries found through pkg-config: FFmpeg's for the movie decoder (src/platform/mvdec).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# libdw (elfutils) reads the program's function symbols for the crash report
# (src/platform/debug).
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
