# The signed-in home: navigation shell, home page, notifications; listed relative to qml/.
set(lumeno_home_qml
  home/DHomeScreen.qml
)
