# Tests of the local platform server, included by tests/CMakeLists.txt. The server runs as
# a real process; the C++ test talks to it through the client's own REST service.
set(lumeno_server_tests ${PROJECT_SOURCE_DIR}/server/tests)

lumeno_add_test(tst_platform_server SERVER SOURCES ${lumeno_server_tests}/tst_platformserver.cpp)

# The media script makes real HLS lessons, which the server streams only with the Referer;
# the demo scripts start the server, write the client configuration, and the real client
# talks to the server with it.
add_test(NAME tst_prepare_media
  COMMAND ${lumeno_server_tests}/prepare_media_test.sh $<TARGET_FILE:lumeno_server>)
add_test(NAME tst_demo_scripts
  COMMAND ${lumeno_server_tests}/demo_scripts_test.sh $<TARGET_FILE:lumeno_server> $<TARGET_FILE:lumeno>)
set_tests_properties(tst_demo_scripts PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The pacing of the HLS answers, over plain HTTP: it needs the server and Qt only, not the
# client's library.
if(TARGET lumeno_test_server)
  qt_add_executable(tst_hls_pacing ${lumeno_server_tests}/tst_hlspacing.cpp)
  target_link_libraries(tst_hls_pacing PRIVATE lumeno_test_server)
  add_test(NAME tst_hls_pacing COMMAND tst_hls_pacing)
  set_tests_properties(tst_hls_pacing PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
