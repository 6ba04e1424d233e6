# The blog: its records, the comment processing, the data source, the controller and what
# its screens ask of the application.
set(lumeno_blog_sources
  features/blog/blogmodels.cpp features/blog/blogmodels.h
  features/blog/blogremotedatasource.cpp features/blog/blogremotedatasource.h
  features/blog/blogscontroller.cpp features/blog/blogscontroller.h
  features/blog/blogshell.cpp features/blog/blogshell.h
  features/blog/blogdetailsstate.cpp features/blog/blogdetailsstate.h
  features/blog/blogcommentsender.cpp features/blog/blogcommentsender.h
)
