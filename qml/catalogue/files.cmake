# The course chooser, the course grids and the instructors; listed relative to qml/.
set(lumeno_catalogue_qml
  catalogue/DesktopAllCoursesScreen.qml
  catalogue/HoverableCourseCard.qml
  catalogue/CourseGridScreen.qml
  catalogue/DesktopCourseScreen.qml
  catalogue/DesktopFreeCoursesScreen.qml
  catalogue/DPurchasedCourseWidget.qml
  catalogue/DesktopAllInstructorsScreen.qml
  catalogue/DesktopMentorTileWidget.qml
  catalogue/InstructorDialog.qml
  catalogue/InstructorUtils.qml
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/catalogue/InstructorUtils.qml
  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
