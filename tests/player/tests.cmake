# The lesson player against the local platform server's HLS lessons, in a real window.
if(TARGET lumeno_server)
  lumeno_add_test(tst_player WINDOW SOURCES player/tst_player.cpp
    ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.cpp ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.h)
  target_include_directories(tst_player PRIVATE ${PROJECT_SOURCE_DIR}/server/tests)
  target_compile_definitions(tst_player PRIVATE LUMENO_SERVER="$<TARGET_FILE:lumeno_server>")
  add_dependencies(tst_player lumeno_server)
  set_tests_properties(tst_player PROPERTIES TIMEOUT 300)
endif()
