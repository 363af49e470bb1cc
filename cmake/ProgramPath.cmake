# Included after project() by scripts/run.sh: writes the full path of the built program to
# slovomer-program in the build folder, wherever the folder layout puts the program.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/slovomer-program CONTENT "$<TARGET_FILE:slovomer>")
