# The catalogue, the course grids and the instructors against the local platform server.
lumeno_add_test(tst_catalogue_data SERVER SOURCES catalogue/tst_catalogue_data.cpp)
lumeno_add_test(tst_catalogue_screens WINDOW SERVER SOURCES catalogue/tst_catalogue_screens.cpp)
