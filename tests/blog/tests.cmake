# The blog: its records, the comment processing and the data source.
lumeno_add_test(tst_blog_data SERVER SOURCES blog/tst_blog_data.cpp)
lumeno_add_test(tst_blog_screens WINDOW SERVER SOURCES blog/tst_blog_screens.cpp)
