# The include wall: once the whole project is read (a deferred call, so rooms and programs
# added anywhere in CMakeLists.txt are covered), every target with sources in src/ or tools/
# gets a build step that checks each #include of its files against what it links directly
# (cmake/CheckIncludes.cmake) and fails the build with the offending file and line. The step
# runs before the target compiles and again whenever one of its files or its links change.
#
# A room is a library made by qv_library: one folder under src/, recorded in the global
# property QV_ROOMS, its folder in the target property QV_ROOM_FOLDER. A program outside the
# rooms (main.cpp, the tools) owns the folders of its sources alone.
set(QV_WALL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)
set(QV_WALL_DIR ${CMAKE_BINARY_DIR}/include-wall)

# The rooms among a link list, as plain names (a static library's PRIVATE links stand in its
# INTERFACE_LINK_LIBRARIES as $<LINK_ONLY:name>; those are left out with skip_link_only).
function(qv_wall_rooms_among items skip_link_only out)
  get_property(rooms GLOBAL PROPERTY QV_ROOMS)
  set(found "")
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      if(skip_link_only)
        continue()
      endif()
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item IN_LIST rooms)
      list(APPEND found ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(qv_wall_of target)
  get_property(rooms GLOBAL PROPERTY QV_ROOMS)
  get_target_property(type ${target} TYPE)
  set(files "")
  set(own "")
  if(target IN_LIST rooms)
    set(own ${target})
    get_target_property(folder ${target} QV_ROOM_FOLDER)
    set(root ${CMAKE_SOURCE_DIR}/src/${folder})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         ${root}/*.cpp ${root}/*.cc ${root}/*.hpp ${root}/*.hh ${root}/*.h)
  elseif(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(folders "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      if(source MATCHES "^${CMAKE_SOURCE_DIR}/(src|tools)/")
        list(APPEND files ${source})
        get_filename_component(folder ${source} DIRECTORY)
        list(APPEND folders ${folder})
      endif()
    endforeach()
    # The headers beside a program's sources are its own and are checked with them.
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
      file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.hpp ${folder}/*.hh ${folder}/*.h)
      list(APPEND files ${headers})
    endforeach()
  endif()
  if(NOT files)
    return()
  endif()
  list(REMOVE_DUPLICATES files)
  list(SORT files)

  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    qv_wall_rooms_among("${links}" ON public)
    set(private "")
  else()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} LINK_LIBRARIES)
    qv_wall_rooms_among("${interface}" ON public)
    qv_wall_rooms_among("${links}" OFF private)
    if(public)
      list(REMOVE_ITEM private ${public})
    endif()
  endif()

  set(room_folders "")
  foreach(room IN LISTS rooms)
    get_target_property(folder ${room} QV_ROOM_FOLDER)
    list(APPEND room_folders "${room}=${folder}")
  endforeach()

  set(arguments ${QV_WALL_DIR}/${target}.cmake)
  set(stamp ${QV_WALL_DIR}/${target}.passed)
  file(CONFIGURE OUTPUT ${arguments} @ONLY CONTENT [==[
set(QV_WALL_TARGET [=[@target@]=])
set(QV_WALL_SRC [=[@CMAKE_SOURCE_DIR@/src]=])
set(QV_WALL_ROOMS [=[@room_folders@]=])
set(QV_WALL_OWN [=[@own@]=])
set(QV_WALL_PUBLIC [=[@public@]=])
set(QV_WALL_PRIVATE [=[@private@]=])
set(QV_WALL_FILES [=[@files@]=])
set(QV_WALL_STAMP [=[@stamp@]=])
]==])
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DQV_WALL_ARGS=${arguments} -P ${QV_WALL_SCRIPT}
    DEPENDS ${files} ${arguments} ${QV_WALL_SCRIPT}
    COMMENT "Checking the includes of ${target} against its links"
    VERBATIM)
  add_custom_target(${target}_includes ALL DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

function(qv_include_walls)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    qv_wall_of(${target})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_include_walls)
