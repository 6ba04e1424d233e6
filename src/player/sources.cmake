# The video player: libmpv drawn into the Qt Quick scene through OpenGL, and the bandwidth probe.
find_package(Qt6 REQUIRED COMPONENTS OpenGL)
set(lumeno_player_sources
  player/mpvlibrary.cpp player/mpvlibrary.h
  player/mpvvideoitem.cpp player/mpvvideoitem.h
  player/bandwidthprobe.cpp player/bandwidthprobe.h
  player/streamquality.cpp player/streamquality.h
  player/hlsplaylist.cpp player/hlsplaylist.h
)
# libmpv is loaded when the first player is made, not linked: only its headers are used here.
target_include_directories(lumeno_core PRIVATE ${MPV_INCLUDE_DIRS})
target_link_libraries(lumeno_core PUBLIC Qt6::OpenGL)

# The developer window that plays a lesson of the configured web origin in the player.
qt_add_executable(lumeno_player_demo player/playerdemo.cpp player/playerdemowindow.h)
target_link_libraries(lumeno_player_demo PRIVATE lumeno_qml lumeno_qmlplugin lumeno_core lumeno_coreplugin)
set_target_properties(lumeno_player_demo PROPERTIES OUTPUT_NAME lumeno-player-demo)
