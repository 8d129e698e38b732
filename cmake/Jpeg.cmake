find_package(JPEG REQUIRED)
