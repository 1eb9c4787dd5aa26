# The pelgen package: the imported tool pelgen::pelgen and the CMake
# function pelgen_add_bitmap.
include("${CMAKE_CURRENT_LIST_DIR}/pelgenTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pelgenBitmap.cmake")
