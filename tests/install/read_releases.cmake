# Reads a changelog as the build does, for the install check:
# cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -DOUT=DIR -P read_releases.cmake
# writes DIR/releases.xml (the metainfo's element), DIR/date and DIR/releases.txt.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/releases.cmake)
pigment_read_releases(${CHANGELOG} ${VERSION} xml date ${OUT}/releases.txt)
file(WRITE ${OUT}/releases.xml "${xml}\n")
file(WRITE ${OUT}/date "${date}\n")
