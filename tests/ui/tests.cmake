# Tests of the common views and formatting helpers.
lumeno_add_test(tst_views SOURCES ui/tst_views.cpp)
# Finding text as a reader compares it; the search over the course's lessons, the teachers
# and the articles in the real shell.
lumeno_add_test(tst_textmatch SOURCES ui/tst_textmatch.cpp)
lumeno_add_test(tst_find WINDOW SERVER SOURCES ui/tst_find.cpp)
