# The blog: its records, the comment processing, the data source and the controller.
set(lumeno_blog_sources
  features/blog/blogmodels.cpp features/blog/blogmodels.h
  features/blog/blogremotedatasource.cpp features/blog/blogremotedatasource.h
  features/blog/blogscontroller.cpp features/blog/blogscontroller.h
)
