# Post-build step of a shipped executable, after its import check: Authenticode
# signature with osslsigncode, so that Windows names the publisher in the
# elevation prompt. The publisher's certificate and key come from the
# environment of the build (QOR_SIGN_CERT, a PEM chain starting with the
# signing certificate; QOR_SIGN_KEY, its PEM key; optionally
# QOR_SIGN_TIMESTAMP_URL, an RFC 3161 time-stamping service). Without them a
# development CA and code-signing certificate are made once under CODESIGN_DIR
# and used instead; `osslsigncode verify -CAfile CODESIGN_DIR/ca.pem` accepts
# what they sign, a real Windows does not. On a fault the executable is
# deleted, so the next build links and signs again instead of leaving an
# unsigned file that looks up to date.
#
#   cmake -DOSSLSIGNCODE=... -DOPENSSL=... -DCODESIGN_DIR=... -DEXECUTABLE=... -DDESCRIPTION=... -DURL=...
#         -P SignExecutable.cmake

function(qor_run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE ${EXECUTABLE} ${EXECUTABLE}.signing)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

# A root CA and a code-signing certificate it issued: the chain a signature
# is checked against, as a publisher's would be.
function(qor_make_development_certificate dir)
  file(MAKE_DIRECTORY ${dir})
  qor_run("the development CA" ${OPENSSL} req -x509 -newkey rsa:3072 -nodes -days 3650
          -subj "/CN=QorInt development CA" -addext "basicConstraints=critical,CA:TRUE"
          -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout ${dir}/ca.key -out ${dir}/ca.pem)
  file(WRITE ${dir}/codesign.ext
       "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
  qor_run("the development code-signing request" ${OPENSSL} req -newkey rsa:3072 -nodes
          -subj "/CN=QorInt development build" -keyout ${dir}/codesign.key.new -out ${dir}/codesign.csr)
  qor_run("the development code-signing certificate" ${OPENSSL} x509 -req -in ${dir}/codesign.csr -CA ${dir}/ca.pem
          -CAkey ${dir}/ca.key -CAcreateserial -days 3650 -extfile ${dir}/codesign.ext -out ${dir}/codesign.pem)
  file(CHMOD ${dir}/ca.key ${dir}/codesign.key.new PERMISSIONS OWNER_READ OWNER_WRITE)
  # Last: the key's presence says the set is complete.
  file(RENAME ${dir}/codesign.key.new ${dir}/codesign.key)
endfunction()

if(DEFINED ENV{QOR_SIGN_CERT} OR DEFINED ENV{QOR_SIGN_KEY})
  if(NOT DEFINED ENV{QOR_SIGN_CERT} OR NOT DEFINED ENV{QOR_SIGN_KEY})
    file(REMOVE ${EXECUTABLE})
    message(FATAL_ERROR "QOR_SIGN_CERT and QOR_SIGN_KEY go together: set both, or neither for the development certificate")
  endif()
  set(certificate $ENV{QOR_SIGN_CERT})
  set(key $ENV{QOR_SIGN_KEY})
else()
  if(NOT EXISTS ${CODESIGN_DIR}/codesign.key)
    qor_make_development_certificate(${CODESIGN_DIR})
  endif()
  set(certificate ${CODESIGN_DIR}/codesign.pem)
  set(key ${CODESIGN_DIR}/codesign.key)
endif()

set(timestamp)
if(DEFINED ENV{QOR_SIGN_TIMESTAMP_URL})
  set(timestamp -ts $ENV{QOR_SIGN_TIMESTAMP_URL})
endif()
qor_run("signing ${EXECUTABLE}" ${OSSLSIGNCODE} sign -certs ${certificate} -key ${key} -h sha256 -n ${DESCRIPTION}
        -i ${URL} ${timestamp} -in ${EXECUTABLE} -out ${EXECUTABLE}.signing)
file(RENAME ${EXECUTABLE}.signing ${EXECUTABLE})
