# System DLLs that the installer must not import statically. The loader
# resolves a static import before wWinMain runs, searching the executable's
# own folder first for DLLs that are not KnownDLLs, so a winhttp.dll planted
# beside an installer in a Downloads folder would be loaded elevated. A delay
# import is resolved at its first call instead, after start-up has restricted
# the search to System32 (installer/win/SystemLibraries.cpp).
#
# qor_delay_import(<name> <dll>) defines the imported library qor_delay_<name>:
# with MSVC the ordinary import library plus /DELAYLOAD; with mingw a delay
# import library that dlltool writes from the symbols of mingw's ordinary one.
function(qor_delay_import name dll)
  set(target qor_delay_${name})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(MSVC)
    set_target_properties(${target} PROPERTIES
      INTERFACE_LINK_LIBRARIES "${name};delayimp"
      INTERFACE_LINK_OPTIONS "/DELAYLOAD:${dll}")
    return()
  endif()

  find_library(import_library_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
  if(NOT CMAKE_DLLTOOL)
    string(REGEX REPLACE "gcc(-posix)?$" "dlltool" CMAKE_DLLTOOL "${CMAKE_C_COMPILER}")
  endif()
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_library_${name}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Every import pointer names one export: __imp__Name@N on i686 (stdcall,
  # decorated), __imp_Name on x86-64.
  string(REGEX MATCHALL "__imp__?[A-Za-z0-9_@]+" pointers "${symbols}")
  list(REMOVE_DUPLICATES pointers)
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(pointer ${pointers})
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^__imp__" "" export "${pointer}")
    else()
      string(REGEX REPLACE "^__imp_" "" export "${pointer}")
    endif()
    string(APPEND def "  ${export}\n")
  endforeach()

  set(dir ${CMAKE_BINARY_DIR}/delay-import)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/${name}.def "${def}")
  set(library ${dir}/lib${name}-delay.a)
  # --kill-at: the DLL exports the plain names; the decorated ones are only
  # what the compiler calls.
  execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${name}.def --dllname ${dll} --kill-at
                          --output-delaylib ${library}
                  WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ${library})
endfunction()
