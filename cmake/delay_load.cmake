# USER32.dll and OLE32.dll, loaded on first use rather than at every start: under Wine the start of
# user32 (which ole32 loads too) is a good part of a start, and run's command would wait for it.
# The window that hears of the session's end is run's first use of user32, on a thread of its own;
# the start-up task and the whole-scheme store are ole32's. Until user32 is loaded, the console
# handler hears of a logoff and a shutdown (see session/early_end_guard_win32.cpp). main() limits
# every later load to System32 first thing, so the load on first use cannot pick up a planted copy.
# delayed_user32 and delayed_ole32 stand for user32 and ole32 in target_link_libraries.
foreach(dll user32 ole32)
  add_library(delayed_${dll} INTERFACE)
  if(MSVC)
    target_link_libraries(delayed_${dll} INTERFACE ${dll} delayimp)
    target_link_options(delayed_${dll} INTERFACE /DELAYLOAD:${dll}.dll)
  else()
    # MinGW-w64's dlltool makes the import library that loads the DLL on first use, from the few
    # functions that the exe calls; its helper is in MinGW-w64's runtime.
    set(library ${CMAKE_CURRENT_BINARY_DIR}/delay_load/lib${dll}_delayed.a)
    set(def ${CMAKE_CURRENT_LIST_DIR}/delay_load/${dll}.def)
    add_custom_command(OUTPUT ${library}
                       COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll}.dll
                               --output-delaylib ${library}
                       DEPENDS ${def} VERBATIM)
    add_custom_target(delayed_${dll}_library DEPENDS ${library})
    add_dependencies(delayed_${dll} delayed_${dll}_library)
    target_link_libraries(delayed_${dll} INTERFACE ${library})
  endif()
endforeach()
