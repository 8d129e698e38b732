find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
