# Run by CPack once it has staged the files and before it makes the zip: signs the staged
# buttonlid.exe, so that the zip and the MSI, which msi.cmake makes from the same staged files
# afterwards, both hold the signed exe. Without the signing variables the release is unsigned, and
# this says so.
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)

buttonlid_signing(signing)
if(signing)
  buttonlid_sign(${CPACK_TEMPORARY_DIRECTORY}/buttonlid.exe)
else()
  message(STATUS "Unsigned release: BUTTONLID_SIGN_PFX and BUTTONLID_SIGN_PASSWORD are not set, "
          "so neither buttonlid.exe nor the MSI is signed")
endif()
