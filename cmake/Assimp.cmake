# Assimp imports OBJ and glTF meshes for the model tool; the game does not link it.
find_package(assimp CONFIG REQUIRED)
