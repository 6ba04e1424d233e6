# The common views and the toast overlay; listed relative to qml/.
set(lumeno_common_views
)
set(lumeno_common_singletons
)
