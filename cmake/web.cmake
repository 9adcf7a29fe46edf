# The game in a web browser: pigmentburgh.js and pigmentburgh.wasm beside the
# page that plays them, index.html, in the build folder. Configured with
# Emscripten's CMake (emcmake); scripts/package-web.sh does it all.

add_executable(pigmentburgh ${PIGMENT_WEB_SOURCES})
target_link_libraries(pigmentburgh PRIVATE pigment)
set_target_properties(pigmentburgh PROPERTIES SUFFIX ".js")

# Small code over fast code: a frame's work is well under a millisecond.
target_compile_options(pigment PRIVATE -Os)
target_compile_options(pigmentburgh PRIVATE -Os)

# ASYNCIFY lets the game's own loops wait for the browser (a frame, an event,
# the page's storage, the tab lock) as they wait for a display elsewhere; the
# callbacks that could start a loop of their own never reach an await, so
# indirect calls need no instrumenting. The page's storage is IndexedDB,
# mounted through IDBFS.
target_link_options(pigmentburgh PRIVATE
  -Os
  -sENVIRONMENT=web
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  -sASYNCIFY_STACK_SIZE=16384
  -sALLOW_MEMORY_GROWTH
  -sFORCE_FILESYSTEM
  -lidbfs.js
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free]"
  "-sEXPORTED_RUNTIME_METHODS=[UTF8ToString]"
  -sEXIT_RUNTIME=0
  -sINCOMING_MODULE_JS_API=[print,printErr,onAbort]
)

# The page that plays the game, and everything around it (dist/web/), beside
# the game: the build folder serves as the download does.
file(GLOB PIGMENT_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/web/*)
list(FILTER PIGMENT_PAGE_FILES EXCLUDE REGEX "/readme-parts\\.txt$")
foreach(page_file ${PIGMENT_PAGE_FILES})
  get_filename_component(page_name ${page_file} NAME)
  configure_file(${page_file} ${CMAKE_BINARY_DIR}/${page_name} COPYONLY)
endforeach()
