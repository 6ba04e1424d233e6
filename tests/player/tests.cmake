# The lesson player against the local platform server's HLS lessons, in a real window.
lumeno_add_test(tst_player WINDOW SERVER SOURCES player/tst_player.cpp)
if(TARGET tst_player)
  set_tests_properties(tst_player PROPERTIES TIMEOUT 300)
endif()
