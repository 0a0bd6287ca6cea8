# quillmark-cli's sources apart from main.cpp: the tool's, and the command
# line fuzzer's, which parses through the same rows.
set(QUILLMARK_CLI_SOURCES)
foreach(source Arguments.cpp CommandLine.cpp CommandTable.cpp Commands.cpp FitCommands.cpp
    Json.cpp Output.cpp PreviewCommands.cpp Run.cpp ScriptCommands.cpp Sharing.cpp TableCommands.cpp)
  list(APPEND QUILLMARK_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
