# Temporary show folders, shared by werbpic's commands and the tests.
target_sources(werbrun PRIVATE ${CMAKE_SOURCE_DIR}/src/support/show_folder.cpp)
