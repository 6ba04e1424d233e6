# C++ behind the common views (image cache, formatting helpers); listed relative to src/.
set(lumeno_ui_sources
  ui/formatting.cpp ui/formatting.h
  ui/imagecache.cpp ui/imagecache.h
  ui/imagedownload.cpp ui/imagedownload.h
  ui/activewindow.cpp ui/activewindow.h
  ui/tapoutside.cpp ui/tapoutside.h
  ui/shadowpainter.cpp ui/shadowpainter.h
  ui/tintedicons.cpp ui/tintedicons.h
  ui/serverhtml.cpp ui/serverhtml.h
  ui/keybindings.cpp ui/keybindings.h
  ui/textmatch.cpp ui/textmatch.h
  ui/textfiltermodel.cpp ui/textfiltermodel.h
)
