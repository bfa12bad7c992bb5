# The login: captcha pictures decoded from their Base64 text, at the largest size allowed and at
# the usual size.
find_package(OpenCV 4.6 REQUIRED COMPONENTS core imgcodecs)
vantorel_bench(login_captcha SOURCES "${CMAKE_CURRENT_LIST_DIR}/login_captcha_bench.cpp"
  DEPS vantorel_login opencv_core opencv_imgcodecs)
