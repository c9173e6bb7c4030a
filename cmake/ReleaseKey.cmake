# The development keys: two ECDSA P-256 key pairs made once under DIR with
# openssl, in the form `qor-settings keygen` writes (the private keys as
# PKCS#8 PEM, mode 600, in DIR/release.key and DIR/timestamp.key; the public
# keys as PEM SubjectPublicKeyInfo beside them, KEYFILE.pub). The release
# key is left unencrypted: it signs test and demo releases only. Each public
# key is written last, so its presence says its pair is complete. DIR also
# gets a DEVELOPMENT note, by which a build for merchants knows these keys.
function(qor_development_key_pair dir name)
  if(EXISTS ${dir}/${name}.pub)
    return()
  endif()
  find_program(QOR_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY ${dir})
  # Private before a byte of the key is in it.
  file(WRITE ${dir}/${name} "")
  file(CHMOD ${dir}/${name} PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(COMMAND ${QOR_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ${dir}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${QOR_OPENSSL} pkey -in ${dir}/${name} -pubout -out ${dir}/${name}.pub.new
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${dir}/${name}.pub.new ${dir}/${name}.pub)
endfunction()

function(qor_development_keys dir)
  if(NOT EXISTS ${dir}/timestamp.key.pub)
    message(STATUS "Making the development keys under ${dir}: installers of this build accept only releases they "
                   "signed (a build for merchants is given the publisher's: ./dev release)")
  endif()
  file(WRITE ${dir}/DEVELOPMENT "Development keys of one build tree: never in an installer for merchants.\n")
  qor_development_key_pair(${dir} release.key)
  qor_development_key_pair(${dir} timestamp.key)
endfunction()
