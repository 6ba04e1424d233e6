# The signed-in home: purchases and notifications data, and the C++ behind its screens.
set(lumeno_home_sources
  features/home/notificationmodel.cpp features/home/notificationmodel.h
  features/home/dhomedatasource.cpp features/home/dhomedatasource.h
  features/home/dhomecontroller.cpp features/home/dhomecontroller.h
  features/home/homeshell.cpp features/home/homeshell.h
)
