#pragma once
/* The built-in message texts of the launcher's string table (language 1033).
   Plain C preprocessor definitions, so that the resource script and the
   portable code share one copy of every text. */

#define VEXA_STRING_ADMIN_ERROR 1
#define VEXA_STRING_CRC_ERROR 2
#define VEXA_STRING_SPACE_ERROR 3
#define VEXA_STRING_REBOOT 4
#define VEXA_STRING_EXIST_ERROR 5
#define VEXA_STRING_INTERNET 6
#define VEXA_STRING_MIN_VER_MESSAGE 19

#define VEXA_TEXT_ADMIN_ERROR "You must have administrator rights to run this installation. Please login as an administrator and re-run this installation."
#define VEXA_TEXT_CRC_ERROR "Corrupt installation detected, check source media or re-download."
#define VEXA_TEXT_SPACE_ERROR "Not enough free temporary disk space."
#define VEXA_TEXT_REBOOT "This system must reboot before the installation can begin. After the reboot the installation will restart automatically. Do you want to reboot this system?"
#define VEXA_TEXT_EXIST_ERROR "%s Version %s is already installed. You must uninstall the existing version before installing %s Version %s.\r\n\r\nDo you want to uninstall the existing version of %s?"
#define VEXA_TEXT_INTERNET "An attempt to install this product from the Internet has failed, possibly due to a missing Internet connection or server error. Please check your Internet connection and contact the vendor of this product for additional information."
#define VEXA_TEXT_MIN_VER_MESSAGE "The Windows Installer 2.0 runtime can only be installed with Windows NT Service Pack 6 or higher. Please install Windows NT Service Pack 6 and rerun this installation."

// A runtime's or prerequisite's failure: [Name] and [Code] are filled in.
#define VEXA_TEXT_PREREQUISITE_ERROR "[Name] could not be installed (exit code [Code])."

/* Has no VEXA_STRING number, so MessageText cannot deliver it. */
#define VEXA_TEXT_CORRUPT "Corrupt installation detected."
#define VEXA_CAPTION_INSTALL "Install"
