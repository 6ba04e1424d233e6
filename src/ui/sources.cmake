# C++ behind the common views (image cache, formatting helpers); listed relative to src/.
set(lumeno_ui_sources
)
