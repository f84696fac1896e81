# Run by CPack once it has made the zip: builds the MSI from the files that it staged for the zip,
# so that both hold the same (the exe signed by sign-exe.cmake when the release is signed), signs
# the MSI when the release is signed, and then writes its SHA-256 beside it as sha256sum prints it.
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)

if(NOT CPACK_BUTTONLID_WIXL OR NOT CPACK_BUTTONLID_MSIBUILD)
  message(FATAL_ERROR "no MSI: wixl or msibuild was not found when the build was configured "
          "(Debian packages wixl and msitools; scripts/install-deps.sh installs them)")
endif()

set(name ${CPACK_PACKAGE_FILE_NAME}.msi)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${name})
# wixl takes the files' Source paths relative to the folder that it runs in.
execute_process(COMMAND ${CPACK_BUTTONLID_WIXL} --arch x64 -D Version=${CPACK_PACKAGE_VERSION}
                        -o ${msi} ${CPACK_BUTTONLID_INSTALLER}/buttonlid.wxs
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
# wixl has no element for the Environment table, which puts the folder on the system PATH: in its
# name *=-PATH, "*" is the system's variable, "=" sets it at install and "-" takes the entry out at
# uninstall; the value [~];[INSTALLDIR] appends the folder, with ";" before it, to what is there,
# unless PATH has that entry already, and at uninstall takes out that entry and its ";" alone.
# (Wine 8 takes an entry out with the ";" after it, so that a last one leaves its ";" behind.)
execute_process(COMMAND ${CPACK_BUTTONLID_MSIBUILD} ${msi} -i Environment.idt
                WORKING_DIRECTORY ${CPACK_BUTTONLID_INSTALLER} COMMAND_ERROR_IS_FATAL ANY)

# What wixl cannot say: the install location set where INSTALLDIR is known (after CostFinalize,
# before InstallValidate), a rebuild of the same version taken as an upgrade that replaces it,
# not a second product beside it (the maximum version included), the event source's message
# file as REG_EXPAND_SZ ("#%" before the value), under a key without the trailing backslash that
# wixl adds, and the look for a hold that still stands, made after the put-back: InstallExecute
# runs the script so far, RecoverBeforeRemoval's included, and AppSearch then reads what it left,
# before RemoveRegistryValues. wixl puts AppSearch first in both sequences; one that has run in
# the UI sequence is not run again in the execute sequence, so it goes from the UI sequence.
set(upgrade_code "{715CEC0A-68DC-426F-BCD6-D455F8F06E07}")
set(event_source_key "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\buttonlid")
foreach(query
    "UPDATE InstallExecuteSequence SET Sequence = 1001 WHERE Action = 'SetInstallLocation'"
    "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
    "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('${upgrade_code}', '${CPACK_PACKAGE_VERSION}', 513, 'WIX_UPGRADE_DETECTED')"
    "UPDATE Registry SET Value = '#%[INSTALLDIR]buttonlid-messages.dll' WHERE Name = 'EventMessageFile'"
    "UPDATE Registry SET `Key` = '${event_source_key}' WHERE Component_ = 'Program'"
    "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('InstallExecute', 1802)"
    "UPDATE InstallExecuteSequence SET Sequence = 1803 WHERE Action = 'AppSearch'"
    "DELETE FROM InstallUISequence WHERE Action = 'AppSearch'")
  execute_process(COMMAND ${CPACK_BUTTONLID_MSIBUILD} ${msi} -q "${query}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Signing changes the file, so it comes after the last change to the tables and before the checksum;
# a change after it would break the signature.
buttonlid_signing(signing)
if(signing)
  buttonlid_sign(${msi})
endif()

file(SHA256 ${msi} digest)
file(WRITE ${msi}.sha256 "${digest}  ${name}\n")
message(STATUS "MSI: ${msi} generated, with its checksum file")
