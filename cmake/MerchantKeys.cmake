# A build for merchants carries the publisher's two public keys, never a
# development key: an installer that trusts a key made in some build tree
# would install whatever anyone holding that tree's private keys signs.
#
# qor_check_merchant_keys(RELEASE_PUB TIMESTAMP_PUB SOURCE_DIR) stops the
# configuration unless both files are given and exist, differ, and neither is
# a development key: one beside a DEVELOPMENT note (cmake/ReleaseKey.cmake),
# or one whose text is that of a development public key under
# SOURCE_DIR/build. Also a script: cmake -DRELEASE_PUB=... -DTIMESTAMP_PUB=...
# -DSOURCE_DIR=... -P cmake/MerchantKeys.cmake.

function(qor_refuse_development_key role file source_dir)
  if(NOT file)
    message(FATAL_ERROR "A build for merchants needs the publisher's ${role} public key: "
                        "give QOR_${role}_PUBLIC_KEY_FILE (./dev release RELEASE.pub TIMESTAMP.pub)")
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "The ${role} public key ${file} does not exist")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  if(EXISTS "${dir}/DEVELOPMENT")
    message(FATAL_ERROR "${file} is a development key (${dir}/DEVELOPMENT): a build for merchants takes the "
                        "publisher's ${role} key only")
  endif()
  file(READ "${file}" text)
  file(GLOB development_keys "${source_dir}/build/*/release-key/*.pub")
  foreach(development ${development_keys})
    file(READ "${development}" development_text)
    if(text STREQUAL development_text)
      message(FATAL_ERROR "${file} is the development key ${development}: a build for merchants takes the "
                          "publisher's ${role} key only")
    endif()
  endforeach()
endfunction()

function(qor_check_merchant_keys release_pub timestamp_pub source_dir)
  qor_refuse_development_key(RELEASE "${release_pub}" "${source_dir}")
  qor_refuse_development_key(TIMESTAMP "${timestamp_pub}" "${source_dir}")
  file(READ "${release_pub}" release_text)
  file(READ "${timestamp_pub}" timestamp_text)
  if(release_text STREQUAL timestamp_text)
    message(FATAL_ERROR "The release and timestamp public keys are the same key: the online timestamp key would "
                        "then decide alone what installs")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qor_check_merchant_keys("${RELEASE_PUB}" "${TIMESTAMP_PUB}" "${SOURCE_DIR}")
  message(STATUS "the publisher's keys: release ${RELEASE_PUB}, timestamp ${TIMESTAMP_PUB}")
endif()
