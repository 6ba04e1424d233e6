# The course viewer: its records, data source, controller and screen, and PDF downloads.
lumeno_add_test(tst_course_data SERVER SOURCES course/tst_course_data.cpp)
lumeno_add_test(tst_pdf_download SERVER SOURCES course/tst_pdf_download.cpp)
lumeno_add_test(tst_course_screen WINDOW SERVER SOURCES course/tst_course_screen.cpp)
lumeno_add_test(tst_lesson_positions SOURCES course/tst_lesson_positions.cpp)
lumeno_add_test(tst_lesson_resume WINDOW SERVER SOURCES course/tst_lesson_resume.cpp)
