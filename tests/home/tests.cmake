# The signed-in home against the local platform server.
if(TARGET lumeno_server)
  foreach(test tst_home_data tst_home_screens)
    if(test STREQUAL tst_home_screens)
      lumeno_add_test(${test} WINDOW SOURCES home/${test}.cpp
        ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.cpp ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.h)
    else()
      lumeno_add_test(${test} SOURCES home/${test}.cpp
        ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.cpp ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.h)
    endif()
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/server/tests)
    target_compile_definitions(${test} PRIVATE LUMENO_SERVER="$<TARGET_FILE:lumeno_server>")
    add_dependencies(${test} lumeno_server)
  endforeach()
endif()
