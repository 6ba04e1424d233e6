# The signed-in home against the local platform server.
lumeno_add_test(tst_home_data SERVER SOURCES home/tst_home_data.cpp)
lumeno_add_test(tst_home_screens WINDOW SERVER SOURCES home/tst_home_screens.cpp)
