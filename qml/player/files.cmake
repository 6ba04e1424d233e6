# The video player's views (relative to qml/).
set(lumeno_player_qml
  player/HlsVideoPlayer.qml
  player/PlayerIconButton.qml
  player/PlayerSlider.qml
  player/ResumeNotice.qml
)
