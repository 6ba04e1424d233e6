# The course viewer: the content tree, its controller, the screen's state and PDF downloads.
set(lumeno_course_sources
  features/course/coursecontent.cpp features/course/coursecontent.h
  features/course/dcourseremotedatasource.cpp features/course/dcourseremotedatasource.h
  features/course/dpurchasedcoursevideoscontroller.cpp features/course/dpurchasedcoursevideoscontroller.h
  features/course/dcoursevideosscreenstate.cpp features/course/dcoursevideosscreenstate.h
  features/course/pdfdownload.cpp features/course/pdfdownload.h
  features/course/lessonpositions.cpp features/course/lessonpositions.h
  features/course/lessonpositionkeeper.cpp features/course/lessonpositionkeeper.h
  features/course/lessonsearch.cpp features/course/lessonsearch.h
)
