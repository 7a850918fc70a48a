# The web build's libraries (tools/web.sh): Bullet, SQLite, SDL2 and Dear ImGui compiled for the browser into
# QV_WEB_DEPS from Debian's source packages; nlohmann-json, CLI11 and stb are headers, linked in there too. The
# targets carry the names the desktop build finds, so the folders' own CMake files stay as they are.
if(NOT QV_WEB_DEPS)
  message(FATAL_ERROR "the web build needs QV_WEB_DEPS (run bash tools/web.sh)")
endif()
set(QV_WEB_OUT "${CMAKE_BINARY_DIR}" CACHE PATH "where the page and its files go")
set(CMAKE_THREAD_LIBS_INIT "")
foreach(lib bullet sqlite nlohmann_json cli11 web_ui)
  add_library(qv_dep_${lib} INTERFACE)
  target_include_directories(qv_dep_${lib} SYSTEM INTERFACE ${QV_WEB_DEPS}/include)
endforeach()
target_include_directories(qv_dep_bullet SYSTEM INTERFACE ${QV_WEB_DEPS}/include/bullet)
target_link_libraries(qv_dep_bullet INTERFACE ${QV_WEB_DEPS}/lib/libBulletDynamics.a
                      ${QV_WEB_DEPS}/lib/libBulletCollision.a ${QV_WEB_DEPS}/lib/libLinearMath.a)
target_link_libraries(qv_dep_sqlite INTERFACE ${QV_WEB_DEPS}/lib/libsqlite3.a)
target_include_directories(qv_dep_web_ui SYSTEM INTERFACE ${QV_WEB_DEPS}/include/SDL2 ${QV_WEB_DEPS}/include/imgui
                           ${QV_WEB_DEPS}/include/stb)
target_compile_definitions(qv_dep_web_ui INTERFACE IMGUI_IMPL_OPENGL_ES3)
target_link_libraries(qv_dep_web_ui INTERFACE ${QV_WEB_DEPS}/lib/libimgui.a ${QV_WEB_DEPS}/lib/libSDL2.a)
add_library(PkgConfig::bullet ALIAS qv_dep_bullet)
add_library(SQLite::SQLite3 ALIAS qv_dep_sqlite)
add_library(nlohmann_json::nlohmann_json ALIAS qv_dep_nlohmann_json)
add_library(CLI11::CLI11 ALIAS qv_dep_cli11)
add_library(Threads::Threads INTERFACE IMPORTED)
# Exceptions on: the game reports its errors by throwing.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
# Headers in place of the desktop's: the GL loader's (WebGL 2 needs none) and <coroutine>.
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/platform/web/include)
