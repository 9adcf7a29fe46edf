# The Windows game: one self-contained executable that imports only the DLLs
# every Windows 10 has, with its icon, manifest and version as resources.
# Included by CMakeLists.txt when cross-building for Windows
# (cmake/mingw-w64-x86_64.cmake); pigment_windows_executable() then finishes
# the game's executable.

# The C++ runtime and the threads are linked in, not shipped beside the game.
add_link_options(-static)
# The same sources give the same bytes wherever they are built: no build path
# inside the executable, no link time in its header.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_link_options(-Wl,--no-insert-timestamp)
# What system/system_windows.cpp calls beyond the kernel: the timer
# resolution (winmm) and the player's folders (shell32, ole32).
link_libraries(winmm shell32 ole32)

# The version resource counts in four parts: 1.0.0 is 1,0,0,0.
set(PIGMENT_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(PIGMENT_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

function(pigment_windows_executable target)
  set(PIGMENT_ICO ${CMAKE_SOURCE_DIR}/dist/windows/pigmentburgh.ico)
  set(PIGMENT_MANIFEST ${CMAKE_BINARY_DIR}/dist/pigmentburgh.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/pigmentburgh.manifest.in ${PIGMENT_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/dist/pigmentburgh.rc)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/pigmentburgh.rc.in ${rc} @ONLY)
  # windres is run directly: the project's compile options are the C++
  # compiler's, which it would not understand.
  set(resources ${CMAKE_BINARY_DIR}/dist/pigmentburgh_resources.o)
  add_custom_command(
    OUTPUT ${resources}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${resources}
    DEPENDS ${rc} ${PIGMENT_MANIFEST} ${PIGMENT_ICO}
    COMMENT "Compiling the executable's icon, manifest and version")
  target_sources(${target} PRIVATE ${resources})
  # A window of its own and no console; standard output still reaches a
  # redirection. Stripped: a player's download carries no symbols.
  target_link_options(${target} PRIVATE -mwindows -s)
endfunction()
