# The sign-in screens; listed relative to qml/.
set(lumeno_auth_qml
  auth/AuthScreenD.qml
  auth/DLoginFields.qml
  auth/CountryFlag.qml
  auth/EyeButton.qml
  auth/DCountryScreen.qml
  auth/DForgotPasswordWidget.qml
  auth/OtpCodeField.qml
  auth/DResetPasswordScreen.qml
)
