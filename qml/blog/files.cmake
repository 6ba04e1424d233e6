# The blog's screens, cards and sheets (relative to qml/).
set(lumeno_blog_qml
  blog/BlogScreen.qml
  blog/BlogItem.qml
  blog/BlogItemShimmer.qml
  blog/BlogDetailsScreen.qml
  blog/CommentUi.qml
  blog/UserProfile.qml
  blog/CircleImage.qml
  blog/RoundedCorners.qml
  blog/OptionsButton.qml
  blog/BlogWidget.qml
  blog/BlogOptionsSheet.qml
  blog/BlogCommentSheet.qml
  blog/BlogReportSheet.qml
  blog/DescriptionInput.qml
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/blog/BlogWidget.qml
  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
