# Files the tools write, made beside their targets and moved into place.
target_sources(werbpc PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/linux/output_file.cpp)
