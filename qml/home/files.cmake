# The signed-in home: navigation shell, home page, notifications; listed relative to qml/.
set(lumeno_home_qml
  home/DHomeScreen.qml
  home/DNavbar.qml
  home/HomeScreen.qml
  home/HomeIconCard.qml
  home/DNotificationsWidget.qml
  home/NotificationWidget.qml
  home/NotificationDetailsSheet.qml
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/home/NotificationWidget.qml
  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
