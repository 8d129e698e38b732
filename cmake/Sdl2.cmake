find_package(SDL2 REQUIRED)
