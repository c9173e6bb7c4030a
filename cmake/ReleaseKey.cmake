# The development release key: an ECDSA P-256 key pair made once under DIR
# with openssl, in the form `qor-settings keygen` writes (the private key as
# PKCS#8 PEM, mode 600, in DIR/release.key; the public key as PEM
# SubjectPublicKeyInfo in DIR/release.key.pub). The public key is written
# last, so its presence says the pair is complete.
function(qor_development_release_key dir)
  if(EXISTS ${dir}/release.key.pub)
    return()
  endif()
  find_program(QOR_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY ${dir})
  # Private before a byte of the key is in it.
  file(WRITE ${dir}/release.key "")
  file(CHMOD ${dir}/release.key PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(
    COMMAND ${QOR_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ${dir}/release.key
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${QOR_OPENSSL} pkey -in ${dir}/release.key -pubout -out ${dir}/release.key.pub.new
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${dir}/release.key.pub.new ${dir}/release.key.pub)
  message(STATUS "Made the development release key ${dir}/release.key: installers of this build accept only "
                 "releases it signed (give -DQOR_RELEASE_PUBLIC_KEY_FILE= the publisher's public key for real ones)")
endfunction()
