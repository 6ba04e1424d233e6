# The public catalogue, the instructors and the C++ behind their screens.
set(lumeno_catalogue_sources
  features/catalogue/sharedcoursescontroller.cpp features/catalogue/sharedcoursescontroller.h
  features/catalogue/homeremotedatasource.cpp features/catalogue/homeremotedatasource.h
  features/catalogue/homedatacontroller.cpp features/catalogue/homedatacontroller.h
  features/catalogue/catalogueshell.cpp features/catalogue/catalogueshell.h
)
