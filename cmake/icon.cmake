# The programs' icon, drawn from resources/icon.svg at every size that Windows asks for, so that none is scaled up.
set(icon_sizes 16 20 24 32 40 48 64 256)
set(icon ${PROJECT_BINARY_DIR}/icon/tavrel.ico)
set(icon_frames)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_frames ${PROJECT_BINARY_DIR}/icon/${size}.png)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/icon/${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
    COMMAND rsvg-convert -w ${size} -h ${size} -o ${PROJECT_BINARY_DIR}/icon/${size}.png ${PROJECT_SOURCE_DIR}/resources/icon.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon.svg VERBATIM)
endforeach()
add_custom_command(OUTPUT ${icon} COMMAND convert ${icon_frames} ${icon} DEPENDS ${icon_frames} VERBATIM)
add_custom_target(icon DEPENDS ${icon})
