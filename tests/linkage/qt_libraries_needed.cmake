# Which Qt libraries test programs need when they run, as the dynamic loader resolves them (ldd: the program's
# own dependencies and theirs). The acquisition and analysis libraries link no Qt, and the trace links Qt Core
# alone; their test programs must need no more, or a dependency crept in through a test's rig.
#   cmake -P qt_libraries_needed.cmake none <program>... core-only <program>...
# After "none", a program may need no libQt6 library at all; after "core-only", none of Qt Gui, Widgets or
# Charts.

set(forbidden_none "libQt6[A-Za-z0-9]*")
set(forbidden_core-only "libQt6(Gui|Widgets|Charts)")

set(failures "")
set(checked 0)
set(group "")
# CMAKE_ARGV0 is cmake, 1 is -P, 2 this script; the groups follow.
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 3 ${last})
    set(argument "${CMAKE_ARGV${index}}")
    if(argument STREQUAL "none" OR argument STREQUAL "core-only")
        set(group "${argument}")
        continue()
    endif()
    if(group STREQUAL "")
        message(FATAL_ERROR "a program before any group (none or core-only): ${argument}")
    endif()
    if(NOT EXISTS "${argument}")
        string(APPEND failures "  ${argument}: not built\n")
        continue()
    endif()
    execute_process(COMMAND ldd "${argument}" OUTPUT_VARIABLE needed ERROR_VARIABLE error RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        string(APPEND failures "  ${argument}: ldd failed (${result}): ${error}\n")
        continue()
    endif()
    string(REGEX MATCHALL "${forbidden_${group}}\\.so[.0-9]*" found "${needed}")
    list(REMOVE_DUPLICATES found)
    if(found)
        list(JOIN found ", " names)
        string(APPEND failures "  ${argument} (${group}): needs ${names}\n")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()

if(failures)
    message(FATAL_ERROR "test programs that need more of Qt than their libraries link:\n${failures}")
endif()
if(checked EQUAL 0)
    message(FATAL_ERROR "no program to check")
endif()
message(STATUS "${checked} programs need no more of Qt than their libraries link")
