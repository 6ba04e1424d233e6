# The sign-in screens; listed relative to qml/.
set(lumeno_auth_qml
  auth/AuthScreenD.qml
)
