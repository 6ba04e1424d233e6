# Tests of the common views and formatting helpers.
lumeno_add_test(tst_views SOURCES ui/tst_views.cpp)
