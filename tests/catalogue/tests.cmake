# The catalogue, the course grids and the instructors against the local platform server.
if(TARGET lumeno_server)
  foreach(test tst_catalogue_data tst_catalogue_screens)
    if(test STREQUAL tst_catalogue_screens)
      lumeno_add_test(${test} WINDOW SOURCES catalogue/${test}.cpp
        ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.cpp ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.h)
    else()
      lumeno_add_test(${test} SOURCES catalogue/${test}.cpp
        ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.cpp ${PROJECT_SOURCE_DIR}/server/tests/serverprocess.h)
    endif()
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/server/tests)
    target_compile_definitions(${test} PRIVATE LUMENO_SERVER="$<TARGET_FILE:lumeno_server>")
    add_dependencies(${test} lumeno_server)
  endforeach()
endif()
