# Keys by name and the trace of a show: used by werbpic play and the tests.
target_sources(werbrun PRIVATE
  ${CMAKE_SOURCE_DIR}/src/support/key_names.cpp
  ${CMAKE_SOURCE_DIR}/src/support/show_trace.cpp)
