# Shared build helpers.

set(ZORBIN_WARNINGS -Wall -Wextra -Werror -Wno-error=deprecated-declarations)

# zorbin_library(<name> [DEPS <targets>...] [EXCLUDE <subfolder>...])
# One static library per subsystem folder: every .cpp/.h in the folder and its subfolders
# belongs to it, so adding a file needs no edit here. EXCLUDE leaves out subfolders that hold
# executables' own sources.
function(zorbin_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
    if(compiled)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_compile_options(${name} PRIVATE ${ZORBIN_WARNINGS})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        # A folder that has only headers so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# zorbin_tests(<subsystem> LIBS <targets>...)
# Every tests/<subsystem>/*_test.cpp becomes one test executable and one CTest test.
function(zorbin_tests subsystem)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(src ${tests})
        get_filename_component(stem ${src} NAME_WE)
        set(target ${subsystem}_${stem})
        add_executable(${target} ${src})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
        target_compile_options(${target} PRIVATE ${ZORBIN_WARNINGS})
        target_link_libraries(${target} PRIVATE zorbin_testsupport ${ARG_LIBS})
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;HOME=${CMAKE_BINARY_DIR}/test-home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/.config;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/run;ZORBIN_FIXTURES=${CMAKE_BINARY_DIR}/fixtures;ZORBIN_DATA=${ZORBIN_OUTPUT_DIR}"
            TIMEOUT 900)
    endforeach()
endfunction()
