# Authenticode signing of the release with osslsigncode, for CPack's scripts. The certificate and
# its password are read from the environment when the package is made, never when the build is
# configured, so that the password reaches neither the CMake cache nor a file of the build tree.

# Sets `out` to whether the environment asks for a signed release. Half of what signing needs is
# an error, not an unsigned release: a release made for signing must not come out unsigned unseen.
function(buttonlid_signing out)
  set(pfx_set FALSE)
  if(NOT "$ENV{BUTTONLID_SIGN_PFX}" STREQUAL "")
    set(pfx_set TRUE)
  endif()
  # An empty password is a password: a .pfx may be exported with one.
  set(password_set FALSE)
  if(DEFINED ENV{BUTTONLID_SIGN_PASSWORD})
    set(password_set TRUE)
  endif()
  if(pfx_set AND NOT password_set)
    message(FATAL_ERROR "BUTTONLID_SIGN_PFX is set but BUTTONLID_SIGN_PASSWORD is not: "
            "set both to sign the release, or neither to make it unsigned")
  endif()
  if(password_set AND NOT pfx_set)
    message(FATAL_ERROR "BUTTONLID_SIGN_PASSWORD is set but BUTTONLID_SIGN_PFX is not: "
            "set both to sign the release, or neither to make it unsigned")
  endif()
  set(${out} ${pfx_set} PARENT_SCOPE)
endfunction()

# Signs `file` in place with the certificate in BUTTONLID_SIGN_PFX, SHA-256, and a timestamp from
# BUTTONLID_SIGN_TIMESTAMP when that is set; stops, with `file` removed, when it cannot.
function(buttonlid_sign file)
  if(NOT CPACK_BUTTONLID_OSSLSIGNCODE)
    message(FATAL_ERROR "cannot sign: osslsigncode was not found when the build was configured "
            "(Debian package osslsigncode; scripts/install-deps.sh installs it)")
  endif()
  set(pfx "$ENV{BUTTONLID_SIGN_PFX}")
  if(NOT EXISTS "${pfx}")
    message(FATAL_ERROR "cannot sign: BUTTONLID_SIGN_PFX names ${pfx}, which does not exist")
  endif()
  set(timestamp)
  if(NOT "$ENV{BUTTONLID_SIGN_TIMESTAMP}" STREQUAL "")
    set(timestamp -ts "$ENV{BUTTONLID_SIGN_TIMESTAMP}")
  endif()

  # osslsigncode reads the password from a file, so that it is on no command line: one that only
  # this user can read, in a private folder outside the build tree, removed straight after.
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(password_file ${folder}/password)
  file(TOUCH ${password_file})
  file(CHMOD ${password_file} PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE ${password_file} "$ENV{BUTTONLID_SIGN_PASSWORD}")
  execute_process(COMMAND ${CPACK_BUTTONLID_OSSLSIGNCODE} sign -pkcs12 ${pfx}
                          -readpass ${password_file} -h sha256 -n buttonlid ${timestamp}
                          -in ${file} -out ${file}.signed
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${folder})
  if(NOT result EQUAL 0)
    # The unsigned file goes too, so that nothing under the release's name passes for signed.
    file(REMOVE ${file}.signed ${file})
    message(FATAL_ERROR "osslsigncode could not sign ${file}:\n${output}")
  endif()
  file(RENAME ${file}.signed ${file})
  if(timestamp)
    message(STATUS "Signed ${file}, timestamped by $ENV{BUTTONLID_SIGN_TIMESTAMP}")
  else()
    message(STATUS "Signed ${file}, without a timestamp")
  endif()
endfunction()
