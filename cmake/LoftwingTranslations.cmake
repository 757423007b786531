# The translated documents, made from the catalogues of resources/locale:
# the man page of each language with a loftwing-man.po (installed as
# man/<lang>/man1/loftwing.1 beside the English man/man1 page), and the
# desktop entry and AppStream data with every language of loftwing-desktop.po
# merged in (Name[it], <summary xml:lang="it"> ...). Included after
# LoftwingInstall.cmake, whose files it completes.

# The man page's translator: a build tool only.
add_executable(translate-man-page resources/linux/TranslateManPage.cpp)

set(LOFTWING_MAN_TEMPLATE ${CMAKE_SOURCE_DIR}/resources/linux/loftwing.1.in)
file(GLOB MAN_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/locale/*/loftwing-man.po)
set(TRANSLATED_MAN_PAGES)
foreach(po ${MAN_PO_FILES})
  get_filename_component(langdir ${po} DIRECTORY)
  get_filename_component(lang ${langdir} NAME)
  set(mo ${CMAKE_BINARY_DIR}/doc-locale/${lang}/LC_MESSAGES/loftwing-man.mo)
  set(work ${CMAKE_BINARY_DIR}/man-work/${lang}/loftwing.1.in)
  set(page ${LOFTWING_GENERATED}/man/${lang}/man1/loftwing.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man-work/${lang}
    COMMAND translate-man-page ${LOFTWING_MAN_TEMPLATE} ${CMAKE_BINARY_DIR}/doc-locale ${lang} ${work}
    COMMAND ${CMAKE_COMMAND} -DIN=${work} -DOUT=${page} -DPROJECT_VERSION=${PROJECT_VERSION}
            -DLOFTWING_RELEASE_DATE=${LOFTWING_RELEASE_DATE} -P ${CMAKE_SOURCE_DIR}/cmake/ConfigureFile.cmake
    DEPENDS translate-man-page ${LOFTWING_MAN_TEMPLATE} ${mo} ${CMAKE_SOURCE_DIR}/cmake/ConfigureFile.cmake)
  # Installed compressed, as the English page (gzip -9n, see LoftwingInstall.cmake).
  set(gz ${LOFTWING_GENERATED}/compressed/man/${lang}/man1/loftwing.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOFTWING_GENERATED}/compressed/man/${lang}/man1
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${LOFTWING_GENERATED}/compressed/man/${lang}/man1/loftwing.1
    COMMAND ${GZIP} -9nf ${LOFTWING_GENERATED}/compressed/man/${lang}/man1/loftwing.1
    DEPENDS ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  list(APPEND TRANSLATED_MAN_PAGES ${page} ${gz})
  # Every unit of the man page has an entry: a page that changed shows no
  # untranslated paragraph in another language.
  add_test(NAME man_page_${lang}_covers_every_unit
    COMMAND translate-man-page --check ${LOFTWING_MAN_TEMPLATE} ${CMAKE_BINARY_DIR}/doc-locale ${lang})
  set_tests_properties(man_page_${lang}_covers_every_unit PROPERTIES LABELS unit)
endforeach()
add_custom_target(translated-man-pages ALL DEPENDS ${TRANSLATED_MAN_PAGES})
add_dependencies(translated-man-pages translations)

# The desktop entry and the AppStream data that LoftwingInstall.cmake
# configured, with each language's entries merged in (msgfmt --desktop and
# --xml, one language at a time). A change of a catalogue configures again.
file(GLOB DESKTOP_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/locale/*/loftwing-desktop.po)
foreach(kind desktop xml)
  if(kind STREQUAL "desktop")
    set(file ${LOFTWING_GENERATED}/${APP_ID}.desktop)
  else()
    set(file ${LOFTWING_GENERATED}/${APP_ID}.metainfo.xml)
  endif()
  foreach(po ${DESKTOP_PO_FILES})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${po})
    get_filename_component(langdir ${po} DIRECTORY)
    get_filename_component(lang ${langdir} NAME)
    execute_process(COMMAND ${MSGFMT} --${kind} --template=${file} -l ${lang} -o ${file}.${lang} ${po}
      RESULT_VARIABLE merged)
    if(NOT merged EQUAL 0)
      message(FATAL_ERROR "msgfmt could not merge ${po} into ${file}")
    endif()
    file(RENAME ${file}.${lang} ${file})
  endforeach()
endforeach()
