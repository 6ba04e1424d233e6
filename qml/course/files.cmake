# The course content screen (relative to qml/).
set(lumeno_course_qml
  course/DCourseVideosListScreen.qml
  course/CourseContentRow.qml
  course/CourseReadProgress.qml
  course/ReadMarkChip.qml
  course/PdfDownloadProgress.qml
  course/PdfSavedDialog.qml
  course/PdfNoViewerDialog.qml
  course/LessonHold.qml
  course/SnackBar.qml
  course/LessonFinder.qml
  course/LessonFoundRow.qml
)
